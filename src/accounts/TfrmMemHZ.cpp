/*
 * Implements the stored-value top-up window on MemberActionWindow, with the balance, amount, gift
 * and total edits starting at "0.00". memberFound checks the member with CheckTopUpMember, shows
 * any debt notice and shows the card balance. Typing amount or gift keeps the total at their sum.
 * act sends the member number, amount, gift and remark to TopUp, which checks and stores them. On
 * success, the receipt and drawer run, the panel resets and m_posted keeps a summary.
 */
#include "TfrmMemHZ.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "framework/Money.h"
#include "framework/widgets/Messages.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace vt;

namespace {
const QString kZero = QStringLiteral("0.00");
}

TfrmMemHZ::TfrmMemHZ(TDM &dm, QWidget *parent) : MemberActionWindow(dm, QStringLiteral("TfrmMemHZ"), QStringLiteral("会员充值"), parent)
{
    buildFrame(kTopUpPickCondition);
    buildBox(QStringLiteral("充值信息"));
    m_balance = addField(QStringLiteral("卡内余额:"), QStringLiteral("balance"), 0, 0, true);
    m_amount = addField(QStringLiteral("充值金额:"), QStringLiteral("amount"), 0, 1, true);
    m_gift = addField(QStringLiteral("赠送金额:"), QStringLiteral("gift"), 1, 0, true);
    m_total = addField(QStringLiteral("实充总额:"), QStringLiteral("total"), 1, 1, true);
    addDateAndOperator(QStringLiteral("充值日期:"), 2, 0, 2, 1);
    m_remark = addField(QStringLiteral("备　　注:"), QStringLiteral("remark"), 3, 0, false, 3);

    // Keys limited to digits, "-" and "."; what they make is checked when topping up.
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    // The balance and total edits get the same key filter and "0.00" start as the editable ones.
    for (QLineEdit *e : {m_balance, m_amount, m_gift, m_total}) {
        e->setValidator(amountKeys);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }
    // Amount and total share a font scaled to 1.3 times the point size and made bold.
    QFont big = m_amount->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_amount->setFont(big);
    m_total->setFont(big);

    // textChanged fires on setText too, so reset() writing "0.00" recomputes the total as 0.00 +
    // 0.00 = 0.00.
    connect(m_amount, &QLineEdit::textChanged, this, &TfrmMemHZ::updateTotal);
    connect(m_gift, &QLineEdit::textChanged, this, &TfrmMemHZ::updateTotal);
    // Enter walks amount → gift → remark → 充值(&O).
    finish(QStringLiteral("充值(&O)"), QStringLiteral("topUp"), true, QSize(760, 440), {m_amount, m_gift, m_remark});
    // Tab runs from the member edit through amount, gift and remark to the top-up and cancel
    // buttons.
    setTabOrder(m_frame->memberEdit(), m_amount);
    setTabOrder(m_amount, m_gift);
    setTabOrder(m_gift, m_remark);
    setTabOrder(m_remark, m_action);
    setTabOrder(m_action, m_cancel);
}

void TfrmMemHZ::setEditable(bool editable)
{
    makeEditable({m_amount}, editable);
    // The gift edit opens only when the window is editable and the 储值卡会员是否享受冲值增值优惠 parameter is
    // on.
    makeEditable({m_gift}, editable && m_dm.params.储值卡会员是否享受冲值增值优惠);
}

void TfrmMemHZ::memberFound(const MemberRow &row)
{
    const OpResult check = CheckTopUpMember(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    // The stored balance goes through Money so it shows in the same form as the other amounts.
    m_balance->setText(Money::fromVariant(row.value(QStringLiteral("卡内金额"))).toString());
    take(row, m_amount);
}

void TfrmMemHZ::updateTotal()
{
    // A blank amount or gift leaves the total as it was; for example, amount 100.00 and gift 20.00
    // show 120.00, while a gift cleared to blank keeps the last total.
    if (m_amount->text().trimmed().isEmpty() || m_gift->text().trimmed().isEmpty())
        return;
    const auto amount = Money::parse(m_amount->text());
    const auto gift = Money::parse(m_gift->text());
    if (amount && gift)
        m_total->setText((*amount + *gift).toString());
}

void TfrmMemHZ::act()
{
    // Without a member, pressing 充值(&O) does nothing.
    if (!m_frame->hasMember())
        return;
    TopUpRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.amount = m_amount->text();
    req.gift = m_gift->text();
    req.remark = m_remark->text();
    const TopUpResult r = TopUp(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        // A failure names the field to refocus; for a member failure, only release() runs, and the
        // typed amounts stay.
        if (r.status.field == kTopUpFieldAmount)
            focusEdit(m_amount);
        else if (r.status.field == kTopUpFieldGift)
            focusEdit(m_gift);
        else if (r.status.field == kTopUpFieldMember)
            release();   // the member changed since it was taken (another till cancelled the card…)
        return;
    }
    // The top-up is stored; receipt and drawer failures are reported and change nothing.
    receiptAndDrawer(m_dm.params.会员充值时打印小票, TopUpReceiptBody(r.record), true);
    reset();
    // The panel is empty again; the cashier still sees what was posted.
    const TopUpRecord &p = r.record;
    // Number and name are trimmed before going into the summary.
    m_posted->setText(QStringLiteral("已充值：%1 %2　充值金额 %3　赠送金额 %4　卡内余额 %5")
                          .arg(p.number.trimmed(), p.name.trimmed(), p.amount.toString(), p.gift.toString(),
                               p.balanceAfter().toString()));
}

// Clears the member edit and remark, puts "0.00" back in the four amount edits, then lets
// release() free the member.
void TfrmMemHZ::reset()
{
    m_frame->memberEdit()->clear();
    m_remark->clear();
    for (QLineEdit *e : {m_balance, m_amount, m_gift, m_total})
        e->setText(kZero);
    release();
}
