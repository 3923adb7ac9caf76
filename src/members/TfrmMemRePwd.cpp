/*
 * Changes a member's password in a MemberActionWindow. memberFound vets the member with
 * CheckPasswordChange and takes it with focus on the old password, and act() sends the old, new
 * and confirming passwords as a PasswordChange to ChangeMemberPassword. The three password fields
 * are masked edits placed straight on the box's grid, and setEditable wipes them whenever editing
 * is switched off, so typed passwords do not stay behind once editing ends.
 */
#include "TfrmMemRePwd.h"
#include "app/TDM.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/PasswordDialogs.h"
#include "members/CardStatus.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

using namespace vt;

TfrmMemRePwd::TfrmMemRePwd(TDM &dm, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmMemRePwd"), QStringLiteral("修改会员密码"), parent)
{
    buildFrame(kCardMemberPickCondition, MemberFrame::defaultPanel(), QStringLiteral("会员(卡)编号【F2】:"),
               QStringLiteral("读卡【F3】"), QKeySequence(Qt::Key_F3));
    QGroupBox *box = buildBox(QStringLiteral("密码"));
    box->setStyleSheet(QString());
    // Each row puts a right-aligned caption, buddied to its masked edit, in column 0 and the edit
    // in column 1 of m_grid; rows 0 to 2 are old, new and confirmation.
    auto field = [&](const QString &caption, const QString &name, int row) {
        auto *label = new QLabel(caption, box);
        QLineEdit *edit = ui::maskedEdit(box, name, ui::MaskChar::Platform);
        label->setBuddy(edit);
        m_grid->addWidget(label, row, 0, Qt::AlignRight);
        m_grid->addWidget(edit, row, 1);
        return edit;
    };
    m_old = field(QStringLiteral("原 密 码:"), QStringLiteral("oldPassword"), 0);
    m_new = field(QStringLiteral("新 密 码:"), QStringLiteral("newPassword"), 1);
    m_confirm = field(QStringLiteral("确认密码:"), QStringLiteral("confirmPassword"), 2);
    finish(QStringLiteral("确定(&O)"), QStringLiteral("ok"), false, QSize(760, 440), {m_old, m_new, m_confirm});
}

void TfrmMemRePwd::setEditable(bool editable)
{
    for (QLineEdit *e : {m_old, m_new, m_confirm}) {
        if (!editable)
            e->clear();
        e->setReadOnly(!editable);
        // Read-only fields take focus only by click, which keeps Tab from landing on them while no
        // member is held.
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TfrmMemRePwd::memberFound(const MemberRow &row)
{
    const OpResult check = CheckPasswordChange(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    take(row, m_old);
}

void TfrmMemRePwd::act()
{
    if (!m_frame->hasMember())
        return;
    // A new password that is blank after trimming goes ahead only if the operator agrees;
    // declining puts focus back on the new password.
    if (m_new->text().trimmed().isEmpty() && !ui::askYesNo(this, kMsgPasswordEmptyAsk)) {
        m_new->setFocus();
        return;
    }
    PasswordChange c;
    c.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    c.oldPassword = m_old->text();
    c.newPassword = m_new->text();
    c.confirmation = m_confirm->text();
    const OpResult r = ChangeMemberPassword(m_dm, c);
    if (!r) {
        ui::showError(this, r.message);
        // Errors on the old or new password return to that field for retyping; an error on any
        // other field releases the member.
        QLineEdit *focus = r.field == kCardFieldOldPassword ? m_old : r.field == kCardFieldNewPassword ? m_new : nullptr;
        if (focus)
            focusEdit(focus);
        else
            release();
        return;
    }
    release();
    ui::showInfo(this, kMsgPasswordDone);
}
