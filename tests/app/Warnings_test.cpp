/*
 * Tests the warning queries. birthdayKeys returns "MM-DD" keys from n days before today to n days
 * after, across the year end and around 29 February. The six warning statements each pick their
 * rows on every database kind. At start-up only the tabs whose start-up flag is set are built.
 * Members, goods and reminders are inserted so that each one falls just inside or just outside its
 * rule.
 */
#include "accounts/Reminders.h"
#include "app/Parameters.h"
#include "app/Warnings.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(Warnings, BirthdayWindowCrossesYearEndAndLeapDay)
{
    // Worked example: on 2024-12-30 with n=3 the keys run 12-27 to 01-02, so 12-26 and 01-03 fall
    // outside.
    struct Case { QDate today; int n; QStringList in; QStringList out; };
    // In 2025 with n=1 the window 02-28..03-02 still includes 02-29; in 2024 the same window
    // starts at 02-29, so 02-28 is out.
    const Case cases[] = {
        {QDate(2024, 12, 30), 3, {QStringLiteral("12-27"), QStringLiteral("01-02"), QStringLiteral("12-31")}, {QStringLiteral("01-03"), QStringLiteral("12-26")}},
        {QDate(2025, 3, 1), 1, {QStringLiteral("02-28"), QStringLiteral("02-29"), QStringLiteral("03-02")}, {QStringLiteral("03-03")}},
        {QDate(2024, 3, 1), 1, {QStringLiteral("02-29"), QStringLiteral("03-02")}, {QStringLiteral("02-28")}},
        {QDate(2024, 6, 15), 0, {QStringLiteral("06-15")}, {QStringLiteral("06-14")}},
    };
    for (const auto &c : cases) {
        const QStringList keys = birthdayKeys(c.today, c.n);
        for (const auto &k : c.in)
            EXPECT_TRUE(keys.contains(k)) << c.today.toString().toStdString() << " " << k.toStdString();
        for (const auto &k : c.out)
            EXPECT_FALSE(keys.contains(k)) << c.today.toString().toStdString() << " " << k.toStdString();
    }
    // A window wider than a year yields each calendar key once, 29 February included: 366 keys.
    EXPECT_EQ(birthdayKeys(QDate(2024, 6, 15), 400).size(), 366);
}

class WarningsDb : public test::DbTest {};

// Each tab's statement runs on both databases and picks exactly the rows it should.
TEST_P(WarningsDb, SixQueriesPickTheirRows)
{
    // The day matters: the weekly reminders are matched on Monday, and the yearly and monthly
    // reminders on the 30th.
    const QDate today(2024, 12, 30); // a Monday
    // A null birth or expiry date is bound as a null QVariant.
    auto member = [&](const char *no, const char *type, const char *status, const char *money, const char *birth, bool limited, const char *expiry) {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,状态,卡内金额,出生日期,是否有期限限制,到期日期) VALUES (?,?,?,?,?,?,?,?)"),
                 {QString::fromUtf8(no), QString::fromUtf8(no), QString::fromUtf8(type), QString::fromUtf8(status), QString::fromUtf8(money),
                  birth ? QVariant(QString::fromUtf8(birth)) : QVariant(), limited, expiry ? QVariant(QString::fromUtf8(expiry)) : QVariant()});
    };
    member("M1", "储值卡", "生效中", "-5", "1990-01-02", false, nullptr);      // debt, low balance, birthday over the year end
    member("M2", "储值卡", "已注销", "-5", "1990-12-30", true, "2024-12-31"); // cancelled: only its birthday is listed
    member("M3", "打折卡", "生效中", "0", "1985-12-20", true, "2025-01-05");  // expiring within 7 days
    member("M4", "储值卡", "生效中", "50", nullptr, true, "2025-02-01");
    // G1 is below its stock floor; G2 is a service item and G3 is cancelled, so neither counts.
    db().run(QStringLiteral("INSERT INTO 商品档案 (编号,属性,库存数量,库存下限,是否注销) VALUES ('G1','普通商品',1,5,?),('G2','服务类',0,5,?),('G3','普通商品',1,5,?)"),
             {false, false, true});
    // E1 is a one-off due today and E2 a weekly Monday reminder; E3 is already contacted and E4 is
    // not set for Monday.
    db().run(QStringLiteral("INSERT INTO 会员事件提醒 (编号,提醒状态,提醒方式,提醒时间,星期一) VALUES ('E1','未联系','一次性','2024-12-30',?),"
                            "('E2','未联系','每周',NULL,?),('E3','已联系','每周',NULL,?),('E4','未联系','每周',NULL,?)"),
             {false, true, true, false});
    // E5 falls on 12-30 every year and E6 on the 30th of every month; E7, on the 29th, does not
    // match.
    db().run(QStringLiteral("INSERT INTO 会员事件提醒 (编号,提醒状态,提醒方式,每年提醒月份,每年提醒日期,每月提醒日期) VALUES "
                            "('E5','未联系','每年',12,30,NULL),('E6','未联系','每月',NULL,NULL,30),('E7','未联系','每月',NULL,NULL,29)"));

    // The expected fourth list is the reminder rows E1, E2, E5 and E6.
    RegisterReminderWarnings();
    Parameters p;
    p.会员生日提醒提前天数 = 3;
    // A 10.00 limit: M1 at -5 is low, M2 is cancelled and M4 holds 50.
    p.余额提醒限值 = Money::fromCents(1000);
    p.会员卡到期提醒提前天数 = 7;
    const QList<WarningQuery> qs = warningQueries(db().dialect(), p, today, false);
    ASSERT_EQ(qs.size(), 6);
    // The order is stock, debt, birthday, reminders, low balance, expiring; M3 expires six days
    // out, within the 7-day window.
    const QStringList expected[] = {
        {QStringLiteral("G1")}, {QStringLiteral("M1")}, {QStringLiteral("M1"), QStringLiteral("M2")},
        {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E5"), QStringLiteral("E6")},
        {QStringLiteral("M1")}, {QStringLiteral("M3")},
    };
    for (int i = 0; i < qs.size(); ++i) {
        QSqlQuery q = db().run(qs[i].sql, qs[i].binds);
        QStringList got;
        while (q.next())
            got << q.value(QStringLiteral("编号")).toString();
        EXPECT_EQ(got, expected[i]) << qs[i].exportTitle.toStdString();
    }

    // At start-up only the tabs whose flag is on.
    p.启动显示会员生日提醒 = true;
    p.启动显示会员卡到期提醒 = true;
    // With the start-up flag true, only the birthday and expiry tabs are built, since only their
    // flags are set.
    const QList<WarningQuery> start = warningQueries(db().dialect(), p, today, true);
    ASSERT_EQ(start.size(), 2);
    EXPECT_EQ(start[0].kind, WarningQuery::Kind::Birthday);
    EXPECT_EQ(start[1].kind, WarningQuery::Kind::Expiring);
    EXPECT_TRUE(anyStartupWarning(p));
    // Default parameters have no start-up flag set.
    EXPECT_FALSE(anyStartupWarning(Parameters{}));
}

VT_INSTANTIATE_DB_TEST(WarningsDb);
