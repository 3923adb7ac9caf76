/*
 * Keeps per-day and per-month totals (row count, two quantities, four money sums) for each kind of
 * shop document, keyed by source, period, shop and operator, and maintained by triggers on the
 * document tables. On SQLite each trigger adds or subtracts a row's share in both tables directly;
 * on PostgreSQL the triggers append shares to a pending table, which a deferred trigger folds into
 * both tables at commit. ensure() builds or rebuilds everything and refills it from the documents,
 * present() asks the catalogue once per connection, and stored() and fromDocuments() return kept
 * and recomputed totals in one shape for comparison.
 */
#include "DayTotals.h"
#include "ConnectionFacts.h"
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cmath>

namespace vt::daytotals {

namespace {

// Each source's expressions use {r} for the row prefix (NEW., OLD. or nothing) and {true} for the
// dialect's true literal, both filled in by rowSql. Counts fill 数量1 and 数量2 and money fills 金额1 to
// 金额4 in the order listed, a missing slot being 0; the last list names the columns whose change
// can move a row's share, which the update triggers watch.
QList<DaySource> buildSources()
{
    auto S = [](const char *s) { return QString::fromUtf8(s); };
    // Builds a list from UTF-8 literals; a source without counts or money passes an empty {}
    // instead.
    auto L = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromUtf8(s);
        return out;
    };
    QList<DaySource> s;
    // 金额3 is the cash kept: a sale paid 100 in cash with 20 change adds 80, and a missing cash or
    // change value counts as 0 instead of making the whole difference NULL.
    s.append({S("销售单"), S("销售单"), S("开单时间"), S("操作员"), {}, L({"{r}数量", "{r}扣计次总数"}),
              L({"{r}总金额", "{r}总利润", "COALESCE({r}现金支付,0)-COALESCE({r}找零金额,0)", "{r}卡内支付"}),
              L({"开单时间", "店号", "操作员", "数量", "扣计次总数", "总金额", "总利润", "现金支付", "找零金额", "卡内支付"})});
    s.append({S("退货单"), S("退货单"), S("开单时间"), S("操作员"), {}, L({"{r}数量"}),
              L({"{r}总金额", "{r}总减少利润", "{r}退付现金", "{r}退回卡内"}),
              L({"开单时间", "店号", "操作员", "数量", "总金额", "总减少利润", "退付现金", "退回卡内"})});
    s.append({S("商品进货信息"), S("商品进货信息"), S("进货日期"), S("操作员"), {}, L({"{r}进货数"}), L({"{r}进货总额"}),
              L({"进货日期", "店号", "操作员", "进货数", "进货总额"})});
    s.append({S("商品退货信息"), S("商品退货信息"), S("退货日期"), S("操作员"), {}, L({"{r}退货数"}), L({"{r}退货总额"}),
              L({"退货日期", "店号", "操作员", "退货数", "退货总额"})});
    // Balances and points change on every sale: only these columns move a member's share.
    s.append({S("会员档案"), S("会员档案"), S("登记日期"), S("操作员"), {}, {}, L({"{r}办卡押金"}),
              L({"登记日期", "店号", "操作员", "办卡押金"})});
    s.append({S("会员办卡押金处理"), S("会员办卡押金处理"), S("处理日期"), S("操作员"), {}, {}, L({"{r}金额"}),
              L({"处理日期", "店号", "操作员", "金额"})});
    // Cancellations and restorations share one table: a cancellation counts on its cancellation
    // date under the cancelling operator, and a restoration, only where 是否恢复 is true, on its own
    // date under the restoring operator, so one restored row can feed both keys.
    s.append({S("会员注销"), S("会员注销信息"), S("注销日期"), S("注销操作员"), {}, {},
              L({"COALESCE({r}返还办卡押金,0)+COALESCE({r}返还卡内余额,0)"}),
              L({"注销日期", "店号", "注销操作员", "返还办卡押金", "返还卡内余额"})});
    s.append({S("会员恢复"), S("会员注销信息"), S("恢复日期"), S("恢复操作员"), S("{r}是否恢复={true}"), {},
              L({"COALESCE({r}收取办卡押金,0)+COALESCE({r}收取充值金额,0)"}),
              L({"恢复日期", "店号", "恢复操作员", "是否恢复", "收取办卡押金", "收取充值金额"})});
    s.append({S("会员充值"), S("会员充值"), S("充值日期"), S("操作员"), {}, {}, L({"{r}充值金额"}),
              L({"充值日期", "店号", "操作员", "充值金额"})});
    s.append({S("会员充次"), S("会员充次"), S("充次日期"), S("操作员"), {}, {}, L({"{r}充次金额"}),
              L({"充次日期", "店号", "操作员", "充次金额"})});
    // All entries, and the income alone.
    s.append({S("日常收支信息"), S("日常收支信息"), S("登记日期"), S("操作员"), {}, {},
              L({"{r}收支金额", "CASE WHEN {r}收支金额>0 THEN {r}收支金额 END"}), L({"登记日期", "店号", "操作员", "收支金额"})});
    // Gains and losses of a stock count stay apart, each in its own quantity and money slot.
    s.append({S("商品盘点"), S("商品盘点"), S("盘点日期"), S("操作员"), {}, L({"{r}盘盈数量", "{r}盘亏数量"}),
              L({"{r}盘盈金额", "{r}盘亏金额"}), L({"盘点日期", "店号", "操作员", "盘盈数量", "盘盈金额", "盘亏数量", "盘亏金额"})});
    s.append({S("商品报损"), S("商品报损"), S("报损日期"), S("操作员"), {}, L({"{r}报损数量"}), L({"{r}损失金额"}),
              L({"报损日期", "店号", "操作员", "报损数量", "损失金额"})});
    return s;
}

// The count and money columns in slot order; addToKeySql and settleFunctionSql build one
// assignment or sum per entry.
const QString kCountCols[2] = {QStringLiteral("数量1"), QStringLiteral("数量2")};
const QString kMoneyCols[4] = {QStringLiteral("金额1"), QStringLiteral("金额2"), QStringLiteral("金额3"), QStringLiteral("金额4")};

// The column order every INSERT here uses and readRows relies on: 行数 at index 4, counts at 5 and
// 6, money at 7 to 10; shareValues and sumsSelect yield values in this order.
QString allColumns()
{
    return QStringLiteral("来源,日期,店号,操作员,行数,数量1,数量2,金额1,金额2,金额3,金额4");
}

// Every trigger and function name starts with the day table's name and an underscore, which is
// what anyLeft matches to find leftovers.
QString triggerBase(const DaySource &s) { return kTable + QLatin1Char('_') + s.key; }

// SQLite: one trigger each for insert, delete and update, in the order createTriggers reads them
// by index.
QStringList sqliteTriggerNames(const DaySource &s)
{
    const QString b = triggerBase(s);
    return {b + QStringLiteral("_ai"), b + QStringLiteral("_ad"), b + QStringLiteral("_au")};
}

// PostgreSQL: one trigger for insert and delete and one for update with its own WHEN condition;
// both call the function pgFunction names.
QStringList pgTriggerNames(const DaySource &s)
{
    const QString b = triggerBase(s);
    return {b + QStringLiteral("_iud"), b + QStringLiteral("_u")};
}

QString pgFunction(const DaySource &s) { return triggerBase(s) + QStringLiteral("_fn"); }

// A row without a date adds nothing, in the triggers and in sumsSelect alike, so both count the
// same rows; a source's condition is appended with the row prefix filled in.
QString rowFilter(const Dialect &d, const DaySource &s, const QString &row)
{
    QString f = QStringLiteral("%1%2 IS NOT NULL").arg(row, Dialect::ident(s.dateColumn));
    if (!s.condition.isEmpty())
        f += QStringLiteral(" AND ") + rowSql(d, s.condition, row);
    return f;
}

QString periodExpr(const Dialect &d, const DaySource &s, const QString &row, Grain g)
{
    return g == Grain::Day ? dayExpr(d, s, row) : monthExpr(d, s, row);
}

// Null shop and operator become empty text because the key columns are NOT NULL; pruneSql and
// sumsSelect use the same COALESCE, so all three agree on the key.
QString keyValues(const Dialect &d, const DaySource &s, const QString &row, Grain g)
{
    return QStringLiteral("%1,%2,COALESCE(%3店号,''),COALESCE(%3%4,'')")
        .arg(d.quoteText(s.key), periodExpr(d, s, row, g), row, Dialect::ident(s.operatorColumn));
}

// The key and share of one row (sign 1) or its negation (sign -1), as the table's columns.
QStringList shareValues(const Dialect &d, const DaySource &s, const QString &row, int sign, Grain g)
{
    // 行数 gets the sign itself, so inserting a document adds 1 and deleting one takes 1 away; each
    // count and money expression is negated the same way.
    const QString neg = sign < 0 ? QStringLiteral("-") : QString();
    QStringList v{keyValues(d, s, row, g), QString::number(sign)};
    for (int i = 0; i < 2; ++i)
        v << (i < s.counts.size() ? QStringLiteral("%1COALESCE(%2,0)").arg(neg, rowSql(d, s.counts.at(i), row)) : QStringLiteral("0"));
    for (int i = 0; i < 4; ++i) {
        if (i >= s.money.size())
            v << QStringLiteral("0");
        else if (d.isSqlite())
            v << QStringLiteral("%1ROUND(COALESCE(%2,0),2)").arg(neg, rowSql(d, s.money.at(i), row));
        else
            v << QStringLiteral("%1COALESCE(%2,0)").arg(neg, rowSql(d, s.money.at(i), row));
    }
    return v;
}

// What an existing key becomes when `excluded` (a row of the same columns) is added to it.
QString addToKeySql(const QString &t)
{
    // On a key already there, each column adds the incoming row's value; money is rounded again
    // after adding, so 10.1 plus 0.2 held as REAL comes back as 10.3.
    QStringList set{QStringLiteral("行数=%1.行数+excluded.行数").arg(t)};
    for (const QString &c : kCountCols)
        set << QStringLiteral("%2=%1.%2+excluded.%2").arg(t, c);
    for (const QString &c : kMoneyCols)
        set << QStringLiteral("%2=ROUND(%1.%2+excluded.%2,2)").arg(t, c);
    return QStringLiteral("ON CONFLICT(来源,日期,店号,操作员) DO UPDATE SET ") + set.join(QLatin1Char(','));
}

// Adds (sign 1) or takes away (sign -1) one row's share. Money is rounded to cents on
// every change as MoneySql does, so SQLite's REAL stays on the cent; counts add as they are.
QString upsertSql(const Dialect &d, const DaySource &s, const QString &row, int sign, Grain g)
{
    const QStringList v = shareValues(d, s, row, sign, g);
    const QString t = tableOf(g);
    // A row that fails rowFilter selects nothing, so nothing is inserted or updated; the WHERE is
    // always present, which SQLite needs to parse ON CONFLICT after INSERT … SELECT.
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 WHERE %4 %5;")
        .arg(t, allColumns(), v.join(QLatin1Char(',')), rowFilter(d, s, row), addToKeySql(t));
}

// PostgreSQL: a row's share goes into the pending table, summed into both tables when the
// transaction commits (foldFunctionSql). Writing a totals row once per document would make
// a bulk write quadratic there: every version of a row one transaction updated stays in its
// chain until the commit, and each update walks the chain.
QString pendingSql(const Dialect &d, const DaySource &s, const QString &row, int sign)
{
    // Only day shares are queued, since the month rows are summed from the day groups at settle
    // time; the pending table has no key, so each call appends a new row.
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 WHERE %4;")
        .arg(kPendingTable, allColumns(), shareValues(d, s, row, sign, Grain::Day).join(QLatin1Char(',')),
             rowFilter(d, s, row));
}

// The commit-time trigger on the pending table, the function it calls, and the function that does
// the summing.
const QString kFoldFunction = QStringLiteral("资金汇总待记_fold_fn");
const QString kFoldTrigger = QStringLiteral("资金汇总待记_fold");
const QString kSettleFunction = QStringLiteral("资金汇总待记_settle");
// The last pending row this transaction summed (a transaction-local setting).
const QString kFoldedSetting = QStringLiteral("vt.day_totals_folded");

// Sums and removes the pending rows this transaction can see (its own: no other
// transaction commits any) into the day and month tables, drops the keys left empty, and
// notes the last row summed.
QString settleFunctionSql()
{
    // Per-key sums of the pending rows; money sums are rounded to cents, counts are not.
    QStringList sums{QStringLiteral("SUM(行数) AS 行数")};
    for (const QString &c : kCountCols)
        sums << QStringLiteral("SUM(%1) AS %1").arg(c);
    for (const QString &c : kMoneyCols)
        sums << QStringLiteral("ROUND(SUM(%1),2) AS %1").arg(c);
    const QString s = sums.join(QLatin1Char(','));
    // One statement deletes every pending row (moved), groups them by key (days), adds them into
    // the day table, groups the days again by month into the month table, and gathers the keys
    // left at 行数 0 into arrays. Those keys are deleted in later statements because the parts of
    // one WITH share a snapshot and cannot see what d and m wrote. upto is stored with
    // set_config(..., true), which lasts until the transaction ends. Example: a sale inserted and
    // deleted in one transaction queues +1 and -1, sums to 行数 0, and its key is removed.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS void LANGUAGE plpgsql AS $vtday$ "
               "DECLARE upto bigint; ds text[]; dd date[]; dh text[]; dp text[]; ms text[]; md date[]; mh text[]; mp text[]; "
               "BEGIN "
               "WITH moved AS (DELETE FROM %2 RETURNING *), "
               "days AS (SELECT 来源,日期,店号,操作员,%3 FROM moved GROUP BY 来源,日期,店号,操作员), "
               "d AS (INSERT INTO %4(%5) SELECT * FROM days %6 RETURNING 来源,日期,店号,操作员,行数), "
               "m AS (INSERT INTO %7(%5) SELECT 来源,CAST(date_trunc('month',CAST(日期 AS TIMESTAMP)) AS DATE),店号,操作员,%3 "
               "FROM days GROUP BY 1,2,3,4 %8 RETURNING 来源,日期,店号,操作员,行数) "
               "SELECT (SELECT max(id) FROM moved), "
               "ARRAY(SELECT 来源 FROM d WHERE 行数=0), ARRAY(SELECT 日期 FROM d WHERE 行数=0), "
               "ARRAY(SELECT 店号 FROM d WHERE 行数=0), ARRAY(SELECT 操作员 FROM d WHERE 行数=0), "
               "ARRAY(SELECT 来源 FROM m WHERE 行数=0), ARRAY(SELECT 日期 FROM m WHERE 行数=0), "
               "ARRAY(SELECT 店号 FROM m WHERE 行数=0), ARRAY(SELECT 操作员 FROM m WHERE 行数=0) "
               "INTO upto, ds, dd, dh, dp, ms, md, mh, mp; "
               "IF upto IS NOT NULL THEN PERFORM set_config('%9', upto::text, true); END IF; "
               "IF cardinality(ds)>0 THEN DELETE FROM %4 t USING unnest(ds,dd,dh,dp) AS e(s,d,h,p) "
               "WHERE t.来源=e.s AND t.日期=e.d AND t.店号=e.h AND t.操作员=e.p AND t.行数=0; END IF; "
               "IF cardinality(ms)>0 THEN DELETE FROM %7 t USING unnest(ms,md,mh,mp) AS e(s,d,h,p) "
               "WHERE t.来源=e.s AND t.日期=e.d AND t.店号=e.h AND t.操作员=e.p AND t.行数=0; END IF; "
               "END $vtday$")
        .arg(Dialect::ident(kSettleFunction), kPendingTable, s, kTable, allColumns(), addToKeySql(kTable), kMonthTable,
             addToKeySql(kMonthTable), kFoldedSetting);
}

// Runs at commit once per pending row; the first one the transaction has not summed yet
// sums them all.
QString foldFunctionSql()
{
    // Fires once per pending row at commit; before any settle the setting is missing or empty and
    // reads as 0. Example: with rows 7, 8 and 9 pending, the call for 7 settles all three and
    // notes 9, and the calls for 8 and 9 find their ids not above 9 and do nothing.
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $vtday$ BEGIN "
                          "IF NEW.id > COALESCE(CAST(NULLIF(current_setting('%2', true), '') AS bigint), 0) THEN PERFORM %3(); END IF; "
                          "RETURN NULL; END $vtday$")
        .arg(Dialect::ident(kFoldFunction), kFoldedSetting, Dialect::ident(kSettleFunction));
}

// A key whose last row went leaves no row behind.
QString pruneSql(const Dialect &d, const DaySource &s, const QString &row, Grain g)
{
    // Used only by the SQLite delete and update triggers, after the subtraction; on PostgreSQL
    // settleFunctionSql removes emptied keys itself.
    return QStringLiteral("DELETE FROM %1 WHERE 来源=%2 AND 日期=%3 AND 店号=COALESCE(%4店号,'') AND 操作员=COALESCE(%4%5,'') AND 行数=0;")
        .arg(tableOf(g), d.quoteText(s.key), periodExpr(d, s, row, g), row, Dialect::ident(s.operatorColumn));
}

// What a trigger does for one row: add its share (NEW), take it away (OLD, then drop an
// emptied key), in the day table and in the month table alike.
QString addSql(const Dialect &d, const DaySource &s)
{
    // The day and month upserts run one after the other in the same trigger body, so both tables
    // move together.
    return upsertSql(d, s, QStringLiteral("NEW."), 1, Grain::Day) + QLatin1Char(' ') +
           upsertSql(d, s, QStringLiteral("NEW."), 1, Grain::Month);
}

QString takeSql(const Dialect &d, const DaySource &s)
{
    // For each grain the old share is subtracted before pruning; pruning first would find the key
    // not yet empty.
    QStringList out;
    for (Grain g : {Grain::Day, Grain::Month})
        out << upsertSql(d, s, QStringLiteral("OLD."), -1, g) << pruneSql(d, s, QStringLiteral("OLD."), g);
    return out.join(QLatin1Char(' '));
}

// One null-safe comparison per watched column, joined by OR: SQLite passes IS NOT and PostgreSQL
// IS DISTINCT FROM, so a change from NULL to a value still counts.
QString changedSql(const DaySource &s, const QString &op)
{
    QStringList c;
    for (const QString &col : s.columns)
        c << QStringLiteral("OLD.%1 %2 NEW.%1").arg(Dialect::ident(col), op);
    return c.join(QStringLiteral(" OR "));
}

// The documents' sums of one source per key, as a SELECT of the table's columns.
QString sumsSelect(const Dialect &d, const DaySource &s, Grain g)
{
    // An empty row prefix makes the expressions refer to the table's own columns; COUNT(*) stands
    // for 行数, and the GROUP BY repeats keyValues' expressions, so groups fall on the same keys the
    // triggers use.
    QStringList v{keyValues(d, s, QString(), g), QStringLiteral("COUNT(*)")};
    for (int i = 0; i < 2; ++i)
        v << (i < s.counts.size() ? QStringLiteral("COALESCE(SUM(%1),0)").arg(rowSql(d, s.counts.at(i), {})) : QStringLiteral("0"));
    for (int i = 0; i < 4; ++i)
        v << (i < s.money.size() ? QStringLiteral("ROUND(COALESCE(SUM(%1),0),2)").arg(rowSql(d, s.money.at(i), {})) : QStringLiteral("0"));
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 GROUP BY %4,COALESCE(店号,''),COALESCE(%5,'')")
        .arg(v.join(QLatin1Char(',')), Dialect::ident(s.table), rowFilter(d, s, QString()), periodExpr(d, s, QString(), g),
             Dialect::ident(s.operatorColumn));
}

// Property name under which present()'s answer is kept on the connection's driver.
QByteArray cacheKey() { return QByteArrayLiteral("vt_day_totals"); }

void remember(const Database &db, bool present)
{
    connectionfacts::remember(db, cacheKey(), present);
}

// Counts the catalogue entries this code creates and answers true only when all of them are there.
bool lookPresent(const Database &db)
{
    QStringList names;
    for (const DaySource &s : sources())
        names << (db.dialect().isSqlite() ? sqliteTriggerNames(s) : pgTriggerNames(s));
    QStringList marks;
    QVariantList binds;
    for (const QString &n : names) {
        marks << QStringLiteral("?");
        binds << n;
    }
    // Triggers made before the month table keep only the day table: they count as missing.
    const QString keepsMonths = QLatin1Char('%') + kMonthTable + QLatin1Char('%');
    if (db.dialect().isSqlite()) {
        // SQLite: three triggers per source whose SQL mentions the month table, plus the two
        // tables; with the thirteen sources listed that makes 41.
        binds << keepsMonths << kTable << kMonthTable;
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE (type='trigger' AND name IN (%1) AND sql LIKE ?) "
                                        "OR (type='table' AND name IN (?,?))").arg(marks.join(QLatin1Char(','))),
                         binds)
                   .toInt() == names.size() + 2;
    }
    // PostgreSQL: the day, month and pending tables must all exist before anything else is
    // counted.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname=current_schema() AND tablename IN (?,?,?)"),
                  {kTable, kMonthTable, kPendingTable})
            .toInt() != 3)
        return false;
    // Functions made before the pending table wrote the totals row by row: they count as missing.
    QStringList fnMarks;
    QVariantList fns;
    for (const DaySource &s : sources()) {
        fnMarks << QStringLiteral("?");
        fns << pgFunction(s);
    }
    // Binds follow the placeholders: the per-source names, then the LIKE pattern on prosrc, then
    // the fold and settle functions, which are counted by name alone; thirteen sources give 15.
    fns << QLatin1Char('%') + kPendingTable + QLatin1Char('%') << kFoldFunction << kSettleFunction;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE pronamespace=current_schema()::regnamespace "
                                 "AND ((proname IN (%1) AND prosrc LIKE ?) OR proname IN (?,?))").arg(fnMarks.join(QLatin1Char(','))),
                  fns)
            .toInt() != sources().size() + 2)
        return false;
    // binds still holds only the trigger names here, since the SQLite values were never appended;
    // two triggers per source plus the fold trigger make 27.
    marks << QStringLiteral("?");
    binds << kFoldTrigger;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                                    "WHERE c.relnamespace=current_schema()::regnamespace AND t.tgname IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     binds)
               .toInt() == names.size() + 1;
}

// Whether either table or any of the triggers is there.
bool anyLeft(const Database &db)
{
    // SQLite's LIKE has no default escape, so ESCAPE with a backslash makes the underscore after
    // the table name literal; PostgreSQL's LIKE already escapes with a backslash.
    if (db.dialect().isSqlite())
        return db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name IN (?,?) OR (type='trigger' AND name LIKE ? ESCAPE '\\')"),
                         {kTable, kMonthTable, kTable + QStringLiteral("\\_%")})
            .isValid();
    // Any of the three tables, or any function named after the day or pending table, counts as
    // left over.
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname=current_schema() AND tablename IN (?,?,?)"),
                     {kTable, kMonthTable, kPendingTable})
               .isValid() ||
           db.scalar(QStringLiteral("SELECT 1 FROM pg_proc WHERE pronamespace=current_schema()::regnamespace AND "
                                    "(proname LIKE ? OR proname LIKE ?)"),
                     {kTable + QStringLiteral("\\_%"), kPendingTable + QStringLiteral("\\_%")})
               .isValid();
}

// The four key columns form the primary key that ON CONFLICT targets; on SQLite the table is
// stored WITHOUT ROWID, organised by that key alone.
void createTable(Database &db, const QString &name)
{
    const Dialect &d = db.dialect();
    const QString text = d.isSqlite() ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(255)");
    const QString real = d.isSqlite() ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    const QString money = d.isSqlite() ? QStringLiteral("NUMERIC") : QStringLiteral("NUMERIC(18,2)");
    db.run(QStringLiteral("CREATE TABLE %1 (来源 %2 NOT NULL, 日期 DATE NOT NULL, 店号 %2 NOT NULL, 操作员 %2 NOT NULL, "
                          "行数 INTEGER NOT NULL, 数量1 %3 NOT NULL, 数量2 %3 NOT NULL, 金额1 %4 NOT NULL, 金额2 %4 NOT NULL, "
                          "金额3 %4 NOT NULL, 金额4 %4 NOT NULL, PRIMARY KEY (来源,日期,店号,操作员))%5")
               .arg(name, text, real, money, d.isSqlite() ? QStringLiteral(" WITHOUT ROWID") : QString()));
}

// PostgreSQL: the pending table and what sums it at commit.
void createPending(Database &db)
{
    // BIGSERIAL ids grow with each appended share, which the fold trigger compares with the last
    // id summed; the table has no key, so shares never conflict.
    db.run(QStringLiteral("CREATE TABLE %1 (id BIGSERIAL NOT NULL, 来源 VARCHAR(255) NOT NULL, 日期 DATE NOT NULL, "
                          "店号 VARCHAR(255) NOT NULL, 操作员 VARCHAR(255) NOT NULL, 行数 INTEGER NOT NULL, "
                          "数量1 DOUBLE PRECISION NOT NULL, 数量2 DOUBLE PRECISION NOT NULL, 金额1 NUMERIC NOT NULL, "
                          "金额2 NUMERIC NOT NULL, 金额3 NUMERIC NOT NULL, 金额4 NUMERIC NOT NULL)")
               .arg(kPendingTable));
    db.run(settleFunctionSql());
    db.run(foldFunctionSql());
    // DEFERRABLE INITIALLY DEFERRED holds the per-row firings until commit, so a bulk write queues
    // all its shares first and settles them in one pass.
    db.run(QStringLiteral("CREATE CONSTRAINT TRIGGER %1 AFTER INSERT ON %2 DEFERRABLE INITIALLY DEFERRED "
                          "FOR EACH ROW EXECUTE FUNCTION %3()")
               .arg(Dialect::ident(kFoldTrigger), kPendingTable, Dialect::ident(kFoldFunction)));
}

void createTriggers(Database &db)
{
    const Dialect &d = db.dialect();
    // PostgreSQL's pending table and fold trigger are made before the per-source triggers that
    // write into it.
    if (d.isPostgres())
        createPending(db);
    for (const DaySource &s : sources()) {
        const QString table = Dialect::ident(s.table);
        if (d.isSqlite()) {
            const QStringList n = sqliteTriggerNames(s);
            QStringList cols;
            for (const QString &c : s.columns)
                cols << Dialect::ident(c);
            // After insert: add the new row's share to both tables.
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                       .arg(Dialect::ident(n[0]), table, addSql(d, s)));
            // After delete: take the old share away and prune emptied keys.
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(Dialect::ident(n[1]), table, takeSql(d, s)));
            // NEW first: a row that stays on its key never empties it.
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN %5 %6 END")
                       .arg(Dialect::ident(n[2]), cols.join(QLatin1Char(',')), table, changedSql(s, QStringLiteral("IS NOT")),
                            addSql(d, s), takeSql(d, s)));
            continue;
        }
        const QStringList n = pgTriggerNames(s);
        // An update runs both branches: the new share is queued as +1 and the old one as -1, so a
        // document moved to another day shifts one row from the old key to the new.
        db.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $vtday$ BEGIN "
                              "IF TG_OP IN ('INSERT','UPDATE') THEN %2 END IF; "
                              "IF TG_OP IN ('DELETE','UPDATE') THEN %3 END IF; "
                              "RETURN NULL; END $vtday$")
                   .arg(Dialect::ident(pgFunction(s)), pendingSql(d, s, QStringLiteral("NEW."), 1),
                        pendingSql(d, s, QStringLiteral("OLD."), -1)));
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(Dialect::ident(n[0]), table, Dialect::ident(pgFunction(s))));
        // Only updates that move the row's share call the function at all.
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 FOR EACH ROW WHEN (%3) EXECUTE FUNCTION %4()")
                   .arg(Dialect::ident(n[1]), table, changedSql(s, QStringLiteral("IS DISTINCT FROM")),
                        Dialect::ident(pgFunction(s))));
    }
}

// Counts stay doubles; compare them with sameCount, not with ==.
double readCount(const QVariant &v) { return v.toDouble(); }

// QDate values go through dateText and text is kept as it is, so the key's day is always text.
QString dayText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return dateText(v.toDate());
    return v.toString();
}

// Reads rows shaped by allColumns into out, keyed by source, day, shop and operator; a key read
// twice keeps the last row.
void readRows(QSqlQuery &q, QHash<DayKey, DaySums> &out)
{
    while (q.next()) {
        DaySums s;
        s.rows = q.value(4).toLongLong();
        for (int i = 0; i < 2; ++i)
            s.counts[i] = readCount(q.value(5 + i));
        for (int i = 0; i < 4; ++i)
            s.money[i] = Money::fromVariant(q.value(7 + i));
        out.insert({q.value(0).toString(), dayText(q.value(1)), q.value(2).toString(), q.value(3).toString()}, s);
    }
}

} // namespace

// Built once on first use and shared; source() hands out pointers into this list.
const QList<DaySource> &sources()
{
    static const QList<DaySource> s = buildSources();
    return s;
}

// Linear search by key; an unknown key gives nullptr.
const DaySource *source(const QString &key)
{
    for (const DaySource &s : sources())
        if (s.key == key)
            return &s;
    return nullptr;
}

// With row NEW., {r}数量 becomes NEW.数量; with an empty row it becomes the bare column that
// sumsSelect uses.
QString rowSql(const Dialect &d, const QString &text, const QString &row)
{
    QString t = text;
    t.replace(QStringLiteral("{r}"), row);
    t.replace(QStringLiteral("{true}"), d.sqlTrue());
    return t;
}

const QString &tableOf(Grain g) { return g == Grain::Day ? kTable : kMonthTable; }

// SQLite takes the first seven characters, year and month, and appends -01 for the month's first
// day as text; PostgreSQL truncates to the month and casts back to DATE, as settleFunctionSql
// does.
QString monthExpr(const Dialect &d, const DaySource &s, const QString &row)
{
    const QString col = row + Dialect::ident(s.dateColumn);
    return d.isSqlite() ? QStringLiteral("substr(%1,1,7)||'-01'").arg(col)
                        : QStringLiteral("CAST(date_trunc('month',CAST(%1 AS TIMESTAMP)) AS DATE)").arg(col);
}

QString dayExpr(const Dialect &d, const DaySource &s, const QString &row)
{
    // PostgreSQL's cast to DATE drops any time of day.
    const QString col = row + Dialect::ident(s.dateColumn);
    // SQLite holds dates and date-times as text starting with the day, which is what the
    // range reads compare.
    return d.isSqlite() ? QStringLiteral("substr(%1,1,10)").arg(col) : QStringLiteral("CAST(%1 AS DATE)").arg(col);
}

// Asked of the catalogue once per connection and remembered on its driver; forget() makes the next
// call look again.
bool present(const Database &db)
{
    return connectionfacts::cached(db, cacheKey(), [&] { return lookPresent(db); });
}

void forget(const Database &db)
{
    connectionfacts::forget(db, cacheKey());
}

void drop(Database &db)
{
    const Dialect &d = db.dialect();
    // Triggers are dropped before the functions they call, which PostgreSQL would otherwise refuse
    // to drop; every statement uses IF EXISTS, so a half-built set drops without error.
    for (const DaySource &s : sources()) {
        if (d.isSqlite()) {
            for (const QString &n : sqliteTriggerNames(s))
                db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(Dialect::ident(n)));
        } else {
            for (const QString &n : pgTriggerNames(s))
                db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(Dialect::ident(n), Dialect::ident(s.table)));
            db.run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(Dialect::ident(pgFunction(s))));
        }
    }
    if (!d.isSqlite()) {
        db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kPendingTable));   // its trigger with it
        // The fold function can go only after its trigger has gone with the pending table.
        db.run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(Dialect::ident(kFoldFunction)));
        db.run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(Dialect::ident(kSettleFunction)));
    }
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kMonthTable));
    // The connection now answers false from its cache without looking.
    remember(db, false);
}

void refill(Database &db)
{
    // What this transaction wrote so far is in the documents the tables are summed from;
    // the rows dropped count as summed for the commit.
    if (db.dialect().isPostgres())
        db.run(QStringLiteral("WITH d AS (DELETE FROM %1 RETURNING id) SELECT set_config('%2', CAST(max(id) AS text), true) "
                              "FROM d HAVING count(*)>0")
                   .arg(kPendingTable, kFoldedSetting));
    for (Grain g : {Grain::Day, Grain::Month}) {
        const QString &t = tableOf(g);
        // Emptying first makes the refill replace the rows there instead of adding to them.
        db.run(QStringLiteral("DELETE FROM %1").arg(t));
        for (const DaySource &s : sources())
            db.run(QStringLiteral("INSERT INTO %1(%2) %3").arg(t, allColumns(), sumsSelect(db.dialect(), s, g)));
        // The planner's figures for the new rows (PostgreSQL would otherwise guess until
        // autovacuum comes by).
        db.run(QStringLiteral("ANALYZE %1").arg(t));
    }
}

// Folds this transaction's pending shares now, so a read inside it sees its own writes; SQLite
// needs nothing, since its triggers write the totals directly.
void settle(const Database &db)
{
    if (db.dialect().isPostgres() && db.inTransaction() && present(db))
        db.run(QStringLiteral("SELECT %1()").arg(Dialect::ident(kSettleFunction)));
}

void ensure(Database &db)
{
    // Checks the catalogue itself rather than the cached answer.
    if (lookPresent(db)) {
        remember(db, true);
        return;
    }
    // Anything half there is made again: a table without its triggers may have missed writes.
    if (anyLeft(db))
        drop(db);
    // After the rebuild, refill sums every document already there, which the new triggers never
    // saw.
    createTable(db, kTable);
    createTable(db, kMonthTable);
    createTriggers(db);
    refill(db);
    remember(db, true);
}

// All four key parts go into the hash.
size_t qHash(const DayKey &k, size_t seed)
{
    return qHashMulti(seed, k.source, k.day, k.shop, k.op);
}

// Sums straight from the document tables, with the same filters and keys as the triggers and one
// query per source, for comparison with stored().
QHash<DayKey, DaySums> fromDocuments(const Database &db, Grain g)
{
    QHash<DayKey, DaySums> out;
    for (const DaySource &s : sources()) {
        QSqlQuery q = db.run(sumsSelect(db.dialect(), s, g));
        readRows(q, out);
    }
    return out;
}

QHash<DayKey, DaySums> stored(const Database &db, Grain g)
{
    // On PostgreSQL this transaction's pending shares are settled first, so the table read
    // includes them.
    settle(db);
    QHash<DayKey, DaySums> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM %2").arg(allColumns(), tableOf(g)));
    readRows(q, out);
    return out;
}

bool sameCount(double a, double b)
{
    // Counts are equal when they agree to thousandths: 0.1+0.2 and 0.3 both round to 300.
    return std::llround(a * 1000) == std::llround(b * 1000);
}

} // namespace vt::daytotals
