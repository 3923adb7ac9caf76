/*
 * Runs the member card replacement window on MemberActionWindow. A member picked or read into the
 * frame is checked by CheckReplaceCard and then the password prompt, and take() then holds it with
 * focus on the new card field. act() builds a ReplaceCardRequest from the held member and the
 * typed fields and passes it to ReplaceCard. The frame's current member is the state memberFound
 * and act share, so act does nothing until a member is held.
 */
#include "TfrmMemReCard.h"
#include "app/TDM.h"
#include "framework/Dialect.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include <QDate>
#include <QLineEdit>

using namespace vt;

TfrmMemReCard::TfrmMemReCard(TDM &dm, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmMemReCard"), QStringLiteral("会员换卡"), parent)
{
    buildFrame(kCardMemberPickCondition, MemberFrame::defaultPanel(), QStringLiteral("会员(卡)编号【F2】:"),
               QStringLiteral("读卡【F3】"), QKeySequence(Qt::Key_F3));
    buildBox(QStringLiteral("换卡信息"));
    addDateAndOperator(QStringLiteral("换卡日期:"), 0, 0, 0, 1);
    // The date of the change can be typed.
    m_date->setReadOnly(false);
    m_date->setFocusPolicy(Qt::StrongFocus);
    // The mask matches the yyyy-MM-dd format act() parses, so a complete date converts directly;
    // an incomplete one parses to an invalid QDate, which is handed to ReplaceCard as it is.
    m_date->setInputMask(QStringLiteral("9999-99-99;_"));
    m_newCard = addField(QStringLiteral("新 卡 号:"), QStringLiteral("newCard"), 1, 0, false);
    m_remark = addField(QStringLiteral("备　　注:"), QStringLiteral("remark"), 2, 0, false, 3);
    // A scanned or swiped card ends with Enter: it moves on to the remark.
    finish(QStringLiteral("换卡(&O)"), QStringLiteral("action"), false, QSize(760, 440), {m_newCard, m_remark});
}

void TfrmMemReCard::setEditable(bool editable)
{
    makeEditable({m_newCard, m_remark}, editable);
}

void TfrmMemReCard::memberFound(const MemberRow &row)
{
    // A refused check returns before the password prompt, so a member who may not get a new card
    // is not asked for a password.
    const OpResult check = CheckReplaceCard(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    // A password that is not confirmed releases the member instead of taking it.
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    take(row, m_newCard);
}

void TfrmMemReCard::act()
{
    if (!m_frame->hasMember())
        return;
    ReplaceCardRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.newCard = m_newCard->text();
    req.remark = m_remark->text();
    req.date = QDate::fromString(m_date->text(), QStringLiteral("yyyy-MM-dd"));
    const OpResult r = ReplaceCard(m_dm, req);
    if (!r) {
        ui::showError(this, r.message);
        // The field named in r.field chooses the recovery: back to the new card or the date for
        // correction, or release when the member itself is the problem; errors on any other field
        // leave the window as it is.
        if (r.field == kCardFieldNewCard) {
            focusEdit(m_newCard);
        } else if (r.field == kCardFieldDate) {
            m_date->setFocus();
        } else if (r.field == kCardFieldMember) {
            release();
        }
        return;
    }
    ui::showInfo(this, QStringLiteral("操作完成"));
    // Only success clears the typed card and remark; after a failure they stay for correction.
    m_newCard->clear();
    m_remark->clear();
    release();
}
