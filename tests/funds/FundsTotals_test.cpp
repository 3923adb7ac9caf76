/*
 * Tests the funds period helpers, totals, stored statistics, daily income and expense entries and
 * rankings against a database. FundsDb writes random documents of twelve kinds dated on and around
 * February 2024. As it writes each one, it adds it into expected totals kept per shop and
 * operator. expectedFor sums those totals for one shop, one operator or all. expectSame then
 * compares their display texts, item by item, with what computeFunds or computeFundsTotals return.
 * The later tests insert a few rows by hand and check exact figures and messages.
 */
#include "funds/FundsTotals.h"
#include "funds/Statistics.h"
#include "funds/DailyIo.h"
#include "funds/Rankings.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// periodForMode always ends the period on the given day; only the first day depends on the mode.
TEST(FundsPeriod, ModesAndMonthBounds)
{
    struct Case { const char *mode; QDate today, first; };
    // Weeks run Sunday to Saturday. 2025-01-02 is a Thursday, so its week starts on Sunday
    // 2024-12-29, in the year before.
    const Case cases[] = {
        {"TODAY", {2024, 3, 6}, {2024, 3, 6}},
        {"WEEK", {2024, 3, 6}, {2024, 3, 3}},   // Wednesday: from the Sunday before
        {"WEEK", {2024, 3, 3}, {2024, 3, 3}},   // a Sunday starts its own week
        {"WEEK", {2024, 3, 9}, {2024, 3, 3}},   // Saturday ends it
        {"WEEK", {2025, 1, 2}, {2024, 12, 29}}, // across the year
        {"MONTH", {2024, 2, 29}, {2024, 2, 1}},
        {"LISU", {2024, 2, 29}, {2000, 1, 1}},
    };
    for (const Case &c : cases) {
        const Period p = periodForMode(QString::fromLatin1(c.mode), c.today);
        EXPECT_EQ(p.first, c.first) << c.mode << " " << dateText(c.today).toStdString();
        EXPECT_EQ(p.last, c.today);
    }
    EXPECT_EQ(monthPeriod(2024, 12).last, QDate(2024, 12, 31));
    // 2024 is a leap year, so its February ends on the 29th; 2023's ends on the 28th.
    EXPECT_EQ(monthPeriod(2024, 2).last, QDate(2024, 2, 29));
    EXPECT_EQ(monthPeriod(2023, 2).last, QDate(2023, 2, 28));
    EXPECT_EQ(yearPeriod(2023).first, QDate(2023, 1, 1));
    EXPECT_EQ(yearPeriod(2023).last, QDate(2023, 12, 31));
    EXPECT_EQ(countText(2.5), QStringLiteral("2.5"));
    // A tiny negative count prints as 0, with no sign or fraction.
    EXPECT_EQ(countText(-0.0001), QStringLiteral("0"));
}

// Documents of every kind in and around a period, with the expected totals summed here
// from what was written, independently of the program's SQL.
class FundsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // Logs in as the built-in administrator with an empty password, so the operations below
        // run with that operator's rights until a test clears them.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
    }

    // A fixed seed makes every run write the same documents, so any failure repeats.
    QRandomGenerator rng{20240229};
    const Period period{QDate(2024, 2, 1), QDate(2024, 2, 29)};
    // Holds totals only for rows dated inside the period, summed in C++ as each row is written.
    QMap<QString, FundsTotals> expected;  // key: shop + "/" + operator

    // Gives 1 to maxYuan*100 cents, never zero: amount(500) ranges from 0.01 to 500.00.
    Money amount(int maxYuan) { return Money::fromCents(qint64(rng.bounded(maxYuan * 100)) + 1); }
    // Whole quantities from 1 to 19, halved one time in four, so fractions such as 9.5 appear.
    double qty() { return double(rng.bounded(1, 20)) / (rng.bounded(4) == 0 ? 2.0 : 1.0); }

    // A stamp inside, on the edges of, or just outside the period.
    QDateTime stamp(bool *inside)
    {
        // The first four stamps are the first and last second of the period's first and last days.
        // The last two lie one second outside the period.
        static const QDateTime edges[] = {
            {QDate(2024, 2, 1), QTime(0, 0, 0)},    {QDate(2024, 2, 1), QTime(23, 59, 59)},
            {QDate(2024, 2, 29), QTime(0, 0, 0)},   {QDate(2024, 2, 29), QTime(23, 59, 59)},
            {QDate(2024, 1, 31), QTime(23, 59, 59)}, {QDate(2024, 3, 1), QTime(0, 0, 0)},
        };
        // Six draws in ten take an edge stamp. The rest fall on a random second from 2024-01-30 to
        // 2024-03-01, which is 30 January plus 0 to 31 days.
        const int pick = rng.bounded(10);
        QDateTime t = pick < 6 ? edges[pick]
                               : QDateTime(QDate(2024, 1, 30).addDays(rng.bounded(32)),
                                           QTime(rng.bounded(24), rng.bounded(60), rng.bounded(60)));
        *inside = t.date() >= period.first && t.date() <= period.last;
        return t;
    }

    // Rows outside the period go into a scratch value that is reset on every call. Callers can
    // therefore add into the result without checking, and expected stays untouched.
    FundsTotals &bucket(bool inside, const QString &shop, const QString &op)
    {
        static FundsTotals ignored;
        ignored = {};
        return inside ? expected[shop + QLatin1Char('/') + op] : ignored;
    }

    void generate(int perTable)
    {
        const QStringList shops{QStringLiteral("01"), QStringLiteral("02")};
        const QStringList ops{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
        Database &d = db();
        Transaction tx(d);
        for (int i = 0; i < perTable; ++i) {
            const QString shop = shops[rng.bounded(2)];
            const QString op = ops[rng.bounded(3)];
            bool in = false;
            const QDateTime t = stamp(&in);
            const QString dt = dateTimeText(t), day = dateText(t.date());
            // Cycles through the twelve document kinds, so generate(1200) writes 100 rows of each.
            switch (i % 12) {
            case 0: {
                const double n = qty(), k = rng.bounded(3);
                const Money total = amount(500), profit = amount(50), paid = amount(600), change = amount(20),
                            card = amount(100);
                d.run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,数量,扣计次总数,总金额,总利润,现金支付,找零金额,卡内支付) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                      {QStringLiteral("S%1").arg(i), dt, shop, op, n, k, total.toVariant(), profit.toVariant(),
                       paid.toVariant(), change.toVariant(), card.toVariant()});
                FundsTotals &e = bucket(in, shop, op);
                e.销售总数 += n, e.扣计次次数 += k, e.销售总额 += total, e.销售利润 += profit;
                // Cash counts net of change: a payment of 600.00 with 20.00 change adds 580.00.
                e.现金支付金额 += paid - change, e.卡内支付金额 += card;
                break;
            }
            case 1: {
                const double n = qty();
                const Money total = amount(300), lost = amount(30), cash = amount(200), card = amount(100);
                d.run(QStringLiteral("INSERT INTO 退货单 (单号,开单时间,店号,操作员,数量,总金额,总减少利润,退付现金,退回卡内) VALUES (?,?,?,?,?,?,?,?,?)"),
                      {QStringLiteral("R%1").arg(i), dt, shop, op, n, total.toVariant(), lost.toVariant(),
                       cash.toVariant(), card.toVariant()});
                FundsTotals &e = bucket(in, shop, op);
                e.退货总数 += n, e.退货总额 += total, e.减少利润 += lost, e.现金退还金额 += cash, e.卡内退还金额 += card;
                break;
            }
            case 2: {
                const double n = qty();
                const Money m = amount(900);
                d.run(QStringLiteral("INSERT INTO 商品进货信息 (店号,操作员,进货数,进货总额,进货日期) VALUES (?,?,?,?,?)"),
                      {shop, op, n, m.toVariant(), day});
                FundsTotals &e = bucket(in, shop, op);
                e.进货总数 += n, e.进货总额 += m;
                break;
            }
            case 3: {
                const double n = qty();
                const Money m = amount(90);
                d.run(QStringLiteral("INSERT INTO 商品退货信息 (店号,操作员,退货数,退货总额,退货日期) VALUES (?,?,?,?,?)"),
                      {shop, op, n, m.toVariant(), day});
                FundsTotals &e = bucket(in, shop, op);
                e.进货退货总数 += n, e.进货退货总额 += m;
                break;
            }
            case 4: {
                const Money dep = amount(50);
                d.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,操作员,办卡押金,登记日期,状态) VALUES (?,?,?,?,?,?,?,'生效中')"),
                      {QStringLiteral("M%1").arg(i), QStringLiteral("K%1").arg(i), QStringLiteral("会员"), shop, op,
                       dep.toVariant(), day});
                FundsTotals &e = bucket(in, shop, op);
                e.办卡数量 += 1, e.办卡押金总额 += dep;
                break;
            }
            case 5: {
                // A cancellation, restored some of the time by another operator on another day.
                const Money back = amount(50), rest = amount(50);
                const bool restored = rng.bounded(2) == 1;
                const QString restorer = ops[rng.bounded(3)];
                bool rin = false;
                const QDateTime rt = stamp(&rin);
                const Money fee = amount(30), topUp = amount(30);
                // The restorer and both charges are written even when 是否恢复 is false, and the
                // restore date is then a typed null. The expected totals count the charges only
                // for restored rows.
                d.run(QStringLiteral("INSERT INTO 会员注销信息 (店号,会员编号,注销操作员,注销日期,返还办卡押金,返还卡内余额,是否恢复,恢复日期,恢复操作员,收取办卡押金,收取充值金额) "
                                     "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                      {shop, QStringLiteral("M%1").arg(i), op, day, back.toVariant(), rest.toVariant(), restored,
                       restored ? QVariant(dateText(rt.date())) : QVariant(QMetaType(QMetaType::QString)), restorer,
                       fee.toVariant(), topUp.toVariant()});
                FundsTotals &e = bucket(in, shop, op);
                e.销卡数量 += 1, e.销卡退还总额 += back + rest;
                if (restored) {
                    // The restoration is counted under its own date and restoring operator,
                    // whether or not the cancellation fell inside the period.
                    FundsTotals &r = bucket(rin, shop, restorer);
                    r.复卡数量 += 1, r.复卡收取总额 += fee + topUp;
                }
                break;
            }
            case 6: {
                const Money m = amount(1000);
                d.run(QStringLiteral("INSERT INTO 会员充值 (店号,操作员,充值金额,充值日期) VALUES (?,?,?,?)"), {shop, op, m.toVariant(), day});
                bucket(in, shop, op).充值总额 += m;
                break;
            }
            case 7: {
                const Money m = amount(300);
                d.run(QStringLiteral("INSERT INTO 会员充次 (店号,操作员,充次金额,充次日期) VALUES (?,?,?,?)"), {shop, op, m.toVariant(), day});
                bucket(in, shop, op).充次总额 += m;
                break;
            }
            case 8: {
                // Registered in the period, spent (收支日期) the month before: counts by 登记日期.
                const Money m = rng.bounded(2) ? amount(200) : -amount(200);
                // 收支日期 is set a month before the registration day, so only totals dated by 登记日期
                // match expected.
                d.run(QStringLiteral("INSERT INTO 日常收支信息 (店号,操作员,收支金额,收支日期,登记日期,收支类型) VALUES (?,?,?,?,?,'房租')"),
                      {shop, op, m.toVariant(), dateText(t.date().addMonths(-1)), day});
                FundsTotals &e = bucket(in, shop, op);
                // Expenses are negative amounts: 汇总金额 takes the signed sum, and 日常收入 takes only
                // the non-negative amounts.
                e.汇总金额 += m;
                if (!m.isNegative())
                    e.日常收入 += m;
                break;
            }
            case 9: {
                const double a = qty(), b = qty();
                const Money ma = amount(80), mb = amount(80);
                d.run(QStringLiteral("INSERT INTO 商品盘点 (店号,操作员,盘盈数量,盘盈金额,盘亏数量,盘亏金额,盘点日期) VALUES (?,?,?,?,?,?,?)"),
                      {shop, op, a, ma.toVariant(), b, mb.toVariant(), day});
                FundsTotals &e = bucket(in, shop, op);
                e.盘盈总数 += a, e.盘盈总额 += ma, e.盘亏总数 += b, e.盘亏总额 += mb;
                break;
            }
            case 10: {
                const double n = qty();
                const Money m = amount(60);
                d.run(QStringLiteral("INSERT INTO 商品报损 (店号,操作员,报损数量,损失金额,报损日期) VALUES (?,?,?,?,?)"),
                      {shop, op, n, m.toVariant(), day});
                FundsTotals &e = bucket(in, shop, op);
                e.损失总数 += n, e.损失总额 += m;
                break;
            }
            case 11: {
                // Deposit changes: inside the period they count, after it they come off.
                const Money m = rng.bounded(2) ? amount(40) : -amount(40);
                d.run(QStringLiteral("INSERT INTO 会员办卡押金处理 (店号,操作员,金额,处理日期) VALUES (?,?,?,?)"),
                      {shop, op, m.toVariant(), day});
                // A change dated before the period is ignored, one inside it adds, and one after
                // it is subtracted. The shift test below shows this: a 30.00 deposit with a later
                // change of 20.00 gives 10.00.
                if (in)
                    expected[shop + QLatin1Char('/') + op].办卡押金总额 += m;
                else if (t.date() > period.last)
                    expected[shop + QLatin1Char('/') + op].办卡押金总额 -= m;
                break;
            }
            }
        }
        // All rows go in one transaction, committed once after the loop.
        tx.commit();
    }

    // One row of every dated table on 2019-06-01 and 2030-06-01.
    void generateFarAway()
    {
        // Each row carries only its date and, for the two bill tables, a total of 1. Being years
        // away from February 2024, these rows leave every expected total unchanged.
        for (const char *d : {"2019-06-01", "2030-06-01"}) {
            const QString day = QString::fromLatin1(d);
            db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,总金额) VALUES (?,?,1)"), {QStringLiteral("x") + day, day + QStringLiteral(" 12:00:00")});
            db().run(QStringLiteral("INSERT INTO 退货单 (单号,开单时间,总金额) VALUES (?,?,1)"), {QStringLiteral("x") + day, day + QStringLiteral(" 12:00:00")});
            for (const auto &[t, c] : {std::pair{"商品进货信息", "进货日期"}, {"商品退货信息", "退货日期"}, {"会员档案", "登记日期"},
                                       {"会员注销信息", "注销日期"}, {"会员充值", "充值日期"}, {"会员充次", "充次日期"},
                                       {"日常收支信息", "登记日期"}, {"商品盘点", "盘点日期"}, {"商品报损", "报损日期"}})
                db().run(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(QString::fromUtf8(t), QString::fromUtf8(c)), {day});
        }
    }

    // An empty shop or op matches every key. The key is split at the first '/', and none of the
    // shop or operator names used here contain one.
    FundsTotals expectedFor(const QString &shop, const QString &op) const
    {
        FundsTotals sum;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString s = it.key().section(QLatin1Char('/'), 0, 0), o = it.key().section(QLatin1Char('/'), 1);
            if ((shop.isEmpty() || s == shop) && (op.isEmpty() || o == op)) {
                const FundsTotals &v = it.value();
                sum.销售总数 += v.销售总数, sum.销售总额 += v.销售总额, sum.现金支付金额 += v.现金支付金额;
                sum.卡内支付金额 += v.卡内支付金额, sum.扣计次次数 += v.扣计次次数, sum.销售利润 += v.销售利润;
                sum.退货总数 += v.退货总数, sum.退货总额 += v.退货总额, sum.现金退还金额 += v.现金退还金额;
                sum.卡内退还金额 += v.卡内退还金额, sum.减少利润 += v.减少利润;
                sum.进货总数 += v.进货总数, sum.进货总额 += v.进货总额;
                sum.进货退货总数 += v.进货退货总数, sum.进货退货总额 += v.进货退货总额;
                sum.盘盈总数 += v.盘盈总数, sum.盘盈总额 += v.盘盈总额, sum.盘亏总数 += v.盘亏总数, sum.盘亏总额 += v.盘亏总额;
                sum.损失总数 += v.损失总数, sum.损失总额 += v.损失总额;
                sum.办卡数量 += v.办卡数量, sum.办卡押金总额 += v.办卡押金总额;
                sum.销卡数量 += v.销卡数量, sum.销卡退还总额 += v.销卡退还总额;
                sum.复卡数量 += v.复卡数量, sum.复卡收取总额 += v.复卡收取总额;
                sum.充值总额 += v.充值总额, sum.充次总额 += v.充次总额, sum.汇总金额 += v.汇总金额, sum.日常收入 += v.日常收入;
            }
        }
        return sum;
    }

    // Compares the display text of every item from fundsItems, so each value must match as it
    // would be shown. Both lists come from the same function and so have the same length.
    static void expectSame(const FundsTotals &got, const FundsTotals &want, const char *what)
    {
        const QList<FundsItem> g = fundsItems(got), w = fundsItems(want);
        for (int i = 0; i < g.size(); ++i)
            EXPECT_EQ(g[i].text, w[i].text) << what << " " << g[i].column().toStdString();
    }
};

} // namespace

TEST_P(FundsDb, MonthTotalsEqualIndependentSumsForAllShopsOneShopAndEachOperator)
{
    generate(1200);
    FundsRequest r;
    r.period = period;
    expectSame(computeFunds(db(), r), expectedFor({}, {}), "all shops");

    r.shop = QStringLiteral("02");
    expectSame(computeFunds(db(), r), expectedFor(QStringLiteral("02"), {}), "shop 02");

    // One grouped pass gives each operator the totals a single-operator request gives.
    r.byOperator = true;
    // With byOperator set, one call returns a map from operator name to that operator's totals,
    // still limited to shop 02.
    const QMap<QString, FundsTotals> per = computeFundsTotals(db(), r);
    for (const QString op : {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}) {
        expectSame(per.value(op), expectedFor(QStringLiteral("02"), op), "per operator");
        FundsRequest one = r;
        one.byOperator = false;
        one.operatorName = op;
        expectSame(computeFunds(db(), one), expectedFor(QStringLiteral("02"), op), "one operator");
    }
    // Taken before the far-away rows are added; the same totals must come back afterwards.
    const FundsTotals all = expectedFor({}, {});
    // Documents years away make the month a small part of every table: the totals then
    // come through the date indexes instead of whole-table reads, and must not change.
    generateFarAway();
    FundsRequest narrow;
    narrow.period = period;
    expectSame(computeFunds(db(), narrow), all, "all shops, long history");
    // Keeps the comparison from passing on all zeros: the random data did produce sales,
    // restorations and daily income inside the period.
    EXPECT_GT(all.销售总数, 0);
    EXPECT_GT(all.复卡数量, 0);
    EXPECT_FALSE(all.日常收入.isZero());
}

TEST_P(FundsDb, ShiftLeavesDepositsUncorrectedAndGrandTotalsFollowTheirFormulas)
{
    // Hand-made rows for one operator with no shop: a deposit, a deposit change after the period,
    // a sale on the period's last second and an expense of 50.
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,操作员,办卡押金,登记日期) VALUES ('1','1','甲','张三',30,'2024-02-10')"));
    db().run(QStringLiteral("INSERT INTO 会员办卡押金处理 (操作员,金额,处理日期) VALUES ('张三',20,'2024-03-05')"));
    db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,操作员,总金额,现金支付,找零金额,卡内支付) VALUES ('1','2024-02-29 23:59:59','张三',100,90,10,20)"));
    db().run(QStringLiteral("INSERT INTO 日常收支信息 (操作员,收支金额,登记日期) VALUES ('张三',-50,'2024-02-01')"));
    FundsRequest r;
    r.period = period;
    r.operatorName = QStringLiteral("张三");
    FundsTotals t = computeFunds(db(), r);
    EXPECT_EQ(t.办卡押金总额.toString(), QStringLiteral("10.00"));  // 30 less the 20 paid in later
    // With corrections off, the March change of 20 is left out, and the full 30 of deposit stays.
    r.depositCorrections = false;
    t = computeFunds(db(), r);
    EXPECT_EQ(t.办卡押金总额.toString(), QStringLiteral("30.00"));
    // The -50 entry shows as 50.00 of expense.
    EXPECT_EQ(t.日常支出().toString(), QStringLiteral("50.00"));
    EXPECT_EQ(t.合计金额().toString(), QStringLiteral("80.00"));      // 100 + 30 - 50
    // The card total is the 20 paid by card. The cash total is 90 paid, less 10 change, plus 30 of
    // deposit, less 50 of expense, giving 60, which is also 80 less 20.
    EXPECT_EQ(t.合计卡付总额().toString(), QStringLiteral("20.00"));
    EXPECT_EQ(t.合计现金总额().toString(), QStringLiteral("60.00"));
}

TEST_P(FundsDb, StoredStatisticsReplaceTheRowOfTheSameShopAndDates)
{
    StatsRequest r;
    r.kind = StatsKind::Month;
    r.period = monthPeriod(2024, 12);
    r.shopChoice = kAllShops;
    // The default name is built from the kind, the shop choice and the period's first day.
    r.name = defaultStatsName(r.kind, r.shopChoice, r.period.first);
    EXPECT_EQ(r.name, QStringLiteral("所有店面(2024-12月度)统计"));

    r.refresh = true;
    // Refresh needs an existing row for this shop and these dates; otherwise it is refused.
    EXPECT_EQ(runStatistics(dm(), r).message,
              QStringLiteral("关于该月度的统计信息并不存在,不能进行[刷新]操作,如需要添加,请进入[月度统计]->[新增]"));
    r.refresh = false;
    // Stores a row for a month with no documents, so every total is zero.
    ASSERT_TRUE(runStatistics(dm(), r).ok);
    // An empty period stores zeros.
    QSqlQuery q = db().run(QStringLiteral("SELECT 结束日期,合计金额,\"(销售信息)销售总数\" FROM 信息统计"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(variantToDate(q.value(0)), QDate(2024, 12, 31));
    EXPECT_EQ(Money::fromVariant(q.value(1)).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(q.value(2).toDouble(), 0.0);
    // Ends the open result before the next statements run on the same connection.
    q.finish();

    // A second plain run for the same shop and dates is refused and points to refresh instead.
    EXPECT_EQ(runStatistics(dm(), r).message,
              QStringLiteral("关于该月度的统计信息已经存在,不能进行该月度的统计操作,如需要重新统计,请进入[月度统计]->[刷新]"));
    // A sale in shop 01 on the month's last second. The all-shops row takes it; the shop 02 row
    // below does not.
    db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,总金额,数量) VALUES ('1','2024-12-31 23:59:59','01',12.5,2)"));
    r.refresh = true;
    r.name = QStringLiteral("年终");
    // Refresh replaces the stored row: one all-shops row remains, now named 年终 and holding 12.50
    // of sales.
    ASSERT_TRUE(runStatistics(dm(), r).ok);
    // Another shop's row of the same dates stays.
    StatsRequest other = r;
    other.refresh = false;
    other.shopChoice = QStringLiteral("02|二店");
    // A different shop choice with the same dates makes a new row rather than a clash.
    ASSERT_TRUE(runStatistics(dm(), other).ok);

    q = db().run(QStringLiteral("SELECT 统计名称,统计店面,\"(销售信息)销售总额\",合计金额 FROM 信息统计 ORDER BY ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("年终"));
    EXPECT_EQ(Money::fromVariant(q.value(2)).toString(), QStringLiteral("12.50"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("02|二店"));
    EXPECT_EQ(Money::fromVariant(q.value(3)).toString(), QStringLiteral("0.00"));
    // Exactly two rows remain: the refreshed one and shop 02's.
    EXPECT_FALSE(q.next());
}

TEST_P(FundsDb, StatisticsNeedTheirRightAndTheirInputs)
{
    StatsRequest r;
    r.kind = StatsKind::Day;
    r.shopChoice = kAllShops;
    r.name = QStringLiteral("x");
    // With a name given but no dates, the date message comes back.
    EXPECT_EQ(runStatistics(dm(), r).message, QStringLiteral("统计日期不能为空,请您重新输入"));
    r.period = {QDate(2024, 1, 1), QDate(2024, 1, 1)};
    r.name.clear();
    EXPECT_EQ(runStatistics(dm(), r).message, QStringLiteral("统计名称不能为空,请您重新输入"));
    r.name = QStringLiteral("x");
    // With default-constructed rights and otherwise valid input, the request is refused. None of
    // the three attempts stores anything.
    dm().CurrentRights = OperatorRights();
    EXPECT_EQ(runStatistics(dm(), r).message, kMsgNoRight);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 信息统计")).toInt(), 0);
}

VT_INSTANTIATE_DB_TEST(FundsDb);

TEST_P(FundsDb, DailyEntriesAreCheckedSignedAndCountedByRegistrationDate)
{
    struct Case { const char *date, *type, *amount, *message; };
    // Each case breaks one input: a single space counts as an empty amount, 0.00 as zero, and
    // non-numeric text is refused.
    const Case refused[] = {
        {"", "房租", "10", "收支日期不能为空，请您重新输入"},
        {"2024-02-10", "", "10", "收支类型不能为空，请您重新输入"},
        {"2024-02-10", "房租", " ", "收支金额不能为空，请您重新输入"},
        {"2024-02-10", "房租", "0.00", "收支金额不能为零，请您重新输入"},
        {"2024-02-10", "房租", "十元", "收支金额必须是数字，请您重新输入"},
    };
    for (const Case &c : refused) {
        DailyIoInput in{0, QString::fromUtf8(c.date), QString::fromUtf8(c.type), QString::fromUtf8(c.amount)};
        EXPECT_EQ(SaveDailyIo(dm(), in).message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 日常收支信息")).toInt(), 0);

    // Spent in January, registered in February: February's totals take it.
    DailyIoInput in{0, QStringLiteral("2024-01-20"), QStringLiteral("房租"), QStringLiteral("-50")};
    in.registered = QDate(2024, 2, 3);
    qint64 id = 0;
    // in.id stays 0, so the next save adds a second entry of 120 instead of editing this one. Both
    // entries are registered on 2024-02-03.
    ASSERT_TRUE(SaveDailyIo(dm(), in, &id).ok);
    in.amount = QStringLiteral("120");
    ASSERT_TRUE(SaveDailyIo(dm(), in).ok);
    FundsRequest r;
    r.period = period;
    FundsTotals t = computeFunds(db(), r);
    // February takes 50 of expense from the -50 entry and 120 of income, a net of 70.
    EXPECT_EQ(t.日常支出().toString(), QStringLiteral("50.00"));
    EXPECT_EQ(t.日常收入.toString(), QStringLiteral("120.00"));
    EXPECT_EQ(t.汇总金额.toString(), QStringLiteral("70.00"));
    r.period = monthPeriod(2024, 1);
    // January gets nothing, although both entries have 2024-01-20 as their 收支日期.
    EXPECT_TRUE(computeFunds(db(), r).汇总金额.isZero());

    // A renamed type is renamed in the entries too.
    qint64 typeId = 0;
    ASSERT_TRUE(SaveDictionaryEntry(dm(), DailyIoTypeDictionary(), 0, QStringLiteral("房租"), &typeId).ok);
    // Renaming the dictionary entry from 房租 to 租金 rewrites the type of both entries.
    ASSERT_TRUE(SaveDictionaryEntry(dm(), DailyIoTypeDictionary(), typeId, QStringLiteral("租金")).ok);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 日常收支信息 WHERE 收支类型='租金'")).toInt(), 2);

    ASSERT_TRUE(DeleteDailyIo(dm(), id).ok);
    // The deletion leaves exactly one log event whose text begins with the table name in brackets.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '删除[日常收支信息]%'")).toInt(), 1);
}

TEST_P(FundsDb, RankingsOrderByTheChosenTotalWithTiesByNameAndWalkInsUnderAnEmptyName)
{
    struct Line { const char *goods, *type, *time; double qty; const char *amount; };
    const Line lines[] = {
        {"可乐", "饮料", "2024-02-01 00:00:00", 10, "30"},
        {"雪碧", "饮料", "2024-02-29 23:59:59", 2, "30"},   // ties 可乐 on amount
        {"薯片", "零食", "2024-02-10 12:00:00", 3, "45"},
        {"薯片", "零食", "2024-03-01 00:00:00", 99, "999"}, // after the period
    };
    // All lines share bill '1'. The last is dated one second past the period and must be left out
    // of every ranking.
    for (const Line &l : lines)
        db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品名称,商品类型,数量,合计金额) VALUES ('1',?,?,?,?,?)"),
                 {QString::fromUtf8(l.time), QString::fromUtf8(l.goods), QString::fromUtf8(l.type), l.qty,
                  Money::parse(QString::fromUtf8(l.amount))->toVariant()});
    // Renders each row as group:quantity/amount, so a whole ranking compares as one string.
    auto names = [](const QList<RankRow> &rows) {
        QStringList n;
        for (const RankRow &r : rows)
            n << r.group + QLatin1Char(':') + countText(r.quantity) + QLatin1Char('/') + r.amount.toString();
        return n.join(QLatin1Char(' '));
    };
    // By amount, 薯片 comes first at 45.00, then 可乐 and 雪碧, tied at 30.00, in name order.
    EXPECT_EQ(names(computeRanking(db(), RankKind::Goods, period, true)),
              QStringLiteral("薯片:3/45.00 可乐:10/30.00 雪碧:2/30.00"));
    // By quantity instead: 10, 3 and 2.
    EXPECT_EQ(names(computeRanking(db(), RankKind::Goods, period, false)), QStringLiteral("可乐:10/30.00 薯片:3/45.00 雪碧:2/30.00"));
    // Classes sum their lines: 饮料 is 10+2 units and 30+30 in amount.
    EXPECT_EQ(names(computeRanking(db(), RankKind::GoodsClass, period, true)), QStringLiteral("饮料:12/60.00 零食:3/45.00"));
    // The earliest 销售时间 among the lines is 2024-02-01 00:00:00.
    EXPECT_EQ(firstSaleDay(db()), QDate(2024, 2, 1));

    db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,会员姓名,会员类型,数量,总金额) VALUES ('1','2024-02-05 10:00:00','甲','储值卡',1,5)"));
    db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,会员姓名,会员类型,数量,总金额) VALUES ('2','2024-02-05 11:00:00',NULL,'无卡会员',4,8)"));
    // The walk-in bill with a NULL 会员姓名 is grouped under an empty name and ranks first on its
    // 8.00.
    EXPECT_EQ(names(computeRanking(db(), RankKind::Member, period, true)), QStringLiteral(":4/8.00 甲:1/5.00"));
    // A month with no bills gives an empty list.
    EXPECT_TRUE(computeRanking(db(), RankKind::MemberClass, monthPeriod(2024, 5), true).isEmpty());
}
