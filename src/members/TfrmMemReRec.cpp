/*
 * Shows the card replacement history as a read-only TfrmListBase list. listConfig names the table,
 * columns, newest-first order, the date column for today's view and the printed fields, and the
 * constructor adds Escape to close and sets export and print state once.
 */
#include "TfrmMemReRec.h"
#include "app/TDM.h"
#include "framework/ReportLayout.h"
#include <QAction>
#include <QShortcut>
#include <QToolBar>

vt::ListConfig TfrmMemReRec::listConfig()
{
    vt::ListConfig c;
    c.table = QStringLiteral("会员换卡信息");
    c.fields = QStringLiteral("ID,店号,会员编号,会员卡号,会员姓名,原卡号,新卡号,换卡日期,操作员,备注");
    c.order = QStringLiteral("换卡日期 desc");
    c.todayColumn = QStringLiteral("换卡日期");
    c.title = QStringLiteral("会员换卡信息");
    c.reportFields = QStringList{QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("换卡日期"), QStringLiteral("原卡号"), QStringLiteral("新卡号"), QStringLiteral("操作员"), QStringLiteral("备注")};
    // Only the printed layout is changed: its 会员姓名 column is titled 会员名称.
    c.adjustReport = [](vt::ReportLayout &l) {
        for (vt::ReportColumn &col : l.columns) {
            if (col.field == QStringLiteral("会员姓名"))
                col.title = QStringLiteral("会员名称");
        }
    };
    return c;
}

TfrmMemReRec::TfrmMemReRec(vt::TDM &dm, QWidget *parent)
    : vt::TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent)
{
    setObjectName(QStringLiteral("TfrmMemReRec"));
    setWindowTitle(QStringLiteral("会员换卡信息"));
    setPageSize(dm.params.Pagesize);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmMemReRec::afterLoad()
{
    // Export and print stay disabled while pages().allCount() is zero.
    const bool rows = pages().allCount() > 0;
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}
