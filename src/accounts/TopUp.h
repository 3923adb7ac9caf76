#pragma once
#include "devices/Receipt.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>

namespace vt {

class TDM;

// Messages of the stored-value top-up.
inline const QString kMsgTopUpCancelled = QStringLiteral("该会员处于注销状态，不能进行充值");
inline const QString kMsgTopUpLost = QStringLiteral("该会员处于挂失状态，不能进行充值");
inline const QString kMsgTopUpExpired = QStringLiteral("该会员卡已经过期了，不能进行充值");
inline const QString kMsgTopUpNotStored = QStringLiteral("该会员不是储值卡会员，不能进行充值");
inline const QString kMsgTopUpAmountEmpty = QStringLiteral("充值金额不能为空，请您重新输入");
inline const QString kMsgTopUpAmountZero = QStringLiteral("充值金额不能为零，请您重新输入");
inline const QString kMsgTopUpAmountNotNumber = QStringLiteral("充值金额必须是数字，请您重新输入");
inline const QString kMsgTopUpGiftNotNumber = QStringLiteral("赠送金额必须是数字，请您重新输入");
inline const QString kMsgTopUpAmountTooLarge = QStringLiteral("充值金额超出范围（最大99999999.99），请您重新输入");
inline const QString kMsgTopUpGiftTooLarge = QStringLiteral("赠送金额超出范围（最大99999999.99），请您重新输入");
inline const QString kMsgTopUpNoRight = kMsgNoRight;
inline const QString kTopUpRight = QStringLiteral("会员充值_读写");

// The pick list of the top-up window offers stored-value cards only (program-given SQL).
inline const QString kTopUpPickCondition = QStringLiteral("类型='储值卡'");

// Field names a refusal points at.
inline const QString kTopUpFieldMember = QStringLiteral("member");
inline const QString kTopUpFieldAmount = QStringLiteral("amount");
inline const QString kTopUpFieldGift = QStringLiteral("gift");

// The largest amount or gift one top-up takes.
inline constexpr Money kTopUpMaximum = Money::fromCents(9999999999);

// Status and type checks of a member about to be topped up, in this order: cancelled,
// lost, expired, not a stored-value card.
OpResult CheckTopUpMember(const MemberRow &member);

// "【注意】该会员卡内已欠款金额达：￥<balance> 元" for a member in debt, else empty.
QString TopUpDebtNotice(const MemberRow &member);

struct TopUpRequest {
    QString memberNumber;     // 编号 of the accepted member
    QString amount;           // 充值金额 as typed
    QString gift;             // 赠送金额 as typed (ignored unless the gift parameter is on)
    QString remark;           // 备注
    QDate date = QDate::currentDate();
};

// The stored top-up, as recorded and printed.
struct TopUpRecord {
    QString shop, number, card, name;
    Money balanceBefore, amount, gift, total;
    QDate date;
    QString operatorName, remark;
    Money balanceAfter() const { return balanceBefore + total; }
};

struct TopUpResult {
    OpResult status;
    TopUpRecord record;       // filled on success
    explicit operator bool() const { return status.ok; }
};

// Tops up a stored-value card in one transaction: the 会员充值 row, the member's balance,
// top-up count and total (relative updates), and with points at top-up the member's
// points, the introducers' shares and the levels. Refusals carry the message and the
// field to focus and change nothing. The log entry is written in the same transaction;
// receipt and drawer are the window's, after this returns.
TopUpResult TopUp(TDM &dm, const TopUpRequest &request);

// The log text of a stored top-up.
QString TopUpLogText(const TopUpRecord &r);

// The body lines of the top-up receipt.
ReceiptBody TopUpReceiptBody(const TopUpRecord &r);

} // namespace vt
