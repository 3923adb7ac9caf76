// Member lookup and the points/level fix-up on the shared member file (200 000 members,
// five levels, made by the program; see support/MemberFile.h), SQLite and PostgreSQL.
#include "members/Levels.h"
#include "members/Members.h"
#include "support/BenchDb.h"
#include "support/MemberFile.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <string>

using namespace vt;
using namespace vt::bench;

namespace {

// Bare: one member row by its card number, every value read.
void BM_BareMemberRow(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
    int i = 0;
    for (auto _ : state) {
        QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 会员档案 WHERE 卡号=?"), {cardNo(i++ * 104729 % kMembers)});
        const int n = q.record().count();
        while (q.next())
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(q.value(c));
    }
}

void BM_FindMember(benchmark::State &state, Engine e, int how)
{
    Database &db = memberFile(e).db();
    int i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const int m = i++ * 104729 % kMembers;
        const QString key = how == 0 ? QLatin1Char(' ') + cardNo(m) + QLatin1Char(' ')
                          : how == 1 ? memberNo(m)
                                     : QStringLiteral("NOSUCHCARD");
        found += FindMember(db, key).isEmpty() ? 0 : 1;
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

// Bare: one pass over every member, the least a fix-up over all of them reads.
void BM_BarePass(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 是否根据积分自动升级=? AND 积分>=0"), {true}).toLongLong());
}

// Nothing to change: the usual case after a sale that moved no member across a band.
void BM_FixUpSteady(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
    for (auto _ : state)
        FixMemberPointsAndLevels(db);
}

// One member's points cross a band (as after a sale), then the fix-up over every member,
// or only over that member.
void BM_FixUpOneMoved(benchmark::State &state, Engine e, bool onlyThatMember)
{
    Database &db = memberFile(e).db();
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

// Bare for the worst case: as many member rows rewritten by one plain UPDATE.
void BM_BareRewriteLevels(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
    bool swapped = false;
    for (auto _ : state) {
        db.run(swapped ? QStringLiteral("UPDATE 会员档案 SET 级别=replace(级别,'*','') WHERE 是否根据积分自动升级=?")
                       : QStringLiteral("UPDATE 会员档案 SET 级别=级别||'*' WHERE 是否根据积分自动升级=?"),
               {true});
        swapped = !swapped;
    }
    if (swapped)
        db.run(QStringLiteral("UPDATE 会员档案 SET 级别=replace(级别,'*','') WHERE 是否根据积分自动升级=?"), {true});
}

// Worst case: the level names change, so every member with automatic upgrade moves.
void BM_FixUpAllMoved(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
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
    for (const auto &[name, e] : engines()) {
        const std::string find = "Members/" + name + "/FindMember/";
        RegisterBenchmark((find + "bare").c_str(), BM_BareMemberRow, e);
        RegisterBenchmark((find + "ByCard").c_str(), BM_FindMember, e, 0);
        RegisterBenchmark((find + "ByNumber").c_str(), BM_FindMember, e, 1);
        RegisterBenchmark((find + "Miss").c_str(), BM_FindMember, e, 2);
        const std::string fix = "Members/" + name + "/FixUp/";
        RegisterBenchmark((fix + "bare").c_str(), BM_BarePass, e)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((fix + "Steady").c_str(), BM_FixUpSteady, e)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((fix + "OneMoved").c_str(), BM_FixUpOneMoved, e, false)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((fix + "OneMovedByMember").c_str(), BM_FixUpOneMoved, e, true)->Unit(benchmark::kMillisecond);
        const std::string all = "Members/" + name + "/FixUpAllMoved/";
        RegisterBenchmark((all + "bare").c_str(), BM_BareRewriteLevels, e)->Unit(benchmark::kMillisecond)->Iterations(4);
        RegisterBenchmark((all + "FixUp").c_str(), BM_FixUpAllMoved, e)->Unit(benchmark::kMillisecond)->Iterations(4);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
