#include "GoodsLookup.h"
#include "ScannedGoods.h"
#include "framework/TextHelpers.h"
#include "app/Parameters.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/PinyinSearch.h"
#include "framework/QueryCondition.h"
#include "framework/Schema.h"
#include "framework/TextSearch.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace vt {

namespace {

const QString kGoods = QStringLiteral("商品档案");

// The substring index of the goods names and pinyin codes.
const TextIndex &goodsTextIndex()
{
    static const TextIndex ix = [] {
        for (const TextIndex &i : schema::textIndexes())
            if (i.table == kGoods)
                return i;
        return TextIndex{kGoods, {}};
    }();
    return ix;
}

// The bound on the digit runs of the goods names and pinyin codes.
const DigitRunBound *goodsDigitBound()
{
    static const DigitRunBound *b = [] {
        for (const DigitRunBound &i : schema::digitRunBounds())
            if (i.table == kGoods)
                return &i;
        return static_cast<const DigitRunBound *>(nullptr);
    }();
    return b;
}

// Whether no name or pinyin code (of `columns`) can contain `term`: it holds a longer run of
// digits than any of them does (a scanned barcode, a goods number).
bool containedInNone(const Database &db, const QString &term, const QStringList &columns)
{
    const DigitRunBound *b = goodsDigitBound();
    if (!b || columns.isEmpty())
        return false;
    for (const QString &c : columns)
        if (!b->columns.contains(c))
            return false;
    const int run = textsearch::longestDigitRun(term);
    if (run == 0)
        return false;
    const int bound = textsearch::digitRunBound(db, *b);
    return bound >= 0 && run > bound;
}

// select in 编号 order; its matching rows fetched first where the query says so.
QString orderedByNumber(const GoodsQuery &query, const QString &select)
{
    if (query.matchesFirst())
        return QStringLiteral("WITH m AS MATERIALIZED (%1) SELECT * FROM m ORDER BY 编号, ID").arg(select);
    return select + QStringLiteral(" ORDER BY 编号, ID");
}

} // namespace

GoodsFilter GoodsFilter::fromParameters(const Parameters &p)
{
    return {p.过滤_编号, p.过滤_条形码, p.过滤_辅助条码, p.过滤_名称, p.过滤_拼音简码};
}

GoodsQuery::GoodsQuery(QString condition, QVariantList binds) : m_head(std::move(condition)), m_headBinds(std::move(binds)) {}

GoodsQuery &GoodsQuery::append(const QString &sql, const QVariantList &moreBinds)
{
    m_tail += sql;
    m_tailBinds += moreBinds;
    return *this;
}

QString GoodsQuery::where() const
{
    return m_head + m_tail + m_close;
}

QVariantList GoodsQuery::binds() const
{
    return m_headBinds + m_tailBinds;
}

QString GoodsQuery::sql() const
{
    const QString base = QStringLiteral("SELECT * FROM 商品档案");
    const QString w = where();
    return w.trimmed().isEmpty() ? base : base + QStringLiteral(" WHERE ") + w;
}

namespace {

// A scanner may send control characters (a GS1 group separator); no stored code holds one.
QString lookupText(const QString &text)
{
    return WithoutForbiddenChars(text).trimmed();
}

// The filter's terms in order; 拼音简码, when on, is last either way.
QStringList termOrder(const GoodsFilter &filter)
{
    if (filter.none())
        return {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("条形码"), QStringLiteral("辅助条码"),
                QStringLiteral("拼音简码")};
    QStringList order;
    if (filter.number) order << QStringLiteral("编号");
    if (filter.barcode) order << QStringLiteral("条形码");
    if (filter.auxBarcode) order << QStringLiteral("辅助条码");
    if (filter.name) order << QStringLiteral("名称");
    if (filter.pinyin) order << QStringLiteral("拼音简码");
    return order;
}

bool isContainsTerm(const QString &column)
{
    return column == QStringLiteral("名称") || column == QStringLiteral("拼音简码");
}

// The term of an exact column, its binds added to `binds`.
QString exactTerm(const Database &db, const QString &column, const QString &t, QVariantList &binds)
{
    // Most goods leave their barcodes empty, so SQLite's statistics may rate "barcode=?"
    // as matching every row and scan the whole table for the OR. A closed range of one
    // value is the same rows but is estimated without those statistics, so it keeps the
    // index; a key list (ID IN (SELECT …)) would too, but builds a temporary table per
    // lookup, ten times the cost of the look-up itself.
    if (db.dialect().isSqlite() && column != QStringLiteral("编号")) {
        binds << t << t;
        return QStringLiteral("(%1>=? AND %1<=?)").arg(column);
    }
    binds << t;
    return column + QStringLiteral("=?");
}

} // namespace

GoodsQuery FindGoodsSql(const Database &db, const GoodsFilter &filter, const QString &text, int candidateCap)
{
    const QString t = lookupText(text);
    const TextIndex &ix = goodsTextIndex();
    const QStringList order = termOrder(filter);
    QStringList containing;
    for (const QString &c : order)
        if (isContainsTerm(c))
            containing << c;
    // A term that no name or pinyin code contains keeps its contains terms for a key that no
    // row passes: one statement shape, and a key keeps SQLite's plan on the indexes (a
    // constant false would make it scan). No row passes the checks, whatever that key names.
    const bool none = containedInNone(db, t, containing);
    SqlCondition index = none ? SqlCondition{QStringLiteral("ID=0"), {}}
                              : containing.isEmpty() ? SqlCondition() : textsearch::candidates(db, ix, t, containing);
    if (!none && !index.sql.isEmpty()) {
        const int n = textsearch::countCandidates(db, ix, t, containing, std::max(candidateCap, 0));
        if (candidateCap > 0 && n > candidateCap)
            index = {};
        else if (n == 0)
            // No name or code contains the term: the key as above instead of the key list, whose
            // temporary table costs a scanned code ten times its look-up.
            index = {QStringLiteral("ID=0"), {}};
    }

    // The names a code of letters stands for read in their other ways (重庆 typed ZQ as well
    // as CQ): one more range of a small index, joined to the 拼音简码 term.
    const SqlCondition otherReadings = containing.contains(QStringLiteral("拼音简码"))
        ? pinyinsearch::namesTypedAs(db, t) : SqlCondition();
    const auto withOtherReadings = [&otherReadings](SqlCondition check) {
        if (!otherReadings.sql.isEmpty())
            check = {QStringLiteral("(%1 OR %2)").arg(check.sql, otherReadings.sql), check.binds + otherReadings.binds};
        return check;
    };

    GoodsQuery q;
    QStringList terms;
    for (const QString &c : order) {
        if (!containing.contains(c))
            terms << exactTerm(db, c, t, q.m_headBinds);
    }
    if (index.sql.isEmpty()) {
        // A walk over the rows (short term, no index) or PostgreSQL's planner: one term each.
        for (const QString &c : containing) {
            SqlCondition check = textsearch::containsCheck(db, c, t, true);
            if (c == QStringLiteral("拼音简码"))
                check = withOtherReadings(check);
            terms << check.sql;
            q.m_headBinds += check.binds;
        }
        q.m_head = terms.join(QStringLiteral(" OR "));
        q.m_planFixed = containing.isEmpty();
        // PostgreSQL's indexes (trigram included) find the rows of a term of three characters
        // or more; unless the list is to show a term that names thousands, fetch those first.
        if (db.dialect().isPostgres() && textsearch::charCount(t) >= textsearch::kMinIndexedChars) {
            q.m_matchesFirst =
                candidateCap <= 0 ||
                db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM 商品档案 WHERE %1 LIMIT %2) c")
                              .arg(q.m_head)
                              .arg(candidateCap + 1),
                          q.m_headBinds)
                        .toInt() <= candidateCap;
        }
        return q;
    }
    // One look-up in the index for both contains terms, each then checked exactly:
    //   … OR (ID IN (candidates) AND (名称 check OR 拼音简码 check <appended>))
    // which is "… OR 名称 check OR (拼音简码 check <appended>)", since a row passing a check is
    // always among the candidates. The exact terms may come first: only the last term is special.
    QStringList checks;
    QVariantList checkBinds;
    for (const QString &c : containing) {
        SqlCondition check = textsearch::containsCheck(db, c, t, false);
        if (c == QStringLiteral("拼音简码"))
            check = withOtherReadings(check);
        checks << check.sql;
        checkBinds += check.binds;
    }
    // The rows found by their other readings are not among the index's candidates.
    index = withOtherReadings(index);
    terms << QStringLiteral("(%1 AND (%2").arg(index.sql, checks.join(QStringLiteral(" OR ")));
    q.m_headBinds += index.binds + checkBinds;
    q.m_head = terms.join(QStringLiteral(" OR "));
    q.m_close = QStringLiteral("))");
    if (index.sql == QStringLiteral("ID=0") || index.sql.startsWith(QStringLiteral("(ID=0 OR "))) {
        // Only the exact terms can match: a handful of rows, found the same way whatever the term.
        q.m_matchesFirst = db.dialect().isPostgres();
        q.m_planFixed = true;
    }
    return q;
}

GoodsQuery FindGoodsSql(const TDM &dm, const QString &text, int candidateCap)
{
    return FindGoodsSql(dm.db(), GoodsFilter::fromParameters(dm.params), text, candidateCap);
}

ScannedGoodsRows scannedGoodsRows(const Database &db, const GoodsFilter &filter, const QString &text, int limit)
{
    ScannedGoodsRows out;
    const QString t = lookupText(text);
    const DigitRunBound *b = goodsDigitBound();
    const int run = textsearch::longestDigitRun(t);
    const QStringList order = termOrder(filter);
    QStringList terms;
    QVariantList binds;
    bool containing = false;
    for (const QString &c : order) {
        if (!isContainsTerm(c))
            terms << exactTerm(db, c, t, binds);
        else if (!b || !b->columns.contains(c))
            return out;   // a column the bound does not cover
        else
            containing = true;
    }
    // Without a contains term FindGoodsSql needs no bound, and without an exact one no code
    // can be found here.
    if (run == 0 || terms.isEmpty() || !containing || !textsearch::digitBoundKept(db, *b))
        return out;
    // The bound row always comes back, with the matching goods (if any) beside it.
    const QString sql =
        QStringLiteral("SELECT b.n, g.ID, g.* FROM (SELECT max(n) AS n FROM %1) b LEFT JOIN "
                       "(SELECT * FROM 商品档案 WHERE %2 ORDER BY 编号, ID%3) g ON %4 ORDER BY g.编号, g.ID")
            .arg(Dialect::ident(b->boundTable()), terms.join(QStringLiteral(" OR ")), db.dialect().limitClause(limit),
                 db.dialect().sqlTrue());
    QSqlQuery &q = db.runPrepared(sql, binds);
    QList<QVariantMap> rows;
    QVariant bound;
    while (q.next()) {
        bound = q.value(0);
        const QSqlRecord r = q.record();
        if (q.value(1).isNull())   // the ID of no goods row
            continue;
        QVariantMap row;
        for (int i = 2; i < r.count(); ++i)
            row.insert(r.fieldName(i), q.value(i));
        rows << row;
    }
    q.finish();
    if (bound.isNull() || run <= bound.toInt())
        return out;
    out.decided = true;
    out.rows = rows;
    return out;
}

QStringList goodsNumbers(const Database &db, const GoodsQuery &query, int limit)
{
    QString sql = QStringLiteral("SELECT 编号, ID FROM 商品档案");
    const QString where = query.where();
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE (") + where + QLatin1Char(')');
    sql = orderedByNumber(query, sql) + db.dialect().limitClause(limit);
    QStringList out;
    auto read = [&out](QSqlQuery &r) {
        while (r.next())
            out << r.value(0).toString().trimmed();
    };
    // The till runs this for every scanned code: kept prepared, where its plan suits every
    // term (SQLite plans without looking at the values; PostgreSQL would keep one generic
    // plan for all patterns of a contains term).
    if (db.dialect().isSqlite() || query.planFixed()) {
        QSqlQuery &r = db.runPrepared(sql, query.binds());
        read(r);
        r.finish();
    } else {
        QSqlQuery r = db.run(sql, query.binds());
        read(r);
    }
    return out;
}

GoodsPickQuery::GoodsPickQuery(const Database &db, GoodsQuery condition) : m_db(&db), m_condition(std::move(condition)) {}

const QStringList &GoodsPickQuery::shownColumns()
{
    static const QStringList cols{
        QStringLiteral("编号"),     QStringLiteral("条形码"),   QStringLiteral("辅助条码"),   QStringLiteral("名称"),
        QStringLiteral("拼音简码"), QStringLiteral("属性"),     QStringLiteral("类型"),       QStringLiteral("产地"),
        QStringLiteral("货位"),     QStringLiteral("供应商"),   QStringLiteral("库存数量"),   QStringLiteral("库存下限"),
        QStringLiteral("进货价"),   QStringLiteral("零售价"),   QStringLiteral("最低售价"),   QStringLiteral("简介"),
        QStringLiteral("是否参与积分"), QStringLiteral("是否参与打折"), QStringLiteral("是否参与计次"),
        QStringLiteral("登记日期"), QStringLiteral("操作员"),   QStringLiteral("进货数量"),   QStringLiteral("进货总额"),
        QStringLiteral("销售数量"), QStringLiteral("销售总额"), QStringLiteral("报损数量"),   QStringLiteral("报损总额"),
        QStringLiteral("盘亏数量"), QStringLiteral("盘亏总额"), QStringLiteral("盘盈数量"),   QStringLiteral("盘盈总额"),
        QStringLiteral("是否注销"),
    };
    return cols;
}

GoodsPickQuery::Page GoodsPickQuery::run(const QVariantList &after, int limit) const
{
    QStringList cols;
    for (const QString &c : shownColumns())
        cols << Dialect::ident(c);
    QStringList where;
    const QString condition = m_condition.where();
    if (!condition.trimmed().isEmpty())
        where << QLatin1Char('(') + condition + QLatin1Char(')');
    if (!after.isEmpty())
        where << QStringLiteral("(编号>? OR (编号=? AND ID>?))");
    QString sql = QStringLiteral("SELECT %1, ID FROM 商品档案").arg(cols.join(QLatin1Char(',')));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql = orderedByNumber(m_condition, sql) + m_db->dialect().limitClause(limit + 1);

    QSqlQuery q = m_db->run(sql, m_condition.binds() + after);
    Page page;
    readPickPage(q, page, int(shownColumns().size()) + 1, limit);
    return page;
}

GoodsPickQuery::Page GoodsPickQuery::firstPage(int limit) const
{
    return run({}, limit);
}

GoodsPickQuery::Page GoodsPickQuery::nextPage(const Page &previous, int limit) const
{
    if (previous.rows.isEmpty() || !previous.more)
        return {};
    const QVariantList &last = previous.rows.last();
    const QVariant number = last.at(0);
    const QVariant id = last.at(shownColumns().size());
    return run({number, number, id}, limit);
}

QStringList GoodsPickQuery::allNumbers() const
{
    return goodsNumbers(*m_db, m_condition, std::numeric_limits<int>::max());
}

} // namespace vt
