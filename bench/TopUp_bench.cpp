// The stored-value top-up and the member pick list on a member file of 200 000 members,
// SQLite on disk with every commit synced (synchronous=FULL).
//   TopUp/…: one top-up end to end (the operation: checks, the transaction with the
//            member, the record, points, introducer share, level fix-up, commit, log).
//   PickList/…: the statement the pick list runs for each keystroke (first page of 200
//            rows), the typed text growing one character at a time, and the next page.
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "members/MemberPick.h"
#include "support/BenchDb.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vt;

namespace {

constexpr int kMembers = 200000;
const QString kStoredOnly = QStringLiteral("类型='储值卡'");

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
};

QString cardOf(int i)
{
    // Spread over the range so prefixes of a card number narrow down step by step.
    return QStringLiteral("8%1").arg((i * 7919) % 10000000, 7, 10, QLatin1Char('0'));
}

void fill(Database &db)
{
    static const QString surnames = QStringLiteral("张王李赵刘陈杨黄吴周徐孙马朱胡郭何高林罗");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
    QRandomGenerator rng(20240305);
    Transaction tx(db);
    db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES "
                          "('普通',1,999,100),('银卡',1000,4999,95),('金卡',5000,99999999,90)"));
    QSqlQuery ins = db.query();
    ins.prepare(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,状态,卡内金额,充值次数,充值总额,积分,积分余数,"
                               "是否根据积分自动升级,介绍人编号) VALUES (?,?,?,'0001',?,?,'生效中',?,0,0,?,0,?,?)"));
    for (int i = 0; i < kMembers; ++i) {
        const int points = 1 + int(rng.bounded(8000));
        const QString name = QString(surnames.at(int(rng.bounded(surnames.size())))) +
                             given.at(int(rng.bounded(given.size()))) +
                             (rng.bounded(2) ? QString(given.at(int(rng.bounded(given.size())))) : QString());
        ins.addBindValue(QStringLiteral("0001%1").arg(i, 6, 10, QLatin1Char('0')));
        ins.addBindValue(cardOf(i));
        ins.addBindValue(name);
        ins.addBindValue(i % 10 == 9 ? QStringLiteral("计次卡") : QStringLiteral("储值卡"));
        ins.addBindValue(points < 1000 ? QStringLiteral("普通") : points < 5000 ? QStringLiteral("银卡") : QStringLiteral("金卡"));
        ins.addBindValue(double(rng.bounded(100000)) / 100.0);
        ins.addBindValue(points);
        ins.addBindValue(true);
        // Introducer chains of five: each member but the first of a five was introduced by
        // the one before it.
        ins.addBindValue(i % 5 ? QStringLiteral("0001%1").arg(i - 1, 6, 10, QLatin1Char('0')) : QString());
        if (!ins.exec()) {
            std::fprintf(stderr, "fill failed\n");
            std::abort();
        }
    }
    tx.commit();
    db.run(QStringLiteral("ANALYZE"));
}

// Built once and kept for the whole run.
TDM &topUpDb()
{
    static Fixture *f = nullptr;
    if (!f) {
        bench::ensureApp();
        f = new Fixture;
        bench::atTeardown([] { delete f; f = nullptr; });
        f->dm = std::make_unique<TDM>(f->dir.path());
        ConnectionSettings s;
        s.kind = DbKind::Sqlite;
        s.sqliteFile = f->dir.filePath(QStringLiteral("bench.db"));
        QString err;
        if (!f->dm->openWith(s, &err)) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(err));
            std::abort();
        }
        fill(f->dm->db());
        f->dm->db().run(QStringLiteral("PRAGMA synchronous=FULL"));
        f->dm->CurrentOperatorName = QStringLiteral("收银员");
        f->dm->CurrentRights.flags[kTopUpRight] = true;
        Parameters &p = f->dm->params;
        p.储值卡会员是否享受冲值增值优惠 = true;
        p.会员积分_金额 = 10;
        p.会员积分剩余金额累计到下次积分 = true;
        p.是否给会员介绍人积分 = true;
        p.是否给会员介绍人积分_积分值 = 10;
    }
    return *f->dm;
}

// pointsAtTopUp: 储值卡积分规则 0 (points, introducer shares, level fix-up) or 1 (none).
// multiLevel: the introducer walk goes up the whole chain (up to four introducers here).
void BM_TopUp(benchmark::State &state, int pointsRule, bool multiLevel)
{
    TDM &dm = topUpDb();
    dm.params.储值卡积分规则 = pointsRule;
    dm.params.是否允许会员多级积分 = multiLevel;
    QRandomGenerator rng(7);
    int64_t failures = 0;
    for (auto _ : state) {
        int i = int(rng.bounded(kMembers));
        if (i % 10 == 9)
            --i;   // a stored-value card
        const TopUpResult r = TopUp(dm, {QStringLiteral("0001%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("100"),
                                         QStringLiteral("20"), QString()});
        if (!r)
            ++failures;
    }
    if (failures)
        state.counters["failures"] = double(failures);
}

void BM_PickKeystroke(benchmark::State &state, QString typed)
{
    TDM &dm = topUpDb();
    int64_t rows = 0;
    for (auto _ : state) {
        const MemberPickQuery q(dm.db(), kStoredOnly, typed);
        rows = q.firstPage(200).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

void BM_PickNextPage(benchmark::State &state, QString typed)
{
    TDM &dm = topUpDb();
    const MemberPickQuery q(dm.db(), kStoredOnly, typed);
    const MemberPickQuery::Page first = q.firstPage(200);
    for (auto _ : state) {
        const auto next = q.nextPage(first, 200);
        benchmark::DoNotOptimize(next.rows.size());
    }
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("TopUp/SQLite-durable/PointsAtTopUp", BM_TopUp, 0, false)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("TopUp/SQLite-durable/PointsAtTopUp+MultiLevel", BM_TopUp, 0, true)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("TopUp/SQLite-durable/NoPoints", BM_TopUp, 1, false)->Unit(benchmark::kMillisecond);

    // A card number typed digit by digit (the member 0001123456's card), a name typed
    // character by character, and a text nobody matches (the whole file is read).
    const QString card = cardOf(123456);
    for (int n = 0; n <= card.size(); ++n) {
        const std::string name = "PickList/SQLite/card/'" + card.left(n).toStdString() + "'";
        RegisterBenchmark(name.c_str(), BM_PickKeystroke, card.left(n))->Unit(benchmark::kMillisecond);
    }
    for (const QString &typed : {QStringLiteral("张"), QStringLiteral("张伟"), QStringLiteral("张伟芳")}) {
        const std::string name = "PickList/SQLite/name/'" + typed.toStdString() + "'";
        RegisterBenchmark(name.c_str(), BM_PickKeystroke, typed)->Unit(benchmark::kMillisecond);
    }
    RegisterBenchmark("PickList/SQLite/nomatch/'zz'", BM_PickKeystroke, QStringLiteral("zz"))->Unit(benchmark::kMillisecond);
    RegisterBenchmark("PickList/SQLite/NextPage/''", BM_PickNextPage, QString())->Unit(benchmark::kMillisecond);
    RegisterBenchmark("PickList/SQLite/NextPage/'张'", BM_PickNextPage, QStringLiteral("张"))->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace
