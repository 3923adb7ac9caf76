/*
 * Implements the count-card top-up window on MemberActionWindow, with the remaining, bought, gift,
 * credited and amount edits starting at "0". memberFound checks the member with
 * CheckCountTopUpMember, shows any debt notice and fills the remaining count. act passes the raw
 * edit texts to CountTopUp, which checks and posts them. On failure, focus goes to the field named
 * in the result, or the window resets on a member error. On success, the receipt and drawer run,
 * the panel resets and m_posted shows what was credited.
 */
#include "TfrmMemHD.h"
#include "accounts/CountTopUp.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "framework/widgets/Messages.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace vt;

namespace {
const QString kZero = QStringLiteral("0");
}

TfrmMemHD::TfrmMemHD(TDM &dm, QWidget *parent) : MemberActionWindow(dm, QStringLiteral("TfrmMemHD"), QStringLiteral("会员充次"), parent)
{
    buildFrame(kCountTopUpPickCondition);
    buildBox(QStringLiteral("充次信息"));
    m_left = addField(QStringLiteral("卡内余次:"), QStringLiteral("left"), 0, 0, true);
    m_counts = addField(QStringLiteral("充次次数:"), QStringLiteral("counts"), 0, 1, true);
    m_gift = addField(QStringLiteral("赠送次数:"), QStringLiteral("gift"), 1, 0, true);
    m_credited = addField(QStringLiteral("实充次数:"), QStringLiteral("credited"), 1, 1, true);
    m_amount = addField(QStringLiteral("充次金额:"), QStringLiteral("amount"), 2, 0, true);
    addDateAndOperator(QStringLiteral("充次日期:"), 2, 1, 3, 0);
    m_remark = addField(QStringLiteral("备　　注:"), QStringLiteral("remark"), 4, 0, false, 3);
    for (QLineEdit *e : {m_left, m_counts, m_gift, m_credited, m_amount}) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }
    // Only the amount edit limits its keys; the count edits accept any text and are judged by
    // CountTopUp.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this));
    // The remaining count is display only and is skipped by focus.
    m_left->setFocusPolicy(Qt::NoFocus);

    // textEdited fires only on user edits and not on setText, so reset() leaving the edits at "0"
    // does not recompute; editingFinished also recomputes on Enter or focus loss.
    for (QLineEdit *e : {m_counts, m_gift}) {
        connect(e, &QLineEdit::textEdited, this, &TfrmMemHD::updateTotal);
        connect(e, &QLineEdit::editingFinished, this, &TfrmMemHD::updateTotal);
    }
    // Enter walks 充次次数 → 赠送次数 → 实充次数 → 充次金额 → 备注 → 充次(&O).
    finish(QStringLiteral("充次(&O)"), QStringLiteral("ok"), true, QSize(760, 460),
           {m_counts, m_gift, m_credited, m_amount, m_remark});
}

void TfrmMemHD::setEditable(bool editable)
{
    makeEditable({m_counts, m_credited, m_amount}, editable);
    // The gift edit opens only when the window is editable and the 计次卡会员是否享受冲次增次优惠 parameter is
    // on.
    makeEditable({m_gift}, editable && m_dm.params.计次卡会员是否享受冲次增次优惠);
}

void TfrmMemHD::updateTotal()
{
    // An empty result from CountTotalText leaves 实充次数 as it was, so a count that does not yield a
    // total does not wipe the credited field.
    const QString total = CountTotalText(m_counts->text(), m_gift->text());
    if (!total.isEmpty())
        m_credited->setText(total);
}

void TfrmMemHD::memberFound(const MemberRow &row)
{
    // A refused member stops here, before any notice or field is filled.
    const OpResult check = CheckCountTopUpMember(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    // The stored remaining count is read as a double and shown through ShortNumber.
    m_left->setText(ShortNumber(row.value(QStringLiteral("卡内次数")).toDouble()));
    take(row, m_counts);
}

void TfrmMemHD::act()
{
    // Without a member, pressing 充次(&O) does nothing.
    if (!m_frame->hasMember())
        return;
    CountTopUpRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.counts = m_counts->text();
    req.gift = m_gift->text();
    req.credited = m_credited->text();
    req.amount = m_amount->text();
    req.remark = m_remark->text();
    const CountTopUpResult r = CountTopUp(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        // Maps the failing field to its edit; fields with no edit give nullptr, and of those only
        // the member field resets the window.
        QLineEdit *focus = r.status.field == kCountFieldCounts     ? m_counts
                           : r.status.field == kCountFieldGift     ? m_gift
                           : r.status.field == kCountFieldCredited ? m_credited
                           : r.status.field == kCountFieldAmount   ? m_amount
                                                                   : nullptr;
        if (focus)
            focusEdit(focus);
        else if (r.status.field == kCountFieldMember)
            reset();
        return;
    }
    // The uses are stored whatever the drawer does: the window lets the member go either
    // way, so the same top-up cannot be posted twice.
    receiptAndDrawer(m_dm.params.会员充值时打印小票, CountTopUpReceiptBody(r.record), true);
    // The summary is written after reset(), so the emptied panel still shows what was just posted.
    reset();
    const CountTopUpRecord &p = r.record;
    // For example, a record with credited 12 and after() 20 shows "实充次数 12" and "现有总次 20" next to
    // its number, name and amount.
    m_posted->setText(QStringLiteral("已充次：%1 %2　实充次数 %3　充次金额 %4　现有总次 %5")
                          .arg(p.number, p.name, QString::number(p.credited), p.amount.toString(), ShortNumber(p.after())));
}

// Clears the member edit and remark, puts "0" back in the five count and amount edits, then lets
// release() free the member.
void TfrmMemHD::reset()
{
    m_frame->memberEdit()->clear();
    m_remark->clear();
    for (QLineEdit *e : {m_left, m_counts, m_gift, m_credited, m_amount})
        e->setText(kZero);
    release();
}
