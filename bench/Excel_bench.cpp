// Excel export of a 100 000-row goods file (.xlsx streamed in constant memory, and the
// legacy .xls records for the 65 535 rows they can hold) and import of 100 000 rows back,
// appending and updating by key, into SQLite and PostgreSQL; 10 000 members imported into
// the member table (its search-index triggers fire for the import and the bare insert). rss_peak_growth_MB is how far
// the process's peak memory rose during one export or import above where it stood before.
// Bare baselines: the export's rows read by their query alone; the sheet part unpacked
// alone (for reading the sheet); the rows inserted by one prepared statement in one
// transaction (for the import).
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelReader.h"
#include "framework/ExcelSource.h"
#include "app/TDM.h"
#include "members/MemberRules.h"
#include "support/BenchDb.h"
#include <QFile>
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

// Row count of the generated goods table. The exports, the imports and every rows/s counter of the
// goods benchmarks use it.
constexpr int kRows = 100000;

// State shared by the read, export and import benchmarks. fixture() builds it once and atTeardown
// deletes it. The temporary directory holds every file the benchmarks write, so they all go when
// the fixture is deleted.
struct Fixture {
    // Holds the kRows generated goods that the exports read.
    bench::BenchSqlite source;
    // The SQLite database that the SQLite import benchmarks write into.
    bench::BenchSqlite target;
    QTemporaryDir dir;
    QString xlsx;   // the 100 000 rows exported once, for the imports
};

// Writes `rows` goods through one prepared statement in one transaction, binding values by
// position. Numbers are 0001 plus i padded to 7 digits, so i=42 gives "00010000042", which matches
// goodsSettings' prefix and width. Names hold a double and a single quote, so the export and
// import must carry quoting characters. For i=1234: stock 234/4=58.5, purchase price
// 234/100+1=3.34, retail 234/50+2=6.68, date 2024-11-03. Fifty suppliers repeat.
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

// Built on the first call only. It fills the source, then exports all of its rows without ID to
// all.xlsx, which the read and import benchmarks reuse. If that export fails, qFatal ends the run,
// because no later benchmark could work without the file.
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

// Returns the number after `key` on the matching line of /proc/self/status, in kB. The key
// includes its colon; the +1 skips the separator, and stol skips the spaces and stops before "
// kB". Returns 0 when no line matches.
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
    // Writing 5 lowers VmHWM to the current RSS. After this, VmHWM minus the VmRSS read just
    // afterwards is this run's own rise.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each iteration removes the previous file and any .bak beside it outside the timed part. It then
// exports the rows with ID up to rows+10, bound as a parameter. Only the last iteration's memory
// growth is kept. file_MB is the size of the file the last iteration wrote.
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
    // kIsIterationInvariantRate multiplies the value by the iterations and divides by the time,
    // which gives rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["rss_peak_growth_MB"] = growth;
    state.counters["file_MB"] = double(QFile(file).size()) / 1048576.0;
}
// Bare: the rows of the export read by its query, every value fetched.
void BM_BareExportQuery(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        SqlRowSource src(f.source.db(), QStringLiteral("SELECT * FROM 商品档案 WHERE ID <= ? ORDER BY ID"), {kRows + 10});
        // The column count is taken once, so the inner loop fetches every value of each row.
        const int n = int(src.columns().size());
        QString err;
        src.start(&err);
        // DoNotOptimize keeps each fetched value alive, so the fetch cannot be dropped as unused.
        while (src.next())
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(src.value(c));
    }
}
BENCHMARK(BM_BareExportQuery)->Name("ExcelExport/SQLite/bare")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExportXlsx)->Name("ExcelExport/SQLite/xlsx")->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same export from PostgreSQL: the forward-only query must not pull the whole result
// into client memory first.
void BM_ExportXlsxPg(benchmark::State &state)
{
    // Without a configured server, the benchmark is marked skipped with this message and exits
    // after the empty loop.
    if (!bench::pgConfigured()) {
        state.SkipWithError("VT_TEST_PG not set");
        for (auto _ : state) {
        }
        return;
    }
    // Its own PostgreSQL database, filled with kRows goods on the first run only. Later iterations
    // and teardown reuse it.
    static bench::BenchPg *pg = [] {
        bench::ensureApp();
        auto *p = new bench::BenchPg;
        fillGoods(p->db(), kRows);
        bench::atTeardown([p] { delete p; });
        return p;
    }();
    // Here the fixture supplies only the directory for the output file.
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
        // No ID bound here: the whole table is exported.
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
BENCHMARK(BM_ExportXlsxPg)->Name("ExcelExport/PG/xlsx")->Unit(benchmark::kMillisecond)->Iterations(2);

// Rows are limited to ID up to 65535, the most the legacy .xls records hold. No title is set,
// unlike the .xlsx exports. The rate counts 65535 rows per iteration.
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
BENCHMARK(BM_ExportXls)->Name("ExcelExport/SQLite/xls-65535")->Unit(benchmark::kMillisecond)->Iterations(2);


// ---- reading the sheet

// Bare: the sheet part unpacked, nothing parsed.
void BM_BareUnpack(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Case-sensitivity argument 2 makes minizip match the part name without regard to case.
        unzFile z = unzOpen64(QFile::encodeName(f.xlsx).constData());
        if (!z || unzLocateFile(z, "xl/worksheets/sheet1.xml", 2) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
            state.SkipWithError("no sheet part");
        char buf[65536];
        qint64 total = 0;
        // Reads in 64 KiB chunks until unzReadCurrentFile returns 0 at the end or a negative
        // error. Only the byte count is kept.
        for (int n; (n = unzReadCurrentFile(z, buf, sizeof buf)) > 0;)
            total += n;
        unzCloseCurrentFile(z);
        unzClose(z);
        benchmark::DoNotOptimize(total);
    }
}

// Every row of the sheet through the reader the import uses.
void BM_ReadSheet(benchmark::State &state)
{
    Fixture &f = fixture();
    int64_t rows = 0;
    for (auto _ : state) {
        // Opens the workbook and its first sheet, then walks every row the reader yields. The
        // count is reset per iteration, so the counter shows the last pass.
        auto wb = ExcelWorkbook::open(f.xlsx);
        if (!wb || !wb->openSheet(0))
            state.SkipWithError("cannot read");
        ExcelRow row;
        rows = 0;
        while (wb->nextRow(row))
            ++rows;
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareUnpack)->Name("ExcelRead/bare")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSheet)->Name("ExcelRead/ReadSheet")->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- import

ExcelImportSettings goodsSettings()
{
    // Numbering rules that match fillGoods: prefix 0001 and width 7 give numbers like 00010000042.
    // ID is left out, so the database assigns it.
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

enum class Engine { Sqlite, Pg };

// SQLite imports go to the fixture's target. PostgreSQL imports share one database, created on the
// first call and kept until teardown. It is separate from the one BM_ExportXlsxPg fills.
Database &importDb(Engine e)
{
    if (e == Engine::Sqlite)
        return fixture().target.db();
    static bench::BenchPg *pg = [] {
        auto *p = new bench::BenchPg;
        bench::atTeardown([p] { delete p; });
        return p;
    }();
    return pg->db();
}

// The goods rows as the database of each engine hands them back (typed as its driver
// types them), to insert again.
struct SheetRows {
    QStringList columns;
    QList<QVariantList> rows;
};

// Cached per engine. The first call empties the goods table of that engine's database and refills
// it by fillGoods. It then reads every row back without ID, in ID order. The ID test ignores case,
// which also matches a lowercase id. The table is left full, which is why each benchmark deletes
// before it runs. The returned reference stays valid because std::map never moves its nodes.
const SheetRows &sheetRows(Engine e)
{
    static std::map<Engine, SheetRows> cache;
    auto it = cache.find(e);
    if (it != cache.end())
        return it->second;
    SheetRows &out = cache[e];
    Database &db = importDb(e);
    db.run(QStringLiteral("DELETE FROM 商品档案"));
    fillGoods(db, kRows);
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 商品档案 ORDER BY ID"));
    const QSqlRecord rec = q.record();
    QList<int> keep;
    for (int c = 0; c < rec.count(); ++c)
        if (rec.fieldName(c).compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0) {
            out.columns << rec.fieldName(c);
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

// Bare: the same rows inserted by one prepared statement in one transaction.
void BM_BareInsert(benchmark::State &state, Engine e)
{
    // Each iteration empties the table untimed and then times inserting every cached row in one
    // transaction. Column names pass through Dialect::ident before they enter the statement text.
    Database &db = importDb(e);
    const SheetRows &data = sheetRows(e);
    QStringList cols, marks;
    for (const QString &c : data.columns) {
        cols << Dialect::ident(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO 商品档案 (%1) VALUES (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (auto _ : state) {
        state.PauseTiming();
        db.run(QStringLiteral("DELETE FROM 商品档案"));
        state.ResumeTiming();
        try {
            Transaction tx(db);
            QSqlQuery ins = db.query();
            ins.prepare(sql);
            bool ok = true;
            for (const QVariantList &row : data.rows) {
                for (int i = 0; i < row.size(); ++i)
                    ins.bindValue(i, row.at(i));
                // On a failed row, binding stops, the query is finished and the run is skipped.
                // The transaction is then left without a commit.
                if (!ins.exec()) {
                    ok = false;
                    break;
                }
            }
            ins.finish();
            if (!ok) {
                state.SkipWithError("insert failed");
                break;
            }
            tx.commit();
        } catch (const DbError &err) {
            state.SkipWithError(err.message().toStdString().c_str());
            break;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// Bare for an import that updates: the same rows written over the table that holds them,
// one prepared UPDATE by 编号 per row, in one transaction.
void BM_BareUpdate(benchmark::State &state, Engine e)
{
    Database &db = importDb(e);
    const SheetRows &data = sheetRows(e);
    QStringList sets;
    // Index of the 编号 column in the cached rows, which the WHERE binds. With n columns, parameters
    // 0 to n-1 fill SET and parameter n is the key.
    int key = -1;
    for (int i = 0; i < data.columns.size(); ++i) {
        sets << Dialect::ident(data.columns.at(i)) + QStringLiteral("=?");
        if (data.columns.at(i) == QStringLiteral("编号"))
            key = i;
    }
    const QString sql = QStringLiteral("UPDATE 商品档案 SET %1 WHERE 编号=?").arg(sets.join(QLatin1Char(',')));
    for (auto _ : state) {
        state.PauseTiming();
        db.run(QStringLiteral("DELETE FROM 商品档案"));
        // The table is refilled untimed each iteration. fillGoods is deterministic, so every
        // cached row meets its own 编号 and each UPDATE changes exactly that one row.
        fillGoods(db, kRows);
        state.ResumeTiming();
        Transaction tx(db);
        QSqlQuery up = db.query();
        up.prepare(sql);
        for (const QVariantList &row : data.rows) {
            for (int i = 0; i < row.size(); ++i)
                up.bindValue(i, row.at(i));
            up.bindValue(int(row.size()), row.at(key));
            if (!up.exec()) {
                state.SkipWithError("update failed");
                return;
            }
        }
        up.finish();
        tx.commit();
    }
    state.counters["rows/s"] = benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// mode 0 into an empty table; mode 3 keyed on 编号 over a table that holds every row.
void BM_ImportXlsx(benchmark::State &state, Engine e, ExcelImportMode mode)
{
    // AddAll starts from an empty table. Any other mode first refills the table, so every sheet
    // row matches an existing 编号. The run is skipped unless the import succeeds and reports
    // exactly kRows rows.
    Fixture &f = fixture();
    Database &db = importDb(e);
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

// ---- member import: the member table carries the triggers of its search index, and
// the bare insert fires them too (they are part of the table).

constexpr int kMemberRows = 10000;

// Built once, in a fresh SQLite source. It writes kMemberRows members and exports them to
// members.xlsx in the fixture's directory, without ID, photo, image and password. For i=3, the
// card is "8" plus 3×7919=23757 padded to 7 digits, which gives 80023757. The name draws on 20
// surnames and 24 given characters. It has a third character unless i%3 is 0, so i=0 gives 张伟.
// Registration dates cycle through 1500 days from 2020-01-01.
const QString &memberSheet()
{
    static const QString file = [] {
        Fixture &f = fixture();
        bench::BenchSqlite src;
        Database &db = src.db();
        static const QString surnames = QStringLiteral("张王李赵刘陈杨黄吴周徐孙马朱胡郭何高林罗");
        static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
        Transaction tx(db);
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,性别,类型,级别,登记日期,联系电话,住址,状态) "
                                   "VALUES (?,?,?,'0001',?,'储值卡','普通',?,?,?,'生效中')"));
        for (int i = 0; i < kMemberRows; ++i) {
            ins.addBindValue(QStringLiteral("0001%1").arg(i, 6, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("8%1").arg(qint64(i) * 7919 % 10000000, 7, 10, QLatin1Char('0')));
            ins.addBindValue(QString(surnames.at(i % surnames.size())) + given.at((i / 20) % given.size()) +
                             (i % 3 ? QString(given.at((i / 7) % given.size())) : QString()));
            ins.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            ins.addBindValue(dateText(QDate(2020, 1, 1).addDays(i % 1500)));
            ins.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("幸福路%1号").arg(i % 500));
            ins.exec();
        }
        tx.commit();
        const QString out = f.dir.filePath(QStringLiteral("members.xlsx"));
        // The generated members only (the new file's walk-in member stays behind).
        SqlRowSource rows(db, QStringLiteral("SELECT * FROM 会员档案 WHERE 编号 LIKE '0001%' ORDER BY ID"));
        ExcelExportOptions o;
        o.fileName = out;
        o.title = QStringLiteral("会员档案");
        o.excludedFields = QStringList{QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"),
                                       QStringLiteral("密码")};
        if (!ExportToExcel(rows, o).ok)
            qFatal("member export failed");
        return out;
    }();
    return file;
}

// One BenchModule per engine, created on first use and deleted at teardown. The teardown lambda
// captures the pointer itself, not the map slot.
TDM &memberTarget(Engine e)
{
    static std::map<Engine, bench::BenchModule *> modules;
    auto &m = modules[e];
    if (!m) {
        m = new bench::BenchModule(e == Engine::Sqlite ? DbKind::Sqlite : DbKind::Postgres);
        bench::atTeardown([p = m] { delete p; });
    }
    return m->dm();
}

// The import settings come from MemberImportSettings for this module. Every call imports the whole
// member sheet in AddAll mode.
ExcelImportResult importMembers(TDM &dm)
{
    ExcelImportRequest r;
    r.fileName = memberSheet();
    r.sheet = QStringLiteral("会员档案");
    r.mode = ExcelImportMode::AddAll;
    return ImportFromExcel(dm.db(), MemberImportSettings(dm), r);
}

// The rows as one import leaves them (with the defaults a new member gets), to insert again.
const SheetRows &importedMembers(Engine e)
{
    static std::map<Engine, SheetRows> cache;
    auto it = cache.find(e);
    if (it != cache.end())
        return it->second;
    SheetRows &out = cache[e];
    TDM &dm = memberTarget(e);
    dm.db().run(QStringLiteral("DELETE FROM 会员档案"));
    if (!importMembers(dm).ok)
        qFatal("member import for the bare rows failed");
    QSqlQuery q = dm.db().run(QStringLiteral("SELECT * FROM 会员档案 ORDER BY ID"));
    const QSqlRecord rec = q.record();
    QList<int> keep;
    for (int c = 0; c < rec.count(); ++c)
        if (rec.fieldName(c).compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0) {
            out.columns << rec.fieldName(c);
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

void BM_BareMemberInsert(benchmark::State &state, Engine e)
{
    const SheetRows &data = importedMembers(e);
    Database &db = memberTarget(e).db();
    QStringList cols, marks;
    for (const QString &c : data.columns) {
        cols << Dialect::ident(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO 会员档案 (%1) VALUES (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (auto _ : state) {
        state.PauseTiming();
        db.run(QStringLiteral("DELETE FROM 会员档案"));
        state.ResumeTiming();
        Transaction tx(db);
        QSqlQuery ins = db.query();
        ins.prepare(sql);
        for (const QVariantList &row : data.rows) {
            for (int i = 0; i < row.size(); ++i)
                ins.bindValue(i, row.at(i));
            if (!ins.exec()) {
                state.SkipWithError("insert failed");
                return;
            }
        }
        ins.finish();
        tx.commit();
    }
    // The rate counts the rows read back after the import, so it matches what each iteration
    // inserts.
    state.counters["rows/s"] = benchmark::Counter(double(data.rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportMembers(benchmark::State &state, Engine e)
{
    TDM &dm = memberTarget(e);
    // Builds the sheet on first use before the loop, so its generation and export are never timed.
    memberSheet();
    for (auto _ : state) {
        state.PauseTiming();
        dm.db().run(QStringLiteral("DELETE FROM 会员档案"));
        state.ResumeTiming();
        const auto res = importMembers(dm);
        state.counters["rows"] = double(res.rows);
        if (!res.ok) {
            state.SkipWithError(res.message.toStdString().c_str());
            break;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(kMemberRows), benchmark::Counter::kIsIterationInvariantRate);
}

// Each engine gets the goods insert, import and update benchmarks and the member benchmarks.
// PostgreSQL is added only when a server is configured.
int registerImports()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<std::string, Engine>> engines{{"SQLite", Engine::Sqlite}};
    if (bench::pgConfigured())
        engines.emplace_back("PG", Engine::Pg);
    for (const auto &[name, e] : engines) {
        const std::string g = "ExcelImport/" + name + "/";
        RegisterBenchmark((g + "bare").c_str(), BM_BareInsert, e)->Unit(benchmark::kMillisecond)->Iterations(2);
        RegisterBenchmark((g + "AddAll").c_str(), BM_ImportXlsx, e, ExcelImportMode::AddAll)
            ->Unit(benchmark::kMillisecond)->Iterations(2);
        // The same function and mode are registered again under update/, beside the bare update
        // they are compared with.
        RegisterBenchmark((g + "AddOrUpdate").c_str(), BM_ImportXlsx, e, ExcelImportMode::AddOrUpdate)
            ->Unit(benchmark::kMillisecond)->Iterations(2);
        // The same add-or-update import beside a bare update of the rows it updates.
        RegisterBenchmark((g + "update/bare").c_str(), BM_BareUpdate, e)->Unit(benchmark::kMillisecond)->Iterations(2);
        RegisterBenchmark((g + "update/AddOrUpdate").c_str(), BM_ImportXlsx, e, ExcelImportMode::AddOrUpdate)
            ->Unit(benchmark::kMillisecond)->Iterations(2);
        RegisterBenchmark((g + "members/bare").c_str(), BM_BareMemberInsert, e)->Unit(benchmark::kMillisecond)->Iterations(2);
        RegisterBenchmark((g + "members/AddAll").c_str(), BM_ImportMembers, e)->Unit(benchmark::kMillisecond)->Iterations(2);
    }
    return 0;
}

// Registration runs during static initialisation, before the benchmark library lists and runs what
// was registered.
const int registeredImports = registerImports();

} // namespace
