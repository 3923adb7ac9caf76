#pragma once
#include "app/Warnings.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vt {

class Dialect;
class TDM;

inline const QString kReminderRight = QStringLiteral("会员事件提醒_读写");
inline const QString kReminderBrowseRight = QStringLiteral("会员事件提醒_浏览");
inline const QString kReminderPickCondition = QStringLiteral("类型<>'无卡会员'");

inline const QString kReminderOnce = QStringLiteral("一次性");
inline const QString kReminderWeekly = QStringLiteral("每周");
inline const QString kReminderMonthly = QStringLiteral("每月");
inline const QString kReminderYearly = QStringLiteral("每年");
inline const QString kReminderNotContacted = QStringLiteral("未联系");
inline const QString kReminderContacted = QStringLiteral("已联系");

inline const QString kMsgReminderCancelled = QStringLiteral("该会员处于注销状态，不能进行充值");
inline const QString kMsgReminderLost = QStringLiteral("该会员处于挂失状态，不能进行充值");
inline const QString kMsgReminderNoMember = QStringLiteral("您还没有输入或是选择要进行事件提醒的会员");
inline const QString kMsgReminderNumberEmpty = QStringLiteral("事件编号不能为空");
inline const QString kMsgReminderNumberExists = QStringLiteral("该事件编号在记录库中已经存在,请输入新的编号");
inline const QString kMsgReminderKindEmpty = QStringLiteral("提醒方式不能为空,请您重新选择");
inline const QString kMsgReminderOnceEmpty = QStringLiteral("\"一次性提醒\"所对应的\"提醒时间\"不能为空,请您重新输入");
inline const QString kMsgReminderWeekEmpty = QStringLiteral("\"每周提醒\"所对应的\"提醒星期\"不能都不选,请您重新输入");
inline const QString kMsgReminderMonthEmpty = QStringLiteral("\"每月提醒\"所对应的\"每月提醒日期\"不能为空,请您重新输入");
inline const QString kMsgReminderYearEmpty = QStringLiteral("\"每年提醒\"所对应的\"每年月份和日期\"不能为空,请您重新输入");
inline const QString kMsgReminderGone = QStringLiteral("该记录已经不存在，可能已被其他用户删除");

// The weekday columns, Monday first.
const QStringList &ReminderWeekdays();

// Expired members may get reminders; cancelled and lost ones may not.
OpResult CheckReminderMember(const MemberRow &member);

// Whether a reminder row (column -> value) is due on a day: not yet contacted, and a
// one-time reminder on its day, a weekly one on a ticked weekday, a monthly one on its
// day of the month (day 31 never comes in a 30-day month), a yearly one on its month and
// day (29 February only in leap years).
bool ReminderDue(const QVariantMap &reminder, const QDate &day);

// The warnings tab of the reminders due on a day; the same rule as ReminderDue.
WarningQuery DueRemindersQuery(const Dialect &d, const QDate &day);
// Gives the main window's warnings their reminders tab.
void RegisterReminderWarnings();

// The next event number: the shop's prefix and a 7-digit counter; empty when numbering fails.
QString NewReminderNumber(TDM &dm);

// Defaults of a new reminder: 编号, 登记日期 today, the weekdays false, 提醒状态 "未联系".
QVariantMap NewReminderDefaults(TDM &dm);
// The member's identity and contact columns as a reminder copies them (NULL as empty text).
QVariantMap ReminderMemberValues(const MemberRow &member);

struct ReminderEdit {
    QVariantMap values;   // column -> value of 会员事件提醒 (no ID)
    qint64 id = 0;        // 0 = new row
};
// Checks, in this order (field = column to focus): member, 编号 (empty; held by another
// row), 提醒方式, the kind's own columns; an empty 提醒状态 becomes "未联系". Then inserts
// or updates the row and sets PostFlag to "P". On success *newId receives the row's ID.
OpResult SaveReminder(TDM &dm, const ReminderEdit &edit, qint64 *newId = nullptr);
// Logs and deletes the row.
OpResult DeleteReminder(TDM &dm, qint64 id);
// The row with this ID, or an empty map. Throws DbError.
QVariantMap LoadReminder(TDM &dm, qint64 id);

} // namespace vt
