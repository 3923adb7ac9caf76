#pragma once
#include "devices/Receipt.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>

namespace vt {

class TDM;

inline const QString kCountTopUpRight = QStringLiteral("会员充次_读写");
inline const QString kCountTopUpPickCondition = QStringLiteral("类型='计次卡'");

inline const QString kMsgCountCancelled = QStringLiteral("该会员处于注销状态，不能进行充次");
inline const QString kMsgCountLost = QStringLiteral("该会员处于挂失状态，不能进行充次");
inline const QString kMsgCountExpired = QStringLiteral("该会员卡已经过期，不能进行充次");
inline const QString kMsgCountNotCountCard = QStringLiteral("该会员不是计次卡会员，不能进行充值");
inline const QString kMsgCountEmpty = QStringLiteral("充次次数不能为空，请您重新输入");
inline const QString kMsgCountZero = QStringLiteral("充次次数不能为零，请您重新输入");
inline const QString kMsgCountAmountEmpty = QStringLiteral("充次金额不能为空，请您重新输入");
inline const QString kMsgCountCreditedNotWhole = QStringLiteral("实充次数必须是整数，请您重新输入");
inline const QString kMsgCountAmountTooLarge = QStringLiteral("充次金额超出范围（最大99999999.99），请您重新输入");

// Fields a refusal points at.
inline const QString kCountFieldMember = QStringLiteral("member");
inline const QString kCountFieldCounts = QStringLiteral("counts");
inline const QString kCountFieldGift = QStringLiteral("gift");
inline const QString kCountFieldCredited = QStringLiteral("credited");
inline const QString kCountFieldAmount = QStringLiteral("amount");

// Status and type checks of a member about to buy uses: cancelled, lost, expired, not a
// count card.
OpResult CheckCountTopUpMember(const MemberRow &member);

// A number in its shortest decimal form ("12", "2.5").
QString ShortNumber(double value);

// The credited uses the window proposes: bought + gift in shortest form, or empty when
// either text is not a number.
QString CountTotalText(const QString &counts, const QString &gift);

struct CountTopUpRequest {
    QString memberNumber;
    QString counts;      // 充次次数 as typed
    QString gift;        // 赠送次数 as typed (ignored unless gift uses are allowed)
    QString credited;    // 实充次数 as typed; may override counts + gift; a whole number
    QString amount;      // 充次金额 as typed
    QString remark;
    QDate date = QDate::currentDate();
};

struct CountTopUpRecord {
    QString shop, number, card, name;
    double before = 0, counts = 0, gift = 0;
    qint64 credited = 0;
    Money amount;
    QDate date;
    QString operatorName, remark;
    double after() const { return before + double(credited); }
};

struct CountTopUpResult {
    OpResult status;
    CountTopUpRecord record;
    explicit operator bool() const { return status.ok; }
};

// Sells uses on a count card in one transaction: the 会员充次 row, the member's uses,
// top-up count and total, the points (always, whatever the stored-value rule says), the
// introducers' shares and the levels, and the log entry. Every input is checked before
// anything is written, so a credited text that is not a whole number stores nothing.
CountTopUpResult CountTopUp(TDM &dm, const CountTopUpRequest &request);

QString CountTopUpLogText(const CountTopUpRecord &r);
ReceiptBody CountTopUpReceiptBody(const CountTopUpRecord &r);

} // namespace vt
