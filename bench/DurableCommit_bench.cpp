// What a durable commit costs a top-up: one relative money update committed on SQLite in
// WAL mode with synchronous=FULL (as the program opens it: every commit is synced, so a
// posting survives a power cut) and, for comparison, NORMAL (commits since the last
// checkpoint may be lost). The difference is the price of FULL per posting.
#include "framework/Database.h"
#include "framework/MoneySql.h"
#include "support/BenchDb.h"
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace vt;

namespace {

void BM_Commit(benchmark::State &state, const char *synchronous)
{
    bench::ensureApp();
    QTemporaryDir dir;
    Database db;
    ConnectionSettings s;
    s.sqliteFile = dir.filePath(QStringLiteral("commit.db"));
    QString err;
    if (!db.open(s, &err)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(err));
        std::abort();
    }
    db.run(QStringLiteral("PRAGMA synchronous=%1").arg(QString::fromLatin1(synchronous)));
    db.run(QStringLiteral("CREATE TABLE 余额 (ID INTEGER PRIMARY KEY, 卡内金额 NUMERIC)"));
    db.run(QStringLiteral("INSERT INTO 余额 (ID, 卡内金额) VALUES (1, 0)"));
    const QString sql = QStringLiteral("UPDATE 余额 SET ") + moneyAddSql(db.dialect(), QStringLiteral("卡内金额")) +
                        QStringLiteral(" WHERE ID=1");
    for (auto _ : state) {
        Transaction tx(db);
        db.run(sql, {moneyParam(Money::fromCents(10))});
        tx.commit();
    }
    db.close();
}

const int registered = [] {
    benchmark::RegisterBenchmark("TopUp/SQLite-commit/synchronous=FULL", BM_Commit, "FULL")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TopUp/SQLite-commit/synchronous=NORMAL", BM_Commit, "NORMAL")->Unit(benchmark::kMillisecond);
    return 0;
}();

} // namespace
