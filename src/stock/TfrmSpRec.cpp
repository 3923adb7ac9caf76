/*
 * Shows the goods list, with a tree of attributes and categories, and runs its commands.
 * `listConfig` builds the query, sums, hidden columns and report from the variant and the
 * purchase-price right. The constructor adds the tool bar actions and their menus, fills the tree
 * and connects tree clicks and current-row changes. `afterLoad` decides which actions are visible
 * and enabled, and each command checks its own action again before acting, so calls from the tree
 * or tests follow the same rules. Edits go through a modal `TfrmSpInfo`, and the list reloads when
 * `TakePosted` reports a save.
 */
#include "TfrmSpRec.h"
#include "TfrmLabelDesign.h"
#include "TfrmLabelPreview.h"
#include "TfrmSpInfo.h"
#include "app/PostFlag.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmConf.h"
#include "framework/ReportLayout.h"
#include "framework/TfrmExcelToDataDialog.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QShortcut>
#include <QSqlQuery>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vt;

namespace {

const QString kRoot = QStringLiteral("所有商品");
const QString kGoodsRoot = QStringLiteral("所有普通商品");
const QString kServiceRoot = QStringLiteral("所有服务类");

// The window title of each variant; `All` leaves the switch so that one return serves it.
QString caption(TfrmSpRec::Variant v)
{
    switch (v) {
    case TfrmSpRec::Variant::CancelGoods: return QStringLiteral("商品注销管理");
    case TfrmSpRec::Variant::RestoreGoods: return QStringLiteral("商品注销恢复管理");
    case TfrmSpRec::Variant::All: break;
    }
    return QStringLiteral("商品档案");
}

} // namespace

// Static, because the constructor needs the config for its base before any member exists. The
// purchase-price right is read once, here, so the hidden columns and sums follow the right the
// operator had when the window was built.
ListConfig TfrmSpRec::listConfig(const TDM &dm, Variant variant)
{
    const bool seesPrices = dm.HasRight(kPurchasePriceRight);
    ListConfig c;
    c.table = kGoodsTable;
    c.fields = QStringLiteral("ID,") + GoodsColumns().join(QLatin1Char(','));
    c.order = QStringLiteral("编号");
    c.todayColumn = QStringLiteral("登记日期");
    // A row whose flag was never set counts as active.
    const Dialect &d = dm.dialect();
    // `CancelGoods` keeps rows whose flag is false or NULL, `RestoreGoods` keeps only rows set
    // true, and `All` has no base filter.
    if (variant == Variant::CancelGoods)
        c.baseFilter = QStringLiteral("COALESCE(是否注销,%1)=%1").arg(d.sqlFalse());
    else if (variant == Variant::RestoreGoods)
        c.baseFilter = QStringLiteral("是否注销=%1").arg(d.sqlTrue());
    c.sumItems = GoodsListSumItems(seesPrices);
    if (seesPrices) {
        c.sumLabels = {QStringLiteral("库存总量:"), QStringLiteral("库存总值:"), QStringLiteral("零售总值:"),
                       QStringLiteral("进货总量:"), QStringLiteral("进货总额:")};
        c.hiddenColumns = {QStringLiteral("ID")};
    } else {
        // Purchase prices, and the sums and totals that give them away, stay hidden.
        c.sumLabels = {QStringLiteral("库存总量:"), QStringLiteral("零售总值:"), QStringLiteral("进货总量:")};
        c.hiddenColumns = {QStringLiteral("ID"), QStringLiteral("进货价"), QStringLiteral("进货总额")};
    }
    // Export leaves out the same columns as the grid, so an operator without the price right
    // cannot export 进货价.
    c.excelExcluded = c.hiddenColumns;
    c.title = QStringLiteral("商品信息");
    c.reportName = QStringLiteral("商品信息");
    c.reportFields = {QStringLiteral("编号"), QStringLiteral("条形码"), QStringLiteral("名称"), QStringLiteral("属性"),
                      QStringLiteral("类型"), QStringLiteral("供应商"), QStringLiteral("库存数量")};
    if (seesPrices)
        c.reportFields << QStringLiteral("进货价");
    c.reportFields << QStringLiteral("零售价");
    // Only the 库存数量 column gets a total; every other column's total is cleared.
    c.adjustReport = [](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field == QStringLiteral("库存数量");
    };
    c.withTree = true;
    return c;
}

// `listConfig` gets `dm` as a parameter, not `m_dm`, because the base is built before `m_dm` is
// set.
TfrmSpRec::TfrmSpRec(TDM &dm, Variant variant, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(dm, variant), parent), m_dm(dm), m_variant(variant)
{
    setObjectName(QStringLiteral("TfrmSpRec"));
    setWindowTitle(caption(variant));
    setPageSize(dm.params.Pagesize);
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // The 新增 action does nothing itself: its menu has one entry per attribute, and `InstantPopup`
    // makes a click open that menu.
    m_add = addAction(QStringLiteral(" 新增 "), [] {});
    auto *addMenu = new QMenu(this);
    for (const QString &attribute : {kAttrGoods, kAttrService}) {
        QAction *a = addMenu->addAction(attribute);
        a->setObjectName(QStringLiteral("actAdd") + attribute);
        connect(a, &QAction::triggered, this, [this, attribute] { addGoods(attribute); });
    }
    m_add->setMenu(addMenu);
    // The cast guards against a tool bar that shows the action without a `QToolButton`.
    if (auto *b = qobject_cast<QToolButton *>(toolBar()->widgetForAction(m_add)))
        b->setPopupMode(QToolButton::InstantPopup);
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    m_delete = addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); });
    m_clear = addAction(QStringLiteral(" 清仓 "), [this] { clearStock(); });
    m_recode = addAction(QStringLiteral(" 重算简码 "), [this] { recomputePinyin(); });
    m_recode->setObjectName(QStringLiteral("actRecomputePinyin"));
    m_recode->setToolTip(QStringLiteral("按词语读音重算自动生成的拼音简码（手工改过的简码不变）"));
    m_cancel = addAction(QStringLiteral(" 注销 "), [this] { setSelectedCancelled(true); });
    m_restore = addAction(QStringLiteral(" 恢复 "), [this] { setSelectedCancelled(false); });
    m_labels = addAction(QStringLiteral(" 标签 "), [] {});
    auto *labelMenu = new QMenu(this);
    m_printLabels = labelMenu->addAction(QStringLiteral("打印标签"), this, [this] { printLabels(); });
    m_printLabels->setObjectName(QStringLiteral("actPrintLabels"));
    m_designLabels = labelMenu->addAction(QStringLiteral("设计标签"), this, [this] { designLabels(); });
    m_designLabels->setObjectName(QStringLiteral("actDesignLabels"));
    m_labels->setMenu(labelMenu);
    if (auto *b = qobject_cast<QToolButton *>(toolBar()->widgetForAction(m_labels)))
        b->setPopupMode(QToolButton::InstantPopup);
    m_import = addExcelImport(QStringLiteral("EXCEL表导入"), [this] { importExcel(); });

    // The tree must exist before the click handler, which compares items with `m_root` and the two
    // attribute nodes.
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    // Sizes are set only when the tree sits directly in a `QSplitter`.
    if (auto *split = qobject_cast<QSplitter *>(tree()->parentWidget()))
        split->setSizes({180, 900});
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updateRowActions(); });

    // Escape closes the window whenever focus is on it or any child widget.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // This explicit call does the first real pass, because any earlier call stops at the
    // `m_import` check.
    afterLoad();
}

// Three fixed nodes come first, then each attribute's categories from `GoodsClassNames`. On a
// `DbError` the message is shown and the fixed nodes stay, so filtering by attribute still works.
void TfrmSpRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    m_root = new QTreeWidgetItem(t, {kRoot});
    m_goodsRoot = new QTreeWidgetItem(m_root, {kGoodsRoot});
    m_serviceRoot = new QTreeWidgetItem(m_root, {kServiceRoot});
    try {
        for (const QString &name : GoodsClassNames(m_dm.db(), kAttrGoods))
            new QTreeWidgetItem(m_goodsRoot, {name});
        for (const QString &name : GoodsClassNames(m_dm.db(), kAttrService))
            new QTreeWidgetItem(m_serviceRoot, {name});
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    for (QTreeWidgetItem *i : {m_root, m_goodsRoot, m_serviceRoot})
        i->setExpanded(true);
}

// The root shows everything. An attribute node filters on 属性, and a category node filters on its
// parent's 属性 and its own 类型. For example, a category under 所有服务类 gives `属性=<service> and
// 类型=<name>`, with both values quoted by the dialect.
void TfrmSpRec::showTreeNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item == m_root) {
        showAll();
        return;
    }
    const Dialect &d = m_dm.dialect();
    const bool branch = item == m_goodsRoot || item == m_serviceRoot;
    QTreeWidgetItem *top = branch ? item : item->parent();
    QString condition = QStringLiteral("属性=") + d.quoteText(top == m_serviceRoot ? kAttrService : kAttrGoods);
    if (!branch)
        condition += QStringLiteral(" and 类型=") + d.quoteText(item->text(0));
    // Joining the base filter keeps a variant restricted to active or cancelled goods inside the
    // tree as well.
    showStatement(joinConditions(condition, config().baseFilter));
}

void TfrmSpRec::afterLoad()
{
    if (!m_import)
        return;   // still building
    const bool management = mode() == ListMode::Management;
    const bool rows = pages().model()->rowCount() > 0;
    const bool canWrite = m_dm.HasRight(kGoodsWriteRight);
    // What each variant offers; the report modes have hidden the editing actions already.
    if (m_variant != Variant::All) {
        // The two variants hide adding, editing, deleting, labels and recoding, and also find the
        // Excel and print actions by object name and hide them. 注销 or 恢复 shows only in management
        // mode.
        for (QAction *a : {m_add, m_modify, m_delete, m_labels, m_recode})
            a->setVisible(false);
        m_cancel->setVisible(management && m_variant == Variant::CancelGoods);
        m_restore->setVisible(management && m_variant == Variant::RestoreGoods);
        for (const char *name : {"actExcel", "actPrint"})
            if (QAction *a = toolBar()->findChild<QAction *>(QString::fromUtf8(name)))
                a->setVisible(false);
    }
    // Enabling depends on the goods-write right and on whether the page has rows. Visibility is
    // not changed here.
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    m_delete->setEnabled(rows && canWrite);
    m_clear->setEnabled(rows && canWrite);
    m_recode->setEnabled(rows && canWrite);
    // Import follows 新增: it works only when adding is both visible and enabled.
    m_import->setEnabled(m_add->isVisible() && m_add->isEnabled());
    if (QAction *print = toolBar()->findChild<QAction *>(QStringLiteral("actPrint")))
        print->setEnabled(rows);
    // Printing labels needs rows, while designing them needs only the labels action to be shown.
    m_printLabels->setEnabled(rows && m_labels->isVisible());
    m_designLabels->setEnabled(m_labels->isVisible());
    if (QAction *exportItem = findChild<QAction *>(QStringLiteral("actExcelExport")))
        exportItem->setEnabled(rows);
    // When rows exist but none is current, row 0 becomes current, on the 编号 column. If that column
    // is missing, -1 is raised to column 0.
    if (rows && currentRow() < 0)
        grid()->setCurrentIndex(pages().model()->index(0, qMax(0, pages().model()->columnIndex(QStringLiteral("编号")))));
    updateRowActions();
}

// 注销 is enabled only for an active current row, and 恢复 only for a cancelled one. A NULL 是否注销 reads
// as false. The method returns early until the actions exist.
void TfrmSpRec::updateRowActions()
{
    if (!m_cancel)
        return;
    const bool canWrite = m_dm.HasRight(kGoodsWriteRight);
    const int row = currentRow();
    const bool has = row >= 0 && pages().model()->rowCount() > 0;
    const bool cancelled = has && pages().model()->value(row, QStringLiteral("是否注销")).toBool();
    m_cancel->setEnabled(canWrite && has && !cancelled);
    m_restore->setEnabled(canWrite && has && cancelled);
}

// Only fully selected rows count. With none, the current row is used, and each ID is read from the
// hidden ID column.
QList<qint64> TfrmSpRec::selectedIds() const
{
    QList<qint64> ids;
    // This assumes the grid's model is the `PageModel`.
    const auto *model = static_cast<const PageModel *>(grid()->model());
    QModelIndexList rows = grid()->selectionModel()->selectedRows();
    if (rows.isEmpty() && currentRow() >= 0)
        rows << model->index(currentRow(), 0);
    for (const QModelIndex &i : rows)
        ids << model->value(i.row(), QStringLiteral("ID")).toLongLong();
    return ids;
}

// Opens the editor even when 修改 is hidden or disabled. `editRow` then disallows saving, so the
// editor is read-only.
void TfrmSpRec::openRow(int row)
{
    if (row >= 0 && pages().model()->rowCount() > 0)
        editRow(row);
}

void TfrmSpRec::modifyCurrent()
{
    if (!m_modify->isVisible() || !m_modify->isEnabled())
        return;
    editRow(currentRow());
}

// Saving is allowed exactly when 修改 is visible and enabled. A row deleted elsewhere gives a
// message and a reload. After the modal editor closes, a posted save reloads the list and
// reselects by ID, passing the old row index as well.
void TfrmSpRec::editRow(int row)
{
    if (row < 0)
        return;
    const qint64 id = pages().model()->value(row, QStringLiteral("ID")).toLongLong();
    TfrmSpInfo editor(m_dm, this);
    editor.setSaveAllowed(m_modify->isVisible() && m_modify->isEnabled());
    if (!editor.editRow(id)) {
        ui::showError(this, kMsgRecordGone);
        reload();
        return;
    }
    editor.exec();
    if (TakePosted(m_dm)) {
        reload();
        selectRowOfKey(id, row);
    }
}

// After a posted save the filter is cleared, the last page is shown if `actLast` is enabled, and
// the last row of that page is selected with no key.
void TfrmSpRec::addGoods(const QString &attribute)
{
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmSpInfo editor(m_dm, this);
    editor.setSaveAllowed(true);
    editor.startNew(attribute);
    editor.exec();
    if (TakePosted(m_dm)) {
        showAll();
        if (QAction *last = findChild<QAction *>(QStringLiteral("actLast")); last && last->isEnabled())
            last->trigger();
        const int rows = pages().model()->rowCount();
        if (rows > 0)
            selectRowOfKey(-1, rows - 1);
    }
}

// The list reloads even when `DeleteGoods` fails, and the same row index is reselected without a
// key, which lands on the row that followed.
void TfrmSpRec::deleteCurrent()
{
    if (!m_delete->isVisible() || !m_delete->isEnabled())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const OpResult r = DeleteGoods(m_dm, pages().model()->value(row, QStringLiteral("ID")).toLongLong());
    if (!r)
        ui::showError(this, r.message);
    reload();
    selectRowOfKey(-1, row);
}

// The login password must be entered again before all stock is cleared. On success the operation's
// own message is shown and the whole list reloads.
void TfrmSpRec::clearStock()
{
    if (!m_clear->isVisible() || !m_clear->isEnabled())
        return;
    if (!ConfirmLoginPassword(m_dm, this))
        return;
    const OpResult r = ClearGoodsStock(m_dm);
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    ui::showInfo(this, r.message);
    showAll();
}

// `changed` comes back through the out-parameter. The list reloads only when at least one code
// changed.
void TfrmSpRec::recomputePinyin()
{
    if (!m_recode->isVisible() || !m_recode->isEnabled())
        return;
    int changed = 0;
    const OpResult r = RecomputeGoodsPinyin(m_dm, &changed);
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    ui::showInfo(this, changed == 0 ? QStringLiteral("没有需要重算的拼音简码")
                                    : QStringLiteral("已重算%1个商品的拼音简码（手工修改过的简码保持不变）").arg(changed));
    if (changed > 0)
        showAll();
}

// One method serves both 注销 and 恢复, choosing its action by the flag. The current row is taken
// before the operation, and the list is refreshed even when the operation fails.
void TfrmSpRec::setSelectedCancelled(bool cancelled)
{
    QAction *action = cancelled ? m_cancel : m_restore;
    if (!action->isVisible() || !action->isEnabled())
        return;
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    const QString question = cancelled ? QStringLiteral("您确定要注销您所选择的这些商品么?")
                                       : QStringLiteral("您确定要恢复您所选择的这些商品么?");
    if (!ui::askYesNo(this, question))
        return;
    const int row = currentRow();
    const OpResult r = SetGoodsCancelled(m_dm, ids, cancelled);
    if (!r)
        ui::showError(this, r.message);
    // The full list keeps its place; a list of active or of cancelled goods starts over,
    // and the rows just switched leave it.
    if (m_cancel->isVisible() && m_restore->isVisible()) {
        reload();
        selectRowOfKey(ids.value(0), row);
    } else {
        showAll();
    }
}

// Only the enabled state is checked; `afterLoad` ties it to 新增. The dialog sends each log text to
// the operation log.
void TfrmSpRec::importExcel()
{
    if (!m_import->isEnabled())
        return;
    const ExcelImportSettings s = GoodsImportSettings(m_dm);
    TfrmExcelToDataDialog::run(this, m_dm.db(), s, [this](const QString &text) { m_dm.WriteOperationLog(text); });
    // Imported names need their search codes for the goods lookup.
    FillMissingGoodsPinyin(m_dm);
    showAll();
}

// An empty or blank condition selects every row. Values are trimmed, and errors from `run` reach
// the caller.
QStringList TfrmSpRec::filterNumbers() const
{
    QString sql = QStringLiteral("SELECT 编号 FROM 商品档案");
    if (!currentCondition().trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + currentCondition();
    sql += QStringLiteral(" ORDER BY 编号");
    QStringList numbers;
    QSqlQuery q = m_dm.db().run(sql);
    while (q.next())
        numbers << q.value(0).toString().trimmed();
    return numbers;
}

// A single selected row counts as no selection, so the whole filter is printed. For example, three
// selected rows give three labels, while one selected row gives a label for every row of the
// filter. A `DbError` from the query shows a message and opens no preview.
void TfrmSpRec::printLabels()
{
    if (!m_printLabels->isEnabled())
        return;
    QStringList numbers;
    const QModelIndexList selected = grid()->selectionModel()->selectedRows();
    if (selected.size() >= 2) {
        for (const QModelIndex &i : selected)
            numbers << pages().model()->value(i.row(), QStringLiteral("编号")).toString().trimmed();
    } else {
        try {
            numbers = filterNumbers();
        } catch (const DbError &e) {
            ui::showError(this, e.message());
            return;
        }
    }
    TfrmLabelPreview preview(m_dm, numbers, this);
    preview.exec();
}

// The label design dialog opens modally and is not followed by any reload.
void TfrmSpRec::designLabels()
{
    if (!m_designLabels->isEnabled())
        return;
    TfrmLabelDesign design(m_dm, this);
    design.exec();
}
