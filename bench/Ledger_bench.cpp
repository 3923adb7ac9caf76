// The ledger check on a shop whose books balance: 1 000 000 sale tickets with 2 000 000
// lines, 50 000 members and 2 000 goods whose rows agree with them (SQLite on disk,
// generated once into /tmp/vt-bench-ledger.db and copied for each run).
//   Ledger/SQLite/bare:  the grouped sums the check needs, stepped through and dropped
//                        (lines by ticket joined to their headers, lines by goods,
//                        tickets by member): the floor.
//   Ledger/SQLite/check: the whole check (x_bare = check / bare).
#include "framework/Database.h"
#include "maintenance/Ledger.h"
#include "support/BenchDb.h"
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vt;

namespace {

// Builds a shop database whose books agree and times the ledger check against the bare grouped
// queries it must at least run. fill inserts members, goods and tickets of two lines each, then
// derives ticket profits, member purchase totals and goods sales and stock from those lines in the
// same transaction. module() builds or reopens that database once per process and frees it at
// teardown. BM_Bare steps the three groupings, while BM_Check calls CheckLedger and reports how
// many findings the last run produced.
constexpr int kTickets = 1000000;
constexpr int kMembers = 50000;
constexpr int kGoods = 2000;

void fill(Database &db)
{
    QElapsedTimer timer;
    timer.start();
    // A fixed seed makes every generation pick the same goods, quantities and members, so two
    // generated files hold the same rows.
    QRandomGenerator rng(19);
    Transaction tx(db);
    {
        QSqlQuery m = db.query();
        m.prepare(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,状态,卡内金额,卡内次数,购买数量,购买总额,充值次数,充值总额,"
                                 "充次次数,充次总额) VALUES (?,?,'储值卡','生效中',0,0,0,0,0,0,0,0)"));
        for (int i = 0; i < kMembers; ++i) {
            m.bindValue(0, QStringLiteral("M%1").arg(i));
            m.bindValue(1, QStringLiteral("会员%1").arg(i));
            m.exec();
        }
        QSqlQuery g = db.query();
        g.prepare(QStringLiteral("INSERT INTO 商品档案 (编号,名称,属性,库存数量,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,"
                                 "盘盈数量,盘盈总额,盘亏数量,盘亏总额) VALUES (?,?,'普通商品',0,0,0,0,0,0,0,0,0,0,0)"));
        for (int i = 0; i < kGoods; ++i) {
            g.bindValue(0, QStringLiteral("G%1").arg(i));
            g.bindValue(1, QStringLiteral("商品%1").arg(i));
            g.exec();
        }
        QSqlQuery t = db.query(), l = db.query();
        t.prepare(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,会员编号,原卡内金额,原卡内次数,数量,扣计次总数,总金额,总利润,卡内支付) "
                                 "VALUES (?,?,?,0,0,?,0,?,?,0)"));
        l.prepare(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,数量,合计金额,合计利润,扣计次数) VALUES (?,?,?,?,?,?,0)"));
        for (int n = 0; n < kTickets; ++n) {
            // The ticket number is zero-padded to eight digits, so ticket 42 becomes
            // "NO.00000042".
            const QString no = QStringLiteral("NO.%1").arg(n, 8, 10, QLatin1Char('0'));
            // The month cycles 1..12 and the day 1..28, so every date is valid: n=40 gives
            // 2024-05-13.
            const QString when = QStringLiteral("2024-%1-%2 10:00:00").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0'));
            qint64 cents = 0, qty = 0;
            for (int k = 0; k < 2; ++k) {
                const int goods = int(rng.bounded(kGoods));
                // The quantity is 1..3 and the unit price in cents is 100..599. For goods 1234 and
                // q=2 this gives 2*(100+234)=668 cents, and the profit bound below is 668/5=133
                // cents by integer division.
                const qint64 q = 1 + rng.bounded(3), c = q * (100 + goods % 500);
                l.bindValue(0, no), l.bindValue(1, when), l.bindValue(2, QStringLiteral("G%1").arg(goods));
                l.bindValue(3, double(q)), l.bindValue(4, Money::fromCents(c).toVariant()), l.bindValue(5, Money::fromCents(c / 5).toVariant());
                l.exec();
                // The header's quantity and total are the exact sums of its two lines, so none of
                // them differ.
                cents += c, qty += q;
            }
            t.bindValue(0, no), t.bindValue(1, when), t.bindValue(2, QStringLiteral("M%1").arg(rng.bounded(kMembers)));
            t.bindValue(3, double(qty)), t.bindValue(4, Money::fromCents(cents).toVariant());
            // The ticket profit starts null and is set from its lines' profits by the first UPDATE
            // after the loop.
            t.bindValue(5, QVariant());
            t.exec();
        }
        db.run(QStringLiteral("UPDATE 销售单 SET 总利润=(SELECT SUM(合计利润) FROM 销售单信息 WHERE 销售单号=销售单.单号)"));
        // COALESCE gives 0 to members that the random draw never picked for a ticket.
        db.run(QStringLiteral("UPDATE 会员档案 SET 购买数量=COALESCE((SELECT SUM(数量) FROM 销售单 WHERE 会员编号=会员档案.编号),0), "
                              "购买总额=COALESCE((SELECT SUM(总金额) FROM 销售单 WHERE 会员编号=会员档案.编号),0)"));
        // Stock is 100000 minus the quantity sold, so each goods row agrees with its sale lines.
        db.run(QStringLiteral("UPDATE 商品档案 SET 销售数量=COALESCE((SELECT SUM(数量) FROM 销售单信息 WHERE 商品编号=商品档案.编号),0), "
                              "销售总额=COALESCE((SELECT SUM(合计金额) FROM 销售单信息 WHERE 商品编号=商品档案.编号),0), "
                              "库存数量=100000-COALESCE((SELECT SUM(数量) FROM 销售单信息 WHERE 商品编号=商品档案.编号),0)"));
    }
    tx.commit();
    // ANALYZE runs after the commit, so the kept file carries planner statistics for every later
    // run.
    db.run(QStringLiteral("ANALYZE"));
    std::fprintf(stderr, "generated in %lld ms\n", timer.elapsed());
}

bench::BenchModule *module()
{
    // This cache is built on the first call and reused by both benchmarks.
    static bench::BenchModule *m = nullptr;
    if (m)
        return m;
    // The teardown deletes the module and clears the pointer, so a later call would rebuild it.
    bench::atTeardown([] { delete m; m = nullptr; });
    const QString kept = QStringLiteral("/tmp/vt-bench-ledger.db");
    // When the kept file exists, fill is skipped entirely, so deleting the file forces a new
    // generation.
    if (QFile::exists(kept)) {
        m = new bench::BenchModule(DbKind::Sqlite, kept);
    } else {
        m = new bench::BenchModule(DbKind::Sqlite);
        fill(m->db());
        // A failed save only prints a message: this run still uses the freshly filled database,
        // and the next run generates again.
        if (!m->saveCopy(kept))
            std::fprintf(stderr, "could not keep %s\n", qPrintable(kept));
    }
    return m;
}

// Every row is fetched and its first value kept alive, so SQLite must compute all groups and
// cannot stop early.
void step(const Database &db, const QString &sql)
{
    QSqlQuery q = db.run(sql);
    while (q.next())
        benchmark::DoNotOptimize(q.value(0));
}

void BM_Bare(benchmark::State &state)
{
    Database &db = module()->db();
    for (auto _ : state) {
        // This keeps tickets that have no lines, or whose total differs from their lines by more
        // than half a cent, or whose quantity differs by more than 0.5. On the generated data it
        // returns no rows but still groups all lines.
        step(db, QStringLiteral("SELECT h.单号, h.总金额, l.s FROM 销售单 h LEFT JOIN (SELECT 销售单号 AS n, SUM(合计金额) AS s, "
                                "SUM(数量) AS q FROM 销售单信息 GROUP BY 销售单号) l ON l.n=h.单号 WHERE l.n IS NULL OR "
                                "ABS(h.总金额-l.s)>0.005 OR ABS(h.数量-l.q)>0.5"));
        step(db, QStringLiteral("SELECT 商品编号, SUM(数量), SUM(合计金额) FROM 销售单信息 GROUP BY 商品编号"));
        step(db, QStringLiteral("SELECT 会员编号, SUM(数量), SUM(总金额) FROM 销售单 GROUP BY 会员编号"));
    }
}

void BM_Check(benchmark::State &state)
{
    Database &db = module()->db();
    qsizetype findings = 0;
    for (auto _ : state) {
        const LedgerReport r = CheckLedger(db);
        // Only the last iteration's count survives, and an error message counts as one finding.
        findings = r.findings.size() + (r.error.isEmpty() ? 0 : 1);
    }
    state.counters["findings"] = double(findings);
}

int registerAll()
{
    // The iterations are fixed at two because each one reads whole tables of millions of rows.
    benchmark::RegisterBenchmark("Ledger/SQLite/bare", BM_Bare)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("Ledger/SQLite/check", BM_Check)->Unit(benchmark::kMillisecond)->Iterations(2);
    return 0;
}
// Initialising this static registers both benchmarks before the benchmark main runs.
const int registered = registerAll();

} // namespace
