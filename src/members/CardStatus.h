#pragma once
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>

namespace vt {

class Database;
class TDM;

// Card operations that change a member's status or card without moving money: loss
// reports and their lifting, card replacement and password changes. Each one runs in one
// transaction that takes the member row first and checks its status again inside it, so
// two tills cannot act on one card on a stale view.

inline const QString kLossRight = QStringLiteral("会员挂失及恢复管理");
inline const QString kReplaceCardRight = QStringLiteral("会员换卡管理_读写");

inline const QString kMsgLossNotFound = QStringLiteral("找不到该会员信息");
inline const QString kMsgLossCancelled = QStringLiteral("该会员已经处于＂注销＂状态了，所以不能进行挂失操作");
inline const QString kMsgLossAlready = QStringLiteral("该会员已经处于＂挂失＂状态了，所以不必要再次进行挂失操作");
inline const QString kMsgLiftNotLost = QStringLiteral("该会员并不处于＂挂失＂状态，所以不必要再次进行挂失恢复操作");
inline const QString kMsgReplaceCancelled = QStringLiteral("该会员处于注销状态，不需要进行换卡操作");
inline const QString kMsgReplaceExpired = QStringLiteral("该会员卡已经过期，不需要进行换卡操作");
inline const QString kMsgReplaceDateEmpty = QStringLiteral("换卡日期不能为空");
inline const QString kMsgReplaceCardEmpty = QStringLiteral("新卡号不能为空");
inline const QString kMsgReplaceCardUsed = QStringLiteral("该卡号在系统中已经存在，不能再把该卡号分配给其它会员");
inline const QString kMsgPasswordCancelled = QStringLiteral("该会员处于注销状态，不能进行修改密码");
inline const QString kMsgPasswordOldWrong = QStringLiteral("您输入的[原密码]有误，请您重新输入");
inline const QString kMsgPasswordMismatch = QStringLiteral("您的密码前台输入不一致,请您重新输入");
inline const QString kMsgPasswordDone = QStringLiteral("会员密码修改完成,请您记住您的新密码");
inline const QString kMsgPasswordEmptyAsk = QStringLiteral("[新密码]为空，您确定是要设置为空密码么?");

// Fields a refusal points at.
inline const QString kCardFieldMember = QStringLiteral("member");
inline const QString kCardFieldDate = QStringLiteral("date");
inline const QString kCardFieldNewCard = QStringLiteral("newCard");
inline const QString kCardFieldOldPassword = QStringLiteral("oldPassword");
inline const QString kCardFieldNewPassword = QStringLiteral("newPassword");

// Pick conditions of the windows (program-given SQL).
inline const QString kLossPickCondition = QStringLiteral("状态='生效中' and 姓名<>'无卡会员'");
inline const QString kLiftPickCondition = QStringLiteral("状态='已挂失' and 姓名<>'无卡会员'");
inline const QString kCardMemberPickCondition = QStringLiteral("类型<>'无卡会员'");

// Whether the status allows the step; the refusal carries the message of the window.
OpResult CheckLoss(const MemberRow &member);
OpResult CheckLiftLoss(const MemberRow &member);
OpResult CheckReplaceCard(const MemberRow &member);
OpResult CheckPasswordChange(const MemberRow &member);

// The status of a card whose loss report or cancellation is lifted: "生效中", or "已到期"
// when it has an expiry limit and the expiry date lies before today.
QString RestoredStatus(const MemberRow &member, const QDate &today = QDate::currentDate());

// Reports the card lost (lift = false) or lifts the report (lift = true). Sets PostFlag.
OpResult ReportLoss(TDM &dm, const QString &memberNumber, bool lift);

struct ReplaceCardRequest {
    QString memberNumber;
    QString newCard;   // trimmed before use
    QString remark;    // kept as typed
    QDate date = QDate::currentDate();
};

// Gives the member a new card number and carries it into every table that copies it
// (会员卡号, 介绍人卡号), all in the one transaction. A number held by another member as
// card or member number is refused.
OpResult ReplaceCard(TDM &dm, const ReplaceCardRequest &request);

struct PasswordChange {
    QString memberNumber;
    QString oldPassword, newPassword, confirmation;   // exactly as typed
};

// Checks the old password against the stored one (no password: anything passes), then the
// confirmation, and stores the new password hashed ("" for an empty one). The question
// about an empty new password is the window's, before this is called.
OpResult ChangeMemberPassword(TDM &dm, const PasswordChange &change);

// Takes the member row for the rest of the transaction (a no-op update: row lock on
// PostgreSQL, write lock on SQLite) and reads it as it is now; empty when it is gone.
MemberRow LockMember(Database &db, const QString &memberNumber);

// Writes the operation log entry inside the posting's transaction behind a savepoint: a
// failing log insert never undoes the posting.
void LogInPosting(TDM &dm, const QString &event);

// How a step words its refusal of a card it cannot serve.
struct CardRefusals {
    QString cancelled, lost, expired;
    QString wrongType;               // a card other than the step's type
};
// Refuses a cancelled, lost or expired card (in this order), pointing at `field`.
OpResult CheckCardStatus(const MemberRow &member, const CardRefusals &m, const QString &field);
// Refuses a missing member, then as CheckCardStatus, then a card whose type is not
// `cardType` (any type when it is empty).
OpResult CheckMemberCard(const MemberRow &member, const CardRefusals &m, const QString &field,
                         const QString &cardType = {});

// Trimmed text of a member column.
QString MemberText(const MemberRow &member, const char *column);

} // namespace vt
