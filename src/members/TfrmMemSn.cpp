#include "TfrmMemSn.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

namespace {

QLineEdit *maskedEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(180);
    return e;
}

} // namespace

TfrmMemSn::TfrmMemSn(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmMemSn"));
    setWindowTitle(QStringLiteral("会员密码"));
    setModal(true);
    m_password = maskedEdit(this, QStringLiteral("password"));
    m_confirm = maskedEdit(this, QStringLiteral("confirmPassword"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("确认密码："), m_confirm);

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

    connect(ok, &QPushButton::clicked, this, &TfrmMemSn::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmMemSn::confirm()
{
    if (m_password->text() != m_confirm->text()) {
        ui::showError(this, QStringLiteral("密码前后输入不一致，请您重新输入"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    if (m_password->text().trimmed().isEmpty()
        && !ui::askYesNo(this, QStringLiteral("您确定要把会员密码设置为空么?(Yes/No)"))) {
        m_password->setFocus();
        return;
    }
    m_result = m_password->text();
    accept();
}

QString TfrmMemSn::ask(QWidget *parent)
{
    TfrmMemSn dlg(parent);
    dlg.exec();
    return dlg.result();
}
