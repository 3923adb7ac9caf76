/*
 * Runs the workstation lock dialog. One button locks with a password typed twice, then unlocks
 * with that password. While the WorkstationLock member reports locked, reject() and closeEvent()
 * refuse to shut the window. Each change of state is announced through lockedChanged.
 */
#include "TfrmSysHandup.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/PasswordDialogs.h"
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace vt;

TfrmSysHandup::TfrmSysHandup(TDM &, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("离开挂起"));
    setModal(true);
    const ui::PasswordPair pair = ui::passwordPairForm(this, QStringLiteral("密　　码："), ui::MaskChar::Asterisk);
    m_password = pair.password;
    m_confirm = pair.confirm;
    // Cancel goes through reject(), which stays shut while locked.
    const ui::OkCancelRow row = ui::layOutWithOkCancel(this, pair.form, QStringLiteral("挂起(&U)"), QStringLiteral("lock"));
    m_action = row.ok;
    m_cancel = row.cancel;
    connect(m_action, &QPushButton::clicked, this, &TfrmSysHandup::lockOrUnlock);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmSysHandup::lockOrUnlock()
{
    if (!m_lock.locked()) {
        const OpResult r = m_lock.lock(m_password->text(), m_confirm->text());
        if (!r) {
            ui::showError(this, r.message);
            // On a failed lock, r.field names the faulty input: "confirmPassword" selects the
            // confirm box, and any other value selects the password box.
            QLineEdit *f = r.field == QLatin1String("confirmPassword") ? m_confirm : m_password;
            f->setFocus();
            f->selectAll();
            return;
        }
        // Once locked, both fields are emptied so the password does not stay on screen. The
        // confirm box and cancel are disabled because unlock takes one entry and reject() would
        // refuse anyway.
        m_password->clear();
        m_confirm->clear();
        m_confirm->setEnabled(false);
        m_cancel->setEnabled(false);
        m_action->setText(QStringLiteral("解锁(&D)"));
        m_password->setFocus();
        emit lockedChanged(true);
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
    // A correct password closes the dialog through accept(), which, unlike reject(), is not held
    // back here.
    emit lockedChanged(false);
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
