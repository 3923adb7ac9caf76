#include "framework/QueryStatistics.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

class QueryStatisticsTest : public test::DbTest {
protected:
    void addMembers(int from, int to)
    {
        Transaction tx(db());
        for (int i = from; i < to; ++i)
            db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型) VALUES (?,?,?,'储值卡')"),
                     {QStringLiteral("S%1").arg(i), QStringLiteral("K%1").arg(i), QStringLiteral("统计%1").arg(i)});
        tx.commit();
    }

    // Rows of 会员档案 as the statistics know them; -1 when there are none.
    qint64 analysedRows()
    {
        if (db().dialect().isSqlite()) {
            if (!db().scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sqlite_stat1'")).isValid())
                return -1;
            const QVariant v = db().scalar(QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl='会员档案' LIMIT 1"));
            return v.isValid() ? v.toString().section(QLatin1Char(' '), 0, 0).toLongLong() : -1;
        }
        // ANALYZE sets reltuples and leaves column statistics in pg_stats.
        const bool hasColumnStats =
            db().scalar(QStringLiteral("SELECT 1 FROM pg_stats WHERE schemaname=current_schema() AND tablename='会员档案'")).isValid();
        return hasColumnStats
            ? qint64(db().scalar(QStringLiteral("SELECT reltuples FROM pg_class WHERE oid=to_regclass('会员档案')")).toDouble())
            : -1;
    }
};

// Missing statistics are made at open, stale ones (the table more than doubled) redone,
// current ones left alone; bulk work refreshes its tables at once. PostgreSQL: a table
// analysed while nearly empty and then filled by bulk SQL is analysed at the next open
// (the planner took the walk-in member's statistics for 200 000 members).
TEST_P(QueryStatisticsTest, MissingOrStaleStatisticsAreRefreshed)
{
    const bool lite = db().dialect().isSqlite();
    EXPECT_EQ(analysedRows(), 1);   // the walk-in member, analysed when the database was opened
    addMembers(0, 300);
    statistics::refreshStale(db());
    if (lite)
        EXPECT_EQ(analysedRows(), 301);   // PostgreSQL compares pages, with a margin of a few

    addMembers(300, 400);
    statistics::refreshStale(db());
    if (lite)
        EXPECT_EQ(analysedRows(), 301);   // grown by a third: still current
    addMembers(400, 3000);
    statistics::refreshStale(db());
    EXPECT_EQ(analysedRows(), 3001);
    if (!lite) {
        // Vacuumed too: the loaded pages are marked all-visible, which index-only scans need.
        EXPECT_GT(db().scalar(QStringLiteral("SELECT relallvisible FROM pg_class WHERE oid=to_regclass('会员档案')")).toInt(), 0);
    }
    addMembers(3000, 3100);
    statistics::refreshStale(db());
    EXPECT_EQ(analysedRows(), 3001);
    statistics::refreshAfterBulk(db(), {QStringLiteral("会员档案")});
    EXPECT_EQ(analysedRows(), 3101);

    // Never inside a transaction: it would hold the caller's locks longer.
    Transaction tx(db());
    addMembers(3100, 3200);
    statistics::refreshAfterBulk(db(), {QStringLiteral("会员档案")});
    EXPECT_EQ(analysedRows(), 3101);
}

VT_INSTANTIATE_DB_TEST(QueryStatisticsTest);

} // namespace
