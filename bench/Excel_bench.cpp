// Excel export of a 100 000-row goods file (.xlsx streamed in constant memory, and the
// legacy .xls records for the 65 535 rows they can hold) and import of 100 000 rows back
// into SQLite, appending and updating by key. rss_peak_growth_MB is how far the process's
// peak memory rose during one export or import above where it stood before it.
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelSource.h"
#include "support/BenchDb.h"
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr int kRows = 100000;

struct Fixture {
    bench::BenchSqlite source;
    bench::BenchSqlite target;
    QTemporaryDir dir;
    QString xlsx;   // the 100 000 rows exported once, for the imports
};

void fillGoods(Database &db, int rows)
{
    Transaction tx(db);
    QSqlQuery ins = db.query();
    ins.prepare(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,属性,类型,供应商,库存数量,进货价,零售价,"
                               "是否参与积分,登记日期,简介) VALUES (?,?,?,?,'普通商品','饮料',?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        ins.addBindValue(QStringLiteral("0001%1").arg(i, 7, 10, QLatin1Char('0')));
        ins.addBindValue(QStringLiteral("商品\"%1'号").arg(i));
        ins.addBindValue(QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')));
        ins.addBindValue(QString());
        ins.addBindValue(QStringLiteral("供应商%1").arg(i % 50));
        ins.addBindValue(double(i % 300) / 4.0);
        ins.addBindValue(double(i % 1000) / 100.0 + 1.0);
        ins.addBindValue(double(i % 1000) / 50.0 + 2.0);
        ins.addBindValue(i % 2 == 0);
        ins.addBindValue(QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        ins.addBindValue(QStringLiteral("简介文字 %1").arg(i));
        ins.exec();
    }
    tx.commit();
}

Fixture &fixture()
{
    static Fixture *f = [] {
        bench::ensureApp();
        auto *fx = new Fixture;
        fillGoods(fx->source.db(), kRows);
        fx->xlsx = fx->dir.filePath(QStringLiteral("all.xlsx"));
        SqlRowSource src(fx->source.db(), QStringLiteral("SELECT * FROM 商品档案 ORDER BY ID"));
        ExcelExportOptions o;
        o.fileName = fx->xlsx;
        o.title = QStringLiteral("商品档案");
        o.excludedFields = QStringList{QStringLiteral("ID")};
        if (!ExportToExcel(src, o).ok)
            qFatal("export for the import benchmarks failed");
        bench::atTeardown([fx] { delete fx; });
        return fx;
    }();
    return *f;
}

long procStatusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stol(line.substr(k.size() + 1));
    return 0;
}

// Resets the peak-memory mark (Linux 4.0+), so each run measures its own peak.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ExportXlsx(benchmark::State &state)
{
    Fixture &f = fixture();
    const int rows = int(state.range(0));
    const QString file = f.dir.filePath(QStringLiteral("export.xlsx"));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bak"));
        resetPeak();
        const long before = procStatusKb("VmRSS:");
        state.ResumeTiming();
        SqlRowSource src(f.source.db(), QStringLiteral("SELECT * FROM 商品档案 WHERE ID <= ? ORDER BY ID"), {rows + 10});
        ExcelExportOptions o;
        o.fileName = file;
        o.title = QStringLiteral("商品档案");
        o.excludedFields = QStringList{QStringLiteral("ID")};
        if (!ExportToExcel(src, o).ok)
            state.SkipWithError("export failed");
        growth = double(procStatusKb("VmHWM:") - before) / 1024.0;
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_peak_growth_MB"] = growth;
    state.counters["file_MB"] = double(QFile(file).size()) / 1048576.0;
}
BENCHMARK(BM_ExportXlsx)->Arg(10000)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same export from PostgreSQL: the forward-only query must not pull the whole result
// into client memory first.
void BM_ExportXlsxPg(benchmark::State &state)
{
    if (!bench::pgConfigured()) {
        state.SkipWithError("VT_TEST_PG not set");
        for (auto _ : state) {
        }
        return;
    }
    static bench::BenchPg *pg = [] {
        bench::ensureApp();
        auto *p = new bench::BenchPg;
        fillGoods(p->db(), kRows);
        bench::atTeardown([p] { delete p; });
        return p;
    }();
    Fixture &f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("export-pg.xlsx"));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bak"));
        resetPeak();
        const long before = procStatusKb("VmRSS:");
        state.ResumeTiming();
        SqlRowSource src(pg->db(), QStringLiteral("SELECT * FROM 商品档案 ORDER BY ID"));
        ExcelExportOptions o;
        o.fileName = file;
        o.title = QStringLiteral("商品档案");
        o.excludedFields = QStringList{QStringLiteral("ID")};
        if (!ExportToExcel(src, o).ok)
            state.SkipWithError("export failed");
        growth = double(procStatusKb("VmHWM:") - before) / 1024.0;
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_peak_growth_MB"] = growth;
}
BENCHMARK(BM_ExportXlsxPg)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportXls(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString file = f.dir.filePath(QStringLiteral("export.xls"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        SqlRowSource src(f.source.db(), QStringLiteral("SELECT * FROM 商品档案 WHERE ID <= 65535 ORDER BY ID"));
        ExcelExportOptions o;
        o.fileName = file;
        o.excludedFields = QStringList{QStringLiteral("ID")};
        if (!ExportToExcel(src, o).ok)
            state.SkipWithError("export failed");
    }
    state.counters["rows/s"] = benchmark::Counter(65535.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond)->Iterations(2);

ExcelImportSettings goodsSettings()
{
    ExcelImportSettings s;
    s.table = QStringLiteral("商品档案");
    s.numberColumn = QStringLiteral("编号");
    s.numberStart = QStringLiteral("0000001");
    s.numberWidth = 7;
    s.numberPrefix = QStringLiteral("0001");
    s.numberPattern = QStringLiteral("NO");
    s.requiredFields = QStringLiteral("编号,条形码,辅助条码,名称").split(QLatin1Char(','));
    s.excludedFields = QStringList{QStringLiteral("ID")};
    return s;
}

// mode 0 into an empty table; mode 3 keyed on 编号 over a table that holds every row.
void BM_ImportXlsx(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto mode = static_cast<ExcelImportMode>(state.range(0));
    Database &db = f.target.db();
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.run(QStringLiteral("DELETE FROM 商品档案"));
        if (mode != ExcelImportMode::AddAll)
            fillGoods(db, kRows);
        resetPeak();
        const long before = procStatusKb("VmRSS:");
        state.ResumeTiming();
        ExcelImportRequest r;
        r.fileName = f.xlsx;
        r.sheet = QStringLiteral("商品档案");
        r.mode = mode;
        r.keyFields = QStringList{QStringLiteral("编号")};
        const auto res = ImportFromExcel(db, goodsSettings(), r);
        if (!res.ok || res.rows != kRows)
            state.SkipWithError(res.message.toStdString().c_str());
        growth = double(procStatusKb("VmHWM:") - before) / 1024.0;
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_peak_growth_MB"] = growth;
}
BENCHMARK(BM_ImportXlsx)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
