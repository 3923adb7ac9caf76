#include "GoodsLookup.h"
#include "app/Parameters.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/QueryCondition.h"
#include "framework/Schema.h"
#include "framework/TextSearch.h"
#include <QSqlQuery>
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

} // namespace

GoodsFilter GoodsFilter::fromParameters(const Parameters &p)
{
    return {p.过滤_编号, p.过滤_条形码, p.过滤_辅助条码, p.过滤_名称, p.过滤_拼音简码};
}

GoodsQuery &GoodsQuery::append(const QString &sql, const QVariantList &moreBinds)
{
    where += sql;
    binds += moreBinds;
    return *this;
}

QString GoodsQuery::sql() const
{
    const QString base = QStringLiteral("SELECT * FROM 商品档案");
    return where.trimmed().isEmpty() ? base : base + QStringLiteral(" WHERE ") + where;
}

GoodsQuery FindGoodsSql(const Database &db, const GoodsFilter &filter, const QString &text)
{
    const QString t = text.trimmed();
    GoodsQuery q;
    QStringList terms;
    auto exact = [&](const char *column) {
        const QString col = QString::fromUtf8(column);
        // Most goods leave their barcodes empty, so SQLite's statistics rate "barcode=?" as
        // matching every row and scan the whole table for the OR. As a key list of its own
        // the term keeps its index whatever the statistics say.
        if (db.dialect().isSqlite() && col != QStringLiteral("编号"))
            terms << QStringLiteral("(ID IN (SELECT ID FROM 商品档案 WHERE %1=?))").arg(col);
        else
            terms << col + QStringLiteral("=?");
        q.binds << t;
    };
    auto contains = [&](const char *column) {
        // Each term stays one parenthesised predicate, so what a caller appends binds to it alone.
        const SqlCondition c = textsearch::containsIn(db, goodsTextIndex(), QString::fromUtf8(column), t);
        terms << c.sql;
        q.binds += c.binds;
    };
    if (filter.none()) {
        exact("编号");
        contains("名称");
        exact("条形码");
        exact("辅助条码");
        contains("拼音简码");
    } else {
        if (filter.number) exact("编号");
        if (filter.barcode) exact("条形码");
        if (filter.auxBarcode) exact("辅助条码");
        if (filter.name) contains("名称");
        if (filter.pinyin) contains("拼音简码");
    }
    q.where = terms.join(QStringLiteral(" OR "));
    return q;
}

GoodsQuery FindGoodsSql(const TDM &dm, const QString &text)
{
    return FindGoodsSql(dm.db(), GoodsFilter::fromParameters(dm.params), text);
}

QStringList goodsNumbers(const Database &db, const GoodsQuery &query, int limit)
{
    QString sql = QStringLiteral("SELECT 编号 FROM 商品档案");
    if (!query.where.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE (") + query.where + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY 编号, ID") + db.dialect().limitClause(limit);
    QSqlQuery r = db.run(sql, query.binds);
    QStringList out;
    while (r.next())
        out << r.value(0).toString().trimmed();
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
    if (!m_condition.where.trimmed().isEmpty())
        where << QLatin1Char('(') + m_condition.where + QLatin1Char(')');
    if (!after.isEmpty())
        where << QStringLiteral("(编号>? OR (编号=? AND ID>?))");
    QString sql = QStringLiteral("SELECT %1, ID FROM 商品档案").arg(cols.join(QLatin1Char(',')));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY 编号, ID") + m_db->dialect().limitClause(limit + 1);

    QSqlQuery q = m_db->run(sql, m_condition.binds + after);
    Page page;
    const int n = int(shownColumns().size()) + 1;
    while (q.next()) {
        if (page.rows.size() == limit) {
            page.more = true;
            break;
        }
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        page.rows << row;
    }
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
