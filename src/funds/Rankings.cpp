/*
 * Builds the four sales rankings. rankCaptions gives the column headings for each kind.
 * computeRanking picks the table, date, amount and group columns by kind and runs one grouped
 * query over the period. On SQLite it first runs a cheap MIN/MAX probe that decides whether the
 * date index is used. firstSaleDay gives the earliest sale line's day.
 */
#include "Rankings.h"
#include "framework/Database.h"
#include <QSqlQuery>

namespace vt {

RankCaptions rankCaptions(RankKind kind)
{
    switch (kind) {
    case RankKind::Goods: return {QStringLiteral("商品名称"), QStringLiteral("销售数量"), QStringLiteral("销售金额")};
    case RankKind::GoodsClass: return {QStringLiteral("类型名称"), QStringLiteral("销售数量"), QStringLiteral("销售金额")};
    case RankKind::Member: return {QStringLiteral("会员姓名"), QStringLiteral("购买数量"), QStringLiteral("购买金额")};
    // MemberClass falls through to the shared return below, which also serves any value outside
    // the enum.
    case RankKind::MemberClass: break;
    }
    return {QStringLiteral("会员类型"), QStringLiteral("购买数量"), QStringLiteral("购买金额")};
}

QList<RankRow> computeRanking(const Database &db, RankKind kind, const Period &period, bool byAmount)
{
    // Goods kinds read the sale line table with its own date and line-total columns; member kinds
    // read the sale headers.
    const bool lines = kind == RankKind::Goods || kind == RankKind::GoodsClass;
    const QString table = lines ? QStringLiteral("销售单信息") : QStringLiteral("销售单");
    const QString date = lines ? QStringLiteral("销售时间") : QStringLiteral("开单时间");
    const QString amount = lines ? QStringLiteral("合计金额") : QStringLiteral("总金额");
    QString group;
    switch (kind) {
    case RankKind::Goods: group = QStringLiteral("商品名称"); break;
    case RankKind::GoodsClass: group = QStringLiteral("商品类型"); break;
    case RankKind::Member: group = QStringLiteral("会员姓名"); break;
    case RankKind::MemberClass: group = QStringLiteral("会员类型"); break;
    }
    // Null group values fold into the empty string, so sales without a member form one group with
    // an empty name, which also sorts first among equal sums.
    const QString g = QStringLiteral("COALESCE(%1,'')").arg(group);
    // SQLite: a period covering more than a fifth of the sales reads the table whole, which is
    // faster than one index step and one row lookup per row; SQLite does not weigh bound
    // values when it plans, so "+col" keeps it off the date index.
    QString dateColumn = date;
    if (db.dialect().isSqlite()) {
        QSqlQuery mm = db.run(QStringLiteral("SELECT (SELECT MIN(%1) FROM %2),(SELECT MAX(%1) FROM %2)").arg(date, table));
        if (mm.next()) {
            const QDate lo = variantToDate(mm.value(0)), hi = variantToDate(mm.value(1));
            if (lo.isValid() && hi.isValid()) {
                const QDate from = qMax(lo, period.first), to = qMin(hi, period.last);
                // covered counts, inclusively, the period's days that fall inside the table's own
                // date range. For example, a table spanning 10 days and a period overlapping 6 of
                // them gives covered 6, and 6*5=30 > 10 keeps the index off.
                const qint64 covered = from <= to ? from.daysTo(to) + 1 : 0;
                // The fifth is measured in days of the table's span, not in rows.
                if (covered * 5 > lo.daysTo(hi) + 1)
                    dateColumn = QStringLiteral("+") + date;
            }
        }
    }
    // The upper bound is exclusive and bound to the day after period.last, so the whole last day
    // counts even when the column holds times. The ORDER BY sum uses COALESCE so groups with null
    // sums sort as zero.
    const QString sql = QStringLiteral("SELECT %1,SUM(数量),SUM(%2) FROM %3 WHERE %4>=? AND %4<? GROUP BY %1 "
                                       "ORDER BY COALESCE(SUM(%5),0) DESC,%1")
                            .arg(g, amount, table, dateColumn, byAmount ? amount : QStringLiteral("数量"));
    QSqlQuery q = db.run(sql, {dateText(period.first), dateText(period.last.addDays(1))});
    QList<RankRow> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toDouble(), Money::fromVariant(q.value(2))});
    return out;
}

QDate firstSaleDay(const Database &db, const QDate &today)
{
    const QDateTime first = variantToDateTime(db.scalar(QStringLiteral("SELECT MIN(销售时间) FROM 销售单信息")));
    // An empty table gives a null MIN, hence an invalid date-time, hence today.
    return first.isValid() ? first.date() : today;
}

} // namespace vt
