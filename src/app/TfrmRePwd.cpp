#include "TfrmRePwd.h"
#include "app/Operators.h"
#include "app/TDM.h"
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
    return e;
}

} // namespace

TfrmRePwd::TfrmRePwd(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("更改口令"));
    setModal(true);

    m_operator = new QLineEdit(dm.CurrentOperatorName, this);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_operator->setReadOnly(true);
    m_operator->setFocusPolicy(Qt::NoFocus);
    m_old = maskedEdit(this, opfield::OldPassword);
    m_new = maskedEdit(this, opfield::NewPassword);
    m_confirm = maskedEdit(this, opfield::ConfirmPassword);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("管 理 员："), m_operator);
    form->addRow(QStringLiteral("原 密 码："), m_old);
    form->addRow(QStringLiteral("新 密 码："), m_new);
    form->addRow(QStringLiteral("确认密码："), m_confirm);

    auto *ok = new QPushButton(QStringLiteral("修改(&U)"), this);
    ok->setObjectName(QStringLiteral("change"));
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
    m_old->setMinimumWidth(200);
    setFixedSize(sizeHint());

    connect(ok, &QPushButton::clicked, this, &TfrmRePwd::change);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_old->setFocus();
    ui::PrepareForm(this);
}

QLineEdit *TfrmRePwd::field(const QString &name) const
{
    if (name == opfield::NewPassword)
        return m_new;
    if (name == opfield::ConfirmPassword)
        return m_confirm;
    return m_old;
}

void TfrmRePwd::change()
{
    PasswordChangeResult r = ChangeOwnPassword(m_dm, m_old->text(), m_new->text(), m_confirm->text(), false);
    if (r.askEmpty) {
        if (!ui::askYesNo(this, r.message)) {
            m_new->setFocus();
            return;
        }
        r = ChangeOwnPassword(m_dm, m_old->text(), m_new->text(), m_confirm->text(), true);
    }
    if (!r.ok) {
        ui::showError(this, r.message);
        QLineEdit *f = field(r.field);
        f->setFocus();
        f->selectAll();
        return;
    }
    ui::showInfo(this, r.message);
    accept();
}
