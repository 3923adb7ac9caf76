#include "TfrmUserSn.h"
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
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    e->setMinimumWidth(180);
    return e;
}

} // namespace

TfrmUserSn::TfrmUserSn(TDM &, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("管理员密码"));
    setModal(true);
    m_password = maskedEdit(this, QStringLiteral("password"));
    m_confirm = maskedEdit(this, QStringLiteral("confirmPassword"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("密　　码："), m_password);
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

    connect(ok, &QPushButton::clicked, this, &TfrmUserSn::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
    ui::PrepareForm(this);
}

QString TfrmUserSn::password() const
{
    return m_password->text();
}

void TfrmUserSn::confirm()
{
    if (m_password->text() != m_confirm->text()) {
        ui::showError(this, QStringLiteral("【密码】前后输入不一致，请您重新输入"));
        m_confirm->setFocus();
        m_confirm->selectAll();
        return;
    }
    if (m_password->text().trimmed().isEmpty()
        && !ui::askYesNo(this, QStringLiteral("您确定要把【密码】设置为【空】么?"))) {
        m_password->setFocus();
        return;
    }
    accept();
}
