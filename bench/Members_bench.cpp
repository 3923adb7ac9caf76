// Member lookup and the points/level fix-up on a member file of 200 000 members with five
// levels. SQLite on disk always; PostgreSQL too when VT_TEST_PG names a server.
#include "members/Levels.h"
#include "members/Members.h"
#include "support/BenchDb.h"
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr int kMembers = 200000;

QString memberNo(int i) { return QStringLiteral("0001%1").arg(i, 6, 10, QLatin1Char('0')); }
QString cardNo(int i) { return QStringLiteral("K%1").arg(i * 7919 % 10000000, 8, 10, QLatin1Char('0')); }

const char *const kLevels[][3] = {{"普通", "0", "999"},          {"银卡", "1000", "4999"},
                                  {"金卡", "5000", "19999"},     {"白金", "20000", "99999"},
                                  {"钻石", "100000", "999999"}};

// Every member at the level its points give (as after a fix-up), one in ten without
// automatic upgrade; points spread over all bands and beyond (in no band).
void fillMembers(Database &db)
{
    Transaction tx(db);
    for (const auto &l : kLevels)
        db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,?,?,95)"),
               {QString::fromUtf8(l[0]), QString::fromUtf8(l[1]).toInt(), QString::fromUtf8(l[2]).toInt()});
    if (db.dialect().isSqlite()) {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,状态,积分,是否根据积分自动升级,购买数量,购买总额) "
                                   "VALUES (?,?,?,'0001','储值卡','普通','生效中',?,?,1,10)"));
        for (int i = 0; i < kMembers; ++i) {
            ins.addBindValue(memberNo(i));
            ins.addBindValue(cardNo(i));
            ins.addBindValue(QStringLiteral("会员%1").arg(i));
            ins.addBindValue(double(qint64(i) * 37 % 1200000));
            ins.addBindValue(i % 10 != 0);
            ins.exec();
        }
    } else {
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,状态,积分,是否根据积分自动升级,购买数量,购买总额) "
                              "SELECT '0001'||lpad(g::text,6,'0'), 'K'||lpad((g::bigint*7919 % 10000000)::text,8,'0'), "
                              "'会员'||g, '0001','储值卡','普通','生效中', (g::bigint*37 % 1200000)::float8, g % 10 <> 0, 1, 10 "
                              "FROM generate_series(0,?) g"),
               {kMembers - 1});
    }
    tx.commit();
    FixMemberPointsAndLevels(db);
    db.run(db.dialect().isSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE 会员档案"));
}

enum class Kind { Sqlite, Pg };

Database &memberDb(Kind kind)
{
    static auto *lite = new std::unique_ptr<bench::BenchSqlite>;
    static auto *pg = new std::unique_ptr<bench::BenchPg>;
    static const bool once = (bench::atTeardown([] { lite->reset(); pg->reset(); }), true);
    (void)once;
    if (kind == Kind::Sqlite) {
        if (!*lite) {
            *lite = std::make_unique<bench::BenchSqlite>();
            fillMembers((*lite)->db());
        }
        return (*lite)->db();
    }
    if (!*pg) {
        *pg = std::make_unique<bench::BenchPg>();
        fillMembers((*pg)->db());
    }
    return (*pg)->db();
}

void BM_FindMemberByCard(benchmark::State &state, Kind kind)
{
    Database &db = memberDb(kind);
    int i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const MemberRow row = FindMember(db, QLatin1Char(' ') + cardNo(i * 104729 % kMembers) + QLatin1Char(' '));
        found += row.isEmpty() ? 0 : 1;
        ++i;
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_FindMemberByNumber(benchmark::State &state, Kind kind)
{
    Database &db = memberDb(kind);
    int i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += FindMember(db, memberNo(i * 104729 % kMembers)).isEmpty() ? 0 : 1;
        ++i;
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_FindMemberMiss(benchmark::State &state, Kind kind)
{
    Database &db = memberDb(kind);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindMember(db, QStringLiteral("NOSUCHCARD")).isEmpty());
}

// Nothing to change: the usual case after a sale that moved no member across a band.
void BM_FixUpSteady(benchmark::State &state, Kind kind)
{
    Database &db = memberDb(kind);
    for (auto _ : state)
        FixMemberPointsAndLevels(db);
}

// One member's points cross a band (as after a sale), then the fix-up over every member,
// or only over that member.
void BM_FixUpOneMoved(benchmark::State &state, Kind kind, bool onlyThatMember)
{
    Database &db = memberDb(kind);
    int i = 1;
    for (auto _ : state) {
        state.PauseTiming();
        db.run(QStringLiteral("UPDATE 会员档案 SET 积分=积分+? WHERE 编号=?"), {i % 2 ? 50000.0 : -50000.0, memberNo(1)});
        ++i;
        state.ResumeTiming();
        if (onlyThatMember)
            FixMemberPointsAndLevels(db, {memberNo(1)});
        else
            FixMemberPointsAndLevels(db);
    }
    state.SetLabel(db.scalar(QStringLiteral("SELECT 级别 FROM 会员档案 WHERE 编号=?"), {memberNo(1)}).toString().toStdString());
}

// Worst case: the level names change, so every member with automatic upgrade moves.
void BM_FixUpAllMoved(benchmark::State &state, Kind kind)
{
    Database &db = memberDb(kind);
    bool swapped = false;
    for (auto _ : state) {
        state.PauseTiming();
        db.run(swapped ? QStringLiteral("UPDATE 会员级别 SET 级别名称=replace(级别名称,'*','')")
                       : QStringLiteral("UPDATE 会员级别 SET 级别名称=级别名称||'*'"));
        swapped = !swapped;
        state.ResumeTiming();
        FixMemberPointsAndLevels(db);
    }
    db.run(QStringLiteral("UPDATE 会员级别 SET 级别名称=replace(级别名称,'*','')"));
    FixMemberPointsAndLevels(db);
    state.SetLabel(std::to_string(db.scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 是否根据积分自动升级=?"), {true}).toLongLong()) +
                   " members moved per run");
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<const char *, Kind>> kinds{{"SQLite", Kind::Sqlite}};
    if (bench::pgConfigured())
        kinds.emplace_back("PG", Kind::Pg);
    for (const auto &[name, kind] : kinds) {
        const std::string base = std::string("Members/") + name;
        RegisterBenchmark((base + "/FindMember/ByCard").c_str(), BM_FindMemberByCard, kind);
        RegisterBenchmark((base + "/FindMember/ByNumber").c_str(), BM_FindMemberByNumber, kind);
        RegisterBenchmark((base + "/FindMember/Miss").c_str(), BM_FindMemberMiss, kind);
        RegisterBenchmark((base + "/FixMemberPointsAndLevels/Steady").c_str(), BM_FixUpSteady, kind)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark((base + "/FixMemberPointsAndLevels/OneMoved").c_str(), BM_FixUpOneMoved, kind, false)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark((base + "/FixMemberPointsAndLevels(member)/OneMoved").c_str(), BM_FixUpOneMoved, kind, true);
        RegisterBenchmark((base + "/FixMemberPointsAndLevels/AllMoved").c_str(), BM_FixUpAllMoved, kind)
            ->Unit(benchmark::kMillisecond)->Iterations(4);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
