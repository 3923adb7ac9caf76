/*
 * Lists sale or return ticket heads in one window, picked by the returns flag and paged with sums.
 * listConfig chooses the table, order, sums and report fields by that flag and by the purchase
 * price right. Under the grid a second table shows the current ticket's lines, read from the
 * matching detail table. It is refilled whenever the current row changes and after every load.
 */
#include "TfrmSaleDanRec.h"
#include "TfrmSaleUp.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QShortcut>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>

using namespace vt;

ListConfig TfrmSaleDanRec::listConfig(bool returns, bool showCost)
{
    // Sales and returns name their profit column differently; without the right it is hidden and
    // left out of the Excel export.
    const QString profit = returns ? QStringLiteral("总减少利润") : QStringLiteral("总利润");
    ListConfig c;
    c.table = returns ? QStringLiteral("退货单") : QStringLiteral("销售单");
    c.order = QStringLiteral("开单时间 desc,单号 desc");
    c.todayColumn = QStringLiteral("开单时间");
    c.sumItems = {QStringLiteral("数量"), QStringLiteral("总金额")};
    c.sumLabels = {QStringLiteral("总数量:"), QStringLiteral("总金额:")};
    if (showCost) {
        c.sumItems << profit;
        c.sumLabels << profit + QLatin1Char(':');
    } else {
        c.hiddenColumns << profit;
        c.excelExcluded << profit;
    }
    c.title = returns ? QStringLiteral("退货单") : QStringLiteral("销售单");
    c.reportFields = {QStringLiteral("单号"), QStringLiteral("开单时间"), QStringLiteral("会员卡号"), QStringLiteral("会员姓名"),
                      QStringLiteral("付款方式"), QStringLiteral("数量"), QStringLiteral("总金额")};
    if (showCost)
        c.reportFields << profit;
    c.reportFields << QStringLiteral("操作员");
    // Quantity, amount and profit become report total columns; profit is a report field only when
    // showCost is set.
    c.adjustReport = [profit](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field == QStringLiteral("数量") || col.field == QStringLiteral("总金额") || col.field == profit;
    };
    return c;
}

TfrmSaleDanRec::TfrmSaleDanRec(TDM &dm, bool returns, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(returns, dm.HasRight(kPurchasePriceRight)), parent), m_dm(dm),
      m_returns(returns), m_showCost(dm.HasRight(kPurchasePriceRight))
{
    setObjectName(returns ? QStringLiteral("TfrmSaleBackDanRec") : QStringLiteral("TfrmSaleDanRec"));
    setWindowTitle(returns ? QStringLiteral("商品销售退货单信息查询") : QStringLiteral("商品销售单信息查询"));
    setPageSize(dm.params.Pagesize);
    m_lineModel = new QStandardItemModel(this);
    m_lines = new QTableView(this);
    m_lines->setObjectName(QStringLiteral("ticketLines"));
    m_lines->setModel(m_lineModel);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->verticalHeader()->hide();
    m_lines->setMaximumHeight(200);
    // The line label and table are added only when the base window has a layout.
    if (layout()) {
        layout()->addWidget(new QLabel(QStringLiteral("单据明细:"), this));
        layout()->addWidget(m_lines);
    }
    // Each move of the current ticket row reloads its lines.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showLines(); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

void TfrmSaleDanRec::showLines()
{
    if (!m_lineModel)
        return;
    const int row = currentRow();
    // The lines are cleared first, so having no current row leaves the table empty.
    m_lineModel->clear();
    if (row < 0)
        return;
    const QString table = m_returns ? QStringLiteral("退货单信息") : QStringLiteral("销售单信息");
    const QString number = m_returns ? QStringLiteral("退货单号") : QStringLiteral("销售单号");
    const QString time = m_returns ? QStringLiteral("退货时间") : QStringLiteral("销售时间");
    QStringList skip{QStringLiteral("ID")};
    if (!m_showCost)
        skip << QStringLiteral("进货单价") << (m_returns ? QStringLiteral("减少利润") : QStringLiteral("合计利润"));
    try {
        // Table and column names come only from the fixed literals above; the ticket number is the
        // one bound value.
        QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + number +
                                        QStringLiteral("=? ORDER BY ") + time + QStringLiteral(" DESC,ID"),
                                    {currentValue(QStringLiteral("单号")).toString()});
        TfrmSaleUp::fillModel(m_lineModel, q, skip);
        ui::formatGrid(m_lines, table);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleDanRec::afterLoad()
{
    // Excel and print work only when the page has rows, and the first row is selected when none is
    // current, so its lines show.
    const bool rows = pages().model()->rowCount() > 0;
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
    if (rows && currentRow() < 0)
        grid()->selectRow(0);
    showLines();
}
