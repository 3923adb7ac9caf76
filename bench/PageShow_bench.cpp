// Paged lists of shop size: the shared member file (200 000 members made by the program,
// SQLite and PostgreSQL; see support/MemberFile.h) and 2 000 000 sale lines (SQLite; the
// file is generated once into the temporary folder and reused by later runs, and the
// program is started on it as on a shop's database: no statistics of the benchmark's own).
// Each list's page operations are measured next to the bare key-range query of the same
// condition ("…/bare", with the good plan named where SQLite would need statistics).
#include "framework/PageShow.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "app/TDM.h"
#include "support/BenchDb.h"
#include "support/MemberFile.h"
#include <QDir>
#include <QTemporaryDir>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vt;

namespace {

using bench::Engine;

// Measures the program's paged list (TPageShow) on members and on sale lines, each beside a bare
// key-range query. generate fills the sale-line table, and saleDb opens that file through TDM in a
// throwaway data folder, generating only when the row count is wrong. listDb routes a statement to
// the member file or the sale database by the table it names. opened builds a list at page size
// 100, counted and on page 1, for the benchmarks that walk pages. registerAll pairs each list with
// its bare query per engine, and sale lines on SQLite only.
constexpr int kSaleLines = 2000000;
// The file sits in the system temporary folder, so later runs and later processes find it again.
QString saleFile() { return QDir::temp().filePath(QStringLiteral("vt-bench-salelines.db")); }

const QString kMemberList = QStringLiteral("select * from 会员档案 order by 编号");
// These strings are passed as the sums argument of countAndSums, and the sale list's string
// includes the expression 数量*单价.
const QString kMemberSums = QStringLiteral("卡内金额|卡内次数|积分|购买总额");
const QString kSaleList = QStringLiteral("select * from 销售单信息 order by 销售时间 desc");
const QString kSaleSums = QStringLiteral("数量|合计金额|合计利润|数量*单价");

void generate(Database &db)
{
    Transaction tx(db);
    // Emptying the table first makes the count exactly kSaleLines after generation, which is what
    // saleDb checks.
    db.run(QStringLiteral("DELETE FROM 销售单信息"));
    {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral(
            "INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,数量,单价,合计金额,"
            "原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) VALUES (?,?,?,?,'',?,'普通商品',?,?,?,?,?,?,100,0,?,?,0,?)"));
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
        for (int i = 0; i < kSaleLines; ++i) {
            // Because 31 and 20000 share no factor, every 20000 consecutive lines touch each goods
            // code once: i=1000 gives 31000%20000=11000.
            const int goods = (i * 31) % 20000;
            const double qty = 1 + i % 5;
            // The price runs from 1.0 to 50.9 by goods: goods 11000 has 11000%500=0, so its price
            // is 1.0.
            const double price = 1 + (goods % 500) / 10.0;
            // Dividing i by 3 makes three consecutive lines share one ticket number.
            ins.addBindValue(QStringLiteral("NO.0001001%1").arg(i / 3, 9, 10, QLatin1Char('0')));
            // One line per minute from 2020-01-01 08:00 makes 2 000 000 minutes, about 1389 days,
            // ending in late 2023. The day 2022-06-01 used below therefore holds 1440 lines.
            ins.addBindValue(dateTimeText(start.addSecs(qint64(i) * 60)));
            ins.addBindValue(QStringLiteral("SP%1").arg(goods, 6, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("69%1").arg(goods, 11, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("商品%1").arg(goods));
            ins.addBindValue(QStringLiteral("类型%1").arg(goods % 40));
            ins.addBindValue(qty);
            ins.addBindValue(price);
            ins.addBindValue(roundTo2(qty * price));
            ins.addBindValue(price);
            ins.addBindValue(roundTo2(qty * price));
            // The purchase price is 70% of the retail price, and the profit is 30% of the line
            // amount.
            ins.addBindValue(roundTo2(price * 0.7));
            ins.addBindValue(roundTo2(qty * price * 0.3));
            // Every 97th line is marked as given.
            ins.addBindValue(i % 97 == 0);
            // Any failed insert aborts the run, so no timing is ever taken on a partly filled
            // table.
            if (!ins.exec())
                std::abort();
        }
    }
    tx.commit();
}

Database &saleDb()
{
    // The lambda runs once, on the first call, and the static TDM serves every sale-line benchmark
    // after that.
    static TDM *dm = [] {
        bench::ensureApp();
        // The folder is heap-allocated so it outlives the lambda, and it is removed together with
        // the TDM at teardown. A default parameter file lets TDM open the database as the program
        // does.
        auto *dir = new QTemporaryDir;
        DataFolder folder(dir->path());
        folder.ensureFolders();
        writeDefaultParamIni(folder.paramIni(), nullptr);
        ConnectionSettings s;
        s.kind = DbKind::Sqlite;
        s.sqliteFile = saleFile();
        // The program opens it, as a shop's till would; generated once.
        auto *d = new TDM(dir->path());
        QString err;
        if (!d->openWith(s, &err)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(s.sqliteFile), qPrintable(err));
            std::abort();
        }
        // A new empty file, or one of a different size, fails this count and is regenerated.
        if (d->db().scalar(QStringLiteral("SELECT count(*) FROM 销售单信息")).toInt() != kSaleLines) {
            std::fprintf(stderr, "generating %s (once) ...\n", qPrintable(s.sqliteFile));
            generate(d->db());
            // The TDM is recreated after generating, so the timed runs use a connection opened on
            // the already filled file.
            delete d;
            d = new TDM(dir->path());
            if (!d->openWith(s, &err))
                std::abort();
        }
        bench::atTeardown([d, dir] { delete d; delete dir; });
        return d;
    }();
    return dm->db();
}

Database &listDb(Engine e, const QString &sql)
{
    // Any statement or table name containing 会员档案 uses the member file for engine e; everything
    // else goes to the sale database, which is SQLite whatever e is.
    return sql.contains(QStringLiteral("会员档案")) ? bench::memberFile(e).db() : saleDb();
}

std::unique_ptr<TPageShow> opened(Engine e, const QString &sql, const QString &sums)
{
    auto p = std::make_unique<TPageShow>(listDb(e, sql));
    p->setStatement(sql);
    // The calls follow the same order as the refresh in BM_CountSumsFirstPage: statement, reset,
    // page size, count, then page 1.
    p->reset();
    p->setPageSize(100);
    p->countAndSums(sums);
    p->firstPage();
    return p;
}

// The refresh of a list window: count and sums for the status bar, then page 1.
void BM_CountSumsFirstPage(benchmark::State &state, Engine e, QString sql, QString sums)
{
    Database &db = listDb(e, sql);
    for (auto _ : state) {
        // A new list in each iteration keeps any state from the previous refresh out of the
        // timing.
        TPageShow p(db);
        p.setStatement(sql);
        p.reset();
        p.setPageSize(100);
        benchmark::DoNotOptimize(p.countAndSums(sums));
        p.firstPage();
        // An empty first page means the list matched nothing, and the measurement would then be
        // meaningless.
        if (p.model()->rowCount() == 0)
            state.SkipWithError("no rows");
    }
}

void BM_CountOnly(benchmark::State &state, Engine e, QString sql)
{
    Database &db = listDb(e, sql);
    for (auto _ : state) {
        TPageShow p(db);
        p.setStatement(sql);
        p.reset();
        // An empty sum list times the row count alone.
        benchmark::DoNotOptimize(p.countAndSums(QStringList{}));
    }
}

// Walks forward from the middle of the list.
void BM_NextPage(benchmark::State &state, Engine e, QString sql)
{
    auto p = opened(e, sql, {});
    // The pageCount comes from the count taken in opened. Walking to the middle happens before
    // timing starts.
    const int middle = p->pageCount() / 2;
    for (int i = 1; i < middle; ++i)
        p->nextPage();
    for (auto _ : state) {
        // At the end of the list, the walk returns to page 1 outside the timing, so long runs keep
        // measuring real next pages.
        if (!p->canNext()) {
            state.PauseTiming();
            p->firstPage();
            state.ResumeTiming();
        }
        p->nextPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

void BM_PriorPage(benchmark::State &state, Engine e, QString sql)
{
    auto p = opened(e, sql, {});
    p->lastPage();
    for (auto _ : state) {
        if (!p->canPrior()) {
            state.PauseTiming();
            p->lastPage();
            state.ResumeTiming();
        }
        p->priorPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

void BM_LastPage(benchmark::State &state, Engine e, QString sql)
{
    auto p = opened(e, sql, {});
    for (auto _ : state) {
        // After the first call the list already sits on the last page, so later iterations time
        // the repeated jump.
        p->lastPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

// The bare query a next page stands for, at the same place in the list: the next 100 keys
// under the list's condition. byKey names the plan on SQLite (NOT INDEXED: along the key),
// where a common condition would otherwise need statistics to be left to a filter.
void BM_BareKeyRange(benchmark::State &state, Engine e, QString table, QString condition, bool byKey)
{
    Database &db = listDb(e, table);
    // The walk starts halfway through the ID range, matching the middle of the list that
    // BM_NextPage starts from.
    const qint64 maxId = db.scalar(QStringLiteral("SELECT max(ID) FROM %1").arg(table)).toLongLong();
    const QString hint = byKey && db.dialect().isSqlite() ? QStringLiteral(" NOT INDEXED") : QString();
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(condition);
    // For table 会员档案, condition X and byKey on SQLite, this reads "select * from 会员档案 NOT INDEXED
    // where ID > ? AND (X) order by ID limit 100".
    const QString sql = QStringLiteral("select * from %1%2 where ID > ?%3 order by ID limit 100").arg(table, hint, where);
    qint64 k = maxId / 2;
    for (auto _ : state) {
        QSqlQuery q = db.run(sql, {k});
        // every value read, as a page reads them
        const int columns = q.record().count();
        QVector<QVariant> row(columns);
        int n = 0;
        qint64 last = k;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                row[c] = q.value(c);
            // Column 0 is read as the key that the next range continues from.
            last = q.value(0).toLongLong();
            ++n;
        }
        // A full page continues after its last key, while a short page means the table's end was
        // reached, so the walk restarts from key 0.
        k = n == 100 ? last : 0;
        benchmark::DoNotOptimize(n);
    }
}

// Each of these lists is registered beside a bare query with the same condition.
const QString kMemberCond = QStringLiteral("select * from 会员档案 where 类型='储值卡' and 卡内金额>100 order by 编号");
const QString kMemberByName = QStringLiteral("select * from 会员档案 where 姓名 like '%伟%' order by 编号");
const QString kSaleDay = QStringLiteral(
    "select * from 销售单信息 where 销售时间>='2022-06-01' and 销售时间<'2022-06-02' order by 销售时间");
// 100 goods: about 10 000 lines spread over the whole table, on the 商品编号 index
const QString kSaleGoods =
    QStringLiteral("select * from 销售单信息 where 商品编号>='SP000100' and 商品编号<'SP000200'");

int registerAll()
{
    using benchmark::RegisterBenchmark;
    const QString members = QStringLiteral("会员档案");
    for (const auto &[name, e] : bench::engines()) {
        // The init-capture copies name, because a structured binding cannot be captured directly
        // by the lambda.
        auto group = [&, name = name](const char *list) { return "PageShow/" + name + "/" + list + "/"; };
        std::string g = group("members");
        // With byKey true the bare query walks along ID on SQLite, as a next page of a list
        // ordered by its key would.
        RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, e, members, QString(), true)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark((g + "CountSumsFirstPage").c_str(), BM_CountSumsFirstPage, e, kMemberList, kMemberSums)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark((g + "CountOnly").c_str(), BM_CountOnly, e, kMemberList)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((g + "NextPage").c_str(), BM_NextPage, e, kMemberList)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark((g + "PriorPage").c_str(), BM_PriorPage, e, kMemberList)->Unit(benchmark::kMicrosecond);
        RegisterBenchmark((g + "LastPage").c_str(), BM_LastPage, e, kMemberList)->Unit(benchmark::kMicrosecond);
        g = group("members_condition");
        RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, e, members, QStringLiteral("类型='储值卡' and 卡内金额>100"), true)
            ->Unit(benchmark::kMicrosecond);
        RegisterBenchmark((g + "CountSumsFirstPage").c_str(), BM_CountSumsFirstPage, e, kMemberCond, kMemberSums)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark((g + "NextPage").c_str(), BM_NextPage, e, kMemberCond)->Unit(benchmark::kMicrosecond);
        g = group("members_name_like");
        RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, e, members, QStringLiteral("姓名 like '%伟%'"), true)
            ->Unit(benchmark::kMicrosecond);
        RegisterBenchmark((g + "NextPage").c_str(), BM_NextPage, e, kMemberByName)->Unit(benchmark::kMicrosecond);
    }

    // The sale lines exist only in the SQLite file, so these lists are registered once, outside
    // the engine loop.
    const Engine lite = Engine::Sqlite;
    const QString lines = QStringLiteral("销售单信息");
    std::string g = "PageShow/SQLite/sale_lines/";
    RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, lite, lines, QString(), true)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark((g + "CountSumsFirstPage").c_str(), BM_CountSumsFirstPage, lite, kSaleList, kSaleSums)
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark((g + "CountOnly").c_str(), BM_CountOnly, lite, kSaleList)->Unit(benchmark::kMillisecond);
    RegisterBenchmark((g + "NextPage").c_str(), BM_NextPage, lite, kSaleList)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark((g + "LastPage").c_str(), BM_LastPage, lite, kSaleList)->Unit(benchmark::kMicrosecond);
    g = "PageShow/SQLite/sale_lines_one_day/";
    // With byKey false, SQLite chooses its own plan for the date range, as it does for the goods
    // range below.
    RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, lite, lines,
                      QStringLiteral("销售时间>='2022-06-01' and 销售时间<'2022-06-02'"), false)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark((g + "CountSumsFirstPage").c_str(), BM_CountSumsFirstPage, lite, kSaleDay, kSaleSums)
        ->Unit(benchmark::kMillisecond);
    g = "PageShow/SQLite/sale_lines_100_goods/";
    RegisterBenchmark((g + "bare").c_str(), BM_BareKeyRange, lite, lines,
                      QStringLiteral("商品编号>='SP000100' and 商品编号<'SP000200'"), false)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark((g + "CountSumsFirstPage").c_str(), BM_CountSumsFirstPage, lite, kSaleGoods, kSaleSums)
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark((g + "NextPage").c_str(), BM_NextPage, lite, kSaleGoods)->Unit(benchmark::kMicrosecond);
    return 0;
}

// Initialising this static registers every benchmark before the benchmark main runs.
const int registered = registerAll();

} // namespace
