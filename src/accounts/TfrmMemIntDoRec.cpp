/*
 * Lists the 会员积分送礼信息 records through TfrmAccountRec, newest first by 操作日期, with both 原积分 and 减少积分
 * summed under their labels. The report keeps the member, points, article and date columns.
 */
#include "TfrmMemIntDoRec.h"
#include "framework/ReportLayout.h"

vt::ListConfig TfrmMemIntDoRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员积分送礼信息");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,原积分,减少积分,商品编号,商品条形码,商品辅助条码,商品名称,"
                              "商品属性,商品价值,备注,操作日期,操作员");
    c.order = QStringLiteral("操作日期 desc");
    c.todayColumn = QStringLiteral("操作日期");
    // sumItems and sumLabels are paired by position, so the first label belongs to 原积分.
    c.sumItems = QStringList{QStringLiteral("原积分"), QStringLiteral("减少积分")};
    c.sumLabels = QStringList{QStringLiteral("原积分总值:"), QStringLiteral("减少总积分:")};
    c.title = QStringLiteral("会员积分送礼信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("原积分"),
                                 QStringLiteral("减少积分"), QStringLiteral("商品编号"), QStringLiteral("商品名称"),
                                 QStringLiteral("商品条形码"), QStringLiteral("操作日期"), QStringLiteral("操作员")};
    return c;
}

TfrmMemIntDoRec::TfrmMemIntDoRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmAccountRec(dm, listConfig(), QStringLiteral("TfrmMemIntDoRec"), QStringLiteral("会员积分送礼查询"), parent)
{
}
