/*
 * Describes the monthly-package query list for the shared TfrmAccountRec browser. The config names
 * the table and columns to load, with the newest registration first. It also gives the column
 * filtered by today, the total-fee sum and the printed report's columns.
 */
#include "TfrmMemBiaoMonthRec.h"
#include "framework/ReportLayout.h"

vt::ListConfig TfrmMemBiaoMonthRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员包月");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,有效范围,单月费用,包月月数,总费用,开始日期,结束日期,现金支付,"
                              "卡内支付,找零金额,登记日期,操作员,是否结束");
    c.order = QStringLiteral("登记日期 desc");
    c.todayColumn = QStringLiteral("登记日期");
    c.sumItems = QStringList{QStringLiteral("总费用")};
    c.sumLabels = QStringList{QStringLiteral("包月总额：")};
    c.title = QStringLiteral("会员包月信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("有效范围"),
                                 QStringLiteral("单月费用"), QStringLiteral("包月月数"), QStringLiteral("总费用"),
                                 QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("是否结束")};
    // Only the 总费用 column gets a report total; every other column has total set to false.
    c.adjustReport = [](vt::ReportLayout &l) {
        for (vt::ReportColumn &col : l.columns)
            col.total = col.field == QStringLiteral("总费用");
    };
    return c;
}

// listConfig() is static, so it can run in the base-class initializer before this object is built.
TfrmMemBiaoMonthRec::TfrmMemBiaoMonthRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmAccountRec(dm, listConfig(), QStringLiteral("TfrmMemBiaoMonthRec"), QStringLiteral("会员包月查询"), parent)
{
}
