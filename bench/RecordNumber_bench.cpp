// NextRecordNumber on a member file of 100 000 numbers "0001" + 5 digits, next to the bare
// "highest value" query it stands for ("…/bare"). SQLite on disk always; PostgreSQL too when
// VT_TEST_PG names a server, also with the number column in a locale's collation (as on a
// server set up in one before the program gave numbered columns byte order), the program
// then started on it again. The benchmark adds no statistics or indexes of its own.
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "support/BenchDb.h"
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr int kMembers = 100000;

enum class Setup {
    Sqlite,            // noise "0001A", "ABC"
    SqliteDash,        // and "X-1"
    Pg,                // PostgreSQL, column in the database's collation
    PgOtherCollation,  // column collated by a locale (ICU "und"), as on a server set up in one
};

void fillMembers(Database &db, Setup setup)
{
    Transaction tx(db);
    if (db.dialect().isSqlite()) {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral(
            "INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,状态) VALUES (?,?,?,'0001','储值卡','生效中')"));
        for (int i = 0; i < kMembers; ++i) {
            const QString no = QStringLiteral("0001%1").arg(i, 5, 10, QLatin1Char('0'));
            ins.addBindValue(no);
            ins.addBindValue(no);
            ins.addBindValue(QStringLiteral("会员%1").arg(i));
            ins.exec();
        }
    } else {
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,状态) "
                              "SELECT '0001'||lpad(g::text,5,'0'), '0001'||lpad(g::text,5,'0'), '会员'||g, "
                              "'0001','储值卡','生效中' FROM generate_series(0,?) g"),
               {kMembers - 1});
    }
    QStringList noise{QStringLiteral("0001A"), QStringLiteral("ABC")};
    if (setup == Setup::SqliteDash)
        noise << QStringLiteral("X-1");
    for (const QString &n : noise)
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名) VALUES (?,'杂项')"), {n});
    if (setup == Setup::PgOtherCollation)
        db.run(QStringLiteral("ALTER TABLE 会员档案 ALTER COLUMN 编号 TYPE VARCHAR(255) COLLATE \"und-x-icu\""));
    tx.commit();
    schema::ensure(db);   // what the program does at every start
}

// Built once per setup and kept for the whole run.
Database &memberDb(Setup setup)
{
    static auto *lite = new std::map<Setup, std::unique_ptr<bench::BenchSqlite>>;
    static auto *pg = new std::map<Setup, std::unique_ptr<bench::BenchPg>>;
    static const bool once = (bench::atTeardown([] { lite->clear(); pg->clear(); }), true);
    (void)once;
    if (setup == Setup::Sqlite || setup == Setup::SqliteDash) {
        auto &slot = (*lite)[setup];
        if (!slot) {
            slot = std::make_unique<bench::BenchSqlite>();
            fillMembers(slot->db(), setup);
        }
        return slot->db();
    }
    auto &slot = (*pg)[setup];
    if (!slot) {
        slot = std::make_unique<bench::BenchPg>();
        fillMembers(slot->db(), setup);
    }
    return slot->db();
}

void BM_BareSelectHighest(benchmark::State &state, Setup setup)
{
    Database &db = memberDb(setup);
    for (auto _ : state) {
        QSqlQuery q = db.run(QStringLiteral("SELECT 编号 FROM 会员档案 ORDER BY 编号 DESC LIMIT 1"));
        q.next();
        benchmark::DoNotOptimize(q.value(0).toString());
    }
}

void BM_NextRecordNumber(benchmark::State &state, Setup setup, QString prefix)
{
    Database &db = memberDb(setup);
    std::string label;
    int64_t errors = 0;
    for (auto _ : state) {
        try {
            label = NextRecordNumber(db, QStringLiteral("会员档案"), QStringLiteral("编号"), QStringLiteral("00001"), 5,
                                     prefix, QString())
                        .toStdString();
        } catch (const RecordNumberError &) {
            ++errors;
            label = "RecordNumberError";
        }
    }
    state.SetLabel(label);
    if (errors)
        state.counters["errors"] = benchmark::Counter(double(errors), benchmark::Counter::kAvgIterations);
}

const QString kShop = QStringLiteral("0001");

int registerAll()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("RecordNumber/SQLite/bare", BM_BareSelectHighest, Setup::Sqlite);
    RegisterBenchmark("RecordNumber/SQLite/ShopPrefix", BM_NextRecordNumber, Setup::Sqlite, kShop);
    RegisterBenchmark("RecordNumber/SQLite/NoPrefix", BM_NextRecordNumber, Setup::Sqlite, QString());
    // "X-1" is the highest value and passes the "-" filter: the call ends in the conversion error.
    RegisterBenchmark("RecordNumber/SQLite/X-1/NoPrefix", BM_NextRecordNumber, Setup::SqliteDash, QString());
    if (bench::pgConfigured()) {
        for (const auto &[name, setup] : {std::pair{"PG", Setup::Pg}, std::pair{"PG-icu-column", Setup::PgOtherCollation}}) {
            const std::string base = std::string("RecordNumber/") + name;
            RegisterBenchmark((base + "/bare").c_str(), BM_BareSelectHighest, setup);
            RegisterBenchmark((base + "/ShopPrefix").c_str(), BM_NextRecordNumber, setup, kShop);
            RegisterBenchmark((base + "/NoPrefix").c_str(), BM_NextRecordNumber, setup, QString());
        }
    }
    return 0;
}

const int registered = registerAll();

} // namespace
