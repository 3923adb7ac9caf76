/*
 * Lists cancellations and their recoveries, read-only, newest cancellation first. The constructor
 * passes listConfig to the list base with the page size and an Escape key that closes the window.
 * afterLoad enables Excel export and printing only while rows exist.
 */
#include "TfrmZMemRec.h"
#include "app/TDM.h"
#include "framework/ReportLayout.h"
#include <QAction>
#include <QShortcut>
#include <QToolBar>

vt::ListConfig TfrmZMemRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员注销信息");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,注销日期,注销操作员,返还办卡押金,返还卡内余额,是否恢复,恢复日期,恢复操作员,收取办卡押金,收取充值金额");
    c.order = QStringLiteral("注销日期 desc");
    c.todayColumn = QStringLiteral("注销日期");
    c.title = QStringLiteral("会员注销信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("注销日期"), QStringLiteral("返还办卡押金"), QStringLiteral("返还卡内余额"), QStringLiteral("是否恢复"), QStringLiteral("恢复日期"), QStringLiteral("收取办卡押金"), QStringLiteral("收取充值金额")};
    c.adjustReport = [](vt::ReportLayout &l) {
        for (vt::ReportColumn &col : l.columns) {
            // The printed report calls the name column 会员名称 rather than using the field name.
            if (col.field == QStringLiteral("会员姓名"))
                col.title = QStringLiteral("会员名称");
            // Totals the four money columns, the two returned amounts and the two collected ones;
            // every other column is set to no total.
            col.total = col.field.startsWith(QStringLiteral("返还")) || col.field.startsWith(QStringLiteral("收取"));
        }
    };
    return c;
}

TfrmZMemRec::TfrmZMemRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent)
{
    setObjectName(QStringLiteral("TfrmZMemRec"));
    setWindowTitle(QStringLiteral("会员注销信息"));
    setPageSize(dm.params.Pagesize);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmZMemRec::afterLoad()
{
    const bool rows = pages().allCount() > 0;
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}
