// The funds totals on a shop with three years of history: 1 000 000 tickets and 3 000 000
// ticket lines from 2022 to 2024 (20 operators, 2 shops) and the other documents in
// proportion (50 000 sale returns, 100 000 purchases, 100 000 top-ups, 50 000 new members …).
// VT_BENCH_FUNDS_YEARS=1 puts the same documents into 2024 alone (the earlier layout).
// SQLite on disk, generated once with prepared statements in one transaction into
// /tmp/vt-bench-funds-<years>y.db and copied for each run. PostgreSQL too when VT_TEST_PG
// names a server: a fresh schema filled on each run, at VT_BENCH_FUNDS_PG_SCALE (default
// 0.3: 300 000 tickets) of the sizes, timed by the wall clock.
//   Funds/Month/…, Funds/Year/…: all totals of June 2024 / of 2024 for all shops;
//       Funds/YearCut/…: 2023-07-15 to 2024-07-14 (months cut at both ends).
//       bare: the same range aggregates as plain statements (the floor);
//       totals: the program's operation (x_bare = totals / bare);
//       day_text: the day-text comparisons of the original statements, one query per total
//       (x_bare of it over that of totals = how much faster the program is).
//   Funds/Operators/…: the per-operator window over a month, 20 operators: one grouped
//       pass per query (totals) against one pass per operator (per_operator).
//   Ranking/Year/…: the goods ranking of 2024 by amount.
//   Funds/DayFill/…: the day and month totals made and summed from the documents, as the
//       start-up of a database without them does (one transaction).
// The totals read the stored month and day totals; bare and day_text read the documents.
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/DayTotals.h"
#include "funds/FundsTotals.h"
#include "funds/Rankings.h"
#include "support/BenchDb.h"
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vt;

namespace {

constexpr int kTickets = 1000000;
constexpr int kLinesPerTicket = 3;
constexpr int kOperators = 20;

int spanYears()
{
    const int y = qEnvironmentVariableIntValue("VT_BENCH_FUNDS_YEARS");
    return y > 0 ? y : 3;
}

double pgScale()
{
    bool ok = false;
    const double s = qEnvironmentVariable("VT_BENCH_FUNDS_PG_SCALE").toDouble(&ok);
    return ok && s > 0 ? s : 0.3;
}

QString opName(int i) { return QStringLiteral("收银员%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

// Inserts rows through one prepared statement; on PostgreSQL a few hundred rows per
// statement, as one row per round trip would take most of the run.
class Inserter {
public:
    Inserter(const Database &db, const QString &sql) : m_db(db), m_sql(sql), m_q(db.query())
    {
        m_batch = db.dialect().isPostgres() ? 200 : 1;
        const qsizetype v = sql.indexOf(QStringLiteral("VALUES"));
        m_row = sql.mid(v + 6).trimmed();
        m_head = sql.left(v + 6);
        prepare(m_batch);
    }
    ~Inserter() { flush(); }
    void operator()(const QVariantList &values)
    {
        m_values += values;
        if (++m_rows == m_batch)
            send();
    }

private:
    void prepare(int rows)
    {
        QStringList r;
        for (int i = 0; i < rows; ++i)
            r << m_row;
        m_q = m_db.query();
        if (!m_q.prepare(m_head + QLatin1Char(' ') + r.join(QLatin1Char(','))))
            std::fprintf(stderr, "prepare failed: %s\n", qPrintable(m_sql));
    }
    void send()
    {
        for (int i = 0; i < m_values.size(); ++i)
            m_q.bindValue(i, m_values[i]);
        if (!m_q.exec())
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(m_q.lastError().text()));
        m_values.clear();
        m_rows = 0;
    }
    void flush()
    {
        if (m_rows == 0)
            return;
        prepare(m_rows);
        send();
    }
    const Database &m_db;
    QString m_sql, m_head, m_row;
    QSqlQuery m_q;
    QVariantList m_values;
    int m_batch = 1, m_rows = 0;
};

void fill(Database &db, double scale)
{
    QElapsedTimer timer;
    timer.start();
    QRandomGenerator rng(2024);
    const QDateTime start(QDate(2025 - spanYears(), 1, 1), QTime(0, 0));
    const qint64 spanSecs = start.secsTo(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // Documents come in time order, as a shop writes them: the n-th of N at n/N of the span.
    qint64 at = 0, of = 1;
    auto stamp = [&] { return start.addSecs(spanSecs * at / of + qint64(rng.bounded(60))); };
    auto n = [scale](int full) { return qMax(1, int(full * scale)); };
    auto day = [&] { return dateText(stamp().date()); };
    auto count = [&](qint64 n, qint64 total) { at = n, of = total; };
    auto shop = [&] { return rng.bounded(2) ? QStringLiteral("01") : QStringLiteral("02"); };
    auto op = [&] { return opName(int(rng.bounded(kOperators))); };
    auto cents = [&](int max) { return double(rng.bounded(max * 100)) / 100.0; };

    Transaction tx(db);
    {
        Inserter o(db, QStringLiteral("INSERT INTO 管理员档案 (编号,姓名,权限类型) VALUES (?,?,'管理员')"));
        for (int i = 0; i < kOperators; ++i)
            o({QStringLiteral("%1").arg(i + 10, 4, 10, QLatin1Char('0')), opName(i)});
    }
    {
        Inserter ticket(db, QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员姓名,会员类型,数量,扣计次总数,"
                                           "总金额,总利润,现金支付,卡内支付,找零金额) VALUES (?,?,?,?,'现金',?,?,?,?,0,?,?,?,?,?)"));
        Inserter line(db, QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品名称,商品类型,数量,单价,合计金额,合计利润) "
                                         "VALUES (?,?,?,?,?,?,?,?,?)"));
        const int tickets = n(kTickets);
        for (int t = 0; t < tickets; ++t) {
            count(t, tickets);
            const QString no = QStringLiteral("NO.%1").arg(t, 8, 10, QLatin1Char('0'));
            const QString when = dateTimeText(stamp());
            double total = 0, qty = 0;
            for (int l = 0; l < kLinesPerTicket; ++l) {
                const int g = int(rng.bounded(2000));
                const double q = 1 + rng.bounded(3), price = 1 + g % 50;
                line({no, when, g, QStringLiteral("商品%1").arg(g), QStringLiteral("类型%1").arg(g % 40), q, price, q * price,
                      q * price / 5});
                total += q * price, qty += q;
            }
            const int m = int(rng.bounded(50000));
            ticket({no, when, shop(), op(), m, QStringLiteral("会员%1").arg(m), m % 3 ? QStringLiteral("储值卡") : QStringLiteral("打折卡"),
                    qty, total, total / 5, total + 10, 0.0, 10.0});
        }
    }
    std::fprintf(stderr, "tickets and lines: %lld ms\n", timer.elapsed());
    {
        Inserter r(db, QStringLiteral("INSERT INTO 退货单 (单号,开单时间,店号,操作员,数量,总金额,总减少利润,退付现金,退回卡内) VALUES (?,?,?,?,?,?,?,?,0)"));
        for (int i = 0, e = n(50000); i < e; ++i) {
            count(i, e);
            const double m = cents(100);
            r({QStringLiteral("TH%1").arg(i), dateTimeText(stamp()), shop(), op(), 1 + rng.bounded(3), m, m / 5, m});
        }
        Inserter p(db, QStringLiteral("INSERT INTO 商品进货信息 (店号,操作员,单号,进货数,进货总额,进货日期) VALUES (?,?,?,?,?,?)"));
        for (int i = 0, e = n(100000); i < e; ++i) {
            count(i, e);
            p({shop(), op(), QStringLiteral("JH%1").arg(i / 5), 10 + rng.bounded(90), cents(2000), day()});
        }
        Inserter b(db, QStringLiteral("INSERT INTO 商品退货信息 (店号,操作员,单号,退货数,退货总额,退货日期) VALUES (?,?,?,?,?,?)"));
        for (int i = 0, e = n(10000); i < e; ++i) {
            count(i, e);
            b({shop(), op(), QStringLiteral("TH%1").arg(i), 1 + rng.bounded(9), cents(200), day()});
        }
        Inserter mem(db, QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,操作员,办卡押金,登记日期,状态,类型) VALUES (?,?,?,?,?,?,?,'生效中','储值卡')"));
        for (int i = 0, e = n(50000); i < e; ++i) {
            count(i, e);
            mem({QStringLiteral("M%1").arg(i), QStringLiteral("K%1").arg(i), QStringLiteral("会员%1").arg(i), shop(), op(),
                 double(rng.bounded(3) * 10), day()});
        }
        Inserter c(db, QStringLiteral("INSERT INTO 会员注销信息 (店号,会员编号,注销操作员,注销日期,返还办卡押金,返还卡内余额,是否恢复,恢复日期,恢复操作员,"
                                      "收取办卡押金,收取充值金额) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 0, e = n(5000); i < e; ++i) {
            count(i, e);
            const bool back = i % 2 == 0;
            c({shop(), QStringLiteral("M%1").arg(i), op(), day(), 10.0, cents(100), back, back ? QVariant(day()) : QVariant(),
               back ? QVariant(op()) : QVariant(), 10.0, cents(50)});
        }
        Inserter top(db, QStringLiteral("INSERT INTO 会员充值 (店号,操作员,会员编号,充值金额,充值日期) VALUES (?,?,?,?,?)"));
        for (int i = 0, e = n(100000); i < e; ++i) {
            count(i, e);
            top({shop(), op(), QStringLiteral("M%1").arg(i % 50000), cents(500), day()});
        }
        Inserter cnt(db, QStringLiteral("INSERT INTO 会员充次 (店号,操作员,会员编号,充次金额,充次日期) VALUES (?,?,?,?,?)"));
        for (int i = 0, e = n(20000); i < e; ++i) {
            count(i, e);
            cnt({shop(), op(), QStringLiteral("M%1").arg(i), cents(300), day()});
        }
        Inserter io(db, QStringLiteral("INSERT INTO 日常收支信息 (店号,操作员,收支类型,收支金额,收支日期,登记日期) VALUES (?,?,'杂项',?,?,?)"));
        for (int i = 0, e = n(20000); i < e; ++i) {
            count(i, e);
            const QString d = day();
            io({shop(), op(), rng.bounded(2) ? cents(300) : -cents(300) - 0.01, d, d});
        }
        Inserter pd(db, QStringLiteral("INSERT INTO 商品盘点 (店号,操作员,盘盈数量,盘盈金额,盘亏数量,盘亏金额,盘点日期) VALUES (?,?,?,?,?,?,?)"));
        for (int i = 0, e = n(20000); i < e; ++i) {
            count(i, e);
            pd({shop(), op(), rng.bounded(3), cents(50), rng.bounded(3), cents(50), day()});
        }
        Inserter bs(db, QStringLiteral("INSERT INTO 商品报损 (店号,操作员,报损数量,损失金额,报损日期) VALUES (?,?,?,?,?)"));
        for (int i = 0, e = n(10000); i < e; ++i) {
            count(i, e);
            bs({shop(), op(), 1 + rng.bounded(5), cents(80), day()});
        }
        Inserter dep(db, QStringLiteral("INSERT INTO 会员办卡押金处理 (店号,操作员,会员编号,操作属性,金额,处理日期) VALUES (?,?,?,'交纳押金',?,?)"));
        for (int i = 0, e = n(5000); i < e; ++i) {
            count(i, e);
            dep({shop(), op(), QStringLiteral("M%1").arg(i), double(10 * (1 + rng.bounded(3))), day()});
        }
    }
    tx.commit();
    if (db.dialect().isPostgres()) {
        // The visibility map too, so index-only reads need not visit the rows. Table by
        // table: a bare VACUUM would go through every schema on the server.
        for (const char *t : {"管理员档案", "销售单", "销售单信息", "退货单", "商品进货信息", "商品退货信息", "会员档案", "会员注销信息",
                              "会员充值", "会员充次", "日常收支信息", "商品盘点", "商品报损", "会员办卡押金处理", "资金日汇总", "资金月汇总"})
            db.run(QStringLiteral("VACUUM ANALYZE ") + QString::fromUtf8(t));
    } else {
        db.run(QStringLiteral("ANALYZE"));
    }
    std::fprintf(stderr, "generated in %lld ms\n", timer.elapsed());
}

bench::BenchModule *module(DbKind kind)
{
    static bench::BenchModule *modules[2] = {nullptr, nullptr};
    bench::BenchModule *&m = modules[kind == DbKind::Postgres ? 1 : 0];
    if (m)
        return m;
    bench::atTeardown([&m] { delete m; m = nullptr; });
    if (kind == DbKind::Postgres) {
        m = new bench::BenchModule(DbKind::Postgres);
        fill(m->db(), pgScale());
        return m;
    }
    const QString kept = QStringLiteral("/tmp/vt-bench-funds-%1y.db").arg(spanYears());
    if (QFile::exists(kept)) {
        QElapsedTimer t;
        t.start();
        m = new bench::BenchModule(DbKind::Sqlite, kept);
        std::fprintf(stderr, "copied and opened in %lld ms\n", t.elapsed());
    } else {
        m = new bench::BenchModule(DbKind::Sqlite);
        fill(m->db(), 1.0);
        if (!m->saveCopy(kept))
            std::fprintf(stderr, "could not keep %s\n", qPrintable(kept));
    }
    return m;
}

// One aggregate statement of the totals: table, date column, operator column, sums.
struct Stmt {
    const char *table, *date, *op, *sums, *extra;
};
const Stmt kStmts[] = {
    {"销售单", "开单时间", "操作员", "SUM(数量),SUM(总金额),SUM(扣计次总数),SUM(总利润),SUM(COALESCE(现金支付,0)-COALESCE(找零金额,0)),SUM(卡内支付)", ""},
    {"退货单", "开单时间", "操作员", "SUM(数量),SUM(总金额),SUM(总减少利润),SUM(退付现金),SUM(退回卡内)", ""},
    {"商品进货信息", "进货日期", "操作员", "SUM(进货数),SUM(进货总额)", ""},
    {"商品退货信息", "退货日期", "操作员", "SUM(退货数),SUM(退货总额)", ""},
    {"会员档案", "登记日期", "操作员", "COUNT(*),SUM(办卡押金)", ""},
    {"会员办卡押金处理", "处理日期", "操作员", "SUM(金额)", ""},
    {"会员注销信息", "注销日期", "注销操作员", "COUNT(*),SUM(COALESCE(返还办卡押金,0)+COALESCE(返还卡内余额,0))", ""},
    {"会员注销信息", "恢复日期", "恢复操作员", "COUNT(*),SUM(COALESCE(收取办卡押金,0)+COALESCE(收取充值金额,0))", " AND 是否恢复=TRUE"},
    {"会员充值", "充值日期", "操作员", "SUM(充值金额)", ""},
    {"会员充次", "充次日期", "操作员", "SUM(充次金额)", ""},
    {"日常收支信息", "登记日期", "操作员", "SUM(收支金额),SUM(CASE WHEN 收支金额>0 THEN 收支金额 END)", ""},
    {"商品盘点", "盘点日期", "操作员", "SUM(盘盈数量),SUM(盘盈金额),SUM(盘亏数量),SUM(盘亏金额)", ""},
    {"商品报损", "报损日期", "操作员", "SUM(报损数量),SUM(损失金额)", ""},
};

// The floor: the same range aggregates as plain statements, results read and dropped.
void bareTotals(const Database &db, const Period &p)
{
    const QVariantList binds{dateText(p.first), dateText(p.last.addDays(1))};
    for (const Stmt &s : kStmts) {
        QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM %2 WHERE %3>=? AND %3<?%4")
                                 .arg(QString::fromUtf8(s.sums), QString::fromUtf8(s.table), QString::fromUtf8(s.date),
                                      QString::fromUtf8(s.extra)),
                             binds);
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    }
    QSqlQuery q = db.run(QStringLiteral("SELECT SUM(金额) FROM 会员办卡押金处理 WHERE 处理日期>=?"), {dateText(p.last.addDays(1))});
    q.next();
}

// The original statements: the day of each row as text compared with the two dates, one
// statement per group of totals (daily income apart from the daily total), operator filter
// appended when given.
void dayTextTotals(const Database &db, const Period &p, const QString &op = {})
{
    const QString d1 = db.dialect().quoteText(dateText(p.first)), d2 = db.dialect().quoteText(dateText(p.last));
    auto run = [&](QString sql) {
        sql.replace(QStringLiteral(":D1"), d1).replace(QStringLiteral(":D2"), d2);
        QSqlQuery q = db.run(sql);
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    };
    for (const Stmt &s : kStmts) {
        const QString day = db.dialect().dateTextExpr(QString::fromUtf8(s.date));
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3>=:D1 AND %3<=:D2%4")
                          .arg(QString::fromUtf8(s.sums), QString::fromUtf8(s.table), day, QString::fromUtf8(s.extra));
        if (!op.isEmpty())
            sql += QStringLiteral(" AND %1=%2").arg(QString::fromUtf8(s.op), db.dialect().quoteText(op));
        run(sql);
        if (QString::fromUtf8(s.table) == QStringLiteral("日常收支信息"))
            run(sql.replace(QStringLiteral(" WHERE "), QStringLiteral(" WHERE 收支金额>0 AND ")));
    }
    run(QStringLiteral("SELECT SUM(金额) FROM 会员办卡押金处理 WHERE %1>:D2").arg(db.dialect().dateTextExpr(QStringLiteral("处理日期"))));
}

const Period kMonth{QDate(2024, 6, 1), QDate(2024, 6, 30)};
const Period kYear{QDate(2024, 1, 1), QDate(2024, 12, 31)};
// A year cut inside months at both ends: most days come from month rows, the ends from day rows.
const Period kYearCut{QDate(2023, 7, 15), QDate(2024, 7, 14)};

void BM_Bare(benchmark::State &state, Period p, DbKind kind)
{
    Database &db = module(kind)->db();
    for (auto _ : state)
        bareTotals(db, p);
}

void BM_Totals(benchmark::State &state, Period p, DbKind kind)
{
    Database &db = module(kind)->db();
    FundsRequest r;
    r.period = p;
    Money total;
    for (auto _ : state)
        total = computeFunds(db, r).合计金额();
    state.counters["合计金额"] = total.toDouble();
}

void BM_DayText(benchmark::State &state, Period p, DbKind kind)
{
    Database &db = module(kind)->db();
    for (auto _ : state)
        dayTextTotals(db, p);
}

void BM_Operators(benchmark::State &state, bool grouped, DbKind kind)
{
    Database &db = module(kind)->db();
    FundsRequest r;
    r.period = kMonth;
    r.byOperator = true;
    for (auto _ : state) {
        if (grouped) {
            benchmark::DoNotOptimize(computeFundsTotals(db, r).size());
        } else {
            for (int i = 0; i < kOperators; ++i)
                dayTextTotals(db, kMonth, opName(i));
        }
    }
}

void BM_DayFill(benchmark::State &state, DbKind kind)
{
    Database &db = module(kind)->db();
    for (auto _ : state) {
        Transaction tx(db);
        daytotals::drop(db);
        daytotals::ensure(db);
        tx.commit();
    }
    state.counters["rows"] = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 资金日汇总")).toDouble();
    state.counters["month_rows"] = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 资金月汇总")).toDouble();
}

void BM_RankingBare(benchmark::State &state, DbKind kind)
{
    Database &db = module(kind)->db();
    for (auto _ : state) {
        QSqlQuery q = db.run(QStringLiteral("SELECT 商品名称,SUM(数量),SUM(合计金额) FROM 销售单信息 WHERE 销售时间>=? AND 销售时间<? "
                                            "GROUP BY 商品名称 ORDER BY SUM(合计金额) DESC"),
                             {dateText(kYear.first), dateText(kYear.last.addDays(1))});
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    }
}

void BM_RankingDayText(benchmark::State &state, DbKind kind)
{
    Database &db = module(kind)->db();
    const QString day = db.dialect().dateTextExpr(QStringLiteral("销售时间"));
    for (auto _ : state) {
        QSqlQuery q = db.run(QStringLiteral("SELECT 商品名称,SUM(数量),SUM(合计金额) FROM 销售单信息 WHERE %1>=? AND %1<=? "
                                            "GROUP BY 商品名称 ORDER BY SUM(合计金额) DESC").arg(day),
                             {dateText(kYear.first), dateText(kYear.last)});
        while (q.next())
            benchmark::DoNotOptimize(q.value(0));
    }
}

void BM_Ranking(benchmark::State &state, DbKind kind)
{
    Database &db = module(kind)->db();
    for (auto _ : state)
        benchmark::DoNotOptimize(computeRanking(db, RankKind::Goods, kYear, true).size());
}

int registerAll()
{
    using benchmark::RegisterBenchmark;
    std::vector<std::pair<std::string, DbKind>> kinds{{"SQLite", DbKind::Sqlite}};
    if (bench::pgConfigured())
        kinds.emplace_back("PG", DbKind::Postgres);
    for (const auto &[dialect, kind] : kinds) {
        // The server does the work on PostgreSQL: time it by the wall clock.
        auto unit = [pg = kind == DbKind::Postgres](benchmark::internal::Benchmark *b) {
            b->Unit(benchmark::kMillisecond);
            if (pg)
                b->UseRealTime();
            return b;
        };
        for (const auto &[name, p] : {std::pair{std::string("Month"), kMonth}, std::pair{std::string("Year"), kYear},
                                      std::pair{std::string("YearCut"), kYearCut}}) {
            const std::string g = "Funds/" + name + "/" + dialect + "/";
            unit(RegisterBenchmark((g + "bare").c_str(), BM_Bare, p, kind))->MinTime(1.0);
            unit(RegisterBenchmark((g + "totals").c_str(), BM_Totals, p, kind))->MinTime(1.0);
            unit(RegisterBenchmark((g + "day_text").c_str(), BM_DayText, p, kind))->Iterations(3);
        }
        const std::string o = "Funds/Operators/" + dialect + "/", r = "Ranking/Year/" + dialect + "/";
        unit(RegisterBenchmark((o + "bare").c_str(), BM_Operators, true, kind))->MinTime(1.0);
        unit(RegisterBenchmark((o + "per_operator").c_str(), BM_Operators, false, kind))->Iterations(1);
        unit(RegisterBenchmark(("Funds/DayFill/" + dialect).c_str(), BM_DayFill, kind))->Iterations(1);
        unit(RegisterBenchmark((r + "bare").c_str(), BM_RankingBare, kind))->MinTime(1.0);
        unit(RegisterBenchmark((r + "goods").c_str(), BM_Ranking, kind))->MinTime(1.0);
        unit(RegisterBenchmark((r + "day_text").c_str(), BM_RankingDayText, kind))->Iterations(3);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
