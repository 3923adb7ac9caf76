#pragma once
#include "framework/Money.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>

namespace vt {

class TDM;

inline const QString kCancelRight = QStringLiteral("会员注销管理_读写");

inline const QString kMsgCancelNotFound = kMsgMemberNotFound;
inline const QString kMsgCancelAlready = QStringLiteral("该会员处于注销状态，不需要进行注销");
inline const QString kMsgCancelExpired = QStringLiteral("该会员卡已经过期，不需要进行注销操作");
inline const QString kMsgRecoverNotCancelled = QStringLiteral("该会员并没有在注销状态，不需要进行恢复");
inline const QString kMsgCancelDateEmpty = QStringLiteral("注销日期不能为空");
inline const QString kMsgRecoverDateEmpty = QStringLiteral("恢复日期不能为空");
inline const QString kMsgCancelDepositEmpty = QStringLiteral("返还办卡押金不能为空");
inline const QString kMsgCancelBalanceEmpty = QStringLiteral("返还卡内余额不能为空");
inline const QString kMsgCancelDepositTooMuch = QStringLiteral("退还办卡押金不能多于该会员的实际办卡押金");
inline const QString kMsgCancelBalanceTooMuch = QStringLiteral("退还卡内余额不能多于该会员的卡内余额");
inline const QString kMsgCancelDone = QStringLiteral("操作完成");
// "<caption>" + one of these: a typed amount that is no number, or a negative one.
inline const QString kMsgAmountNotNumberSuffix = QStringLiteral("必须是数字，请您重新输入");
inline const QString kMsgAmountNegativeSuffix = QStringLiteral("不能为负数，请您重新输入");

inline const QString kCancelFieldMember = QStringLiteral("member");
inline const QString kCancelFieldDate = QStringLiteral("date");
inline const QString kCancelFieldFirst = QStringLiteral("first");    // deposit
inline const QString kCancelFieldSecond = QStringLiteral("second");  // balance

inline const QString kCancelPickCondition = QStringLiteral("状态<>'已注销' and 姓名<>'无卡会员'");
inline const QString kRecoverPickCondition = QStringLiteral("状态='已注销' and 姓名<>'无卡会员'");

// Status checks of the cancellation window, by mode.
OpResult CheckCancel(const MemberRow &member);
OpResult CheckRecover(const MemberRow &member);

struct CancelRequest {
    QString memberNumber;
    QString deposit;   // deposit paid back (cancel) or taken again (recover), as typed
    QString balance;   // balance paid back (cancel) or put on the card again (recover), as typed
    QDate date = QDate::currentDate();
};

// Cancels the member: the 会员注销信息 row with what is paid back, status "已注销", deposit
// and balance zero (what is not paid back is forfeited), in one transaction that checks
// the status and the amounts held as they are inside it: one card is refunded once.
OpResult CancelMember(TDM &dm, const CancelRequest &request);

// Undoes a cancellation: closes the member's open cancellation record with what is taken
// again, restores the status by the expiry date and adds the amounts taken to deposit and
// balance. Empty amounts count as 0.
OpResult RecoverMember(TDM &dm, const CancelRequest &request);

} // namespace vt
