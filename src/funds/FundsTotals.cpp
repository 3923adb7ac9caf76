/*
 * Computes the funds totals of a period, optionally limited to one shop and one operator, and
 * optionally one total per operator. Each kind of document is an Aggregate: a source of the
 * day-total tables plus a lambda that adds one row of its sums into FundsTotals. compute builds
 * one SELECT per aggregate and range, puts the aggregate's index in front of each, joins them with
 * UNION ALL, runs the whole thing once and folds every returned row into a map keyed by operator.
 * With the day tables present, whole months are read from the month table and the leftover days
 * from the day table; without them the documents are summed directly. The file also holds the
 * period helpers, count formatting and the flat item list used for display and storage.
 */
#include "FundsTotals.h"
#include "framework/Database.h"
#include "framework/DayTotals.h"
#include "framework/Dialect.h"
#include <QSqlQuery>
#include <functional>

namespace vt {

// The mode is trimmed and upper-cased, so " week " counts as WEEK.
Period periodForMode(const QString &mode, const QDate &today)
{
    const QString m = mode.trimmed().toUpper();
    if (m == QStringLiteral("WEEK"))
        return {today.addDays(-(today.dayOfWeek() % 7)), today};  // Qt: Monday 1 … Sunday 7
    if (m == QStringLiteral("MONTH"))
        return {QDate(today.year(), today.month(), 1), today};
    // All time begins at a fixed first day rather than at the first document.
    if (m == QStringLiteral("LISU"))
        return {QDate(2000, 1, 1), today};
    // TODAY, an empty word and any unknown word all give the single day today.
    return {today, today};
}

Period monthPeriod(int year, int month)
{
    const QDate first(year, month, 1);
    // The last day is the first of the next month minus one day, which handles short months and
    // leap Februaries; an invalid month gives invalid dates.
    return {first, first.addMonths(1).addDays(-1)};
}

Period yearPeriod(int year) { return {QDate(year, 1, 1), QDate(year, 12, 31)}; }

Money FundsTotals::合计金额() const
{
    // The grand total adds net sales, purchase returns, card deposits, reactivation fees, top-ups
    // and the daily net, and subtracts purchases and card refunds; profit, stocktaking and damage
    // do not enter it.
    return 实售总额() - 进货总额 + 进货退货总额 + 办卡押金总额 - 销卡退还总额 + 复卡收取总额 + 充值总额 + 充次总额 +
           汇总金额;
}

QString countText(double v)
{
    // Three decimals, then trailing zeros and a bare point are cut: 2.500 gives "2.5" and 12.000
    // gives "12". A tiny negative such as -0.0004 gives "-0.000", which becomes "-0" and is then
    // returned as "0".
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

namespace {

// One aggregate of the totals: the documents it sums (a source of the day table) and how
// its sums go into the totals.
struct Aggregate {
    QString source;
    // compute can deliver several rows for one aggregate and key (one per range), so take must add
    // to the totals, never assign.
    std::function<void(FundsTotals &, const DaySums &)> take;
    bool openEnded = false;  // from the day after the period on, without an end
};

// An aggregate's position in this list is the index tagged onto its SQL rows; because compute
// reads rows back through this same list, the two optional deposit entries can shift later
// positions.
QList<Aggregate> aggregates(bool depositCorrections)
{
    QList<Aggregate> a;
    a.append({QStringLiteral("销售单"), [](FundsTotals &t, const DaySums &s) {
                  // counts and money are positional sums of the source as defined by daytotals:
                  // for sales, counts[0] is quantity and counts[1] timed-card uses; money holds
                  // total, profit, cash and card.
                  t.销售总数 += s.counts[0];
                  t.扣计次次数 += s.counts[1];
                  t.销售总额 += s.money[0];
                  t.销售利润 += s.money[1];
                  t.现金支付金额 += s.money[2];
                  t.卡内支付金额 += s.money[3];
              }});
    a.append({QStringLiteral("退货单"), [](FundsTotals &t, const DaySums &s) {
                  t.退货总数 += s.counts[0];
                  t.退货总额 += s.money[0];
                  t.减少利润 += s.money[1];
                  t.现金退还金额 += s.money[2];
                  t.卡内退还金额 += s.money[3];
              }});
    a.append({QStringLiteral("商品进货信息"), [](FundsTotals &t, const DaySums &s) {
                  t.进货总数 += s.counts[0];
                  t.进货总额 += s.money[0];
              }});
    a.append({QStringLiteral("商品退货信息"), [](FundsTotals &t, const DaySums &s) {
                  t.进货退货总数 += s.counts[0];
                  t.进货退货总额 += s.money[0];
              }});
    a.append({QStringLiteral("会员档案"), [](FundsTotals &t, const DaySums &s) {
                  // Here the row count itself is the number of cards issued.
                  t.办卡数量 += s.rows;
                  t.办卡押金总额 += s.money[0];
              }});
    if (depositCorrections) {
        // 办卡押金 holds a card's deposit as it is now: changes made after the period come
        // off, changes within it count.
        a.append({QStringLiteral("会员办卡押金处理"), [](FundsTotals &t, const DaySums &s) { t.办卡押金总额 -= s.money[0]; }, true});
        // A second aggregate on the same source with the normal bounded range; the index, not the
        // source, tells the two apart.
        a.append({QStringLiteral("会员办卡押金处理"), [](FundsTotals &t, const DaySums &s) { t.办卡押金总额 += s.money[0]; }});
    }
    a.append({QStringLiteral("会员注销"), [](FundsTotals &t, const DaySums &s) {
                  t.销卡数量 += s.rows;
                  t.销卡退还总额 += s.money[0];
              }});
    a.append({QStringLiteral("会员恢复"), [](FundsTotals &t, const DaySums &s) {
                  t.复卡数量 += s.rows;
                  t.复卡收取总额 += s.money[0];
              }});
    a.append({QStringLiteral("会员充值"), [](FundsTotals &t, const DaySums &s) { t.充值总额 += s.money[0]; }});
    a.append({QStringLiteral("会员充次"), [](FundsTotals &t, const DaySums &s) { t.充次总额 += s.money[0]; }});
    a.append({QStringLiteral("日常收支信息"), [](FundsTotals &t, const DaySums &s) {
                  // money[0] is the net and money[1] the income; 日常支出 is derived later as income
                  // minus net.
                  t.汇总金额 += s.money[0];
                  t.日常收入 += s.money[1];
              }});
    a.append({QStringLiteral("商品盘点"), [](FundsTotals &t, const DaySums &s) {
                  t.盘盈总数 += s.counts[0];
                  t.盘亏总数 += s.counts[1];
                  t.盘盈总额 += s.money[0];
                  t.盘亏总额 += s.money[1];
              }});
    a.append({QStringLiteral("商品报损"), [](FundsTotals &t, const DaySums &s) {
                  t.损失总数 += s.counts[0];
                  t.损失总额 += s.money[0];
              }});
    return a;
}

// The statement of one aggregate: from the stored totals, or (without them) a range over
// the documents themselves. Both give COUNT, two quantities and four amounts in that order.
struct Statement {
    // Always begins with "SELECT ", which compute strips to put in its own index column.
    QString sql;
    // The values in the order of the ? placeholders in sql.
    QVariantList binds;
};

// Days from `from` up to `before` (invalid: without end), read from one table.
struct Range {
    const QString *table = nullptr;  // null: the documents
    QDate from, before;
};

// A year is a dozen month rows per key instead of hundreds of day rows: whole months come
// from the month table, the days before the first and after the last whole month from
// the day table.
QList<Range> storedRanges(const QDate &from, const QDate &before)
{
    // The first whole month starts at from when from is a 1st, else on the 1st of the next month;
    // the whole months end at the 1st of before's month. Example: from the 15th of month 3 to
    // before the 10th of month 6 reads days 15 of month 3 to the 1st of month 4, months 4 and 5
    // from the month table, and days 1 to 10 of month 6.
    const QDate firstWhole = from.day() == 1 ? from : QDate(from.year(), from.month(), 1).addMonths(1);
    const QDate endWhole = before.isValid() ? QDate(before.year(), before.month(), 1) : QDate();
    // No whole month fits, as in the 5th to before the 20th of one month (firstWhole is next
    // month's 1st, past endWhole), so a single day range covers it.
    if (endWhole.isValid() && firstWhole >= endWhole)
        return {{&daytotals::kTable, from, before}};
    QList<Range> out;
    if (from < firstWhole)
        out.append({&daytotals::kTable, from, firstWhole});
    // With an open end, endWhole is invalid and the month table is read from firstWhole on without
    // an end. When before is itself a 1st, endWhole equals before and no trailing day range
    // follows.
    out.append({&daytotals::kMonthTable, firstWhole, endWhole});
    if (endWhole.isValid() && endWhole < before)
        out.append({&daytotals::kTable, endWhole, before});
    return out;
}

// Every statement has the same columns in the same order: an optional operator key, a row count,
// two quantities and four amounts. Sums a source lacks become the constant 0, so all parts of the
// UNION ALL line up.
Statement statement(const Database &db, const Aggregate &a, const FundsRequest &r, const Range &range)
{
    const Dialect &d = db.dialect();
    const DaySource *s = daytotals::source(a.source);
    const bool fromDays = range.table != nullptr;
    Statement st;
    QString date, op, table;
    QStringList sums;
    if (fromDays) {
        // The day tables hold every source, so the 来源 key is the first bind, ahead of the dates,
        // shop and operator, matching the placeholder order.
        table = *range.table + QStringLiteral(" WHERE 来源=? AND ");
        st.binds << s->key;
        date = QStringLiteral("日期");
        op = QStringLiteral("操作员");
        // Only the sums this source holds: a year is tens of thousands of day rows.
        sums << QStringLiteral("SUM(行数)");
        for (int i = 0; i < 2; ++i)
            sums << (i < s->counts.size() ? QStringLiteral("SUM(数量%1)").arg(i + 1) : QStringLiteral("0"));
        for (int i = 0; i < 4; ++i)
            sums << (i < s->money.size() ? QStringLiteral("SUM(金额%1)").arg(i + 1) : QStringLiteral("0"));
    } else {
        // Against the documents, table and column names come from the source and are quoted with
        // Dialect::ident; each sum is the source's row expression.
        table = Dialect::ident(s->table) + QStringLiteral(" WHERE ");
        date = Dialect::ident(s->dateColumn);
        op = Dialect::ident(s->operatorColumn);
        sums << QStringLiteral("COUNT(*)");
        for (int i = 0; i < 2; ++i)
            sums << (i < s->counts.size() ? QStringLiteral("SUM(%1)").arg(daytotals::rowSql(d, s->counts.at(i), {})) : QStringLiteral("0"));
        for (int i = 0; i < 4; ++i)
            sums << (i < s->money.size() ? QStringLiteral("SUM(%1)").arg(daytotals::rowSql(d, s->money.at(i), {})) : QStringLiteral("0"));
    }
    // Document rows with no operator group under '' through COALESCE; the day tables group on
    // their column directly.
    const QString opKey = fromDays ? op : QStringLiteral("COALESCE(%1,'')").arg(op);
    st.sql = QStringLiteral("SELECT ");
    if (r.byOperator)
        st.sql += opKey + QLatin1Char(',');
    st.sql += sums.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table;
    // An invalid before means an open end: only the lower bound is applied.
    if (!range.before.isValid()) {
        st.sql += date + QStringLiteral(">=?");
        st.binds << dateText(range.from);
    } else {
        st.sql += QStringLiteral("%1>=? AND %1<?").arg(date);
        st.binds << dateText(range.from) << dateText(range.before);
    }
    // Only the document query adds the source's own row condition; the day-table query filters by
    // 来源 instead.
    if (!fromDays && !s->condition.isEmpty())
        st.sql += QStringLiteral(" AND ") + daytotals::rowSql(d, s->condition, {});
    // Both the day tables and the documents are filtered on a column literally named 店号.
    if (!r.shop.isEmpty()) {
        st.sql += QStringLiteral(" AND 店号=?");
        st.binds << r.shop;
    }
    if (!r.operatorName.isEmpty()) {
        st.sql += QStringLiteral(" AND %1=?").arg(op);
        st.binds << r.operatorName;
    }
    if (r.byOperator)
        st.sql += QStringLiteral(" GROUP BY ") + opKey;
    return st;
}

QMap<QString, FundsTotals> compute(const Database &db, const FundsRequest &r, bool fromDays)
{
    QMap<QString, FundsTotals> out;
    // Putting the empty key in first makes sure computeFunds finds an entry under it.
    if (!r.byOperator)
        out.insert(QString(), FundsTotals{});
    // Every aggregate in one statement, each row tagged with its aggregate: one round trip
    // and one plan instead of fourteen.
    const QList<Aggregate> all = aggregates(r.depositCorrections);
    QStringList parts;
    QVariantList binds;
    // Periods become half-open ranges [first, last+1 day), taking every row dated on the last day
    // whatever its time.
    const QDate after = r.period.last.addDays(1);
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Corrections made after the period: from the day after it on, without an end.
        const QDate from = all.at(i).openEnded ? after : r.period.first;
        const QDate before = all.at(i).openEnded ? QDate() : after;
        // Without day tables, each aggregate is one range over its documents.
        const QList<Range> ranges = fromDays ? storedRanges(from, before) : QList<Range>{{nullptr, from, before}};
        // Several rows of one aggregate (or operator) add up below.
        for (const Range &range : ranges) {
            const Statement st = statement(db, all.at(i), r, range);
            // The index replaces the leading "SELECT ": for i=3 a part starts "SELECT
            // 3,SUM(行数),…".
            parts << QStringLiteral("SELECT %1,").arg(i) + st.sql.mid(QStringLiteral("SELECT ").size());
            binds += st.binds;
        }
    }
    // Placeholders are positional, so binds are appended in exactly the order the parts are
    // joined.
    QSqlQuery q = db.run(parts.join(QStringLiteral(" UNION ALL ")), binds);
    // The row count is column 1 after the index, or column 2 when the operator key follows the
    // index.
    const int first = r.byOperator ? 2 : 1;
    while (q.next()) {
        const qsizetype which = q.value(0).toInt();
        // An index outside the list is skipped.
        if (which < 0 || which >= all.size())
            continue;
        // An aggregate without GROUP BY gives one row even over no rows: all NULL, read as 0.
        const QString key = r.byOperator ? q.value(1).toString() : QString();
        DaySums s;
        s.rows = q.value(first).toLongLong();
        for (int i = 0; i < 2; ++i)
            s.counts[i] = q.value(first + 1 + i).toDouble();
        for (int i = 0; i < 4; ++i)
            s.money[i] = Money::fromVariant(q.value(first + 3 + i));
        // operator[] makes a zeroed FundsTotals for an operator on its first row; later rows add
        // to it.
        all.at(which).take(out[key], s);
    }
    return out;
}

} // namespace

QMap<QString, FundsTotals> computeFundsTotals(const Database &db, const FundsRequest &r)
{
    // settle runs before reading; present then picks the day tables or, when they are missing, the
    // documents.
    daytotals::settle(db);
    return compute(db, r, daytotals::present(db));
}

QMap<QString, FundsTotals> computeFundsTotalsFromDocuments(const Database &db, const FundsRequest &r)
{
    return compute(db, r, false);
}

FundsTotals computeFunds(const Database &db, const FundsRequest &request)
{
    // The request is copied and forced ungrouped so the result has its single total under the
    // empty key.
    FundsRequest r = request;
    r.byOperator = false;
    return computeFundsTotals(db, r).value(QString());
}

QVariant FundsItem::value() const
{
    if (money)
        return Money::parse(text).value_or(Money()).toVariant();
    return text.toDouble();
}

QList<FundsItem> fundsItems(const FundsTotals &t)
{
    // m marks an item as money and formats it with Money::toString; c marks a count and formats it
    // with countText.
    auto m = [](const char *g, const char *n, Money v) {
        return FundsItem{QString::fromUtf8(g), QString::fromUtf8(n), v.toString(), true};
    };
    auto c = [](const char *g, const char *n, double v) {
        return FundsItem{QString::fromUtf8(g), QString::fromUtf8(n), countText(v), false};
    };
    // The order of this list is the column order of 信息统计; items with group "" are the grand
    // totals.
    return {
        c("销售信息", "销售总数", t.销售总数),
        m("销售信息", "销售总额", t.销售总额),
        m("销售信息", "现金支付金额", t.现金支付金额),
        m("销售信息", "卡内支付金额", t.卡内支付金额),
        c("销售信息", "扣计次次数", t.扣计次次数),
        c("销售退货", "退货总数", t.退货总数),
        m("销售退货", "退货总额", t.退货总额),
        m("销售退货", "现金退还金额", t.现金退还金额),
        m("销售退货", "卡内退还金额", t.卡内退还金额),
        c("销售汇总", "实售总数", t.实售总数()),
        m("销售汇总", "实售总额", t.实售总额()),
        m("销售汇总", "现金实付金额", t.现金实付金额()),
        m("销售汇总", "卡内实付金额", t.卡内实付金额()),
        c("销售汇总", "扣计次总次数", t.扣计次总次数()),
        m("销售汇总", "利润总额", t.利润总额()),
        c("进货信息", "进货总数", t.进货总数),
        m("进货信息", "进货总额", t.进货总额),
        c("进货信息", "退货总数", t.进货退货总数),
        m("进货信息", "退货总额", t.进货退货总额),
        c("盘点信息", "盘盈总数", t.盘盈总数),
        m("盘点信息", "盘盈总额", t.盘盈总额),
        c("盘点信息", "盘亏总数", t.盘亏总数),
        m("盘点信息", "盘亏总额", t.盘亏总额),
        c("报损信息", "损失总数", t.损失总数),
        m("报损信息", "损失总额", t.损失总额),
        c("会员信息", "办卡数量", double(t.办卡数量)),
        m("会员信息", "办卡押金总额", t.办卡押金总额),
        c("会员信息", "销卡数量", double(t.销卡数量)),
        m("会员信息", "销卡退还总额", t.销卡退还总额),
        c("会员信息", "复卡数量", double(t.复卡数量)),
        m("会员信息", "复卡收取总额", t.复卡收取总额),
        m("会员信息", "充值总额", t.充值总额),
        m("会员信息", "充次总额", t.充次总额),
        m("日常收支", "日常收入", t.日常收入),
        m("日常收支", "日常支出", t.日常支出()),
        m("日常收支", "汇总金额", t.汇总金额),
        m("", "合计金额", t.合计金额()),
        m("", "合计现金总额", t.合计现金总额()),
        m("", "合计卡付总额", t.合计卡付总额()),
    };
}

} // namespace vt
