// The stored-value top-up and the member pick list on the shared member file (200 000
// members made by the program; see support/MemberFile.h), SQLite with every commit synced
// (synchronous=FULL) and PostgreSQL.
//   TopUp/…/bare: the statements of a top-up (balance, member row, top-up record, log entry)
//            prepared once, in one transaction with one commit.
//   TopUp/…/bare+introducer: the same with points for the member and one introducer and
//            both members' levels set (the floor of a top-up with points).
//   TopUp/…: one top-up end to end (checks, the transaction with the member, the record,
//            points, introducer shares, level fix-up, the log entry, commit).
//   PickList/…/bare: the unfiltered first page of the list (200 rows), straight SQL.
//   PickList/…: the first page for each keystroke, the typed text growing one character
//            at a time, and the next page.
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "members/MemberPick.h"
#include "support/BenchDb.h"
#include "support/MemberFile.h"
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

using namespace vt;
using namespace vt::bench;

namespace {

const QString kStoredOnly = QStringLiteral("类型='储值卡'");

int plainMember(QRandomGenerator &rng)
{
    int i = int(rng.bounded(kMembers));
    while (!isPlainStoredValue(i))
        i = (i + 1) % kMembers;
    return i;
}

TDM &topUpDb(Engine e)
{
    TDM &dm = memberFile(e);
    dm.CurrentRights.flags[kTopUpRight] = true;
    Parameters &p = dm.params;
    p.储值卡会员是否享受冲值增值优惠 = true;
    p.会员积分_金额 = 10;
    p.会员积分剩余金额累计到下次积分 = true;
    p.是否给会员介绍人积分 = true;
    p.是否给会员介绍人积分_积分值 = 10;
    return dm;
}

// withIntroducer: also what a top-up that earns points and credits one introducer must do
// at least: the member's points in its money update, the introducer's points added, both
// members' levels set from the level table.
void BM_BareTopUp(benchmark::State &state, Engine e, bool withIntroducer)
{
    Database &db = topUpDb(e).db();
    QSqlQuery up = db.query(), read = db.query(), credit = db.query(), level = db.query(), record = db.query(),
              log = db.query();
    up.prepare(QStringLiteral("UPDATE 会员档案 SET 卡内金额=卡内金额+?, 充值次数=充值次数+1, 充值总额=充值总额+?") +
               (withIntroducer ? QStringLiteral(", 积分=积分+?") : QString()) + QStringLiteral(" WHERE 编号=?"));
    read.prepare(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?"));
    credit.prepare(QStringLiteral("UPDATE 会员档案 SET 积分=积分+? WHERE 编号=?"));
    level.prepare(QStringLiteral("UPDATE 会员档案 SET 级别=(SELECT l.级别名称 FROM 会员级别 l WHERE 会员档案.积分>=l.\"积分区间(下限)\" "
                                 "AND 会员档案.积分<=l.\"积分区间(上限)\" ORDER BY l.ID DESC LIMIT 1) "
                                 "WHERE 编号 IN (?,?) AND 是否根据积分自动升级=?"));
    record.prepare(QStringLiteral("INSERT INTO 会员充值 (店号,会员编号,会员卡号,会员姓名,卡内余额,充值金额,赠送金额,实充总额,"
                                  "充值日期,操作员,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    log.prepare(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)"));
    auto exec = [](QSqlQuery &q, const QVariantList &binds) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        q.exec();
    };
    QRandomGenerator rng(7);
    for (auto _ : state) {
        const QString no = memberNo(plainMember(rng));
        Transaction tx(db);
        exec(up, withIntroducer ? QVariantList{120.0, 100.0, 10.0, no} : QVariantList{120.0, 100.0, no});
        exec(read, {no});
        read.next();
        const QString card = read.value(QStringLiteral("卡号")).toString();
        const QString name = read.value(QStringLiteral("姓名")).toString();
        const QString introducer = read.value(QStringLiteral("介绍人编号")).toString();
        const double balance = read.value(QStringLiteral("卡内金额")).toDouble();
        read.finish();
        if (withIntroducer) {
            exec(credit, {1.0, introducer});
            exec(level, {no, introducer, true});
        }
        exec(record, {QStringLiteral("0001"), no, card, name, balance - 120, 100.0, 20.0, 120.0,
                      dateText(QDate::currentDate()), QStringLiteral("收银员"), QString()});
        exec(log, {dateTimeText(QDateTime::currentDateTime()), QStringLiteral("收银员"), QStringLiteral("001"),
                   QStringLiteral("[会员充值],编号：") + no});
        tx.commit();
    }
}

// pointsRule: 储值卡积分规则 0 (points, introducer shares, level fix-up) or 1 (none).
// multiLevel: the introducer walk goes up the whole chain (up to four introducers here).
void BM_TopUp(benchmark::State &state, Engine e, int pointsRule, bool multiLevel)
{
    TDM &dm = topUpDb(e);
    dm.params.储值卡积分规则 = pointsRule;
    dm.params.是否允许会员多级积分 = multiLevel;
    QRandomGenerator rng(7);
    int64_t failures = 0;
    for (auto _ : state) {
        const TopUpResult r = TopUp(dm, {memberNo(plainMember(rng)), QStringLiteral("100"), QStringLiteral("20"), QString()});
        if (!r)
            ++failures;
    }
    if (failures)
        state.counters["failures"] = double(failures);
}

void BM_BarePickPage(benchmark::State &state, Engine e)
{
    Database &db = memberFile(e).db();
    QStringList cols;
    for (const QString &c : MemberPickQuery::shownColumns())
        cols << Dialect::ident(c);
    const QString sql = QStringLiteral("SELECT %1, ID FROM 会员档案 WHERE (%2) ORDER BY 编号, ID LIMIT 201")
                            .arg(cols.join(QLatin1Char(',')), kStoredOnly);
    for (auto _ : state) {
        QSqlQuery q = db.run(sql);
        const int n = int(cols.size()) + 1;
        while (q.next())
            for (int c = 0; c < n; ++c)
                benchmark::DoNotOptimize(q.value(c));
    }
}

void BM_PickKeystroke(benchmark::State &state, Engine e, QString typed)
{
    Database &db = memberFile(e).db();
    int64_t rows = 0;
    for (auto _ : state) {
        const MemberPickQuery q(db, kStoredOnly, typed);
        rows = q.firstPage(200).rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

void BM_PickNextPage(benchmark::State &state, Engine e, QString typed)
{
    Database &db = memberFile(e).db();
    const MemberPickQuery q(db, kStoredOnly, typed);
    const MemberPickQuery::Page first = q.firstPage(200);
    for (auto _ : state) {
        const auto next = q.nextPage(first, 200);
        benchmark::DoNotOptimize(next.rows.size());
    }
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    for (const auto &[name, e] : engines()) {
        const std::string top = "TopUp/" + name + "/";
        RegisterBenchmark((top + "bare").c_str(), BM_BareTopUp, e, false)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((top + "bare+introducer").c_str(), BM_BareTopUp, e, true)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((top + "NoPoints").c_str(), BM_TopUp, e, 1, false)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((top + "PointsAtTopUp").c_str(), BM_TopUp, e, 0, false)->Unit(benchmark::kMillisecond);
        RegisterBenchmark((top + "PointsAtTopUp+MultiLevel").c_str(), BM_TopUp, e, 0, true)->Unit(benchmark::kMillisecond);

        // A card number typed digit by digit, a name character by character, a member
        // number, and texts nobody matches (the worst case of a walk).
        const std::string pick = "PickList/" + name + "/";
        RegisterBenchmark((pick + "bare").c_str(), BM_BarePickPage, e)->Unit(benchmark::kMillisecond);
        const QString card = cardNo(123456);
        for (int n = 1; n <= card.size(); ++n)
            RegisterBenchmark((pick + "card/'" + card.left(n).toStdString() + "'").c_str(), BM_PickKeystroke, e, card.left(n))
                ->Unit(benchmark::kMillisecond);
        // A member number typed from its start: every number begins with the same digits.
        const QString number = memberNo(123456);
        for (int n = 1; n <= number.size(); ++n)
            RegisterBenchmark((pick + "number/'" + number.left(n).toStdString() + "'").c_str(), BM_PickKeystroke, e,
                              number.left(n))
                ->Unit(benchmark::kMillisecond);
        for (const char *typed : {"张", "张伟", "张伟芳", "0001123", "zz", "zzz", "zzzz"})
            RegisterBenchmark((pick + "text/'" + typed + "'").c_str(), BM_PickKeystroke, e, QString::fromUtf8(typed))
                ->Unit(benchmark::kMillisecond);
        RegisterBenchmark((pick + "NextPage/''").c_str(), BM_PickNextPage, e, QString())->Unit(benchmark::kMillisecond);
        RegisterBenchmark((pick + "NextPage/'张'").c_str(), BM_PickNextPage, e, QStringLiteral("张"))->Unit(benchmark::kMillisecond);
        RegisterBenchmark((pick + "NextPage/'张伟芳'").c_str(), BM_PickNextPage, e, QStringLiteral("张伟芳"))->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
