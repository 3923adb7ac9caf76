// Bulk work that must stay linear: a member file and a goods file of 10 000, 50 000 and
// 200 000 rows imported by the program's Excel import (one transaction, as the import
// window runs it) into a fresh database of each engine. The members are what a shop's
// file holds (support/ShopData: Chinese names by surname frequency, mobile numbers as card
// numbers, shop-prefixed running numbers, in random order), all registered on one day by
// one operator with a card deposit: every row adds to the same day and month totals row,
// the case that made the import quadratic. Then the year's clean-up deletes them again.
//   Bulk/<engine>/members/rows:N, Bulk/<engine>/goods/rows:N: the import; counters
//       bare_s (the same rows by one prepared INSERT per row in one transaction, the
//       table's triggers firing as they do for the import), x_bare, and per_10k_s (seconds
//       per 10 000 rows: flat when linear).
// Wall and the benchmark thread's CPU time are both printed (on PostgreSQL the server's
// work is in the wall time only). VT_BENCH_BULK_MAX caps the largest size;
// VT_BENCH_BULK_NO_BARE=1 leaves the bare insert out (it deletes the imported rows first).
#include "app/TDM.h"
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelSource.h"
#include "members/MemberRules.h"
#include "stock/Goods.h"
#include "support/BenchDb.h"
#include "support/ShopData.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

QTemporaryDir &sheetDir()
{
    static QTemporaryDir *d = [] {
        bench::ensureApp();
        auto *d = new QTemporaryDir;
        bench::atTeardown([d] { delete d; });
        return d;
    }();
    return *d;
}

// The file of `rows` members or goods as the program exports it, made once per size.
QString sheet(bool members, int rows)
{
    static std::map<std::pair<bool, int>, QString> made;
    auto &file = made[{members, rows}];
    if (!file.isEmpty())
        return file;
    bench::BenchSqlite src;
    Database &db = src.db();
    Transaction tx(db);
    if (members)
        bench::insertShopMembers(db, rows, 11);
    else
        bench::insertShopGoods(db, rows, 12);
    tx.commit();
    file = sheetDir().filePath(QStringLiteral("%1-%2.xlsx").arg(members ? QStringLiteral("members") : QStringLiteral("goods")).arg(rows));
    const QString table = members ? QStringLiteral("会员档案") : QStringLiteral("商品档案");
    SqlRowSource rowsSource(db, QStringLiteral("SELECT * FROM %1 WHERE 编号 LIKE '0001%' ORDER BY ID").arg(table));
    ExcelExportOptions o;
    o.fileName = file;
    o.title = table;
    o.excludedFields = QStringList{QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
    if (!ExportToExcel(rowsSource, o).ok)
        qFatal("export of the bulk sheet failed");
    return file;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Every row of `table` as the import left it, without ID, to insert again by bare SQL.
struct Rows {
    QStringList columns;
    QList<QVariantList> rows;
};
Rows readRows(const Database &db, const QString &table)
{
    Rows out;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM %1 WHERE 编号 LIKE '0001%' ORDER BY ID").arg(table));
    const QSqlRecord rec = q.record();
    QList<int> keep;
    for (int c = 0; c < rec.count(); ++c)
        if (rec.fieldName(c).compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0) {
            out.columns << Dialect::ident(rec.fieldName(c));
            keep << c;
        }
    while (q.next()) {
        QVariantList v;
        for (int c : keep)
            v << q.value(c);
        out.rows << v;
    }
    return out;
}

void BM_Import(benchmark::State &state, DbKind kind, bool members)
{
    const int n = int(state.range(0));
    const QString file = sheet(members, n);
    const QString table = members ? QStringLiteral("会员档案") : QStringLiteral("商品档案");
    double importWall = 0, bareWall = 0, importCpu = 0, bareCpu = 0;
    for (auto _ : state) {
        // A new shop each time: the import meets the table as a shop's first import would.
        bench::BenchModule m(kind);
        TDM &dm = m.dm();
        dm.CurrentOperatorName = QStringLiteral("店长");
        ExcelImportRequest r;
        r.fileName = file;
        r.sheet = table;
        r.mode = ExcelImportMode::AddAll;
        const ExcelImportSettings settings = members ? MemberImportSettings(dm) : GoodsImportSettings(dm);
        QElapsedTimer t;
        double c0 = cpuSeconds();
        t.start();
        const ExcelImportResult res = ImportFromExcel(dm.db(), settings, r);
        const double wall = t.nsecsElapsed() / 1e9;
        importCpu += cpuSeconds() - c0;
        state.SetIterationTime(wall);
        importWall += wall;
        if (!res.ok || res.inserted != n) {
            state.SkipWithError(("import failed: " + res.message.toStdString()).c_str());
            return;
        }
        // Bare: the same rows, deleted and inserted again by one prepared statement.
        if (qEnvironmentVariableIsSet("VT_BENCH_BULK_NO_BARE"))
            continue;
        const Rows rows = readRows(dm.db(), table);
        dm.db().run(QStringLiteral("DELETE FROM %1 WHERE 编号 LIKE '0001%'").arg(table));
        QStringList marks(rows.columns.size(), QStringLiteral("?"));
        c0 = cpuSeconds();
        t.restart();
        {
            Transaction tx(dm.db());
            QSqlQuery ins = dm.db().query();
            ins.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, rows.columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            for (const QVariantList &row : rows.rows) {
                for (int i = 0; i < row.size(); ++i)
                    ins.bindValue(i, row.at(i));
                if (!ins.exec()) {
                    state.SkipWithError("bare insert failed");
                    return;
                }
            }
            ins.finish();
            tx.commit();
        }
        bareWall += t.nsecsElapsed() / 1e9;
        bareCpu += cpuSeconds() - c0;
    }
    const double it = double(state.iterations());
    state.counters["bare_s"] = bareWall / it;
    if (bareWall > 0)
        state.counters["x_bare"] = importWall / bareWall;
    state.counters["cpu_s"] = importCpu / it;
    state.counters["bare_cpu_s"] = bareCpu / it;
    state.counters["per_10k_s"] = importWall / it / (n / 10000.0);
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    const int cap = qEnvironmentVariableIsSet("VT_BENCH_BULK_MAX") ? qEnvironmentVariableIntValue("VT_BENCH_BULK_MAX") : 200000;
    std::vector<std::pair<DbKind, std::string>> kinds{{DbKind::Sqlite, "SQLite"}};
    if (bench::pgConfigured())
        kinds.push_back({DbKind::Postgres, "PostgreSQL"});
    for (const auto &[kind, name] : kinds)
        for (bool members : {true, false}) {
            auto *b = RegisterBenchmark(("Bulk/" + name + (members ? "/members" : "/goods")).c_str(), BM_Import, kind, members);
            b->ArgName("rows")->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
            for (int n : {10000, 50000, 200000})
                if (n <= cap)
                    b->Arg(n);
        }
    return 0;
}

const int registered = registerAll();

} // namespace
