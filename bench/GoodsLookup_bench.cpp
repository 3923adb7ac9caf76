// The goods lookup, the pick list and the label sheet on 200 000 goods. SQLite on disk
// (generated once into /tmp/vt-bench-goods.db and reused); PostgreSQL too when VT_TEST_PG
// names a server. Each lookup is timed next to the bare query it is held against, in turn
// within one run: the counters give both times and their ratio.
#include "framework/Database.h"
#include "framework/Pinyin.h"
#include "framework/PinyinSearch.h"
#include "framework/Schema.h"
#include "framework/TextSearch.h"
#include "stock/Barcode.h"
#include "stock/GoodsLookup.h"
#include "stock/LabelLayout.h"
#include "stock/widgets/LabelRenderer.h"
#include "support/BenchDb.h"
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace vt;

namespace {

constexpr int kGoods = 200000;
bool g_wallClock = false;   // see seconds()
// VT_BENCH_GOODS_DB names another file (benchmarks of two builds side by side).
const QByteArray kFile = qEnvironmentVariableIsSet("VT_BENCH_GOODS_DB") ? qgetenv("VT_BENCH_GOODS_DB")
                                                                         : QByteArray("/tmp/vt-bench-goods.db");

const char *const kBrands[] = {"康师傅", "统一", "娃哈哈", "农夫山泉", "蒙牛", "伊利", "光明", "旺旺", "达利园", "好丽友",
                               "乐事", "可口可乐", "百事", "雀巢", "立白", "蓝月亮", "舒肤佳", "海飞丝", "洁柔", "维达",
                               "心相印", "金龙鱼", "鲁花", "福临门", "海天", "李锦记", "老干妈", "太太乐", "双汇", "雨润",
                               "三只松鼠", "良品铺子", "百草味", "徐福记", "德芙", "奥利奥", "青岛", "雪花", "燕京", "王老吉"};
const char *const kFlavours[] = {"原味", "香辣", "草莓", "麻辣", "红烧"};
const char *const kProducts[] = {"方便面", "纯净水", "酸奶", "牛奶", "饼干", "薯片", "果汁", "咖啡", "洗衣液", "沐浴露",
                                 "洗发水", "抽纸", "食用油", "酱油", "火腿肠", "坚果", "糖果", "巧克力", "啤酒", "凉茶"};
const char *const kSizes[] = {"100g", "120g", "150g", "200g", "250g", "300g", "350g", "400g", "450g", "500g",
                              "250ml", "330ml", "350ml", "500ml", "550ml", "600ml", "1L", "1.5L", "2L", "5L",
                              "1kg", "2kg", "2.5kg", "5kg", "10kg", "6支装", "8支装", "10支装", "12支装", "24支装",
                              "3包", "5包", "6包", "10包", "20包", "1盒", "2盒", "3盒", "6盒", "12盒",
                              "1袋", "2袋", "5袋", "1瓶", "2瓶", "6瓶", "12瓶", "1箱", "2箱", "礼盒装"};

// Goods i: every combination of brand, flavour, product and size once.
QString goodsName(int i)
{
    const int size = i % 50, product = (i / 50) % 20, flavour = (i / 1000) % 5, brand = (i / 5000) % 40;
    return QString::fromUtf8(kBrands[brand]) + QString::fromUtf8(kFlavours[flavour]) + QString::fromUtf8(kProducts[product]) +
           QString::fromUtf8(kSizes[size]);
}
QString goodsNumber(int i) { return QStringLiteral("0001%1").arg(i, 7, 10, QLatin1Char('0')); }
QString ean13(int i)
{
    const QString body = QStringLiteral("69%1").arg(qint64(i) * 7919 % 10000000000LL, 10, 10, QLatin1Char('0'));
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += (body.at(k).unicode() - '0') * (k % 2 ? 3 : 1);
    return body + QString::number((10 - sum % 10) % 10);
}
QString auxBarcode(int i) { return i % 10 == 0 ? QStringLiteral("A%1").arg(i, 8, 10, QLatin1Char('0')) : QString(); }

void fill(Database &db)
{
    Transaction tx(db);
    db.run(QStringLiteral("DELETE FROM 商品档案"));
    constexpr int kBlock = 250;
    for (int from = 0; from < kGoods; from += kBlock) {
        QStringList rows;
        QVariantList binds;
        for (int i = from; i < std::min(kGoods, from + kBlock); ++i) {
            rows << QStringLiteral("(?,?,?,?,?,'普通商品','食品',?,?,?,?,?,?,?,?,'2024-01-02','系统管理员',0,0,0,0,0,0,0,0,0,0)");
            const QString name = goodsName(i);
            binds << goodsNumber(i) << name << ean13(i) << auxBarcode(i) << PinyinInitials(name)
                  << QStringLiteral("%1.50").arg(i % 90) << QStringLiteral("%1.00").arg(i % 90 + 5) << 0 << i % 300
                  << true << true << false << (i % 50 == 0);
        }
        db.run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,进货价,零售价,最低售价,库存数量,"
                              "是否参与积分,是否参与打折,是否参与计次,是否注销,登记日期,操作员,进货数量,进货总额,销售数量,销售总额,"
                              "报损数量,报损总额,盘亏数量,盘亏总额,盘盈数量,盘盈总额) VALUES ") +
                   rows.join(QLatin1Char(',')),
               binds);
    }
    // As an import does: the names become searchable by their other readings.
    pinyinsearch::noteMissing(db);
    tx.commit();
}

enum class Kind { Sqlite, Pg };

Database &goodsDb(Kind kind)
{
    g_wallClock = kind == Kind::Pg;
    static Database *lite = nullptr;
    static std::unique_ptr<bench::BenchPg> *pg = new std::unique_ptr<bench::BenchPg>;
    if (kind == Kind::Sqlite) {
        if (!lite) {
            bench::ensureApp();
            lite = new Database;
            ConnectionSettings s;
            s.kind = DbKind::Sqlite;
            s.sqliteFile = QString::fromUtf8(kFile);
            QString err;
            if (!lite->open(s, &err)) {
                std::fprintf(stderr, "cannot open %s: %s\n", kFile.constData(), qPrintable(err));
                std::abort();
            }
            schema::ensure(*lite);
            if (lite->scalar(QStringLiteral("SELECT count(*) FROM 商品档案")).toInt() != kGoods) {
                std::fprintf(stderr, "generating %s (once) ...\n", kFile.constData());
                fill(*lite);
                lite->run(QStringLiteral("ANALYZE"));
            }
            Database *d = lite;
            bench::atTeardown([d] { delete d; });
        }
        return *lite;
    }
    if (!*pg) {
        *pg = std::make_unique<bench::BenchPg>();
        std::fprintf(stderr, "filling PostgreSQL with %d goods ...\n", kGoods);
        fill((*pg)->db());
        (*pg)->db().run(QStringLiteral("ANALYZE 商品档案"));
        bench::atTeardown([] { pg->reset(); });
    }
    return (*pg)->db();
}

// Runs a statement and reads every value of every row, as a window would; the row count.
int readAll(const Database &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = db.run(sql, binds);
    const int columns = q.record().count();
    int n = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++n;
    }
    return n;
}

using Work = std::function<int(int i)>;

// SQLite works in this thread: its CPU time, as on a shared machine wall time mostly
// measures the neighbours. PostgreSQL works in the server: wall time.
double seconds()
{
    timespec ts{};
    clock_gettime(g_wallClock ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Times `work` (thread CPU time) as the benchmark and `bare` for about as long in the same
// run; counters: rows found, the bare query's time and work/bare. They take turns in
// stretches of some 50 ms, so both meet the same load on a shared machine, while a scan
// does not evict a look-up's pages before every single look-up.
void timedAgainst(benchmark::State &state, const Work &work, const Work &bare)
{
    constexpr double kStretch = 0.05;
    double workSec = 0, bareSec = 0, stretch = 0;
    int64_t rows = 0, i = 0, n = 0;
    auto runBare = [&](double atLeast) {
        double spent = 0;
        do {
            const double t0 = seconds();
            benchmark::DoNotOptimize(bare(int(n)));
            spent += seconds() - t0;
            ++n;
        } while (spent < atLeast);
        bareSec += spent;
    };
    for (auto _ : state) {
        const double t0 = seconds();
        rows += work(int(i));
        const double w = seconds() - t0;
        workSec += w;
        stretch += w;
        state.SetIterationTime(w);
        ++i;
        if (stretch >= kStretch) {
            state.PauseTiming();
            runBare(stretch);
            stretch = 0;
            state.ResumeTiming();
        }
    }
    if (n == 0 || stretch > 0)
        runBare(stretch);
    const double bareEach = bareSec / double(n);
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
    state.counters["bare_us"] = bareEach * 1e6;
    state.counters["ratio"] = bareEach > 0 && i ? workSec / double(i) / bareEach : 0;
}

const GoodsFilter kAllItems;

// The lookup as the sale window runs it: FindGoodsSql, its own condition, then the first two
// numbers in 编号 order (enough to tell none, one and several apart).
int lookupRows(const Database &db, const QString &text)
{
    GoodsQuery q = FindGoodsSql(db, kAllItems, text);
    q.append(QStringLiteral(" AND 是否注销=?"), {false});
    return int(goodsNumbers(db, q, 2).size());
}

// The i-th goods of a spread over the whole table (64-bit: i grows past what int * 104729 holds).
int spread(int i) { return int(qint64(i) * 104729 % kGoods); }

// The point query the lookup is held against, prepared for each run as the program's other
// reads are, or kept prepared on the connection as the lookup keeps its own statements.
int pointQuery(const Database &db, const QString &column, const QString &value, bool kept)
{
    const QString sql = QStringLiteral("SELECT 编号, ID FROM 商品档案 WHERE %1=?").arg(column);
    if (!kept)
        return readAll(db, sql, {value});
    QSqlQuery &q = db.runPrepared(sql, {value});
    int n = 0;
    while (q.next()) {
        benchmark::DoNotOptimize(q.value(0));
        benchmark::DoNotOptimize(q.value(1));
        ++n;
    }
    q.finish();
    return n;
}

void BM_LookupByBarcode(benchmark::State &state, Kind kind, bool keptBare)
{
    Database &db = goodsDb(kind);
    timedAgainst(
        state, [&](int i) { return lookupRows(db, ean13(spread(i))); },
        [&](int i) { return pointQuery(db, QStringLiteral("条形码"), ean13(spread(i)), keptBare); });
}

void BM_LookupByNumber(benchmark::State &state, Kind kind, bool keptBare)
{
    Database &db = goodsDb(kind);
    timedAgainst(
        state, [&](int i) { return lookupRows(db, goodsNumber(spread(i))); },
        [&](int i) { return pointQuery(db, QStringLiteral("编号"), goodsNumber(spread(i)), keptBare); });
}

// A name or pinyin part against the plain LIKE scan of the same column.
void BM_Contains(benchmark::State &state, Kind kind, QString column, QStringList terms)
{
    Database &db = goodsDb(kind);
    const bool pinyin = column == QStringLiteral("拼音简码");
    const GoodsFilter only{false, false, false, !pinyin, pinyin};
    const QString like = kind == Kind::Pg ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    timedAgainst(
        state,
        [&](int i) {
            const GoodsQuery q = FindGoodsSql(db, only, terms.at(i % terms.size()));
            return readAll(db, q.sql(), q.binds());
        },
        [&](int i) {
            return readAll(db, QStringLiteral("SELECT * FROM 商品档案 WHERE %1 %2 ?").arg(column, like),
                           {QLatin1Char('%') + terms.at(i % terms.size()) + QLatin1Char('%')});
        });
}

// The whole lookup (all five items) for short terms, against the same five terms written as
// plain LIKE (what the lookup would be without the index machinery).
void BM_ShortTerm(benchmark::State &state, Kind kind, QStringList terms)
{
    Database &db = goodsDb(kind);
    const QString like = kind == Kind::Pg ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    timedAgainst(
        state,
        [&](int i) {
            const GoodsQuery q = FindGoodsSql(db, kAllItems, terms.at(i % terms.size()));
            return readAll(db, q.sql(), q.binds());
        },
        [&](int i) {
            const QString t = terms.at(i % terms.size());
            const QString p = QLatin1Char('%') + t + QLatin1Char('%');
            return readAll(db, QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=? OR 条形码=? OR 辅助条码=? OR 名称 %1 ? OR 拼音简码 %1 ?").arg(like),
                           {t, t, t, p, p});
        });
}

// The pick list's first block as the search field is typed, against reading the first 200
// rows of the table in 编号 order.
void BM_PickFirstBlock(benchmark::State &state, Kind kind, QString text)
{
    Database &db = goodsDb(kind);
    timedAgainst(
        state,
        [&](int) {
            const GoodsPickQuery q(db, FindGoodsSql(db, kAllItems, text, 2000));   // as the pick list types
            return int(q.firstPage(200).rows.size());
        },
        [&](int) { return readAll(db, QStringLiteral("SELECT * FROM 商品档案 ORDER BY 编号 LIMIT 200"), {}); });
}

// Labels of 1 000 goods: rows loaded, barcodes drawn, 42 sheets written as PDF.
void BM_LabelSheet(benchmark::State &state, Kind kind)
{
    Database &db = goodsDb(kind);
    QStringList numbers;
    for (int i = 0; i < 1000; ++i)
        numbers << goodsNumber(i * 197 % kGoods);
    const LabelLayout layout = LabelLayout::defaults();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("labels.pdf"));
    int pages = 0;
    for (auto _ : state) {
        const QList<LabelGoods> goods = loadLabelGoods(db, layout, numbers);
        QString err;
        LabelRenderStats stats;
        if (!saveLabelsPdf(file, layout, goods, 203, &err, &stats))
            state.SkipWithError(qPrintable(err));
        pages = stats.pages;
    }
    state.counters["pages"] = pages;
    state.counters["PDF_MB"] = double(QFile(file).size()) / 1048576.0;
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<const char *, Kind>> kinds{{"SQLite", Kind::Sqlite}};
    if (bench::pgConfigured())
        kinds.emplace_back("PG", Kind::Pg);
    const QString name = QStringLiteral("名称"), pinyin = QStringLiteral("拼音简码");
    for (const auto &[dialect, kind] : kinds) {
        const std::string base = std::string("Goods/") + dialect;
        auto timed = [](benchmark::internal::Benchmark *b) { b->UseManualTime()->Unit(benchmark::kMicrosecond); };
        timed(RegisterBenchmark((base + "/Lookup/ByBarcode(vs point query)").c_str(), BM_LookupByBarcode, kind, false));
        timed(RegisterBenchmark((base + "/Lookup/ByNumber(vs point query)").c_str(), BM_LookupByNumber, kind, false));
        timed(RegisterBenchmark((base + "/Lookup/ByBarcode(vs kept point query)").c_str(), BM_LookupByBarcode, kind, true));
        timed(RegisterBenchmark((base + "/Lookup/ByNumber(vs kept point query)").c_str(), BM_LookupByNumber, kind, true));
        // a full name (1 row), a brand and product (250 rows), a rare run of characters (40 rows)
        timed(RegisterBenchmark((base + "/Contains/Name/few(vs LIKE scan)").c_str(), BM_Contains, kind, name,
                                QStringList{QStringLiteral("康师傅红烧方便面120g"), QStringLiteral("味酱油1.5L"),
                                            QStringLiteral("雀巢香辣咖啡礼盒装")}));
        timed(RegisterBenchmark((base + "/Contains/Name/250(vs LIKE scan)").c_str(), BM_Contains, kind, name,
                                QStringList{QStringLiteral("雨润原味火腿肠"), QStringLiteral("德芙草莓巧克力")}));
        timed(RegisterBenchmark((base + "/Contains/Pinyin/few(vs LIKE scan)").c_str(), BM_Contains, kind, pinyin,
                                QStringList{QStringLiteral("KSFHSFBM120G"), QStringLiteral("QCXLKF"), QStringLiteral("ddjy")}));
        // codes typed by another reading (乐事 as YS, 可口可乐 as KKKY): the names of the other readings' table
        timed(RegisterBenchmark((base + "/Contains/Pinyin/other reading(vs LIKE scan)").c_str(), BM_Contains, kind, pinyin,
                                QStringList{QStringLiteral("YSYWSP"), QStringLiteral("KKKYYW"), QStringLiteral("xlgf")}));
        timed(RegisterBenchmark((base + "/ShortTerm/1-2 chars(vs LIKE scan)").c_str(), BM_ShortTerm, kind,
                                QStringList{QStringLiteral("礼"), QStringLiteral("QC"), QStringLiteral("5L"), QStringLiteral("凉茶")}));
        timed(RegisterBenchmark((base + "/PickList/FirstBlock/empty(vs first 200 rows)").c_str(), BM_PickFirstBlock, kind, QString()));
        timed(RegisterBenchmark((base + "/PickList/FirstBlock/1 char(vs first 200 rows)").c_str(), BM_PickFirstBlock, kind,
                                QStringLiteral("茶")));
        timed(RegisterBenchmark((base + "/PickList/FirstBlock/3 chars(vs first 200 rows)").c_str(), BM_PickFirstBlock, kind,
                                QStringLiteral("巧克力")));
        RegisterBenchmark((base + "/Labels/1000 goods to PDF").c_str(), BM_LabelSheet, kind)->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
