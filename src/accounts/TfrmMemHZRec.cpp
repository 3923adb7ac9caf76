/*
 * Sets up a read-only, paged list of the 会员充值 table. listConfig builds the table, columns,
 * newest-first order by 充值日期, the single summed 充值金额 figure and the report layout, and the
 * constructor hands that config to TfrmListBase with the database and parameter folder. afterLoad
 * ties the export and print actions to whether the list holds any row, and the constructor calls
 * it once itself so the first state matches.
 */
#include "TfrmMemHZRec.h"
#include "app/TDM.h"
#include "framework/ReportLayout.h"
#include <QAction>
#include <QShortcut>
#include <QToolBar>

vt::ListConfig TfrmMemHZRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员充值");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,卡内余额,充值金额,赠送金额,实充总额,充值日期,操作员,备注");
    c.order = QStringLiteral("充值日期 desc");
    c.todayColumn = QStringLiteral("充值日期");
    c.sumItems = QStringList{QStringLiteral("充值金额")};
    c.sumLabels = QStringList{QStringLiteral("充值总额:")};
    c.title = QStringLiteral("会员充值信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("卡内余额"),
                                 QStringLiteral("充值金额"), QStringLiteral("赠送金额"), QStringLiteral("实充总额"),
                                 QStringLiteral("充值日期"), QStringLiteral("操作员")};
    // Retitles the name column for the report and sets total on every column: true for exactly the
    // three amount columns, false for all others.
    c.adjustReport = [](vt::ReportLayout &l) {
        // Totals of what came in; the balances before each top-up do not add up to anything.
        for (vt::ReportColumn &col : l.columns) {
            if (col.field == QStringLiteral("会员姓名"))
                col.title = QStringLiteral("会员名称");
            col.total = col.field == QStringLiteral("充值金额") || col.field == QStringLiteral("赠送金额") ||
                        col.field == QStringLiteral("实充总额");
        }
    };
    return c;
}

TfrmMemHZRec::TfrmMemHZRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent)
{
    setObjectName(QStringLiteral("TfrmMemHZRec"));
    setWindowTitle(QStringLiteral("会员充值查询"));
    // The page size comes from the shared parameters, not from this list.
    setPageSize(dm.params.Pagesize);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WidgetWithChildrenShortcut makes Escape close this list only while focus is inside it.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmMemHZRec::afterLoad()
{
    // A count of zero disables both actions.
    const bool rows = pages().allCount() > 0;
    // An action that is not found by its object name is skipped.
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}
