/*
 * Describes the count top-up list for TfrmAccountRec. It gives the table and columns, newest
 * top-up first, the column filtered by today, and sums of credited counts and amounts. It also
 * sets which fields the printed report shows.
 */
#include "TfrmMemHDRec.h"
#include "framework/ReportLayout.h"

vt::ListConfig TfrmMemHDRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员充次");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,卡内余次,充次次数,赠送次数,实充次数,充次金额,充次日期,操作员,备注");
    c.order = QStringLiteral("充次日期 desc");
    c.todayColumn = QStringLiteral("充次日期");
    c.sumItems = QStringList{QStringLiteral("实充次数"), QStringLiteral("充次金额")};
    c.sumLabels = QStringList{QStringLiteral("充次总数:"), QStringLiteral("充次总额：")};
    c.title = QStringLiteral("会员充次信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("卡内余次"),
                                 QStringLiteral("充次次数"), QStringLiteral("赠送次数"), QStringLiteral("实充次数"),
                                 QStringLiteral("充次金额"), QStringLiteral("充次日期"), QStringLiteral("操作员")};
    // In the report, 会员姓名 is titled 会员名称, and the four count and amount columns get totals while
    // all others have none.
    c.adjustReport = [](vt::ReportLayout &l) {
        for (vt::ReportColumn &col : l.columns) {
            if (col.field == QStringLiteral("会员姓名"))
                col.title = QStringLiteral("会员名称");
            col.total = col.field == QStringLiteral("充次次数") || col.field == QStringLiteral("赠送次数") ||
                        col.field == QStringLiteral("实充次数") || col.field == QStringLiteral("充次金额");
        }
    };
    return c;
}

// listConfig() is static, so it can be passed to the base-class constructor.
TfrmMemHDRec::TfrmMemHDRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmAccountRec(dm, listConfig(), QStringLiteral("TfrmMemHDRec"), QStringLiteral("会员充次信息"), parent)
{
}
