#include "TfrmInput.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/Members.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmInput::TfrmInput(Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent)
    : QDialog(parent), m_db(db), m_number(memberNumber), m_stored(stored)
{
    setObjectName(QStringLiteral("TfrmInput"));
    setWindowTitle(QStringLiteral("输入密码："));
    setModal(true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(180);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("会员密码："), m_password);

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(ok, &QPushButton::clicked, this, &TfrmInput::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmInput::confirm()
{
    // Compared exactly as typed: no trimming.
    if (!CheckMemberPassword(m_db, m_number, m_stored, m_password->text())) {
        ui::showError(this, QStringLiteral("您所输入的密码有误,请您重新输入"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    m_result = QStringLiteral("OK");
    accept();
}

QString TfrmInput::ask(Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent)
{
    TfrmInput dlg(db, memberNumber, stored, parent);
    dlg.exec();
    return dlg.result();
}
