#pragma once
#include "framework/Money.h"
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vt {

class Database;

// A period of whole days, first..last inclusive.
struct Period {
    QDate first;
    QDate last;
    bool isValid() const { return first.isValid() && last.isValid(); }
};

// The period words of the menus: "TODAY", "WEEK" (from its Sunday), "MONTH", "LISU" (all
// time, from 2000-01-01). An unknown word gives today.
Period periodForMode(const QString &mode, const QDate &today = QDate::currentDate());
Period monthPeriod(int year, int month);
Period yearPeriod(int year);

// The funds totals of one period: the money flow of sales, returns, stock, member business
// and daily income and expenses.
struct FundsTotals {
    // sales
    double 销售总数 = 0;
    Money 销售总额, 现金支付金额, 卡内支付金额;
    double 扣计次次数 = 0;
    Money 销售利润;
    // sale returns
    double 退货总数 = 0;
    Money 退货总额, 现金退还金额, 卡内退还金额, 减少利润;
    // purchases and returns to suppliers
    double 进货总数 = 0;
    Money 进货总额;
    double 进货退货总数 = 0;
    Money 进货退货总额;
    // stocktaking and damage
    double 盘盈总数 = 0;
    Money 盘盈总额;
    double 盘亏总数 = 0;
    Money 盘亏总额;
    double 损失总数 = 0;
    Money 损失总额;
    // member cards and top-ups
    qint64 办卡数量 = 0;
    Money 办卡押金总额;
    qint64 销卡数量 = 0;
    Money 销卡退还总额;
    qint64 复卡数量 = 0;
    Money 复卡收取总额;
    Money 充值总额, 充次总额;
    // daily income and expenses
    Money 汇总金额, 日常收入;

    // derived totals
    double 实售总数() const { return 销售总数 - 退货总数; }
    Money 实售总额() const { return 销售总额 - 退货总额; }
    Money 现金实付金额() const { return 现金支付金额 - 现金退还金额; }
    Money 卡内实付金额() const { return 卡内支付金额 - 卡内退还金额; }
    double 扣计次总次数() const { return 扣计次次数; }
    Money 利润总额() const { return 销售利润 - 减少利润; }
    Money 日常支出() const { return 日常收入 - 汇总金额; }
    Money 合计金额() const;
    Money 合计卡付总额() const { return 卡内实付金额(); }
    Money 合计现金总额() const { return 合计金额() - 合计卡付总额(); }
};

// What to total. The totals read the stored day totals (资金日汇总, kept by triggers on the
// documents): a period is a range of days, one short read per kind of document. The same
// sums over the documents are each a range on the indexed date column (col >= first and
// col < last + 1 day), which takes exactly the rows whose day lies in the period, time of
// day or not.
struct FundsRequest {
    Period period;
    QString shop;          // shop number; empty: all shops
    QString operatorName;  // one operator (the shift); empty: everyone
    bool byOperator = false;  // one total per operator, each query grouped once
    // The card deposit changes of 会员办卡押金处理 correct 办卡押金总额 (not in the shift).
    bool depositCorrections = true;
};

// Totals keyed by operator name when byOperator, else one entry under the empty key.
// Throws DbError when a query fails. Without a day table (not made yet) from the documents.
QMap<QString, FundsTotals> computeFundsTotals(const Database &db, const FundsRequest &request);
// The same totals summed from the documents themselves.
QMap<QString, FundsTotals> computeFundsTotalsFromDocuments(const Database &db, const FundsRequest &request);
// The single total of a request that is not grouped.
FundsTotals computeFunds(const Database &db, const FundsRequest &request);

// Counts read as the shop writes them: "12", "2.5".
QString countText(double v);

// One total as shown and stored: caption (the column name of 信息统计 without its group)
// and value text. In the column order of 信息统计.
struct FundsItem {
    QString group;    // "销售信息", …; empty for the grand totals
    QString name;
    QString text;
    bool money = true;
    QVariant value() const;  // for binding: Money as decimal text, count as number
    QString column() const { return group.isEmpty() ? name : QStringLiteral("(%1)%2").arg(group, name); }
};
QList<FundsItem> fundsItems(const FundsTotals &t);

} // namespace vt
