// Round trips of the till's posting on PostgreSQL, the server reached through a relay on
// 127.0.0.1 (support/DelayProxy) that holds every request back by a fixed delay: a stand-in
// for a shop's LAN, where each round trip costs 0.2–0.5 ms. The shop is made by the
// program's own operations (goods and members saved one by one, in random order, members
// introduced by a member saved before them); no statistics are taken by the benchmark.
//   RoundTrip/Sale10/delay_us:D: a 10-line member sale (points for the member and the
//       introducer) posted end to end by PostSale; then the bare statements of the same
//       work, kept prepared, on a second connection through the same relay. Counters:
//       rt_post and rt_bare, round trips per posting; bare_ms; x_bare = PostSale wall time
//       over the bare statements' wall time. CPU time is the benchmark thread's (the
//       client side of both).
//   RoundTrip/Scan/delay_us:D: a scanned barcode to its goods row by ScanGoods, beside
//       the same row read by a point query on the barcode kept prepared (x_bare, rt_*),
//       and by the general lookup the till used for every code before (FindGoodsSql,
//       goodsNumbers, LoadGoods: x_lookup, rt_lookup).
#include "app/TDM.h"
#include "members/Members.h"
#include "sales/PostSale.h"
#include "sales/SaleTicket.h"
#if __has_include("sales/ScanGoods.h")
#include "sales/ScanGoods.h"
// Defined only when the ScanGoods header is found. BM_Scan then times ScanGoods as its iteration;
// without it, the same lookUp as the x_lookup column takes that place.
#define VT_HAS_SCAN_GOODS 1
#endif
#include "stock/Goods.h"
#include "stock/GoodsLookup.h"
#include "support/BenchDb.h"
#include "support/DelayProxy.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>

using namespace vt;

namespace {

constexpr int kGoods = 400;
constexpr int kMembers = 200;

// Each goods index gives a distinct number and barcode. For example, 5 gives "G000005" and barcode
// "69" plus 5*7919=39595 padded to 11 digits: "6900000039595". The modulo keeps the product within
// 11 digits.
QString goodsNo(int i) { return QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')); }
QString barcode(int i) { return QStringLiteral("69%1").arg(qint64(i) * 7919 % 100000000000LL, 11, 10, QLatin1Char('0')); }
QString memberNo(int i) { return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')); }

// Marked noreturn, so callers inside loops and lambdas need no value or return after it. Setup and
// bare-statement failures end the whole run rather than being counted.
[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

// Returns a permutation of 0..n-1 that is the same for the same seed, so every run saves goods and
// members in the same random order.
std::vector<int> shuffled(int n, quint32 seed)
{
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    QRandomGenerator rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Applied to the module's own TDM and to both relay connections, so the operator, till, rights
// flags and point parameters are the same on all three.
void setUp(TDM &dm)
{
    dm.CurrentOperatorNo = QStringLiteral("0001");
    dm.CurrentOperatorName = QStringLiteral("收银员");
    dm.TillNo = QStringLiteral("001");
    for (const QString &r : {kSaleRight, kGoodsWriteRight, kPurchasePriceRight, kMemberWriteRight})
        dm.CurrentRights.flags[r] = true;
    Parameters &p = dm.params;
    p.储值卡积分规则 = 1;
    p.会员积分方式 = 0;
    p.会员积分_金额 = 10;
    p.会员积分剩余金额累计到下次积分 = true;
    p.是否给会员介绍人积分 = true;
    p.是否给会员介绍人积分_积分值 = 10;
    p.是否允许会员多级积分 = false;
}

// The shop, saved through the goods and member windows' operations.
void fill(TDM &dm)
{
    QElapsedTimer t;
    t.start();
    // Goods are saved one at a time through SaveGoods in shuffled order, not by bulk SQL, so the
    // rows are written as the program writes them. Stock starts at 100000 for each item.
    for (int i : shuffled(kGoods, 1)) {
        GoodsEdit e;
        e.values = NewGoodsDefaults(dm, kAttrGoods);
        e.values[QStringLiteral("编号")] = goodsNo(i);
        e.values[QStringLiteral("名称")] = QStringLiteral("商品%1").arg(i);
        e.values[QStringLiteral("条形码")] = barcode(i);
        e.values[QStringLiteral("类型")] = QStringLiteral("食品");
        e.values[QStringLiteral("零售价")] = QString::number(2 + i % 120) + QStringLiteral(".50");
        e.values[QStringLiteral("进货价")] = QStringLiteral("1.20");
        e.values[QStringLiteral("库存数量")] = QStringLiteral("100000");
        if (const OpResult r = SaveGoods(dm, e); !r)
            die(QStringLiteral("goods: ") + r.message);
    }
    // Holds the members saved so far; an introducer is drawn only from this list, so it always
    // names an existing row. The first member saved gets none.
    std::vector<int> saved;
    QRandomGenerator rng(2);
    for (int i : shuffled(kMembers, 3)) {
        MemberEdit e;
        e.values = NewMemberDefaults(dm, kCardStored);
        e.values[QStringLiteral("编号")] = memberNo(i);
        // The card number is "8" plus i*7919 mod 10^7 padded to 7 digits. For example, member 2
        // gives 15838, so its card is "80015838".
        e.values[QStringLiteral("卡号")] = QStringLiteral("8%1").arg(qint64(i) * 7919 % 10000000, 7, 10, QLatin1Char('0'));
        e.values[QStringLiteral("姓名")] = QStringLiteral("会员%1").arg(i);
        e.values[QStringLiteral("级别")] = QStringLiteral("普通");
        if (!saved.empty())
            e.values[QStringLiteral("介绍人编号")] = memberNo(saved[rng.bounded(int(saved.size()))]);
        if (const OpResult r = SaveMember(dm, e); !r)
            die(QStringLiteral("member: ") + r.message);
        saved.push_back(i);
    }
    std::fprintf(stderr, "round-trip shop saved in %.1f s\n", t.elapsed() / 1000.0);
}

// The module connects to the server directly and is used only to fill the shop. till and bare are
// separate connections through the relay, so only their statements are delayed and counted.
struct Shop {
    std::unique_ptr<bench::BenchModule> module;
    std::unique_ptr<bench::DelayProxy> proxy;
    std::unique_ptr<TDM> till;   // through the relay
    std::unique_ptr<TDM> bare;   // through the relay
};

Shop &shop()
{
    static Shop *s = [] {
        auto *s = new Shop;
        s->module = std::make_unique<bench::BenchModule>(DbKind::Postgres);
        setUp(s->module->dm());
        fill(s->module->dm());
        // The relay starts with no delay; each benchmark sets its own delay through setDelayUs
        // before timing.
        s->proxy = std::make_unique<bench::DelayProxy>(s->module->pgHost().toStdString(), s->module->pgPort(), 0);
        s->till = s->module->anotherVia(s->proxy->port());
        s->bare = s->module->anotherVia(s->proxy->port());
        setUp(*s->till);
        setUp(*s->bare);
        // Teardown order matters here. The connections are closed before the relay they run
        // through, and the relay is closed before the server module.
        bench::atTeardown([s] {
            s->till.reset();
            s->bare.reset();
            s->proxy.reset();
            s->module.reset();
            delete s;
        });
        return s;
    }();
    return *s;
}

// Runs before the round-trip counter is reset, so the ticket number, member lookup and goods loads
// are not counted. It picks 10 distinct goods from rng, and each LoadGoods result is dereferenced
// unchecked, so each index must exist in the shop.
SaleTicket makeTicket(TDM &dm, int member, QRandomGenerator &rng)
{
    SaleTicket t;
    t.start(NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo), QDateTime::currentDateTime(), dm.TillNo,
            dm.CurrentOperatorName);
    t.setMember(SaleMemberFromRow(dm.db(), FindMember(dm.db(), memberNo(member))));
    const TicketRules rules = TicketRules::from(dm.params);
    QList<int> goods;
    while (goods.size() < 10) {
        const int g = int(rng.bounded(kGoods));
        if (!goods.contains(g))
            goods << g;
    }
    for (int g : goods)
        t.addPriced(rules, *LoadGoods(dm.db(), goodsNo(g)), Quantity::whole(1), false, 100);
    return t;
}

// The least SQL the same sale needs, each statement prepared once on the connection.
class BareSale {
public:
    // Runs only on PostgreSQL, since registerAll registers nothing without a server, so the lock
    // and cast are fixed here.
    explicit BareSale(Database &db) : m_db(db) {}

    void run(const SaleTicket &t, const QString &introducer)
    {
        const QString lock = QStringLiteral(" FOR UPDATE");
        const QString money = QStringLiteral("CAST(? AS NUMERIC(18,2))");
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString member = t.member().number;
        // BEGIN goes through plain() and is executed directly; every other statement is prepared
        // once and kept.
        plain(QStringLiteral("BEGIN"));
        for (const SaleLine &l : t.lines())
            exec(QStringLiteral("UPDATE 商品档案 SET 库存数量=COALESCE(库存数量,0)-?,销售数量=COALESCE(销售数量,0)+?,"
                                "销售总额=ROUND(COALESCE(销售总额,0)+%1,2) WHERE 编号=?").arg(money),
                 {1.0, 1.0, l.amount.toVariant(), l.goodsNumber});
        // Takes the member row with FOR UPDATE inside the transaction. The result is drained so
        // the connection is free for the next statement.
        exec(QStringLiteral("SELECT 状态,卡内金额,卡内次数,介绍人编号,积分,积分余数 FROM 会员档案 WHERE 编号=?") + lock, {member}, true);
        QStringList tuples;
        QVariantList lines;
        for (const SaleLine &l : t.lines()) {
            // All 10 lines go into one multi-row INSERT: 10 tuples of 19 placeholders, 190 binds.
            // The tuple count is part of the SQL text, so a ticket with another line count would
            // be prepared as a separate statement.
            tuples << QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            lines << t.number << now << l.goodsNumber << l.barcode << l.auxBarcode << l.name << l.attribute << l.category
                  << l.price.toVariant() << 1.0 << l.amount.toVariant() << l.retail.toVariant() << l.retailAmount.toVariant()
                  << 100.0 << l.discountAmount.toVariant() << l.cost.toVariant() << l.profit.toVariant() << 0 << false;
        }
        exec(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,"
                            "单价,数量,合计金额,原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) VALUES ") +
                 tuples.join(QLatin1Char(',')),
             lines);
        exec(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,"
                            "原卡内次数,数量,扣计次总数,总金额,原总金额,折让金额,整单打折率,总利润,应收金额,现金支付,卡内支付,"
                            "找零金额,现卡内余额,现卡内余次,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {t.number, now, QStringLiteral("0001"), QStringLiteral("收银员"), QStringLiteral("现金支付"), member,
              t.member().card, t.member().name, t.member().type, 0.0, 0, 10.0, 0, t.total().toVariant(),
              t.total().toVariant(), 0.0, 100.0, 1.0, t.total().toVariant(), t.total().toVariant(), 0.0, 0.0, 0.0, 0,
              QString()});
        // The member's totals and points in one write; the introducer's share in another.
        exec(QStringLiteral("UPDATE 会员档案 SET 购买数量=COALESCE(购买数量,0)+?,购买总额=ROUND(COALESCE(购买总额,0)+%1,2),"
                            "积分=COALESCE(积分,0)+?,积分余数=? WHERE 编号=?").arg(money),
             {10.0, t.total().toVariant(), 3.0, 0.5, member});
        // Credits one point to the member number passed in. BM_Sale10 passes the next member's
        // number, which always exists among the 200 saved.
        exec(QStringLiteral("UPDATE 会员档案 SET 积分=COALESCE(积分,0)+? WHERE 编号=?"), {1.0, introducer});
        exec(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)"),
             {now, QStringLiteral("收银员"), QStringLiteral("001"), QStringLiteral("[商品销售],单号:") + t.number});
        plain(QStringLiteral("COMMIT"));
    }

private:
    void plain(const QString &sql)
    {
        QSqlQuery q = m_db.query();
        if (!q.exec(sql))
            die(QStringLiteral("bare statement failed: ") + sql);
    }
    // Keyed by the SQL text, so each distinct statement is prepared on its first use and then
    // reused with fresh binds. When read is set, the rows are consumed and finish() releases the
    // result before the next statement runs.
    void exec(const QString &sql, const QVariantList &binds, bool read = false)
    {
        auto it = m_kept.find(sql);
        if (it == m_kept.end()) {
            auto q = std::make_unique<QSqlQuery>(m_db.query());
            if (!q->prepare(sql))
                die(QStringLiteral("prepare failed: ") + sql);
            it = m_kept.emplace(sql, std::move(q)).first;
        }
        QSqlQuery &q = *it->second;
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec())
            die(QStringLiteral("bare statement failed: ") + sql + QLatin1Char(' ') + q.lastError().text());
        if (read) {
            while (q.next())
                benchmark::DoNotOptimize(q.value(0));
            q.finish();
        }
    }
    Database &m_db;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_kept;
};

// Each iteration posts one sale through PostSale on the till connection, then runs the bare
// statements for another sale on the bare connection. Only PostSale's wall time is reported as the
// iteration time. The round-trip counter is reset before each part, so rt_post and rt_bare are
// per-part averages.
void BM_Sale10(benchmark::State &state)
{
    Shop &s = shop();
    s.proxy->setDelayUs(int(state.range(0)));
    // Created per benchmark run, so the first iteration also pays for preparing each bare
    // statement.
    BareSale bare(s.bare->db());
    QRandomGenerator rng(42);
    double postSeconds = 0, bareSeconds = 0;
    std::int64_t postTrips = 0, bareTrips = 0, failures = 0;
    for (auto _ : state) {
        const int member = int(rng.bounded(kMembers));
        const SaleTicket t = makeTicket(*s.till, member, rng);
        Settlement pay;
        pay.due = t.total();
        pay.cash = t.total();
        s.proxy->resetRoundTrips();
        QElapsedTimer timer;
        timer.start();
        const PostSaleResult r = PostSale(*s.till, t, pay);
        const double secs = timer.nsecsElapsed() / 1e9;
        postTrips += s.proxy->roundTrips();
        if (!r)
            ++failures;
        state.SetIterationTime(secs);
        postSeconds += secs;

        const int other = int(rng.bounded(kMembers));
        const SaleTicket b = makeTicket(*s.bare, other, rng);
        s.proxy->resetRoundTrips();
        timer.restart();
        // (other + 1) % kMembers wraps 199 to 0, so the introducer number is always one of the
        // members saved.
        bare.run(b, memberNo((other + 1) % kMembers));
        bareSeconds += timer.nsecsElapsed() / 1e9;
        bareTrips += s.proxy->roundTrips();
    }
    const double n = double(state.iterations());
    if (failures)
        state.counters["failures"] = double(failures);
    state.counters["rt_post"] = double(postTrips) / n;
    state.counters["rt_bare"] = double(bareTrips) / n;
    state.counters["bare_ms"] = bareSeconds * 1000.0 / n;
    // The ratio of summed times. For example, 3 ms of PostSale against 1 ms of bare statements
    // gives 3.
    state.counters["x_bare"] = postSeconds / bareSeconds;
}

// The general lookup of a typed text, as the till looks up what is not a code.
std::optional<GoodsItem> lookUp(TDM &dm, const QString &text)
{
    // The appended condition keeps only rows with 是否注销 false. Asking for at most two numbers is
    // enough to tell a unique match from an ambiguous one: only exactly one match loads the row;
    // none or two give nullopt.
    GoodsQuery query = FindGoodsSql(dm, text);
    query.append(QStringLiteral(" AND 是否注销=?"), {false});
    const QStringList numbers = goodsNumbers(dm.db(), query, 2);
    return numbers.size() == 1 ? LoadGoods(dm.db(), numbers.first()) : std::nullopt;
}

void BM_Scan(benchmark::State &state)
{
    Shop &s = shop();
    s.proxy->setDelayUs(int(state.range(0)));
    Database &bareDb = s.bare->db();
    // Prepared once before the timed loop on the bare connection, so each iteration costs only its
    // execute.
    QSqlQuery point = bareDb.query();
    if (!point.prepare(QStringLiteral("SELECT * FROM 商品档案 WHERE 条形码=?")))
        die(QStringLiteral("prepare failed"));
    QRandomGenerator rng(9);
    double scanSeconds = 0, bareSeconds = 0, lookupSeconds = 0;
    std::int64_t scanTrips = 0, bareTrips = 0, lookupTrips = 0, failures = 0;
    for (auto _ : state) {
        const QString code = barcode(int(rng.bounded(kGoods)));
        QElapsedTimer timer;
        s.proxy->resetRoundTrips();
        timer.start();
#ifdef VT_HAS_SCAN_GOODS
        // decided false or an empty goods result both count as failures; the loop keeps going.
        const ScannedGoods g = ScanGoods(*s.till, code);
        if (!g.decided || !g.goods)
            ++failures;
        benchmark::DoNotOptimize(g.goods);
#else
        const auto g = lookUp(*s.till, code);
        if (!g)
            ++failures;
        benchmark::DoNotOptimize(g);
#endif
        const double secs = timer.nsecsElapsed() / 1e9;
        scanTrips += s.proxy->roundTrips();
        state.SetIterationTime(secs);
        scanSeconds += secs;

        s.proxy->resetRoundTrips();
        timer.restart();
        const auto looked = lookUp(*s.till, code);
        lookupSeconds += timer.nsecsElapsed() / 1e9;
        lookupTrips += s.proxy->roundTrips();
        if (!looked)
            ++failures;

        s.proxy->resetRoundTrips();
        timer.restart();
        point.bindValue(0, code);
        if (!point.exec() || !point.next())
            ++failures;
        // Copies every column into a map so the bare path reads the whole row, as the other two
        // paths load a full goods item.
        QVariantMap row;
        const QSqlRecord rec = point.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), point.value(i));
        benchmark::DoNotOptimize(row);
        point.finish();
        bareSeconds += timer.nsecsElapsed() / 1e9;
        bareTrips += s.proxy->roundTrips();
    }
    const double n = double(state.iterations());
    if (failures)
        state.counters["failures"] = double(failures);
    state.counters["rt_scan"] = double(scanTrips) / n;
    state.counters["rt_lookup"] = double(lookupTrips) / n;
    state.counters["rt_bare"] = double(bareTrips) / n;
    // Reported in microseconds per iteration, matching the Scan unit. x_bare and x_lookup divide
    // each path's total time by the point query's total time.
    state.counters["bare_us"] = bareSeconds * 1e6 / n;
    state.counters["x_bare"] = scanSeconds / bareSeconds;
    state.counters["x_lookup"] = lookupSeconds / bareSeconds;
}

int registerAll()
{
    // Without a configured PostgreSQL server, nothing is registered, because the relay and shop
    // both need one.
    if (!bench::pgConfigured())
        return 0;
    // Two delay settings, 0 and 300 µs per request. Fixed iteration counts keep the number of
    // sales and scans posted to the shared shop the same on every run.
    benchmark::RegisterBenchmark("RoundTrip/Sale10", BM_Sale10)
        ->ArgName("delay_us")->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
    benchmark::RegisterBenchmark("RoundTrip/Scan", BM_Scan)
        ->ArgName("delay_us")->Arg(0)->Arg(300)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
    return 0;
}

// The namespace-scope initializer runs registerAll during static initialisation, before the
// benchmark main reads the registry.
const int registered = registerAll();

} // namespace
