#include "FundsTotals.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include <QSqlQuery>
#include <functional>

namespace vt {

Period periodForMode(const QString &mode, const QDate &today)
{
    const QString m = mode.trimmed().toUpper();
    if (m == QStringLiteral("WEEK"))
        return {today.addDays(-(today.dayOfWeek() % 7)), today};  // Qt: Monday 1 … Sunday 7
    if (m == QStringLiteral("MONTH"))
        return {QDate(today.year(), today.month(), 1), today};
    if (m == QStringLiteral("LISU"))
        return {QDate(2000, 1, 1), today};
    return {today, today};
}

Period monthPeriod(int year, int month)
{
    const QDate first(year, month, 1);
    return {first, first.addMonths(1).addDays(-1)};
}

Period yearPeriod(int year) { return {QDate(year, 1, 1), QDate(year, 12, 31)}; }

Money FundsTotals::合计金额() const
{
    return 实售总额() - 进货总额 + 进货退货总额 + 办卡押金总额 - 销卡退还总额 + 复卡收取总额 + 充值总额 + 充次总额 +
           汇总金额;
}

QString countText(double v)
{
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

namespace {

// One aggregate query of the totals: its table, date column, the column naming the operator
// and the sums it reads, each handed to `take` in order.
struct Aggregate {
    QString table;
    QString dateColumn;
    QString operatorColumn = QStringLiteral("操作员");
    QStringList sums;
    QString extra;  // a fixed condition of the query
    std::function<void(FundsTotals &, const QSqlQuery &, int first)> take;
    bool openEnded = false;  // from the day after the period on, without an end
};

double num(const QSqlQuery &q, int i) { return q.value(i).toDouble(); }
Money cash(const QSqlQuery &q, int i) { return Money::fromVariant(q.value(i)); }

QList<Aggregate> aggregates(const Dialect &d, bool depositCorrections)
{
    QList<Aggregate> a;
    a.append({QStringLiteral("销售单"), QStringLiteral("开单时间"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(数量)"), QStringLiteral("SUM(总金额)"), QStringLiteral("SUM(扣计次总数)"),
               QStringLiteral("SUM(总利润)"), QStringLiteral("SUM(COALESCE(现金支付,0)-COALESCE(找零金额,0))"),
               QStringLiteral("SUM(卡内支付)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.销售总数 += num(q, i);
                  t.销售总额 += cash(q, i + 1);
                  t.扣计次次数 += num(q, i + 2);
                  t.销售利润 += cash(q, i + 3);
                  t.现金支付金额 += cash(q, i + 4);
                  t.卡内支付金额 += cash(q, i + 5);
              }});
    a.append({QStringLiteral("退货单"), QStringLiteral("开单时间"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(数量)"), QStringLiteral("SUM(总金额)"), QStringLiteral("SUM(总减少利润)"),
               QStringLiteral("SUM(退付现金)"), QStringLiteral("SUM(退回卡内)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.退货总数 += num(q, i);
                  t.退货总额 += cash(q, i + 1);
                  t.减少利润 += cash(q, i + 2);
                  t.现金退还金额 += cash(q, i + 3);
                  t.卡内退还金额 += cash(q, i + 4);
              }});
    a.append({QStringLiteral("商品进货信息"), QStringLiteral("进货日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(进货数)"), QStringLiteral("SUM(进货总额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.进货总数 += num(q, i);
                  t.进货总额 += cash(q, i + 1);
              }});
    a.append({QStringLiteral("商品退货信息"), QStringLiteral("退货日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(退货数)"), QStringLiteral("SUM(退货总额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.进货退货总数 += num(q, i);
                  t.进货退货总额 += cash(q, i + 1);
              }});
    a.append({QStringLiteral("会员档案"), QStringLiteral("登记日期"), QStringLiteral("操作员"),
              {QStringLiteral("COUNT(*)"), QStringLiteral("SUM(办卡押金)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.办卡数量 += q.value(i).toLongLong();
                  t.办卡押金总额 += cash(q, i + 1);
              }});
    if (depositCorrections) {
        // 办卡押金 holds a card's deposit as it is now: changes made after the period come
        // off, changes within it count.
        a.append({QStringLiteral("会员办卡押金处理"), QStringLiteral("处理日期"), QStringLiteral("操作员"),
                  {QStringLiteral("SUM(金额)")},
                  {},
                  [](FundsTotals &t, const QSqlQuery &q, int i) { t.办卡押金总额 -= cash(q, i); },
                  true});
        a.append({QStringLiteral("会员办卡押金处理"), QStringLiteral("处理日期"), QStringLiteral("操作员"),
                  {QStringLiteral("SUM(金额)")},
                  {},
                  [](FundsTotals &t, const QSqlQuery &q, int i) { t.办卡押金总额 += cash(q, i); }});
    }
    a.append({QStringLiteral("会员注销信息"), QStringLiteral("注销日期"), QStringLiteral("注销操作员"),
              {QStringLiteral("COUNT(*)"), QStringLiteral("SUM(COALESCE(返还办卡押金,0)+COALESCE(返还卡内余额,0))")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.销卡数量 += q.value(i).toLongLong();
                  t.销卡退还总额 += cash(q, i + 1);
              }});
    a.append({QStringLiteral("会员注销信息"), QStringLiteral("恢复日期"), QStringLiteral("恢复操作员"),
              {QStringLiteral("COUNT(*)"), QStringLiteral("SUM(COALESCE(收取办卡押金,0)+COALESCE(收取充值金额,0))")},
              QStringLiteral("是否恢复=") + d.sqlTrue(),
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.复卡数量 += q.value(i).toLongLong();
                  t.复卡收取总额 += cash(q, i + 1);
              }});
    a.append({QStringLiteral("会员充值"), QStringLiteral("充值日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(充值金额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) { t.充值总额 += cash(q, i); }});
    a.append({QStringLiteral("会员充次"), QStringLiteral("充次日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(充次金额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) { t.充次总额 += cash(q, i); }});
    // Income and expenses in one pass: all of them, and the positive ones.
    a.append({QStringLiteral("日常收支信息"), QStringLiteral("登记日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(收支金额)"), QStringLiteral("SUM(CASE WHEN 收支金额>0 THEN 收支金额 END)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.汇总金额 += cash(q, i);
                  t.日常收入 += cash(q, i + 1);
              }});
    a.append({QStringLiteral("商品盘点"), QStringLiteral("盘点日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(盘盈数量)"), QStringLiteral("SUM(盘盈金额)"), QStringLiteral("SUM(盘亏数量)"),
               QStringLiteral("SUM(盘亏金额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.盘盈总数 += num(q, i);
                  t.盘盈总额 += cash(q, i + 1);
                  t.盘亏总数 += num(q, i + 2);
                  t.盘亏总额 += cash(q, i + 3);
              }});
    a.append({QStringLiteral("商品报损"), QStringLiteral("报损日期"), QStringLiteral("操作员"),
              {QStringLiteral("SUM(报损数量)"), QStringLiteral("SUM(损失金额)")},
              {},
              [](FundsTotals &t, const QSqlQuery &q, int i) {
                  t.损失总数 += num(q, i);
                  t.损失总额 += cash(q, i + 1);
              }});
    return a;
}

} // namespace

QMap<QString, FundsTotals> computeFundsTotals(const Database &db, const FundsRequest &r)
{
    QMap<QString, FundsTotals> out;
    if (!r.byOperator)
        out.insert(QString(), FundsTotals{});
    const QString from = dateText(r.period.first);
    const QString after = dateText(r.period.last.addDays(1));
    for (const Aggregate &a : aggregates(db.dialect(), r.depositCorrections)) {
        QString sql = QStringLiteral("SELECT ");
        if (r.byOperator)
            sql += QStringLiteral("COALESCE(%1,''),").arg(a.operatorColumn);
        sql += a.sums.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + a.table + QStringLiteral(" WHERE ");
        QVariantList binds;
        if (a.openEnded) {
            sql += a.dateColumn + QStringLiteral(">=?");
            binds << after;
        } else {
            sql += QStringLiteral("%1>=? AND %1<?").arg(a.dateColumn);
            binds << from << after;
        }
        if (!a.extra.isEmpty())
            sql += QStringLiteral(" AND ") + a.extra;
        if (!r.shop.isEmpty()) {
            sql += QStringLiteral(" AND 店号=?");
            binds << r.shop;
        }
        if (!r.operatorName.isEmpty()) {
            sql += QStringLiteral(" AND %1=?").arg(a.operatorColumn);
            binds << r.operatorName;
        }
        if (r.byOperator)
            sql += QStringLiteral(" GROUP BY COALESCE(%1,'')").arg(a.operatorColumn);
        QSqlQuery q = db.run(sql, binds);
        const int first = r.byOperator ? 1 : 0;
        while (q.next()) {
            // An aggregate without GROUP BY gives one row even over no rows: all NULL, read as 0.
            const QString key = r.byOperator ? q.value(0).toString() : QString();
            a.take(out[key], q, first);
        }
    }
    return out;
}

FundsTotals computeFunds(const Database &db, const FundsRequest &request)
{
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
    auto m = [](const char *g, const char *n, Money v) {
        return FundsItem{QString::fromUtf8(g), QString::fromUtf8(n), v.toString(), true};
    };
    auto c = [](const char *g, const char *n, double v) {
        return FundsItem{QString::fromUtf8(g), QString::fromUtf8(n), countText(v), false};
    };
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
