// The goods list on a catalogue of 200 000 goods: opening it (count and the five status-bar
// sums over the whole filter, then the first page) for all goods and for one category of
// the tree, each next to the bare statements of the same work in the same run:
//   bare = SELECT count(*), SUM(…)… FROM 商品档案 [WHERE …]
//        + SELECT <the grid's columns> FROM 商品档案 [WHERE …] ORDER BY ID LIMIT <page>
// The counter x_bare is the list's time over the bare time. SQLite on disk always;
// PostgreSQL too when VT_TEST_PG names a server.
#include "framework/PageShow.h"
#include "stock/Goods.h"
#include "support/BenchDb.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr int kGoods = 200000;
constexpr int kCategories = 40;
constexpr int kPageSize = 100;

void fillGoods(Database &db)
{
    Transaction tx(db);
    for (int c = 0; c < kCategories; ++c)
        db.run(QStringLiteral("INSERT INTO 商品类型 (类型属性,类型名称) VALUES (?,?)"),
               {c % 8 == 7 ? kAttrService : kAttrGoods, QStringLiteral("类型%1").arg(c)});
    // Numbers out of key order, as after imports and deletions; one in eight a service.
    if (db.dialect().isSqlite()) {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral(
            "INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,产地,货位,供应商,库存数量,库存下限,进货价,零售价,最低售价,"
            "简介,是否参与积分,是否参与打折,是否参与计次,登记日期,操作员,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,"
            "盘亏数量,盘亏总额,盘盈数量,盘盈总额,是否注销) VALUES (?,?,?,'',?,?,?,'产地','A01','供应商',?,5,?,?,0,'',1,1,0,"
            "'2024-01-01','系统管理员',?,?,0,0,0,0,0,0,0,0,0)"));
        for (int i = 0; i < kGoods; ++i) {
            const int no = int(qint64(i) * 7919 % kGoods);
            const int category = i % kCategories;
            ins.addBindValue(QStringLiteral("01%1").arg(no, 7, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("商品%1").arg(i));
            ins.addBindValue(QStringLiteral("69%1").arg(no, 11, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("SP%1").arg(i));
            ins.addBindValue(category % 8 == 7 ? kAttrService : kAttrGoods);
            ins.addBindValue(QStringLiteral("类型%1").arg(category));
            ins.addBindValue(double(i % 300));
            ins.addBindValue(QStringLiteral("%1.%2").arg(1 + i % 90).arg(i % 100, 2, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("%1.50").arg(2 + i % 120));
            ins.addBindValue(double(i % 500));
            ins.addBindValue(QStringLiteral("%1.25").arg(i % 9000));
            if (!ins.exec())
                std::abort();
        }
    } else {
        db.run(QStringLiteral(
                   "INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,产地,货位,供应商,库存数量,库存下限,进货价,零售价,最低售价,"
                   "简介,是否参与积分,是否参与打折,是否参与计次,登记日期,操作员,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,"
                   "盘亏数量,盘亏总额,盘盈数量,盘盈总额,是否注销) "
                   "SELECT '01'||lpad((g::bigint*7919 % ?)::text,7,'0'), '商品'||g, '69'||lpad((g::bigint*7919 % ?)::text,11,'0'), '', "
                   "'SP'||g, CASE WHEN g % ? % 8 = 7 THEN '服务类' ELSE '普通商品' END, '类型'||(g % ?), '产地','A01','供应商', "
                   "g % 300, 5, (1 + g % 90) + (g % 100) / 100.0, (2 + g % 120) + 0.5, 0, '', true, true, false, '2024-01-01', "
                   "'系统管理员', g % 500, (g % 9000) + 0.25, 0,0,0,0,0,0,0,0, false FROM generate_series(0,?) g"),
               {kGoods, kGoods, kCategories, kCategories, kGoods - 1});
    }
    tx.commit();
    db.run(db.dialect().isSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE 商品档案"));
}

enum class Kind { Sqlite, Pg };

Database &goodsDb(Kind kind)
{
    static auto *lite = new std::unique_ptr<bench::BenchSqlite>;
    static auto *pg = new std::unique_ptr<bench::BenchPg>;
    static const bool once = (bench::atTeardown([] { lite->reset(); pg->reset(); }), true);
    (void)once;
    if (kind == Kind::Sqlite) {
        if (!*lite) {
            *lite = std::make_unique<bench::BenchSqlite>();
            fillGoods((*lite)->db());
        }
        return (*lite)->db();
    }
    if (!*pg) {
        *pg = std::make_unique<bench::BenchPg>();
        fillGoods((*pg)->db());
    }
    return (*pg)->db();
}

QString gridFields()
{
    return QStringLiteral("ID,") + GoodsColumns().join(QLatin1Char(','));
}

// The bare statements of one opening; every value of the page read, as a page reads them.
void bareOpening(Database &db, const QString &condition)
{
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    QStringList sums{QStringLiteral("count(*)")};
    for (const QString &item : GoodsListSumItems(true))
        sums << QStringLiteral("SUM(%1)").arg(item);
    QSqlQuery totals = db.run(QStringLiteral("SELECT %1 FROM 商品档案%2").arg(sums.join(QLatin1Char(',')), where));
    totals.next();
    benchmark::DoNotOptimize(totals.value(0));
    QSqlQuery page = db.run(QStringLiteral("SELECT %1 FROM 商品档案%2 ORDER BY ID LIMIT %3").arg(gridFields(), where).arg(kPageSize));
    const int columns = page.record().count();
    int n = 0;
    while (page.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(page.value(c));
        ++n;
    }
    if (n == 0)
        std::abort();
}

// What the goods list does on 全部 or a tree click.
void listOpening(Database &db, const QString &condition)
{
    TPageShow p(db);
    p.setMainID(QStringLiteral("ID"));
    p.setParts({gridFields(), QStringLiteral("商品档案"), condition, QStringLiteral("编号")});
    p.reset();
    p.setPageSize(kPageSize);
    benchmark::DoNotOptimize(p.countAndSums(GoodsListSumItems(true)));
    p.firstPage();
    if (p.model()->rowCount() == 0)
        std::abort();
}

void BM_GoodsListOpening(benchmark::State &state, Kind kind, QString condition)
{
    Database &db = goodsDb(kind);
    // The baseline, warmed and timed in this run.
    for (int i = 0; i < 3; ++i)
        bareOpening(db, condition);
    constexpr int kBareRuns = 10;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kBareRuns; ++i)
        bareOpening(db, condition);
    const double bareNs = double(t.nsecsElapsed()) / kBareRuns;

    qint64 listNs = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        t.restart();
        listOpening(db, condition);
        listNs += t.nsecsElapsed();
        ++runs;
    }
    state.counters["bare_ms"] = bareNs / 1e6;
    state.counters["x_bare"] = runs ? double(listNs) / runs / bareNs : 0;
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<const char *, Kind>> kinds{{"SQLite", Kind::Sqlite}};
    if (bench::pgConfigured())
        kinds.emplace_back("PG", Kind::Pg);
    const QString category = QStringLiteral("属性='普通商品' and 类型='类型12'");
    for (const auto &[name, kind] : kinds) {
        const std::string base = std::string("GoodsList/") + name;
        RegisterBenchmark((base + "/AllGoods").c_str(), BM_GoodsListOpening, kind, QString())->Unit(benchmark::kMillisecond);
        RegisterBenchmark((base + "/OneCategory").c_str(), BM_GoodsListOpening, kind, category)->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
