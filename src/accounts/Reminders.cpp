/*
 * Keeps the member event reminders in 会员事件提醒: it checks members, fills defaults for a new entry,
 * validates and stores or deletes rows, and decides which reminders are due on a day. ReminderDue
 * applies the due rule to a single loaded row, and DueRemindersQuery states the same rule in SQL
 * for the warnings tab that RegisterReminderWarnings hooks up. SaveReminder writes only columns
 * listed in kColumns that the edit actually holds, converting each by its kind, and checks the
 * number's uniqueness inside the same transaction as the write.
 */
#include "Reminders.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/RecordNumber.h"
#include "members/CardStatus.h"
#include <QSqlQuery>
#include <QSqlRecord>

namespace vt {

namespace {

// The only columns SaveReminder ever writes; ID is not among them, so an edit cannot set or change
// a row's ID.
const QStringList kColumns{
    QStringLiteral("编号"),     QStringLiteral("会员编号"), QStringLiteral("会员卡号"), QStringLiteral("会员姓名"),
    QStringLiteral("联系电话"), QStringLiteral("联系手机"), QStringLiteral("联系邮箱"), QStringLiteral("其它联系方式"),
    QStringLiteral("住址"),     QStringLiteral("提醒内容"), QStringLiteral("提醒状态"), QStringLiteral("联系结果"),
    QStringLiteral("提醒方式"), QStringLiteral("提醒时间"), QStringLiteral("星期一"),   QStringLiteral("星期二"),
    QStringLiteral("星期三"),   QStringLiteral("星期四"),   QStringLiteral("星期五"),   QStringLiteral("星期六"),
    QStringLiteral("星期日"),   QStringLiteral("每月提醒日期"), QStringLiteral("每年提醒月份"), QStringLiteral("每年提醒日期"),
    QStringLiteral("登记日期")};

// Date columns are stored as dateText, or NULL when no valid date was given.
bool isDateColumn(const QString &c)
{
    return c == QStringLiteral("提醒时间") || c == QStringLiteral("登记日期");
}
// These three are bound as whole numbers in range, or NULL.
bool isNumberColumn(const QString &c)
{
    return c == QStringLiteral("每月提醒日期") || c == QStringLiteral("每年提醒月份") || c == QStringLiteral("每年提醒日期");
}

// A day or month typed or stored: a whole number in range, else 0.
int dayNumber(const QVariant &v, int max)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    // Examples: " 7 " gives 7, "32" with max 31 gives 0, "0" and "abc" give 0; 0 therefore means
    // missing or out of range.
    return ok && n >= 1 && n <= max ? n : 0;
}

QString text(const QVariantMap &m, const QString &c)
{
    return m.value(c).toString().trimmed();
}

} // namespace

const QStringList &ReminderWeekdays()
{
    static const QStringList days{QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                                  QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                                  QStringLiteral("星期日")};
    return days;
}

OpResult CheckReminderMember(const MemberRow &member)
{
    // Only cancelled and lost statuses are refused; any other status, expired included, passes.
    if (member.isEmpty())
        return OpResult::fail(kMsgMemberNotFound, QStringLiteral("member"));
    const QString status = MemberText(member, "状态");
    if (status == kStatusCancelled)
        return OpResult::fail(kMsgReminderCancelled, QStringLiteral("member"));
    if (status == kStatusLost)
        return OpResult::fail(kMsgReminderLost, QStringLiteral("member"));
    return OpResult::success();
}

bool ReminderDue(const QVariantMap &r, const QDate &day)
{
    // Any status other than not contacted, including an empty one, is never due.
    if (text(r, QStringLiteral("提醒状态")) != kReminderNotContacted)
        return false;
    const QString kind = text(r, QStringLiteral("提醒方式"));
    if (kind == kReminderOnce)
        return variantToDate(r.value(QStringLiteral("提醒时间"))) == day;
    if (kind == kReminderWeekly)
        return r.value(weekdayColumn(day)).toBool();
    if (kind == kReminderMonthly)
        return dayNumber(r.value(QStringLiteral("每月提醒日期")), 31) == day.day();
    if (kind == kReminderYearly)
        return dayNumber(r.value(QStringLiteral("每年提醒月份")), 12) == day.month() &&
               dayNumber(r.value(QStringLiteral("每年提醒日期")), 31) == day.day();
    // An unknown or empty 提醒方式 is never due.
    return false;
}

WarningQuery DueRemindersQuery(const Dialect &, const QDate &day)
{
    // The weekday column name goes into the SQL text through arg because a column name cannot be a
    // bound value; the ten binds must stay in the order of the placeholders: status, then each
    // kind followed by its own values.
    return WarningQuery{WarningQuery::Kind::Events, QStringLiteral(">会员事件提醒<"), QStringLiteral("会员事件信息"),
                        QStringLiteral("SELECT ID,编号,登记日期,会员编号,会员卡号,会员姓名,提醒内容,联系电话,联系手机,联系邮箱,其它联系方式,住址 "
                                       "FROM 会员事件提醒 WHERE 提醒状态=? AND ("
                                       "(提醒方式=? AND 提醒时间=?) OR (提醒方式=? AND 每月提醒日期=?) OR "
                                       "(提醒方式=? AND 每年提醒月份=? AND 每年提醒日期=?) OR (提醒方式=? AND %1=?)) "
                                       "ORDER BY 编号")
                            .arg(weekdayColumn(day)),
                        {kReminderNotContacted, kReminderOnce, dateText(day), kReminderMonthly, day.day(),
                         kReminderYearly, day.month(), day.day(), kReminderWeekly, true},
                        false};
}

void RegisterReminderWarnings()
{
    // Hands the warnings code a pointer to DueRemindersQuery; nothing is queried at this point.
    setEventReminderSource(&DueRemindersQuery);
}

QString NewReminderNumber(TDM &dm)
{
    try {
        // Both numbering and database errors turn into an empty number, which SaveReminder later
        // refuses as an empty 编号.
        return NextRecordNumber(dm.db(), QStringLiteral("会员事件提醒"), QStringLiteral("编号"), QStringLiteral("0000001"), 7,
                                dm.params.店铺编号, QString());
    } catch (const RecordNumberError &) {
        return {};
    } catch (const DbError &) {
        return {};
    }
}

QVariantMap NewReminderDefaults(TDM &dm)
{
    QVariantMap m;
    // May be empty when numbering failed; the user can type a number instead.
    m.insert(QStringLiteral("编号"), NewReminderNumber(dm));
    m.insert(QStringLiteral("登记日期"), QDate::currentDate());
    // Every weekday key is present and false, so a weekly reminder starts with no day ticked.
    for (const QString &d : ReminderWeekdays())
        m.insert(d, false);
    m.insert(QStringLiteral("提醒状态"), kReminderNotContacted);
    return m;
}

QVariantMap ReminderMemberValues(const MemberRow &member)
{
    QVariantMap m;
    m.insert(QStringLiteral("会员编号"), MemberText(member, "编号"));
    m.insert(QStringLiteral("会员卡号"), MemberText(member, "卡号"));
    m.insert(QStringLiteral("会员姓名"), MemberText(member, "姓名"));
    // The five contact columns keep the same names in the reminder as in the member row.
    for (const char *c : {"联系电话", "联系手机", "联系邮箱", "其它联系方式", "住址"})
        m.insert(QString::fromUtf8(c), MemberText(member, c));
    return m;
}

QVariantMap LoadReminder(TDM &dm, qint64 id)
{
    QSqlQuery q = dm.db().run(QStringLiteral("SELECT * FROM 会员事件提醒 WHERE ID=?"), {id});
    QVariantMap m;
    // Only the first matching row is read; a missing ID gives an empty map.
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            m.insert(q.record().fieldName(i), q.value(i));
    return m;
}

OpResult SaveReminder(TDM &dm, const ReminderEdit &edit, qint64 *newId)
{
    if (!dm.HasRight(kReminderRight))
        return OpResult::fail(kMsgNoRight);
    QVariantMap v = edit.values;
    // Only presence of a member number is checked here, not the member's status.
    if (text(v, QStringLiteral("会员编号")).isEmpty())
        return OpResult::fail(kMsgReminderNoMember, QStringLiteral("member"));
    const QString number = text(v, QStringLiteral("编号"));
    if (number.isEmpty())
        return OpResult::fail(kMsgReminderNumberEmpty, QStringLiteral("编号"));
    const QString kind = text(v, QStringLiteral("提醒方式"));
    if (kind.isEmpty())
        return OpResult::fail(kMsgReminderKindEmpty, QStringLiteral("提醒方式"));
    // Filling the status in this way means 提醒状态 is always among the written columns.
    if (text(v, QStringLiteral("提醒状态")).isEmpty())
        v.insert(QStringLiteral("提醒状态"), kReminderNotContacted);
    // Each kind checks only its own columns: a monthly reminder with 每月提醒日期 "0" or "40" is
    // refused, while an empty 提醒时间 on a weekly one is ignored.
    if (kind == kReminderOnce && !variantToDate(v.value(QStringLiteral("提醒时间"))).isValid())
        return OpResult::fail(kMsgReminderOnceEmpty, QStringLiteral("提醒时间"));
    if (kind == kReminderWeekly) {
        bool any = false;
        for (const QString &d : ReminderWeekdays())
            any = any || v.value(d).toBool();
        if (!any)
            return OpResult::fail(kMsgReminderWeekEmpty, QStringLiteral("星期一"));
    }
    if (kind == kReminderMonthly && dayNumber(v.value(QStringLiteral("每月提醒日期")), 31) == 0)
        return OpResult::fail(kMsgReminderMonthEmpty, QStringLiteral("每月提醒日期"));
    if (kind == kReminderYearly && (dayNumber(v.value(QStringLiteral("每年提醒月份")), 12) == 0 ||
                                    dayNumber(v.value(QStringLiteral("每年提醒日期")), 31) == 0))
        return OpResult::fail(kMsgReminderYearEmpty, QStringLiteral("每年提醒月份"));

    // Columns and binds are built side by side, so the nth column always matches the nth bind; at
    // least 会员编号, 编号, 提醒方式 and 提醒状态 are always among them.
    QStringList columns;
    QVariantList binds;
    for (const QString &c : kColumns) {
        if (!v.contains(c))
            continue;
        columns << c;
        const QVariant value = v.value(c);
        if (isDateColumn(c)) {
            const QDate d = variantToDate(value);
            binds << (d.isValid() ? QVariant(dateText(d)) : QVariant());
        } else if (isNumberColumn(c)) {
            const int n = dayNumber(value, c == QStringLiteral("每年提醒月份") ? 12 : 31);
            binds << (n > 0 ? QVariant(n) : QVariant());
        } else if (ReminderWeekdays().contains(c)) {
            binds << value.toBool();
        } else {
            // 编号 is written trimmed, the same text the uniqueness check uses.
            binds << (c == QStringLiteral("编号") ? number : value.toString());
        }
    }
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // The number names one reminder: a new row, or an edited one given another's number, is refused.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM 会员事件提醒 WHERE 编号=? AND ID<>?"), {number, edit.id}).toInt() > 0)
            return OpResult::fail(kMsgReminderNumberExists, QStringLiteral("编号"));
        qint64 id = edit.id;
        if (edit.id == 0) {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            // One question mark for each chosen column, in the same order as the binds.
            db.run(QStringLiteral("INSERT INTO 会员事件提醒 (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   binds);
            // The number was checked unique inside this transaction, so the row with the highest
            // ID for it is the row just inserted.
            id = db.scalar(QStringLiteral("SELECT MAX(ID) FROM 会员事件提醒 WHERE 编号=?"), {number}).toLongLong();
        } else {
            QStringList sets;
            for (const QString &c : columns)
                sets << c + QStringLiteral("=?");
            // The row ID is appended last to match the trailing WHERE ID=?.
            binds << edit.id;
            // No affected row means the edited row was deleted meanwhile.
            if (db.run(QStringLiteral("UPDATE 会员事件提醒 SET %1 WHERE ID=?").arg(sets.join(QLatin1Char(','))), binds)
                    .numRowsAffected() != 1)
                return OpResult::fail(kMsgReminderGone);
        }
        tx.commit();
        // The new ID is handed out only after a successful commit.
        if (newId)
            *newId = id;
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // Set only when the save committed; every refusal and error returns before reaching it.
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

OpResult DeleteReminder(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kReminderRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // The row is read inside the transaction so the log text uses the values being deleted; a
        // DbError from the read is caught below.
        const QVariantMap r = LoadReminder(dm, id);
        if (r.isEmpty())
            return OpResult::fail(kMsgReminderGone);
        db.run(QStringLiteral("DELETE FROM 会员事件提醒 WHERE ID=?"), {id});
        // The log entry is written before the commit, in the same transaction as the delete.
        LogInPosting(dm, QStringLiteral("删除[会员事件提醒],会员编号：%1;会员姓名：%2;事件提醒内容:%3")
                             .arg(text(r, QStringLiteral("会员编号")), text(r, QStringLiteral("会员姓名")),
                                  r.value(QStringLiteral("提醒内容")).toString()));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
