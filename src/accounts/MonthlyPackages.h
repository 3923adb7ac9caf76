#pragma once
#include "devices/Receipt.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

class Database;
class TDM;

inline const QString kPackageRight = QStringLiteral("会员包月_读写");
inline const QString kPackagePickCondition = QStringLiteral("类型='储值卡'");
// The range of a package that covers every service category; the till reads the same text.
inline const QString kPackageAllServices = QStringLiteral("所有服务类商品");
inline constexpr int kPackageMaxMonths = 90000;

inline const QString kMsgPackageCancelled = QStringLiteral("该会员处于注销状态，不能进行充值");
inline const QString kMsgPackageLost = QStringLiteral("该会员处于挂失状态，不能进行充值");
inline const QString kMsgPackageExpired = QStringLiteral("该会员卡已经过期了，不能进行充值");
inline const QString kMsgPackageNotStored = QStringLiteral("该会员不是储值卡会员，不能进行充值");
inline const QString kMsgPackageRangeEmpty = QStringLiteral("有效范围不能为空，请您重新输入");
inline const QString kMsgPackageMonthsEmpty = QStringLiteral("包月月数不能为空或是小于等于零，请您重新输入");
inline const QString kMsgPackageMonthsTooMany = QStringLiteral("包月月数不能大于 90000 个月,请您重新输入");
inline const QString kMsgPackageZeroFeeAsk =
    QStringLiteral("您是否确定该会员的本次包月费用为0,也就是不收取该会员的本次包月费用?(Y/N)");
inline const QString kMsgPackageDatesEmpty = QStringLiteral("开始日期和结束日期不能为空，请您重新输入");
inline const QString kMsgPackageFeeNotNumber = QStringLiteral("包月费用必须是数字，请您重新输入");
inline const QString kMsgPackageFeeNegative = QStringLiteral("包月费用不能为负数，请您重新输入");
inline const QString kMsgPackageEndBeforeStart = QStringLiteral("结束日期不能早于开始日期，请您重新输入");
inline const QString kMsgPackageStillOpen = QStringLiteral("该会员已经有一个没有结束的包月，请您重新选择该会员");
inline const QString kMsgPackageRenewedElsewhere = QStringLiteral("该会员上次的包月已经结束或已经续费，请您重新选择该会员");
inline const QString kMsgPaymentTooLittle =
    QStringLiteral("收取金额(现金支付＋卡内支付)不能小于应收金额,请您重新输入");
inline const QString kMsgPaymentOverBalance = QStringLiteral("卡内支付金额不能超过该会员卡内剩余金额");
inline const QString kMsgPaymentOverDue = QStringLiteral("卡内支付金额不能超过该本应结算的＂应收金额＂");
inline const QString kMsgPaymentNotNumber = QStringLiteral("支付金额必须是数字，请您重新输入");
inline const QString kMsgPaymentNegative = QStringLiteral("支付金额不能为负数，请您重新输入");

inline const QString kPackageFieldMember = QStringLiteral("member");
inline const QString kPackageFieldRange = QStringLiteral("range");
inline const QString kPackageFieldMonths = QStringLiteral("months");
inline const QString kPackageFieldFee = QStringLiteral("fee");
inline const QString kPackageFieldDates = QStringLiteral("dates");
inline const QString kPaymentFieldCash = QStringLiteral("cash");
inline const QString kPaymentFieldCard = QStringLiteral("card");

// Cancelled, lost, expired, not a stored-value card.
OpResult CheckPackageMember(const MemberRow &member);

// The last day of a package of `months` months from `start`: the same day `months` later,
// or the last day of that month when it has no such day (2024-01-31 + 1 → 2024-02-29).
QDate PackageEndDate(const QDate &start, int months);

// The 类型名称 of the service categories, in table order. Throws DbError.
QStringList ServiceCategories(const Database &db);
// The range the ticked categories make: "所有服务类商品" when all are ticked, else the ticked
// names joined by "," in list order.
QString PackageRange(const QStringList &all, const QStringList &ticked);
// The categories a stored range ticks.
QStringList RangeCategories(const QString &range, const QStringList &all);

// A member's unfinished package.
struct OpenPackage {
    qint64 id = 0;
    QDate start, end;
    QString range;
};
// The member's first unfinished package that has not ended by `today`; those found ended
// on the way are finished (as the till does). Throws DbError.
std::optional<OpenPackage> FindOpenPackage(TDM &dm, const QString &memberNumber, const QDate &today);

// What the payment dialog prefills: the card amount when the balance covers the fee, the
// cash amount when the balance is exactly 0.
struct PaymentProposal {
    QString cash = QStringLiteral("0"), card = QStringLiteral("0");
};
PaymentProposal ProposePayment(Money due, Money balance);

// The payment dialog's check: empty amounts count as 0; cash + card must cover the fee;
// the card pays at most the fee and, unless debts are allowed, at most the balance.
struct Payment {
    Money cash, card, change;
};
struct PaymentCheck {
    OpResult status;
    Payment payment;
    explicit operator bool() const { return status.ok; }
};
PaymentCheck CheckPackagePayment(Money due, const QString &cash, const QString &card, Money balance,
                                 bool debtsAllowed);

struct PackageRequest {
    QString memberNumber;
    QString range;
    QString months;           // as typed
    QString monthlyFee;       // as typed; empty is 0
    QString totalFee;         // as typed; empty is 0 (may differ from fee × months)
    QDate start, end;
    qint64 renewOf = 0;       // ID of the package this one continues, 0 for none
    QString cash, card;       // the payment dialog's amounts (ignored for a package without fee)
    QDate date = QDate::currentDate();
};

struct PackageRecord {
    qint64 id = 0;
    QString shop, number, card, name, range, operatorName;
    int months = 0;
    Money monthlyFee, totalFee;
    Payment payment;
    QDate start, end, date;
};

struct PackageResult {
    OpResult status;
    PackageRecord record;
    explicit operator bool() const { return status.ok; }
};

// A typed fee or payment: empty is 0; nothing when the text is not an amount.
std::optional<Money> PackageAmount(const QString &typed);

// The checks of the entered package before any question or payment: range, months, fees,
// dates. SellPackage runs them again.
OpResult CheckPackageEntry(const PackageRequest &request);

// Sells (or renews) a package in one transaction: the 会员包月 row, the card payment off the
// member's balance, the renewed package finished, the log entry. The member row is taken
// first; the balance and the open package are checked again inside, so two tills cannot
// both renew one package or spend a balance twice.
PackageResult SellPackage(TDM &dm, const PackageRequest &request);

QString PackageLogText(const PackageRecord &r);
ReceiptBody PackageReceiptBody(const PackageRecord &r);

} // namespace vt
