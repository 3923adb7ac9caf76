// The member pick list typed one character at a time on a shop's member file that no
// search was tuned on: members from support/ShopData (names by surname frequency, mobile
// numbers as cards, shop-prefixed running numbers), brought in by the program's own member
// import in random order, no statistics but the program's own. 48 texts: names, card numbers
// and member numbers of members picked at random (12 each), their middles (a card's last
// digits, a name's given name), and texts nobody matches.
//   PickTyping/<engine>/members:N/bare: the unfiltered first page (200 rows) by plain SQL.
//   PickTyping/<engine>/members:N: every keystroke of every text once per iteration
//       (the first page of 200, as the window asks); counters worst_ms (the slowest
//       keystroke), worst_cpu_ms, median_ms, over_5ms (keystrokes above 5 ms) and the
//       table of each text's worst keystroke on stderr.
// VT_BENCH_PICK_MEMBERS sets N (default 200 000; the growth is read by running it at two sizes).
#include "app/TDM.h"
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelSource.h"
#include "members/MemberPick.h"
#include "members/MemberRules.h"
#include "support/BenchDb.h"
#include "support/ShopData.h"
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr quint32 kSeed = 31;

int memberCount()
{
    return qEnvironmentVariableIsSet("VT_BENCH_PICK_MEMBERS") ? qEnvironmentVariableIntValue("VT_BENCH_PICK_MEMBERS") : 200000;
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TDM &file(DbKind kind)
{
    static std::map<DbKind, bench::BenchModule *> files;
    auto &m = files[kind];
    if (m)
        return m->dm();
    const int n = memberCount();
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("members.xlsx"));
    {
        bench::BenchSqlite src;
        Transaction tx(src.db());
        bench::insertShopMembers(src.db(), n, kSeed);
        tx.commit();
        SqlRowSource rows(src.db(), QStringLiteral("SELECT * FROM 会员档案 WHERE 编号 LIKE '0001%' ORDER BY ID"));
        ExcelExportOptions o;
        o.fileName = sheet;
        o.title = QStringLiteral("会员档案");
        o.excludedFields = QStringList{QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
        if (!ExportToExcel(rows, o).ok)
            qFatal("member sheet export failed");
    }
    m = new bench::BenchModule(kind);
    bench::atTeardown([p = m] { delete p; });
    TDM &dm = m->dm();
    dm.CurrentOperatorName = QStringLiteral("店长");
    QElapsedTimer t;
    t.start();
    ExcelImportRequest r;
    r.fileName = sheet;
    r.sheet = QStringLiteral("会员档案");
    r.mode = ExcelImportMode::AddAll;
    const ExcelImportResult res = ImportFromExcel(dm.db(), MemberImportSettings(dm), r);
    if (!res.ok)
        qFatal("member import failed: %s", qPrintable(res.message));
    std::fprintf(stderr, "%d members imported in %.1f s\n", n, t.elapsed() / 1000.0);
    return dm;
}

QStringList texts()
{
    const int n = memberCount();
    QRandomGenerator rng(kSeed + 7);
    QStringList out;
    for (int k = 0; k < 12; ++k) {
        const int i = int(rng.bounded(n));
        out << bench::shopMemberName(kSeed, i) << bench::shopCardNumber(kSeed, i) << bench::shopMemberNumber(i);
        const QString name = bench::shopMemberName(kSeed, i);
        out << (k % 2 ? bench::shopCardNumber(kSeed, i).right(6) : name.mid(1));
    }
    out << QStringLiteral("13800000000") << QStringLiteral("0009") << QStringLiteral("欧阳修") << QStringLiteral("zzz");
    return out;
}

void BM_Bare(benchmark::State &state, DbKind kind)
{
    Database &db = file(kind).db();
    QStringList cols;
    for (const QString &c : MemberPickQuery::shownColumns())
        cols << Dialect::ident(c);
    const QString sql = QStringLiteral("SELECT %1, ID FROM 会员档案 ORDER BY 编号, ID LIMIT 201").arg(cols.join(QLatin1Char(',')));
    for (auto _ : state) {
        QSqlQuery q = db.run(sql);
        const int n = int(cols.size()) + 1;
        while (q.next())
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(q.value(c));
    }
}

void BM_Typing(benchmark::State &state, DbKind kind)
{
    Database &db = file(kind).db();
    const QStringList all = texts();
    std::vector<double> walls;
    double worst = 0, worstCpu = 0;
    std::map<QString, std::pair<double, QString>> perText;   // text -> worst keystroke
    for (auto _ : state) {
        for (const QString &text : all) {
            for (qsizetype len = 1; len <= text.size(); ++len) {
                const QString typed = text.left(len);
                QElapsedTimer t;
                const double c0 = threadCpu();
                t.start();
                const MemberPickQuery q(db, QString(), typed);
                benchmark::DoNotOptimize(q.firstPage(200).rows.size());
                const double ms = t.nsecsElapsed() / 1e6;
                worstCpu = std::max(worstCpu, (threadCpu() - c0) * 1000.0);
                walls.push_back(ms);
                worst = std::max(worst, ms);
                auto &w = perText[text];
                if (ms > w.first)
                    w = {ms, typed};
            }
        }
    }
    std::sort(walls.begin(), walls.end());
    state.counters["keystrokes"] = double(walls.size()) / double(state.iterations());
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["median_ms"] = walls.empty() ? 0 : walls[walls.size() / 2];
    state.counters["over_5ms"] = double(std::count_if(walls.begin(), walls.end(), [](double w) { return w > 5.0; }));
    std::fprintf(stderr, "| text | worst keystroke | ms |\n|---|---|---|\n");
    for (const auto &[text, w] : perText)
        std::fprintf(stderr, "| %s | %s | %.2f |\n", qPrintable(text), qPrintable(w.second), w.first);
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<DbKind, std::string>> kinds{{DbKind::Sqlite, "SQLite"}};
    if (bench::pgConfigured())
        kinds.push_back({DbKind::Postgres, "PostgreSQL"});
    for (const auto &[kind, name] : kinds) {
        const std::string g = "PickTyping/" + name + "/members:" + std::to_string(memberCount());
        RegisterBenchmark((g + "/bare").c_str(), BM_Bare, kind)->Unit(benchmark::kMillisecond);
        RegisterBenchmark(g.c_str(), BM_Typing, kind)->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
