/*
 * Tests member event reminders: when each kind falls due, the checks SaveReminder applies, how
 * numbers and edits behave, and which member statuses may hold a reminder. The fixture's
 * reminder() builds a row from NewReminderDefaults for member M1, lays the kind's own columns over
 * it, saves it expecting success and returns the new ID. The calendar test asks two routes for the
 * same answer each day: the Events warning SQL from warningQueries, and ReminderDue applied to
 * every stored row.
 */
#include "AccountFixture.h"
#include "accounts/Reminders.h"
#include "app/Parameters.h"

using namespace vt;

namespace {

class RemindersDb : public test::AccountDb {
protected:
    // A saved reminder; `extra` sets the kind's own columns.
    qint64 reminder(const QString &number, const QString &kind, const QVariantMap &extra,
                    const QString &state = kReminderNotContacted)
    {
        ReminderEdit e;
        e.values = NewReminderDefaults(dm());
        e.values.insert(QStringLiteral("编号"), number);
        e.values.insert(QStringLiteral("会员编号"), QStringLiteral("M1"));
        e.values.insert(QStringLiteral("会员姓名"), QStringLiteral("会员M1"));
        e.values.insert(QStringLiteral("提醒方式"), kind);
        e.values.insert(QStringLiteral("提醒状态"), state);
        e.values.insert(QStringLiteral("提醒内容"), QStringLiteral("回访's"));
        // The extra columns go in last, so they can override any default or any field set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            e.values.insert(it.key(), it.value());
        qint64 id = 0;
        const OpResult r = SaveReminder(dm(), e, &id);
        EXPECT_TRUE(r) << r.message.toStdString();
        return id;
    }
};

} // namespace

// The calendar across month ends, 29 February and the year's end: the warnings query and
// the rule pick the same reminders.
TEST_P(RemindersDb, DueOnAFixtureCalendar)
{
    const QString wed = QStringLiteral("星期三"), sat = QStringLiteral("星期六");
    // W is due on Wednesdays and Saturdays. WC is the same kind but already contacted, so it never
    // shows. The monthly day is given once as text and once as a number, so both forms must be
    // read.
    reminder(QStringLiteral("W"), kReminderWeekly, {{wed, true}, {sat, true}});
    reminder(QStringLiteral("WC"), kReminderWeekly, {{wed, true}}, kReminderContacted);
    reminder(QStringLiteral("M31"), kReminderMonthly, {{QStringLiteral("每月提醒日期"), QStringLiteral("31")}});
    reminder(QStringLiteral("M29"), kReminderMonthly, {{QStringLiteral("每月提醒日期"), 29}});
    reminder(QStringLiteral("M1"), kReminderMonthly, {{QStringLiteral("每月提醒日期"), QStringLiteral("1")}});
    reminder(QStringLiteral("Y229"), kReminderYearly, {{QStringLiteral("每年提醒月份"), 2}, {QStringLiteral("每年提醒日期"), 29}});
    reminder(QStringLiteral("Y1231"), kReminderYearly, {{QStringLiteral("每年提醒月份"), 12}, {QStringLiteral("每年提醒日期"), 31}});
    reminder(QStringLiteral("O"), kReminderOnce, {{QStringLiteral("提醒时间"), QDate(2024, 2, 29)}});
    // A kind only older data or an import carries: listed by the tree, never due.
    db().run(QStringLiteral("INSERT INTO 会员事件提醒 (编号,会员编号,提醒方式,提醒状态) VALUES ('D','M1','每天','未联系')"));

    struct Day {
        QDate day;
        QStringList due;
    };
    // Each expected list is in 编号 order, the order both routes must produce. 2024-02-28 and
    // 2025-01-01 are Wednesdays and 2024-03-02 is a Saturday. A monthly 31 does not move to 30
    // April, and neither the monthly 29 nor the yearly 29 February falls due on a 28 February.
    const Day calendar[] = {
        {{2023, 2, 28}, {}},
        {{2024, 2, 28}, {QStringLiteral("W")}},
        {{2024, 2, 29}, {QStringLiteral("M29"), QStringLiteral("O"), QStringLiteral("Y229")}},
        {{2024, 3, 1}, {QStringLiteral("M1")}},
        {{2024, 3, 2}, {QStringLiteral("W")}},
        {{2024, 4, 30}, {}},
        {{2024, 5, 31}, {QStringLiteral("M31")}},
        {{2024, 12, 31}, {QStringLiteral("M31"), QStringLiteral("Y1231")}},
        {{2025, 1, 1}, {QStringLiteral("M1"), QStringLiteral("W")}},
        {{2025, 2, 28}, {}},
    };
    RegisterReminderWarnings();
    Parameters p;
    for (const Day &d : calendar) {
        SCOPED_TRACE(d.day.toString(Qt::ISODate).toStdString());
        QStringList viaSql, viaRule;
        // Only warnings of kind Events hold reminder rows, so all other kinds are skipped.
        for (const WarningQuery &w : warningQueries(db().dialect(), p, d.day, false)) {
            if (w.kind != WarningQuery::Kind::Events)
                continue;
            QSqlQuery q = db().run(w.sql, w.binds);
            while (q.next())
                viaSql << q.value(QStringLiteral("编号")).toString();
        }
        QSqlQuery all = db().run(QStringLiteral("SELECT * FROM 会员事件提醒 ORDER BY 编号"));
        while (all.next()) {
            QVariantMap r;
            // Every column of the row goes into the map, the form in which ReminderDue takes a
            // row.
            for (int i = 0; i < all.record().count(); ++i)
                r.insert(all.record().fieldName(i), all.value(i));
            if (ReminderDue(r, d.day))
                viaRule << r.value(QStringLiteral("编号")).toString();
        }
        EXPECT_EQ(viaSql, d.due);
        EXPECT_EQ(viaRule, d.due);
    }
}

TEST_P(RemindersDb, SaveChecksAndNumbers)
{
    const qint64 first = reminder(QStringLiteral("0001000001"), kReminderOnce, {{QStringLiteral("提醒时间"), QDate(2024, 1, 2)}});
    ASSERT_GT(first, 0);
    EXPECT_EQ(NewReminderNumber(dm()), QStringLiteral("00010000002"));

    struct Case {
        QString column;
        QVariant value;
        QString message;
    };
    // Each case starts from a valid one-time reminder for M1 dated 2024-01-03 and breaks one
    // column, so exactly one check fails. A single space counts as an empty number, and 0001000001
    // is already taken.
    const Case cases[] = {
        {QStringLiteral("会员编号"), QString(), kMsgReminderNoMember},
        {QStringLiteral("编号"), QStringLiteral(" "), kMsgReminderNumberEmpty},
        {QStringLiteral("编号"), QStringLiteral("0001000001"), kMsgReminderNumberExists},
        {QStringLiteral("提醒方式"), QString(), kMsgReminderKindEmpty},
        {QStringLiteral("提醒时间"), QVariant(), kMsgReminderOnceEmpty},
        {QStringLiteral("提醒方式"), kReminderWeekly, kMsgReminderWeekEmpty},
        {QStringLiteral("提醒方式"), kReminderMonthly, kMsgReminderMonthEmpty},
        {QStringLiteral("提醒方式"), kReminderYearly, kMsgReminderYearEmpty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        ReminderEdit e;
        e.values = NewReminderDefaults(dm());
        e.values.insert(QStringLiteral("会员编号"), QStringLiteral("M1"));
        e.values.insert(QStringLiteral("提醒方式"), kReminderOnce);
        e.values.insert(QStringLiteral("提醒时间"), QDate(2024, 1, 3));
        e.values.insert(c.column, c.value);
        EXPECT_EQ(SaveReminder(dm(), e).message, c.message);
    }
    // No failed save adds a row, so only the first reminder exists.
    EXPECT_EQ(count(QStringLiteral("会员事件提醒")), 1);

    // Editing keeps its own number and may mark it contacted; an empty state is "未联系".
    QVariantMap row = LoadReminder(dm(), first);
    // ID is dropped so the map holds only the columns to save. The edit names its row through the
    // ID passed alongside it.
    row.remove(QStringLiteral("ID"));
    row.insert(QStringLiteral("提醒状态"), QString());
    row.insert(QStringLiteral("联系结果"), QStringLiteral("已回电"));
    ASSERT_TRUE(SaveReminder(dm(), {row, first}));
    EXPECT_EQ(LoadReminder(dm(), first).value(QStringLiteral("提醒状态")).toString(), kReminderNotContacted);
    const qint64 second = reminder(QStringLiteral("0001000002"), kReminderOnce, {{QStringLiteral("提醒时间"), QDate(2024, 1, 2)}});
    row.insert(QStringLiteral("编号"), QStringLiteral("0001000002"));
    EXPECT_EQ(SaveReminder(dm(), {row, first}).message, kMsgReminderNumberExists) << "an edit cannot take another's number";

    ASSERT_TRUE(DeleteReminder(dm(), second));
    // Deletion logs the member and the reminder content, apostrophe included.
    EXPECT_EQ(lastLog(), QStringLiteral("删除[会员事件提醒],会员编号：M1;会员姓名：会员M1;事件提醒内容:回访's"));
    EXPECT_EQ(count(QStringLiteral("会员事件提醒")), 1);
}

TEST(Reminders, MemberStatus)
{
    // An expired member may still get a reminder. Only cancelled and lost members are refused.
    MemberRow m{{QStringLiteral("编号"), QStringLiteral("M1")}, {QStringLiteral("状态"), kStatusExpired}};
    EXPECT_TRUE(CheckReminderMember(m));
    m.insert(QStringLiteral("状态"), kStatusCancelled);
    EXPECT_EQ(CheckReminderMember(m).message, kMsgReminderCancelled);
    m.insert(QStringLiteral("状态"), kStatusLost);
    EXPECT_EQ(CheckReminderMember(m).message, kMsgReminderLost);
}

VT_INSTANTIATE_DB_TEST(RemindersDb);
