// The till on a shop with history: 1 000 000 tickets and 3 000 000 ticket lines already
// stored, 200 000 goods and 100 000 members (stored-value cards earning points at a sale,
// introducer chains of five, levels by points). SQLite on disk with every commit synced
// (generated once into /tmp/vt-bench-sale.db, copied for each run); PostgreSQL too when
// VT_TEST_PG names a server.
//   Sale/Post10/…: a 10-line member sale posted end to end by PostSale (checks, the
//       transaction with goods, lines, ticket, member, points, introducer share, level
//       fix-up and log, commit). Counter bare_ms: the same statements, prepared once,
//       run in one transaction in the same loop; x_bare = PostSale time / bare time.
//   Sale/Post300/…: a 300-line ticket posted end to end.
//   Sale/ScanToLine/…/lines:N: one scan on a ticket that holds N lines already: the
//       goods lookup of the typed text, the goods row, the checks and pricing, the line
//       added (the display update leaves the till's thread and is not part of it).
#include "app/TDM.h"
#include "sales/PostSale.h"
#include "sales/SaleTicket.h"
#include "stock/GoodsLookup.h"
#include "support/BenchDb.h"
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace vt;

namespace {

// Row counts of the generated shop. Each of the kTickets tickets gets kLinesPerTicket lines,
// giving 3 000 000 lines.
constexpr int kGoods = 200000;
constexpr int kMembers = 100000;
constexpr int kTickets = 1000000;
constexpr int kLinesPerTicket = 3;

// goodsNo(5) is "010000005" and barcode(5) is "69" plus 5 padded to 11 digits. The SQL in fill
// builds the same strings with printf or lpad, so these helpers find the generated rows.
QString goodsNo(int i) { return QStringLiteral("01%1").arg(i, 7, 10, QLatin1Char('0')); }
QString barcode(int i) { return QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')); }
QString memberNo(int i) { return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')); }

void fill(Database &db)
{
    QElapsedTimer t;
    t.start();
    // All generated rows go in one transaction, committed once.
    Transaction tx(db);
    // Three levels with point bands 0–999, 1000–4999 and 5000 and up. The level fix-up in BareSale
    // matches a member's points against these bands.
    db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES "
                          "('普通',0,999,100),('银卡',1000,4999,95),('金卡',5000,99999999,90)"));
    if (db.dialect().isSqlite()) {
        // A recursive CTE counting from 0 to the bound given by arg. SQLite has no generate_series
        // here, so this supplies the row numbers.
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<%1) ");
        // Goods i has attribute '服务类' when i%8 is 7, stock 100000000, purchase price 1+(i%90)/100
        // and retail (2+i%120)+0.5. For example, i=5 gives 1.05 and 7.5.
        db.run(series.arg(kGoods - 1) + QStringLiteral(
            "INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,库存数量,库存下限,进货价,零售价,最低售价,是否参与积分,"
            "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) "
            "SELECT printf('01%07d',i), '商品'||i, printf('69%011d',i), '', 'SP'||i, "
            "CASE WHEN i%8=7 THEN '服务类' ELSE '普通商品' END, '类型'||(i%40), 100000000, 5, 1+(i%90)/100.0, "
            "(2+i%120)+0.5, 0, 1, 1, 0, 0, 0, 0 FROM n"));
        // Members whose i%5 is above 0 name M(i-1) as introducer, so M000000…M000004 form one
        // chain of five and M000005 starts the next. Points start at i%800, inside the first
        // level's band.
        db.run(series.arg(kMembers - 1) + QStringLiteral(
            "INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号,是否根据积分自动升级,"
            "购买数量,购买总额) SELECT printf('M%06d',i), printf('8%07d',i), '会员'||i, '0001', '储值卡', '普通', '生效中', "
            "100000000, 0, i%800, 0, CASE WHEN i%5>0 THEN printf('M%06d',i-1) ELSE '' END, 1, 0, 0 FROM n"));
        // Ticket i is one minute after ticket i-1 and belongs to member i%100000, so every member
        // has ten tickets.
        db.run(series.arg(kTickets - 1) + QStringLiteral(
            "INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,原卡内次数,数量,"
            "扣计次总数,总金额,原总金额,折让金额,整单打折率,总利润,应收金额,现金支付,卡内支付,找零金额,现卡内余额,现卡内余次,备注) "
            "SELECT printf('NO.0009009%012d',i), datetime('2020-01-01 08:00:00', '+'||i||' minutes'), '0001', '收银员', "
            "'现金支付', printf('M%06d',i%100000), printf('8%07d',i%100000), '会员'||(i%100000), '储值卡', 0, 0, 3, 0, "
            "30.5, 30.5, 0, 100, 10.25, 30.5, 50, 0, 19.5, 0, 0, '' FROM n"));
        db.run(series.arg(kTickets * kLinesPerTicket - 1) + QStringLiteral(
            "INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,单价,数量,合计金额,"
            "原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) "
            "SELECT printf('NO.0009009%012d',i/3), datetime('2020-01-01 08:00:00', '+'||(i/3)||' minutes'), "
            "printf('01%07d',(i*7919)%200000), printf('69%011d',(i*7919)%200000), '', '商品'||((i*7919)%200000), "
            "'普通商品', '类型1', 10.5, 1, 10.5, 10.5, 10.5, 100, 0, 4.25, 6.25, 0, 0 FROM n"));
    } else {
        db.run(QStringLiteral(
            "INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,库存数量,库存下限,进货价,零售价,最低售价,是否参与积分,"
            "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) "
            "SELECT '01'||lpad(i::text,7,'0'), '商品'||i, '69'||lpad(i::text,11,'0'), '', 'SP'||i, "
            "CASE WHEN i%8=7 THEN '服务类' ELSE '普通商品' END, '类型'||(i%40), 100000000, 5, 1+(i%90)/100.0, "
            "(2+i%120)+0.5, 0, true, true, false, 0, 0, false FROM generate_series(0,?) i"), {kGoods - 1});
        db.run(QStringLiteral(
            "INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号,是否根据积分自动升级,"
            "购买数量,购买总额) SELECT 'M'||lpad(i::text,6,'0'), '8'||lpad(i::text,7,'0'), '会员'||i, '0001', '储值卡', '普通', "
            "'生效中', 100000000, 0, i%800, 0, CASE WHEN i%5>0 THEN 'M'||lpad((i-1)::text,6,'0') ELSE '' END, true, 0, 0 "
            "FROM generate_series(0,?) i"), {kMembers - 1});
        db.run(QStringLiteral(
            "INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,原卡内次数,数量,"
            "扣计次总数,总金额,原总金额,折让金额,整单打折率,总利润,应收金额,现金支付,卡内支付,找零金额,现卡内余额,现卡内余次,备注) "
            "SELECT 'NO.0009009'||lpad(i::text,12,'0'), timestamp '2020-01-01 08:00:00' + i * interval '1 minute', '0001', "
            "'收银员', '现金支付', 'M'||lpad((i%100000)::text,6,'0'), '8'||lpad((i%100000)::text,7,'0'), '会员'||(i%100000), "
            "'储值卡', 0, 0, 3, 0, 30.5, 30.5, 0, 100, 10.25, 30.5, 50, 0, 19.5, 0, 0, '' FROM generate_series(0,?) i"),
               {kTickets - 1});
        // The bigint cast is needed because i reaches 2 999 999, and 2 999 999*7919 is about
        // 2.4e10, beyond a 32-bit integer.
        db.run(QStringLiteral(
            "INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,单价,数量,合计金额,"
            "原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) "
            "SELECT 'NO.0009009'||lpad((i/3)::text,12,'0'), timestamp '2020-01-01 08:00:00' + (i/3) * interval '1 minute', "
            "'01'||lpad(((i::bigint*7919)%200000)::text,7,'0'), '69'||lpad(((i::bigint*7919)%200000)::text,11,'0'), '', "
            "'商品'||((i::bigint*7919)%200000), '普通商品', '类型1', 10.5, 1, 10.5, 10.5, 10.5, 100, 0, 4.25, 6.25, 0, false "
            "FROM generate_series(0,?) i"), {kTickets * kLinesPerTicket - 1});
    }
    tx.commit();
    // Runs after commit so the planner has statistics on the filled tables.
    db.run(QStringLiteral("ANALYZE"));
    std::fprintf(stderr, "filled %s in %.1f s\n", qPrintable(db.dialect().className()), t.elapsed() / 1000.0);
}

void setUp(TDM &dm)
{
    dm.CurrentOperatorNo = QStringLiteral("0001");
    dm.CurrentOperatorName = QStringLiteral("收银员");
    dm.TillNo = QStringLiteral("001");
    dm.CurrentRights.flags[kSaleRight] = true;
    Parameters &p = dm.params;
    p.储值卡积分规则 = 1;
    p.会员积分方式 = 0;
    p.会员积分_金额 = 10;
    p.会员积分剩余金额累计到下次积分 = true;
    p.是否给会员介绍人积分 = true;
    p.是否给会员介绍人积分_积分值 = 10;
    p.是否允许会员多级积分 = false;
}

bench::BenchModule *module(DbKind kind)
{
    // Raw pointers are kept for the whole run and deleted by the teardown hook registered once.
    static std::map<DbKind, bench::BenchModule *> modules;
    static const bool once = (bench::atTeardown([] {
                                  for (auto &[k, m] : modules)
                                      delete m;
                                  modules.clear();
                              }),
                              true);
    (void)once;
    auto it = modules.find(kind);
    if (it != modules.end())
        return it->second;
    // The SQLite data is generated once and kept for later runs.
    const QString kept = QStringLiteral("/tmp/vt-bench-sale.db");
    bench::BenchModule *m = nullptr;
    // An existing file is opened as it is, without fill. Removing it makes the next run generate
    // and save the data again. PostgreSQL is filled anew in each process.
    if (kind == DbKind::Sqlite && QFile::exists(kept)) {
        m = new bench::BenchModule(kind, kept);
    } else {
        m = new bench::BenchModule(kind);
        fill(m->db());
        if (kind == DbKind::Sqlite && !m->saveCopy(kept))
            std::fprintf(stderr, "could not keep %s\n", qPrintable(kept));
    }
    // Applied on both paths, since operator, till and parameters live on the TDM, not in the data
    // file.
    setUp(m->dm());
    modules[kind] = m;
    return m;
}

// A ticket for a member (one with an introducer) with the given goods, one piece each.
SaleTicket makeTicket(TDM &dm, int member, const QList<int> &goods)
{
    SaleTicket t;
    t.start(NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo), QDateTime::currentDateTime(), dm.TillNo,
            dm.CurrentOperatorName);
    // The member row must exist. Callers pick members with an introducer so the points and
    // introducer share are part of the sale.
    t.setMember(SaleMemberFromRow(dm.db(), FindMember(dm.db(), memberNo(member))));
    const TicketRules rules = TicketRules::from(dm.params);
    for (int g : goods)
        t.addPriced(rules, *LoadGoods(dm.db(), goodsNo(g)), Quantity::whole(1), false, 100);
    return t;
}

// The statements of one posting, prepared once per connection and bound by hand: what the
// database itself needs for the same work.
class BareSale {
public:
    explicit BareSale(Database &db) : m_db(db) {}

    void run(const SaleTicket &t, const QString &introducer)
    {
        // On SQLite, BEGIN IMMEDIATE takes the write lock at the start, which fills the role FOR
        // UPDATE has on PostgreSQL. Money binds are cast to NUMERIC(18,2) only on PostgreSQL.
        const bool pg = m_db.dialect().isPostgres();
        const QString lock = pg ? QStringLiteral(" FOR UPDATE") : QString();
        const QString money = pg ? QStringLiteral("CAST(? AS NUMERIC(18,2))") : QStringLiteral("?");
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString member = t.member().number;
        exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {});
        for (const SaleLine &l : t.lines())
            exec(QStringLiteral("UPDATE 商品档案 SET 库存数量=COALESCE(库存数量,0)-?,销售数量=COALESCE(销售数量,0)+?,"
                                "销售总额=ROUND(COALESCE(销售总额,0)+%1,2) WHERE 编号=?").arg(money),
                 {1.0, 1.0, l.amount.toVariant(), l.goodsNumber});
        // Read with the lock, then drained, as the member's status and balances would be checked.
        exec(QStringLiteral("SELECT 状态,卡内金额,卡内次数,介绍人编号 FROM 会员档案 WHERE 编号=?") + lock, {member}, true);
        // Looks up the ticket number before inserting, so the bare work includes the
        // duplicate-number check.
        exec(QStringLiteral("SELECT 1 FROM 销售单 WHERE 单号=?"), {t.number}, true);
        // One INSERT per line, the same prepared statement reused for each line.
        for (const SaleLine &l : t.lines())
            exec(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,"
                                "单价,数量,合计金额,原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) "
                                "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {t.number, now, l.goodsNumber, l.barcode, l.auxBarcode, l.name, l.attribute, l.category, l.price.toVariant(),
                  1.0, l.amount.toVariant(), l.retail.toVariant(), l.retailAmount.toVariant(), 100.0,
                  l.discountAmount.toVariant(), l.cost.toVariant(), l.profit.toVariant(), 0, false});
        exec(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,"
                            "原卡内次数,数量,扣计次总数,总金额,原总金额,折让金额,整单打折率,总利润,应收金额,现金支付,卡内支付,"
                            "找零金额,现卡内余额,现卡内余次,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {t.number, now, QStringLiteral("0001"), QStringLiteral("收银员"), QStringLiteral("卡内支付"), member,
              t.member().card, t.member().name, t.member().type, 1000.0, 0, 10.0, 0, t.total().toVariant(),
              t.total().toVariant(), 0.0, 100.0, 1.0, t.total().toVariant(), 0.0, t.total().toVariant(), 0.0, 900.0, 0,
              QString()});
        // The card pays the whole total: the balance is increased by the negative total, and the
        // count drops by 0.
        exec(QStringLiteral("UPDATE 会员档案 SET 购买数量=COALESCE(购买数量,0)+?,购买总额=ROUND(COALESCE(购买总额,0)+%1,2),"
                            "卡内金额=ROUND(COALESCE(卡内金额,0)+%1,2),卡内次数=COALESCE(卡内次数,0)-? WHERE 编号=?").arg(money),
             {10.0, t.total().toVariant(), (-t.total()).toVariant(), 0, member});
        // The member and then the introducer are each read with a lock and given 3 points with
        // remainder 0.5, two statements per person.
        for (const QString &who : {member, introducer}) {
            exec(QStringLiteral("SELECT 积分,积分余数,介绍人编号 FROM 会员档案 WHERE 编号=?") + lock, {who}, true);
            exec(QStringLiteral("UPDATE 会员档案 SET 积分=COALESCE(积分,0)+?, 积分余数=? WHERE 编号=?"), {3.0, 0.5, who});
        }
        const QString band = QStringLiteral(
            "FROM 会员级别 l WHERE 会员档案.积分>=l.\"积分区间(下限)\" AND 会员档案.积分<=l.\"积分区间(上限)\"");
        const QString level = QStringLiteral("(SELECT l.级别名称 ") + band + QStringLiteral(" ORDER BY l.ID DESC LIMIT 1)");
        // Clamps negative points, quantity or total to 0, and only touches the two rows if one of
        // them has a negative value.
        exec(QStringLiteral("UPDATE 会员档案 SET 积分=CASE WHEN 积分<0 THEN 0 ELSE 积分 END,"
                            "购买数量=CASE WHEN 购买数量<0 THEN 0 ELSE 购买数量 END,"
                            "购买总额=CASE WHEN 购买数量<0 OR 购买总额<0 THEN 0 ELSE 购买总额 END "
                            "WHERE (积分<0 OR 购买数量<0 OR 购买总额<0) AND 编号 IN (?,?)"),
             {member, introducer});
        // Sets the level to the band containing the points, choosing the highest ID when bands
        // overlap. It applies only when the auto-upgrade flag is true, a band exists, and the
        // level differs, so unchanged rows are not written.
        exec(QStringLiteral("UPDATE 会员档案 SET 级别=") + level + QStringLiteral(" WHERE 是否根据积分自动升级=? AND EXISTS (SELECT 1 ") +
                 band + QStringLiteral(") AND (级别 IS NULL OR 级别<>") + level + QStringLiteral(") AND 编号 IN (?,?)"),
             {true, member, introducer});
        // The log insert sits inside a savepoint and is released before COMMIT.
        exec(QStringLiteral("SAVEPOINT sale_log"), {});
        exec(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)"),
             {now, QStringLiteral("收银员"), QStringLiteral("001"), QStringLiteral("[商品销售],单号:") + t.number});
        exec(QStringLiteral("RELEASE SAVEPOINT sale_log"), {});
        exec(QStringLiteral("COMMIT"), {});
    }

private:
    void exec(const QString &sql, const QVariantList &binds, bool read = false)
    {
        // Statements with no binds are executed directly and never kept. That covers BEGIN, COMMIT
        // and the savepoint statements.
        if (binds.isEmpty()) {
            // Transaction control is not prepared (PostgreSQL cannot).
            QSqlQuery q = m_db.query();
            if (!q.exec(sql)) {
                std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(sql));
                std::abort();
            }
            return;
        }
        auto it = m_kept.find(sql);
        if (it == m_kept.end()) {
            auto q = std::make_unique<QSqlQuery>(m_db.query());
            if (!q->prepare(sql)) {
                std::fprintf(stderr, "prepare failed: %s\n", qPrintable(sql));
                std::abort();
            }
            it = m_kept.emplace(sql, std::move(q)).first;
        }
        QSqlQuery &q = *it->second;
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec()) {
            std::fprintf(stderr, "bare statement failed: %s\n", qPrintable(sql));
            std::abort();
        }
        // Reading all rows and calling finish() releases the result set before the next statement
        // on the connection.
        if (read) {
            while (q.next())
                benchmark::DoNotOptimize(q.value(0));
            q.finish();
        }
    }
    Database &m_db;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_kept;
};

// Draws distinct goods indices by rejection. n must not exceed kGoods, or the loop never ends.
QList<int> randomGoods(QRandomGenerator &rng, int n)
{
    QList<int> g;
    while (g.size() < n) {
        const int i = int(rng.bounded(kGoods));
        if (!g.contains(i))
            g << i;
    }
    return g;
}

// Members with i%5 of 0 start a chain and have no introducer, so they are moved one up. For
// example, 10 becomes 11, whose introducer is M000010. The largest result is 99999.
int randomMemberWithIntroducer(QRandomGenerator &rng)
{
    int m = int(rng.bounded(kMembers));
    return m % 5 ? m : m + 1;
}

void BM_Post(benchmark::State &state, DbKind kind, int lines)
{
    bench::BenchModule *m = module(kind);
    TDM &dm = m->dm();
    // A second connection to the same database for the bare statements, so PostSale and the bare
    // run do not share prepared statements.
    std::unique_ptr<TDM> bareDm = m->another();
    BareSale bare(bareDm->db());
    QRandomGenerator rng(42);
    double postSeconds = 0, bareSeconds = 0;
    int64_t failures = 0;
    for (auto _ : state) {
        const int member = randomMemberWithIntroducer(rng);
        const SaleTicket t = makeTicket(dm, member, randomGoods(rng, lines));
        Settlement pay;
        pay.due = t.total();
        // Paid fully by card, matching the card payment the bare ticket records.
        pay.card = t.total();
        QElapsedTimer timer;
        timer.start();
        const PostSaleResult r = PostSale(dm, t, pay);
        const double s = timer.nsecsElapsed() / 1e9;
        if (!r)
            ++failures;
        // Only PostSale's time is the iteration time; building the ticket is excluded.
        state.SetIterationTime(s);
        postSeconds += s;
        // Bare statements run only for 10-line tickets, so Post300 reports no bare_ms or x_bare.
        if (lines == 10) {
            const int other = randomMemberWithIntroducer(rng);
            const SaleTicket b = makeTicket(*bareDm, other, randomGoods(rng, lines));
            timer.restart();
            // other%5 is never 0, so other-1 is the introducer fill gave this member.
            bare.run(b, memberNo(other - 1));
            bareSeconds += timer.nsecsElapsed() / 1e9;
        }
    }
    if (failures)
        state.counters["failures"] = double(failures);
    if (bareSeconds > 0) {
        state.counters["bare_ms"] = bareSeconds * 1000.0 / double(state.iterations());
        state.counters["x_bare"] = postSeconds / bareSeconds;
    }
}

void BM_ScanToLine(benchmark::State &state, DbKind kind, int linesBefore, bool byName)
{
    bench::BenchModule *m = module(kind);
    TDM &dm = m->dm();
    QRandomGenerator rng(7);
    // Member 1 has an introducer, M000000. The ticket starts with linesBefore random goods and
    // keeps that count across scans.
    SaleTicket t = makeTicket(dm, 1, randomGoods(rng, linesBefore));
    const TicketRules rules = TicketRules::from(dm.params);
    int64_t failures = 0;
    auto scan = [&](int g) {
        // A scanner types the barcode; a cashier may type a name instead.
        const QString typed = byName ? QStringLiteral("商品%1").arg(g) : barcode(g);
        Quantity q;
        GoodsQuery query = FindGoodsSql(dm, typed);
        query.append(QStringLiteral(" AND 是否注销=?"), {false});
        // At most two numbers are asked for, and the first is taken even when two match.
        const QStringList numbers = goodsNumbers(dm.db(), query, 2);
        const auto goods = numbers.isEmpty() ? std::nullopt : LoadGoods(dm.db(), numbers.first());
        // A failed lookup, entry check or pricing returns false before the line is removed, and
        // the caller counts it as a failure.
        if (!goods || !t.checkEntry(QStringLiteral("1"), &q) || !t.addPriced(rules, *goods, q, false, 100))
            return false;
        benchmark::DoNotOptimize(t.total());
        t.removeLine(int(t.lines().size()) - 1);   // the ticket keeps its size
        return true;
    };
    // Twenty untimed scans before the measured loop.
    for (int i = 0; i < 20; ++i)   // a till that has been scanning for a while
        scan(int(rng.bounded(kGoods)));
    for (auto _ : state) {
        if (!scan(int(rng.bounded(kGoods))))
            ++failures;
    }
    if (failures)
        state.counters["failures"] = double(failures);
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    // SQLite is always registered; PostgreSQL is added when a server is configured.
    std::vector<std::pair<DbKind, std::string>> kinds{{DbKind::Sqlite, "SQLite-durable"}};
    if (bench::pgConfigured())
        kinds.push_back({DbKind::Postgres, "PostgreSQL"});
    for (const auto &[kind, name] : kinds) {
        // Post10 runs for at least 2 s of manual time. Post300 is limited to 20 iterations.
        RegisterBenchmark(("Sale/Post10/" + name).c_str(), BM_Post, kind, 10)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
        RegisterBenchmark(("Sale/Post300/" + name).c_str(), BM_Post, kind, 300)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
        // 299 lines before the scan plus the scanned line make 300, the size of the Post300
        // ticket. Lookup by name is measured only on an empty ticket.
        for (int before : {0, 299}) {
            RegisterBenchmark(("Sale/ScanToLine/" + name + "/barcode/lines:" + std::to_string(before)).c_str(),
                              BM_ScanToLine, kind, before, false)->Unit(benchmark::kMicrosecond);
        }
        RegisterBenchmark(("Sale/ScanToLine/" + name + "/name/lines:0").c_str(), BM_ScanToLine, kind, 0, true)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

// Registers during static initialisation, before the benchmark main runs.
const int registered = registerAll();

} // namespace
