/*
 * Builds the dialog in which the logged-in operator changes the own password. change() sends all
 * three fields to ChangeOwnPassword(). When the first result asks about an empty password, it asks
 * the operator and calls again with confirmation. The field name in any failure is mapped back to
 * its edit by field(), which then receives focus.
 */
#include "TfrmRePwd.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/PasswordDialogs.h"
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace vt;

TfrmRePwd::TfrmRePwd(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("更改口令"));
    setModal(true);

    // The operator's name is shown read-only and cannot take focus, so tabbing moves only through
    // the three password fields.
    m_operator = new QLineEdit(dm.CurrentOperatorName, this);
    m_operator->setObjectName(QStringLiteral("operator"));
    m_operator->setReadOnly(true);
    m_operator->setFocusPolicy(Qt::NoFocus);
    // The first field sets the width; the others follow the form.
    m_old = ui::maskedEdit(this, opfield::OldPassword, ui::MaskChar::Asterisk, 200);
    m_new = ui::maskedEdit(this, opfield::NewPassword, ui::MaskChar::Asterisk, 0);
    m_confirm = ui::maskedEdit(this, opfield::ConfirmPassword, ui::MaskChar::Asterisk, 0);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("管 理 员："), m_operator);
    form->addRow(QStringLiteral("原 密 码："), m_old);
    form->addRow(QStringLiteral("新 密 码："), m_new);
    form->addRow(QStringLiteral("确认密码："), m_confirm);

    const ui::OkCancelRow row = ui::layOutWithOkCancel(this, form, QStringLiteral("修改(&U)"), QStringLiteral("change"));
    connect(row.ok, &QPushButton::clicked, this, &TfrmRePwd::change);
    m_old->setFocus();
    ui::PrepareForm(this);
}

// Any name other than the new or confirm field, an unknown or empty one included, maps to the
// old-password edit.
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
    // The first attempt passes false. If the result asks about an empty password, a yes repeats
    // the call with true, and a no returns focus to the new-password field without showing an
    // error.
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
