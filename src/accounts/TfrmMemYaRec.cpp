/*
 * Lists the stored card deposit moves, read-only. listConfig names the table, the columns, the
 * newest-first order, the summed 金额 column and how the printed report is shaped. The constructor
 * hands that to the list base with the page size and an Escape key that closes the window.
 * afterLoad enables Excel export and printing only while the list has rows.
 */
#include "TfrmMemYaRec.h"
#include "app/TDM.h"
#include "framework/ReportLayout.h"
#include <QAction>
#include <QShortcut>
#include <QToolBar>

vt::ListConfig TfrmMemYaRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员办卡押金处理");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,操作属性,金额,处理日期,操作员,备注");
    c.order = QStringLiteral("处理日期 desc");
    c.todayColumn = QStringLiteral("处理日期");
    c.sumItems = QStringList{QStringLiteral("金额")};
    c.sumLabels = QStringList{QStringLiteral("合计金额:")};
    c.title = QStringLiteral("会员办卡押金处理信息");
    c.reportName = QStringLiteral("会员办卡押金管理信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("操作属性"), QStringLiteral("金额"), QStringLiteral("处理日期"), QStringLiteral("操作员"), QStringLiteral("备注")};
    c.adjustReport = [](vt::ReportLayout &l) {
        // The printed report keeps its own title, apart from the export's.
        l.title = QStringLiteral("会员办卡押金管理信息");
        for (vt::ReportColumn &col : l.columns) {
            if (col.field == QStringLiteral("会员姓名"))
                col.title = QStringLiteral("会员姓名");
            // Assigned for every column, so only 金额 carries a total on the printed report.
            col.total = col.field == QStringLiteral("金额");
        }
    };
    return c;
}

TfrmMemYaRec::TfrmMemYaRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent)
{
    setObjectName(QStringLiteral("TfrmMemYaRec"));
    setWindowTitle(QStringLiteral("会员办卡押金管理查询"));
    setPageSize(dm.params.Pagesize);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // Run once here so both actions start disabled on an empty table.
    afterLoad();
}

void TfrmMemYaRec::afterLoad()
{
    const bool rows = pages().allCount() > 0;
    // An action that is not found on the toolbar is skipped.
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}
