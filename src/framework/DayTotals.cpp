#include "DayTotals.h"
#include "ConnectionFacts.h"
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <cmath>

namespace vt::daytotals {

namespace {

QList<DaySource> buildSources()
{
    auto S = [](const char *s) { return QString::fromUtf8(s); };
    auto L = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromUtf8(s);
        return out;
    };
    QList<DaySource> s;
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
    s.append({S("商品盘点"), S("商品盘点"), S("盘点日期"), S("操作员"), {}, L({"{r}盘盈数量", "{r}盘亏数量"}),
              L({"{r}盘盈金额", "{r}盘亏金额"}), L({"盘点日期", "店号", "操作员", "盘盈数量", "盘盈金额", "盘亏数量", "盘亏金额"})});
    s.append({S("商品报损"), S("商品报损"), S("报损日期"), S("操作员"), {}, L({"{r}报损数量"}), L({"{r}损失金额"}),
              L({"报损日期", "店号", "操作员", "报损数量", "损失金额"})});
    return s;
}

const QString kCountCols[2] = {QStringLiteral("数量1"), QStringLiteral("数量2")};
const QString kMoneyCols[4] = {QStringLiteral("金额1"), QStringLiteral("金额2"), QStringLiteral("金额3"), QStringLiteral("金额4")};

QString allColumns()
{
    return QStringLiteral("来源,日期,店号,操作员,行数,数量1,数量2,金额1,金额2,金额3,金额4");
}

QString triggerBase(const DaySource &s) { return kTable + QLatin1Char('_') + s.key; }

QStringList sqliteTriggerNames(const DaySource &s)
{
    const QString b = triggerBase(s);
    return {b + QStringLiteral("_ai"), b + QStringLiteral("_ad"), b + QStringLiteral("_au")};
}

QStringList pgTriggerNames(const DaySource &s)
{
    const QString b = triggerBase(s);
    return {b + QStringLiteral("_iud"), b + QStringLiteral("_u")};
}

QString pgFunction(const DaySource &s) { return triggerBase(s) + QStringLiteral("_fn"); }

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

QString keyValues(const Dialect &d, const DaySource &s, const QString &row, Grain g)
{
    return QStringLiteral("%1,%2,COALESCE(%3店号,''),COALESCE(%3%4,'')")
        .arg(d.quoteText(s.key), periodExpr(d, s, row, g), row, Dialect::ident(s.operatorColumn));
}

// Adds (sign 1) or takes away (sign -1) one row's share. Money is rounded to cents on
// every change as MoneySql does, so SQLite's REAL stays on the cent; counts add as they are.
QString upsertSql(const Dialect &d, const DaySource &s, const QString &row, int sign, Grain g)
{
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
    const QString t = tableOf(g);
    QStringList set{QStringLiteral("行数=%1.行数+excluded.行数").arg(t)};
    for (const QString &c : kCountCols)
        set << QStringLiteral("%2=%1.%2+excluded.%2").arg(t, c);
    for (const QString &c : kMoneyCols)
        set << QStringLiteral("%2=ROUND(%1.%2+excluded.%2,2)").arg(t, c);
    return QStringLiteral("INSERT INTO %1(%2) SELECT %3 WHERE %4 ON CONFLICT(来源,日期,店号,操作员) DO UPDATE SET %5;")
        .arg(t, allColumns(), v.join(QLatin1Char(',')), rowFilter(d, s, row), set.join(QLatin1Char(',')));
}

// A key whose last row went leaves no row behind.
QString pruneSql(const Dialect &d, const DaySource &s, const QString &row, Grain g)
{
    return QStringLiteral("DELETE FROM %1 WHERE 来源=%2 AND 日期=%3 AND 店号=COALESCE(%4店号,'') AND 操作员=COALESCE(%4%5,'') AND 行数=0;")
        .arg(tableOf(g), d.quoteText(s.key), periodExpr(d, s, row, g), row, Dialect::ident(s.operatorColumn));
}

// What a trigger does for one row: add its share (NEW), take it away (OLD, then drop an
// emptied key), in the day table and in the month table alike.
QString addSql(const Dialect &d, const DaySource &s)
{
    return upsertSql(d, s, QStringLiteral("NEW."), 1, Grain::Day) + QLatin1Char(' ') +
           upsertSql(d, s, QStringLiteral("NEW."), 1, Grain::Month);
}

QString takeSql(const Dialect &d, const DaySource &s)
{
    QStringList out;
    for (Grain g : {Grain::Day, Grain::Month})
        out << upsertSql(d, s, QStringLiteral("OLD."), -1, g) << pruneSql(d, s, QStringLiteral("OLD."), g);
    return out.join(QLatin1Char(' '));
}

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
    QStringList v{keyValues(d, s, QString(), g), QStringLiteral("COUNT(*)")};
    for (int i = 0; i < 2; ++i)
        v << (i < s.counts.size() ? QStringLiteral("COALESCE(SUM(%1),0)").arg(rowSql(d, s.counts.at(i), {})) : QStringLiteral("0"));
    for (int i = 0; i < 4; ++i)
        v << (i < s.money.size() ? QStringLiteral("ROUND(COALESCE(SUM(%1),0),2)").arg(rowSql(d, s.money.at(i), {})) : QStringLiteral("0"));
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 GROUP BY %4,COALESCE(店号,''),COALESCE(%5,'')")
        .arg(v.join(QLatin1Char(',')), Dialect::ident(s.table), rowFilter(d, s, QString()), periodExpr(d, s, QString(), g),
             Dialect::ident(s.operatorColumn));
}

QByteArray cacheKey() { return QByteArrayLiteral("vt_day_totals"); }

void remember(const Database &db, bool present)
{
    connectionfacts::remember(db, cacheKey(), present);
}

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
        binds << keepsMonths << kTable << kMonthTable;
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE (type='trigger' AND name IN (%1) AND sql LIKE ?) "
                                        "OR (type='table' AND name IN (?,?))").arg(marks.join(QLatin1Char(','))),
                         binds)
                   .toInt() == names.size() + 2;
    }
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE schemaname=current_schema() AND tablename IN (?,?)"),
                  {kTable, kMonthTable})
            .toInt() != 2)
        return false;
    QStringList fnMarks;
    QVariantList fns;
    for (const DaySource &s : sources()) {
        fnMarks << QStringLiteral("?");
        fns << pgFunction(s);
    }
    fns << keepsMonths;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc WHERE pronamespace=current_schema()::regnamespace "
                                 "AND proname IN (%1) AND prosrc LIKE ?").arg(fnMarks.join(QLatin1Char(','))),
                  fns)
            .toInt() != sources().size())
        return false;
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                                    "WHERE c.relnamespace=current_schema()::regnamespace AND t.tgname IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     binds)
               .toInt() == names.size();
}

// Whether either table or any of the triggers is there.
bool anyLeft(const Database &db)
{
    if (db.dialect().isSqlite())
        return db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name IN (?,?) OR (type='trigger' AND name LIKE ? ESCAPE '\\')"),
                         {kTable, kMonthTable, kTable + QStringLiteral("\\_%")})
            .isValid();
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname=current_schema() AND tablename IN (?,?)"),
                     {kTable, kMonthTable})
               .isValid() ||
           db.scalar(QStringLiteral("SELECT 1 FROM pg_proc WHERE pronamespace=current_schema()::regnamespace AND proname LIKE ?"),
                     {kTable + QStringLiteral("\\_%")})
               .isValid();
}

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

void createTriggers(Database &db)
{
    const Dialect &d = db.dialect();
    for (const DaySource &s : sources()) {
        const QString table = Dialect::ident(s.table);
        if (d.isSqlite()) {
            const QStringList n = sqliteTriggerNames(s);
            QStringList cols;
            for (const QString &c : s.columns)
                cols << Dialect::ident(c);
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                       .arg(Dialect::ident(n[0]), table, addSql(d, s)));
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(Dialect::ident(n[1]), table, takeSql(d, s)));
            // NEW first: a row that stays on its key never empties it.
            db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 WHEN %4 BEGIN %5 %6 END")
                       .arg(Dialect::ident(n[2]), cols.join(QLatin1Char(',')), table, changedSql(s, QStringLiteral("IS NOT")),
                            addSql(d, s), takeSql(d, s)));
            continue;
        }
        const QStringList n = pgTriggerNames(s);
        db.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $vtday$ BEGIN "
                              "IF TG_OP IN ('INSERT','UPDATE') THEN %2 END IF; "
                              "IF TG_OP IN ('DELETE','UPDATE') THEN %3 END IF; "
                              "RETURN NULL; END $vtday$")
                   .arg(Dialect::ident(pgFunction(s)), addSql(d, s), takeSql(d, s)));
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(Dialect::ident(n[0]), table, Dialect::ident(pgFunction(s))));
        // Only updates that move the row's share call the function at all.
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 FOR EACH ROW WHEN (%3) EXECUTE FUNCTION %4()")
                   .arg(Dialect::ident(n[1]), table, changedSql(s, QStringLiteral("IS DISTINCT FROM")),
                        Dialect::ident(pgFunction(s))));
    }
}

double readCount(const QVariant &v) { return v.toDouble(); }

QString dayText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return dateText(v.toDate());
    return v.toString();
}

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

const QList<DaySource> &sources()
{
    static const QList<DaySource> s = buildSources();
    return s;
}

const DaySource *source(const QString &key)
{
    for (const DaySource &s : sources())
        if (s.key == key)
            return &s;
    return nullptr;
}

QString rowSql(const Dialect &d, const QString &text, const QString &row)
{
    QString t = text;
    t.replace(QStringLiteral("{r}"), row);
    t.replace(QStringLiteral("{true}"), d.sqlTrue());
    return t;
}

const QString &tableOf(Grain g) { return g == Grain::Day ? kTable : kMonthTable; }

QString monthExpr(const Dialect &d, const DaySource &s, const QString &row)
{
    const QString col = row + Dialect::ident(s.dateColumn);
    return d.isSqlite() ? QStringLiteral("substr(%1,1,7)||'-01'").arg(col)
                        : QStringLiteral("CAST(date_trunc('month',CAST(%1 AS TIMESTAMP)) AS DATE)").arg(col);
}

QString dayExpr(const Dialect &d, const DaySource &s, const QString &row)
{
    const QString col = row + Dialect::ident(s.dateColumn);
    // SQLite holds dates and date-times as text starting with the day, which is what the
    // range reads compare.
    return d.isSqlite() ? QStringLiteral("substr(%1,1,10)").arg(col) : QStringLiteral("CAST(%1 AS DATE)").arg(col);
}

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
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kMonthTable));
    remember(db, false);
}

void refill(Database &db)
{
    for (Grain g : {Grain::Day, Grain::Month}) {
        const QString &t = tableOf(g);
        db.run(QStringLiteral("DELETE FROM %1").arg(t));
        for (const DaySource &s : sources())
            db.run(QStringLiteral("INSERT INTO %1(%2) %3").arg(t, allColumns(), sumsSelect(db.dialect(), s, g)));
        // The planner's figures for the new rows (PostgreSQL would otherwise guess until
        // autovacuum comes by).
        db.run(QStringLiteral("ANALYZE %1").arg(t));
    }
}

void ensure(Database &db)
{
    if (lookPresent(db)) {
        remember(db, true);
        return;
    }
    // Anything half there is made again: a table without its triggers may have missed writes.
    if (anyLeft(db))
        drop(db);
    createTable(db, kTable);
    createTable(db, kMonthTable);
    createTriggers(db);
    refill(db);
    remember(db, true);
}

size_t qHash(const DayKey &k, size_t seed)
{
    return qHashMulti(seed, k.source, k.day, k.shop, k.op);
}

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
    QHash<DayKey, DaySums> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM %2").arg(allColumns(), tableOf(g)));
    readRows(q, out);
    return out;
}

bool sameCount(double a, double b)
{
    return std::llround(a * 1000) == std::llround(b * 1000);
}

} // namespace vt::daytotals
