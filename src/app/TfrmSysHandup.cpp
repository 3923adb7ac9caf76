#include "TfrmSysHandup.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QCloseEvent>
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

TfrmSysHandup::TfrmSysHandup(TDM &, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("离开挂起"));
    setModal(true);
    m_password = maskedEdit(this, QStringLiteral("password"));
    m_confirm = maskedEdit(this, QStringLiteral("confirmPassword"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("密　　码："), m_password);
    form->addRow(QStringLiteral("确认密码："), m_confirm);

    m_action = new QPushButton(QStringLiteral("挂起(&U)"), this);
    m_action->setObjectName(QStringLiteral("lock"));
    m_action->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);

    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(m_action, &QPushButton::clicked, this, &TfrmSysHandup::lockOrUnlock);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmSysHandup::reject);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmSysHandup::lockOrUnlock()
{
    if (!m_lock.locked()) {
        const OpResult r = m_lock.lock(m_password->text(), m_confirm->text());
        if (!r) {
            ui::showError(this, r.message);
            QLineEdit *f = r.field == QLatin1String("confirmPassword") ? m_confirm : m_password;
            f->setFocus();
            f->selectAll();
            return;
        }
        m_password->clear();
        m_confirm->clear();
        m_confirm->setEnabled(false);
        m_cancel->setEnabled(false);
        m_action->setText(QStringLiteral("解锁(&D)"));
        m_password->setFocus();
        ui::showInfo(this, r.message);
        return;
    }
    const OpResult r = m_lock.unlock(m_password->text());
    if (!r) {
        ui::showError(this, r.message);
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    accept();
}

void TfrmSysHandup::reject()
{
    if (m_lock.locked())
        return;   // Esc and the cancel path stay shut while locked
    QDialog::reject();
}

void TfrmSysHandup::closeEvent(QCloseEvent *e)
{
    if (m_lock.locked()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
