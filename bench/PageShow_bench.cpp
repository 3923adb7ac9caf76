// Paged lists on a SQLite file of shop size: 200 000 members and 2 000 000 sale lines.
// The file is generated once into /tmp/vt-bench-pageshow.db and reused by later runs.
// Each page operation is measured next to the bare key-range query it stands for.
#include "framework/PageShow.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "support/BenchDb.h"
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vt;

namespace {

constexpr int kMembers = 200000;
constexpr int kSaleLines = 2000000;
const char *const kFile = "/tmp/vt-bench-pageshow.db";

const QString kMemberList = QStringLiteral("select * from 会员档案 order by 编号");
const QString kMemberSums = QStringLiteral("卡内金额|卡内次数|积分|购买总额");
const QString kSaleList = QStringLiteral("select * from 销售单信息 order by 销售时间 desc");
const QString kSaleSums = QStringLiteral("数量|合计金额|合计利润|数量*单价");

void generate(Database &db)
{
    static const char *types[] = {"储值卡", "打折卡", "计次卡"};
    Transaction tx(db);
    db.run(QStringLiteral("DELETE FROM 会员档案"));
    db.run(QStringLiteral("DELETE FROM 销售单信息"));
    {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral(
            "INSERT INTO 会员档案 (编号,卡号,姓名,店号,性别,出生日期,类型,级别,登记日期,操作员,办卡押金,卡内金额,卡内次数,"
            "积分,状态,联系电话,住址,购买数量,购买总额) VALUES (?,?,?,'0001',?,?,?,'普通',?,'系统管理员',10,?,?,?,'生效中',?,?,?,?)"));
        const QDate base(1960, 1, 1);
        for (int i = 0; i < kMembers; ++i) {
            // numbers not in key order, as after imports and deletions
            const int no = (i * 7919) % kMembers;
            ins.addBindValue(QStringLiteral("0001%1").arg(no, 6, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("8%1").arg(no, 9, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("会员%1").arg(i));
            ins.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            ins.addBindValue(dateText(base.addDays(i % 15000)));
            ins.addBindValue(QString::fromUtf8(types[i % 3]));
            ins.addBindValue(dateText(QDate(2015, 1, 1).addDays(i % 3000)));
            ins.addBindValue(double(i % 100000) / 100.0);
            ins.addBindValue(i % 20);
            ins.addBindValue(i % 5000);
            ins.addBindValue(QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("某市某区某路%1号").arg(i % 999));
            ins.addBindValue(i % 300);
            ins.addBindValue(double(i % 500000) / 10.0);
            if (!ins.exec())
                std::abort();
        }
    }
    {
        QSqlQuery ins = db.query();
        ins.prepare(QStringLiteral(
            "INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,数量,单价,合计金额,"
            "原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) VALUES (?,?,?,?,'',?,'普通商品',?,?,?,?,?,?,100,0,?,?,0,?)"));
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0));
        for (int i = 0; i < kSaleLines; ++i) {
            const int goods = (i * 31) % 20000;
            const double qty = 1 + i % 5;
            const double price = 1 + (goods % 500) / 10.0;
            ins.addBindValue(QStringLiteral("NO.0001001%1").arg(i / 3, 9, 10, QLatin1Char('0')));
            ins.addBindValue(dateTimeText(start.addSecs(qint64(i) * 60)));
            ins.addBindValue(QStringLiteral("SP%1").arg(goods, 6, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("69%1").arg(goods, 11, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("商品%1").arg(goods));
            ins.addBindValue(QStringLiteral("类型%1").arg(goods % 40));
            ins.addBindValue(qty);
            ins.addBindValue(price);
            ins.addBindValue(roundTo2(qty * price));
            ins.addBindValue(price);
            ins.addBindValue(roundTo2(qty * price));
            ins.addBindValue(roundTo2(price * 0.7));
            ins.addBindValue(roundTo2(qty * price * 0.3));
            ins.addBindValue(i % 97 == 0);
            if (!ins.exec())
                std::abort();
        }
    }
    tx.commit();
}

Database &benchDb()
{
    static Database *db = [] {
        bench::ensureApp();
        auto *d = new Database;
        ConnectionSettings s;
        s.kind = DbKind::Sqlite;
        s.sqliteFile = QString::fromUtf8(kFile);
        QString err;
        if (!d->open(s, &err)) {
            std::fprintf(stderr, "cannot open %s: %s\n", kFile, qPrintable(err));
            std::abort();
        }
        schema::ensure(*d);
        const bool ready = d->scalar(QStringLiteral("SELECT count(*) FROM 会员档案")).toInt() == kMembers &&
                           d->scalar(QStringLiteral("SELECT count(*) FROM 销售单信息")).toInt() == kSaleLines;
        if (!ready) {
            std::fprintf(stderr, "generating %s (once) ...\n", kFile);
            generate(*d);
        }
        // Without statistics SQLite takes any index of a condition column (类型) over the
        // key range and sorts every matching row for each page; a maintained database has them.
        if (!d->tableExists(QStringLiteral("sqlite_stat1")) ||
            d->scalar(QStringLiteral("SELECT count(*) FROM sqlite_stat1")).toInt() == 0)
            d->run(QStringLiteral("ANALYZE"));
        bench::atTeardown([d] { delete d; });
        return d;
    }();
    return *db;
}

std::unique_ptr<TPageShow> opened(const QString &sql, const QString &sums)
{
    auto p = std::make_unique<TPageShow>(benchDb());
    p->setStatement(sql);
    p->reset();
    p->setPageSize(100);
    p->countAndSums(sums);
    p->firstPage();
    return p;
}

// The refresh of a list window: count and sums for the status bar, then page 1.
void BM_CountSumsFirstPage(benchmark::State &state, QString sql, QString sums)
{
    benchDb();
    for (auto _ : state) {
        TPageShow p(benchDb());
        p.setStatement(sql);
        p.reset();
        p.setPageSize(100);
        benchmark::DoNotOptimize(p.countAndSums(sums));
        p.firstPage();
        if (p.model()->rowCount() == 0)
            state.SkipWithError("no rows");
    }
}

void BM_CountOnly(benchmark::State &state, QString sql)
{
    benchDb();
    for (auto _ : state) {
        TPageShow p(benchDb());
        p.setStatement(sql);
        p.reset();
        benchmark::DoNotOptimize(p.countAndSums(QStringList{}));
    }
}

// Walks forward from the middle of the list.
void BM_NextPage(benchmark::State &state, QString sql)
{
    auto p = opened(sql, {});
    const int middle = p->pageCount() / 2;
    for (int i = 1; i < middle; ++i)
        p->nextPage();
    for (auto _ : state) {
        if (!p->canNext()) {
            state.PauseTiming();
            p->firstPage();
            state.ResumeTiming();
        }
        p->nextPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

void BM_PriorPage(benchmark::State &state, QString sql)
{
    auto p = opened(sql, {});
    p->lastPage();
    for (auto _ : state) {
        if (!p->canPrior()) {
            state.PauseTiming();
            p->lastPage();
            state.ResumeTiming();
        }
        p->priorPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

void BM_LastPage(benchmark::State &state, QString sql)
{
    auto p = opened(sql, {});
    for (auto _ : state) {
        p->lastPage();
        benchmark::DoNotOptimize(p->model()->rowCount());
    }
}

// The bare query a next page stands for, at the same place in the list.
void BM_BareKeyRange(benchmark::State &state, QString table)
{
    Database &db = benchDb();
    const qint64 maxId = db.scalar(QStringLiteral("SELECT max(ID) FROM %1").arg(table)).toLongLong();
    qint64 k = maxId / 2;
    for (auto _ : state) {
        QSqlQuery q = db.run(QStringLiteral("select * from %1 where ID > %2 order by ID limit 100").arg(table).arg(k));
        // every value read, as a page reads them
        const int columns = q.record().count();
        QVector<QVariant> row(columns);
        int n = 0;
        qint64 last = k;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                row[c] = q.value(c);
            last = q.value(0).toLongLong();
            ++n;
        }
        k = n == 100 ? last : 0;
        benchmark::DoNotOptimize(n);
    }
}

const QString kMemberCond = QStringLiteral("select * from 会员档案 where 类型='储值卡' and 卡内金额>100 order by 编号");
const QString kMemberByName = QStringLiteral("select * from 会员档案 where 姓名 like '%99%' order by 编号");
const QString kSaleDay = QStringLiteral(
    "select * from 销售单信息 where 销售时间>='2022-06-01' and 销售时间<'2022-06-02' order by 销售时间");
// 100 goods: about 10 000 lines spread over the whole table, on the 商品编号 index
const QString kSaleGoods =
    QStringLiteral("select * from 销售单信息 where 商品编号>='SP000100' and 商品编号<'SP000200'");

} // namespace

BENCHMARK_CAPTURE(BM_CountSumsFirstPage, members, kMemberList, kMemberSums)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountOnly, members, kMemberList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPage, members, kMemberList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PriorPage, members, kMemberList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LastPage, members, kMemberList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareKeyRange, members, QStringLiteral("会员档案"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CountSumsFirstPage, members_condition, kMemberCond, kMemberSums)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPage, members_condition, kMemberCond)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NextPage, members_name_like, kMemberByName)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_CountSumsFirstPage, sale_lines, kSaleList, kSaleSums)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountOnly, sale_lines, kSaleList)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPage, sale_lines, kSaleList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LastPage, sale_lines, kSaleList)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BareKeyRange, sale_lines, QStringLiteral("销售单信息"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CountSumsFirstPage, sale_lines_one_day, kSaleDay, kSaleSums)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CountSumsFirstPage, sale_lines_100_goods, kSaleGoods, kSaleSums)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NextPage, sale_lines_100_goods, kSaleGoods)->Unit(benchmark::kMicrosecond);
