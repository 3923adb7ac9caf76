// Start-up on the shared member file (200 000 members made by the program; see
// support/MemberFile.h), SQLite and PostgreSQL.
//   Startup/…/bare: a connection opened and the schema version read: the floor.
//   Startup/…/OpenDatabase: the program's open (connection, schema check, statistics).
//   Startup/…/ExpiryRefresh: the card-expiry refresh run at every start.
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "app/TDM.h"
#include "support/BenchDb.h"
#include "support/MemberFile.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string>

using namespace vt;
using namespace vt::bench;

namespace {

void BM_BareOpen(benchmark::State &state, Engine e)
{
    const ConnectionSettings s = memberFile(e).db().settings();
    for (auto _ : state) {
        Database db;
        if (!db.open(s))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(db.scalar(QStringLiteral("SELECT version FROM vt_schema")).toInt());
    }
}

void BM_OpenDatabase(benchmark::State &state, Engine e)
{
    const ConnectionSettings s = memberFile(e).db().settings();
    QTemporaryDir dir;
    DataFolder folder(dir.path());
    folder.ensureFolders();
    writeDefaultParamIni(folder.paramIni(), nullptr);
    for (auto _ : state) {
        TDM dm(dir.path());
        if (!dm.openWith(s))
            state.SkipWithError("open failed");
    }
}

void BM_ExpiryRefresh(benchmark::State &state, Engine e)
{
    TDM &dm = memberFile(e);
    for (auto _ : state)
        dm.RefreshMemberExpiry();
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    for (const auto &[name, e] : engines()) {
        const std::string base = "Startup/" + name + "/";
        RegisterBenchmark((base + "bare").c_str(), BM_BareOpen, e)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((base + "OpenDatabase").c_str(), BM_OpenDatabase, e)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((base + "ExpiryRefresh").c_str(), BM_ExpiryRefresh, e)->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
