#pragma once
#include "PostSale.h"
#include "ReturnTicket.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include <QDateTime>

namespace vt {

class TDM;

// Messages of the return settlement and posting.
inline const QString kMsgReturnUnderpaid =
    QStringLiteral("退还金额(退付现金＋退回卡内)不能小于应退金额,请您重新输入");
inline const QString kMsgReturnCardOverDue = QStringLiteral("退回卡内金额不能超过该本应结算的＂应退金额＂");
inline const QString kMsgReturnOverpaid =
    QStringLiteral("退还金额(退付现金＋退回卡内)不能大于应退金额,请您重新输入");
inline const QString kMsgReturnNegative = QStringLiteral("退还金额不能小于零,请您重新输入");
inline const QString kMsgReturnWalkInCard = QStringLiteral("无卡会员不能退回卡内,请您重新输入");
inline const QString kMsgReturnCardCancelled = QStringLiteral("该会员处于注销状态，不能退回卡内,请选择退付现金");
inline const QString kMsgReturnCardLost = QStringLiteral("该会员处于挂失状态，不能退回卡内,请选择退付现金");

// Payment kinds of 退货单.付款方式.
inline const QString kRefundCash = QStringLiteral("退付现金");
inline const QString kRefundCard = QStringLiteral("退回卡内");
inline const QString kRefundBoth = QStringLiteral("退付现金+退回卡内");
QString RefundKind(Money cash, Money card);

struct ReturnSettlement {
    Money due, cash, card;
    QString remark;
};

// The checks of the return dialog's "确定" (blank fields count as 0): not numbers,
// negative, a card refund for the walk-in member, less or more than due, a card refund
// above the amount due. On success fills *out.
OpResult CheckReturnSettlement(Money due, bool walkIn, const QString &cashText, const QString &cardText,
                               const QString &remark, ReturnSettlement *out);

// A posted return as stored: for the receipt, the log and the last-return panel.
struct ReturnRecord {
    QString number;
    QDateTime time;
    QString shop, operatorName, till, paymentKind;
    TicketMember member;
    Money balanceBefore;
    Quantity quantity;
    Money total, profitTotal;
    Money cash, card;
    QString remark;
    QList<SaleLine> lines;
    Money balanceAfter() const { return balanceBefore + card; }
};

struct PostReturnResult {
    OpResult status;
    ReturnRecord record;
    explicit operator bool() const { return status.ok; }
};

// Posts a settled return in one transaction, the mirror of a sale: stock back up (not for
// services), sales totals, the member's purchase totals and points down, the card refund
// onto the balance, the introducers' shares taken back, the level fix-up and the log
// entry. Lines taken from a sale ticket may not bring back more than that ticket sold
// less its earlier returns; a card refund to a cancelled or lost card is refused. A
// refusal or a failing statement leaves nothing written. Devices belong to the caller.
PostReturnResult PostReturn(TDM &dm, const ReturnTicket &ticket, const ReturnSettlement &payment,
                            const QDateTime &now = QDateTime::currentDateTime());

// "[商品销售退货],单号:…;会员编号:…;会员卡号:…;会员姓名:…;总数量:…;总额:…"
QString ReturnLogText(const ReturnRecord &r);

} // namespace vt
