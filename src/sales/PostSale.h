#pragma once
#include "SaleTicket.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

class Database;
class TDM;
struct Parameters;

// Messages of the settlement.
inline const QString kMsgSettleUnderpaid =
    QStringLiteral("收取金额(现金支付＋卡内支付)不能小于应收金额,请您重新输入");
inline const QString kMsgSettleOverBalance = QStringLiteral("卡内支付金额不能超过该会员卡内剩余金额");
inline const QString kMsgSettleCardOverDue = QStringLiteral("卡内支付金额不能超过该本应结算的＂应收金额＂");
inline const QString kMsgSettleNegative = QStringLiteral("支付金额不能小于零,请您重新输入");
inline const QString kMsgSettleWalkInCard = QStringLiteral("无卡会员不能使用卡内支付,请您重新输入");
inline const QString kMsgSettleCountsShort = QStringLiteral("该会员卡内剩余次数不足,不能扣除本单的计次,请您重新销售");
// "允许会员卡内欠款,不过卡内欠款金额不能高于 <limit> 元"
QString SettleDebtLimitMessage(Money limit);

inline const QString kSettleFieldCash = QStringLiteral("cash");
inline const QString kSettleFieldCard = QStringLiteral("card");

// The largest amount one payment field takes.
inline constexpr Money kSettleMaximum = Money::fromCents(9999999999);

// Payment kinds of 销售单.付款方式.
inline const QString kPayCash = QStringLiteral("现金支付");
inline const QString kPayCard = QStringLiteral("卡内支付");
inline const QString kPayBoth = QStringLiteral("现金支付+卡内支付");
QString PaymentKind(Money cash, Money card);

// What the settlement dialog hands back.
struct Settlement {
    Money due, cash, card, change;
    QString remark;
};

// The dialog's opening amounts: the card pays it all when the balance covers it; else a
// card without balance pays nothing and the cash field takes it all; else both stay 0.
struct SettlementDefaults {
    Money cash, card;
};
SettlementDefaults SettleDefaults(Money due, Money balance);

// The checks of "确定【F7】" (blank fields count as 0): amounts that are not numbers,
// negative or too large; paid below due; a card payment above the balance (debt not
// allowed) or leaving more debt than the limit; a card payment above the amount due;
// a card payment by the walk-in member. The card checks apply only when the card pays
// something, so a member in debt can still pay cash. On success fills *out.
OpResult CheckSettlement(const Parameters &p, Money due, Money balance, bool walkIn, const QString &cashText,
                         const QString &cardText, const QString &remark, Settlement *out);

// A posted ticket as stored: for the receipt, the log and the last-ticket panel.
struct SaleRecord {
    QString number;
    QDateTime time;
    QString shop, operatorName, till, paymentKind;
    TicketMember member;
    Money balanceBefore;
    std::int64_t countsBefore = 0;
    Quantity quantity;
    std::int64_t counts = 0;
    Money total, retailTotal, discountTotal, profitTotal;
    QString rate;                    // 整单打折率
    Money cash, card, change;
    QString remark;
    QList<SaleLine> lines;
    Money balanceAfter() const { return balanceBefore - card; }
    std::int64_t countsAfter() const { return countsBefore - counts; }
};

struct PostSaleResult {
    OpResult status;
    SaleRecord record;               // filled on success
    explicit operator bool() const { return status.ok; }
};

// Posts a settled ticket in one transaction: the goods' stock and sales totals (relative,
// services keep their stock), one 销售单信息 row per line, the 销售单 row, the member's
// purchase totals, balance and counts (relative), and, when the member earns points on a
// sale, its points, its introducers' shares and the level fix-up of those members; the
// log entry is written inside the transaction and never undoes it. The member row is
// locked and checked again first: a card cancelled, lost or expired meanwhile, a balance
// or count another till used up, refuse the posting and leave no trace. A failing
// statement rolls everything back and returns the database's message. Drawer, receipt
// and display belong to the caller, after this returns.
PostSaleResult PostSale(TDM &dm, const SaleTicket &ticket, const Settlement &payment,
                        const QDateTime &now = QDateTime::currentDateTime());

// ---- pieces a sale posting and a return posting share ----

// A payment field as typed: blank counts as 0; nothing for text that is not an amount.
std::optional<Money> ParsePaymentText(const QString &text);

// The words of the amount checks that a sale and a return make alike.
struct PaidAmountMessages {
    QString negative, walkInCard, underpaid;
};
// Cash or card below 0, a card payment by the walk-in member, cash + card below `due` (in
// this order).
OpResult CheckPaidAmounts(const PaidAmountMessages &m, Money due, bool walkIn, Money cash, Money card);

// " FOR UPDATE" where a select must lock its rows until the commit (SQLite locks the file).
QString PostingLockSuffix(const Database &db);

// Moves the goods' stock and sales totals by the lines, `sign` 1 for a sale and -1 for a
// return: one relative statement per goods, in goods-number order for every till so that
// two postings never wait on each other's rows crosswise. Services keep their stock.
void PostGoodsTotals(Database &db, const QList<SaleLine> &lines, int sign);

// The member row as a posting reads it, locked until the commit.
struct PostingMember {
    bool found = false;
    QString status;
    Money balance;
    std::int64_t counts = 0;
    QString introducer;
};
PostingMember LockPostingMember(Database &db, const QString &memberNumber);

// The number a posting tries first: the ticket's own, or a new one when it is blank. The
// header insert moves on to the next free number when it is taken (InsertNumberedRow).
QString PostingTicketNumber(TDM &dm, const QString &number, const QDateTime &now, const QString &table);

// The member's points moved by `units` and `amount` (negative for a return) and its
// introducers' shares likewise; the members whose points changed, the member first.
QStringList PostMemberPoints(TDM &dm, const QString &memberNumber, const QString &introducer, double units,
                             Money amount);

// Writes the log entry inside the posting's open transaction, behind a savepoint: a
// failing insert is rolled back alone and the posting still commits.
void WriteLogInTransaction(TDM &dm, const QString &text);

// "[商品销售],单号:…;会员编号:…;会员卡号:…;会员姓名:…;总数量:…;扣次数:…;总额:…"
QString SaleLogText(const SaleRecord &r);

} // namespace vt
