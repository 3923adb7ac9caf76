#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/DayTotals.h"
#include "framework/Schema.h"
#include "funds/DailyIo.h"
#include "funds/FundsTotals.h"
#include "maintenance/Ledger.h"
#include "maintenance/Maintenance.h"
#include "support/TestDb.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class DayTotalsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        for (const DaySource &s : daytotals::sources())
            for (const QString &c : s.columns)
                if (!columns[s.table].contains(c))
                    columns[s.table] << c;
        tables = columns.keys();
    }

    QRandomGenerator rng{17};
    QMap<QString, QStringList> columns;  // per document table: the columns the day totals read
    QStringList tables;

    // A value of the column's type: dates around February 2024 (with the first and last
    // second of a day), two shops and operators, cents, quantities with fractions, and
    // now and then NULL.
    QVariant value(const QString &table, const QString &column)
    {
        ColType type = ColType::Text;
        for (const ColumnDef &c : schema::table(table)->columns)
            if (c.name == column)
                type = c.type;
        const bool null = rng.bounded(12) == 0;
        const QDate day = QDate(2024, 1, 25).addDays(rng.bounded(40));
        switch (type) {
        case ColType::Date:
            return null ? QVariant() : QVariant(dateText(day));
        case ColType::DateTime: {
            static const QTime times[] = {QTime(0, 0, 0), QTime(23, 59, 59), QTime(12, 30, 0)};
            return null ? QVariant() : QVariant(dateTimeText(QDateTime(day, times[rng.bounded(3)])));
        }
        case ColType::Money:
            return null ? QVariant() : Money::fromCents(qint64(rng.bounded(-2000, 60000))).toVariant();
        case ColType::Number:
            return null ? QVariant() : QVariant(double(rng.bounded(0, 200)) / 8.0);
        case ColType::Boolean:
            return rng.bounded(2) == 0;
        default: {
            static const char *shops[] = {"01", "02"};
            static const char *ops[] = {"甲", "乙", "丙"};
            if (null)
                return QVariant();
            return column == QStringLiteral("店号") ? QString::fromUtf8(shops[rng.bounded(2)]) : QString::fromUtf8(ops[rng.bounded(3)]);
        }
        }
    }

    void insertRow(const QString &table)
    {
        QStringList marks;
        QVariantList v;
        for (const QString &c : columns[table]) {
            marks << QStringLiteral("?");
            v << value(table, c);
        }
        db().run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns[table].join(QLatin1Char(',')), marks.join(QLatin1Char(','))), v);
    }

    qint64 anyRow(const QString &table)
    {
        const int n = db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        if (n == 0)
            return 0;
        return db().scalar(QStringLiteral("SELECT ID FROM %1 ORDER BY ID LIMIT 1 OFFSET %2").arg(table).arg(rng.bounded(n))).toLongLong();
    }

    // Inserts, updates of a column that counts or of one that does not (a member's balance
    // as the till writes it), and deletions.
    void randomStep()
    {
        const QString table = tables[rng.bounded(int(tables.size()))];
        const int what = rng.bounded(10);
        if (what < 5) {
            insertRow(table);
            return;
        }
        const qint64 id = anyRow(table);
        if (!id)
            return;
        if (what < 8) {
            const QString c = columns[table][rng.bounded(int(columns[table].size()))];
            db().run(QStringLiteral("UPDATE %1 SET %2=? WHERE ID=?").arg(table, c), {value(table, c), id});
        } else if (what < 9 && table == QStringLiteral("会员档案")) {
            db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=ROUND(COALESCE(卡内金额,0)+1.1,2), 积分=3 WHERE ID=?"), {id});
        } else {
            db().run(QStringLiteral("DELETE FROM %1 WHERE ID=?").arg(table), {id});
        }
    }

    // The day table, and the month table likewise.
    void expectDayTableMatchesDocuments()
    {
        for (daytotals::Grain g : {daytotals::Grain::Day, daytotals::Grain::Month}) {
            SCOPED_TRACE(daytotals::tableOf(g).toStdString());
            expectTableMatchesDocuments(g);
        }
    }

    void expectTableMatchesDocuments(daytotals::Grain g)
    {
        const auto want = daytotals::fromDocuments(db(), g);
        const auto have = daytotals::stored(db(), g);
        EXPECT_EQ(have.size(), want.size());
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const daytotals::DayKey &k = it.key();
            SCOPED_TRACE((k.source + QLatin1Char('/') + k.day + QLatin1Char('/') + k.shop + QLatin1Char('/') + k.op).toStdString());
            ASSERT_TRUE(have.contains(k));
            const DaySums h = have.value(k), w = it.value();
            EXPECT_EQ(h.rows, w.rows);
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(daytotals::sameCount(h.counts[i], w.counts[i])) << h.counts[i] << " " << w.counts[i];
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(h.money[i].toString().toStdString(), w.money[i].toString().toStdString());
        }
    }

    // Every total, per operator and for one shop, as the windows show them.
    void expectTotalsMatchDocuments()
    {
        // Whole months, and months cut at either end or both.
        for (const Period &p : {Period{QDate(2024, 2, 1), QDate(2024, 2, 29)}, Period{QDate(2024, 1, 1), QDate(2024, 3, 31)},
                                Period{QDate(2024, 1, 27), QDate(2024, 3, 2)}, Period{QDate(2024, 1, 31), QDate(2024, 2, 29)},
                                Period{QDate(2024, 2, 1), QDate(2024, 3, 1)}, Period{QDate(2024, 2, 5), QDate(2024, 2, 20)}}) {
            for (const QString &shop : {QString(), QStringLiteral("02")}) {
                FundsRequest r;
                r.period = p;
                r.shop = shop;
                r.byOperator = true;
                const auto got = computeFundsTotals(db(), r), want = computeFundsTotalsFromDocuments(db(), r);
                ASSERT_EQ(got.keys(), want.keys());
                for (const QString &op : want.keys()) {
                    const QList<FundsItem> g = fundsItems(got.value(op)), w = fundsItems(want.value(op));
                    for (qsizetype i = 0; i < w.size(); ++i)
                        EXPECT_EQ(g[i].text.toStdString(), w[i].text.toStdString())
                            << w[i].column().toStdString() << " " << op.toStdString() << " " << dateText(p.first).toStdString();
                }
            }
        }
    }
};

TEST_P(DayTotalsDb, StayEqualToTheDocumentsThroughEveryKindOfWrite)
{
    ASSERT_TRUE(daytotals::present(db()));
    for (int batch = 0; batch < 30; ++batch) {
        // Every fifth batch is undone: its changes to the day table go with it.
        Transaction tx(db());
        for (int i = 0; i < 25; ++i)
            randomStep();
        if (batch % 5 != 4)
            tx.commit();
    }
    // Daily income and expenses through their operations: a new entry, an edit, a deletion.
    DailyIoInput in{0, QStringLiteral("2024-02-03"), QStringLiteral("房租"), QStringLiteral("-80.15")};
    in.registered = QDate(2024, 2, 3);
    qint64 id = 0;
    ASSERT_TRUE(SaveDailyIo(dm(), in, &id).ok);
    in.id = id;
    in.amount = QStringLiteral("99.99");
    ASSERT_TRUE(SaveDailyIo(dm(), in).ok);
    in.id = 0;
    ASSERT_TRUE(SaveDailyIo(dm(), in, &id).ok);
    ASSERT_TRUE(DeleteDailyIo(dm(), id).ok);
    expectDayTableMatchesDocuments();
    expectTotalsMatchDocuments();

    // The clean-up of January and the initialization of one table.
    ASSERT_TRUE(CleanupData(dm(), {QDate(2024, 1, 1), QDate(2024, 1, 31), CleanupCategories()}).ok);
    ASSERT_TRUE(InitializeData(dm(), {QStringLiteral("商品报损")}).ok);
    // Members are never cleaned up; a recovery's day is not the day of its cancellation.
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 1 FROM 资金日汇总 WHERE 日期<? AND 来源 NOT IN ('会员档案','会员恢复')"),
                             {QStringLiteral("2024-02-01")})
                     .isValid());
    expectDayTableMatchesDocuments();
    expectTotalsMatchDocuments();
    EXPECT_FALSE(hasDayTotalFindings(CheckLedger(db())));

    // A database without the table gets it at start-up, summed from the documents.
    // Start-up restores the tables from the documents, and the triggers keep them after.
    const auto startUpThenWrite = [&] {
        schema::ensure(db());
        EXPECT_TRUE(daytotals::present(db()));
        expectDayTableMatchesDocuments();
        for (int i = 0; i < 40; ++i)
            randomStep();
        expectDayTableMatchesDocuments();
    };
    daytotals::drop(db());
    EXPECT_FALSE(daytotals::present(db()));
    startUpThenWrite();

    // A database kept with day rows alone (no month table, triggers that know nothing of
    // it) gets the month rows at start-up, and its triggers keep them from then on.
    db().run(QStringLiteral("DROP TABLE 资金月汇总"));
    daytotals::forget(db());
    startUpThenWrite();
    expectTotalsMatchDocuments();
}

// One transaction writing a bulk of rows onto the same day and operator (an import, a
// clean-up): the totals read exact inside it, after a rebuild inside it, and after it.
TEST_P(DayTotalsDb, ExactInsideABulkTransactionAndAfterIt)
{
    auto member = [&](int i) {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,店号,登记日期,操作员,办卡押金) VALUES (?,?,?,?,?,?)"),
                 {QStringLiteral("B%1").arg(i), QStringLiteral("会员"), QStringLiteral("01"), QStringLiteral("2024-02-03"),
                  QStringLiteral("甲"), Money::fromCents(1001 + i).toVariant()});
    };
    {
        Transaction tx(db());
        for (int i = 0; i < 400; ++i)
            member(i);
        expectDayTableMatchesDocuments();
        db().run(QStringLiteral("DELETE FROM 会员档案 WHERE 编号 LIKE 'B1%'"));
        daytotals::refill(db());
        for (int i = 400; i < 500; ++i)
            member(i);
        db().run(QStringLiteral("UPDATE 会员档案 SET 办卡押金=0 WHERE 编号 LIKE 'B2%'"));
        tx.commit();
    }
    expectDayTableMatchesDocuments();
    // Every row of the key gone in one statement leaves no key behind.
    db().run(QStringLiteral("DELETE FROM 会员档案 WHERE 编号 LIKE 'B%'"));
    expectDayTableMatchesDocuments();
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 1 FROM 资金日汇总 WHERE 日期=?"), {QStringLiteral("2024-02-03")}).isValid());
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 1 FROM 资金月汇总 WHERE 日期=?"), {QStringLiteral("2024-02-01")}).isValid());
    if (db().dialect().isPostgres())
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 资金汇总待记")).toInt(), 0);
}

// A PostgreSQL database whose triggers wrote the totals row by row (no pending table) is
// made over at start-up, its totals summed again, and kept from then on.
TEST_P(DayTotalsDb, StartUpReplacesRowByRowTriggers)
{
    for (int i = 0; i < 60; ++i)
        randomStep();
    if (db().dialect().isPostgres()) {
        db().run(QStringLiteral("DROP TABLE 资金汇总待记"));
        daytotals::forget(db());
        EXPECT_FALSE(daytotals::present(db()));
    }
    schema::ensure(db());
    EXPECT_TRUE(daytotals::present(db()));
    for (int i = 0; i < 60; ++i)
        randomStep();
    expectDayTableMatchesDocuments();
}

VT_INSTANTIATE_DB_TEST(DayTotalsDb);

} // namespace
