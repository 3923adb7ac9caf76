/*
 * A list window for purchase or return lines, with a category tree that filters it. listConfig
 * describes the table, columns, order, sums and report for the kind. The constructor adds the 新增,
 * 修改 and 删除 actions and fills the tree. addLines and modifyCurrent run their dialogs, then reload
 * when TakePosted reports a change. deleteCurrent reloads in any case. afterLoad re-enables the
 * actions from the row count and the write right after each load.
 */
#include "TfrmInRec.h"
#include "TfrmInInfo.h"
#include "TfrmInModInfo.h"
#include "app/PostFlag.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include <QAction>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

using namespace vt;

ListConfig TfrmInRec::listConfig(InOut kind)
{
    const InOutNames &n = inOutNames(kind);
    ListConfig c;
    c.table = n.table;
    c.fields = QStringLiteral("ID,店号,单号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,供应商,%1,%2,%3,%4,操作员")
                   .arg(n.quantity, n.price, n.total, n.date);
    // Newest date first; among lines of the same date, higher ID first.
    c.order = n.date + QStringLiteral(" desc, ID desc");
    c.todayColumn = n.date;
    c.sumItems = {n.quantity, n.total};
    c.sumLabels = {n.word + QStringLiteral("总数:"), n.word + QStringLiteral("总额:")};
    c.title = n.title;
    c.reportFields = {QStringLiteral("单号"), QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("供应商"),
                      n.quantity, n.price, n.total, n.date, QStringLiteral("操作员")};
    // Only the quantity and total columns get report totals; every other column, prices included,
    // is set not to total.
    c.adjustReport = [n](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field == n.quantity || col.field == n.total;
    };
    c.withTree = true;
    return c;
}

TfrmInRec::TfrmInRec(TDM &dm, InOut kind, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(kind), parent), m_dm(dm), m_kind(kind)
{
    setObjectName(kind == InOut::Purchase ? QStringLiteral("TfrmInRec") : QStringLiteral("TfrmInBackRec"));
    setWindowTitle(inOutNames(kind).listCaption);
    setPageSize(dm.params.Pagesize);
    m_add = addAction(QStringLiteral(" 新增 "), [this] { addLines(); });
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    m_delete = addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); });
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    // Gives the tree 180 and the list 900, but only when the tree's parent is a splitter.
    if (auto *split = qobject_cast<QSplitter *>(tree()->parentWidget()))
        split->setSizes({180, 900});
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmInRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    // The root shows every ordinary goods, and its children are the classes of goods with the
    // ordinary attribute.
    m_root = new QTreeWidgetItem(t, {QStringLiteral("所有普通商品")});
    try {
        for (const QString &name : GoodsClassNames(m_dm.db(), kAttrGoods))
            new QTreeWidgetItem(m_root, {name});
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    m_root->setExpanded(true);
}

void TfrmInRec::showTreeNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item == m_root) {
        showAll();
        return;
    }
    const Dialect &d = m_dm.dialect();
    // Both values are quoted by the database dialect before going into the filter text.
    showStatement(QStringLiteral("商品属性=%1 and 商品类型=%2").arg(d.quoteText(kAttrGoods), d.quoteText(item->text(0))));
}

void TfrmInRec::afterLoad()
{
    // m_delete is the last action created. A null m_delete therefore means the actions are not all
    // there yet, and the constructor calls afterLoad itself once they are.
    if (!m_delete)
        return;   // still building
    const bool rows = pages().model()->rowCount() > 0;
    const bool canWrite = m_dm.HasRight(kInOutWriteRight);
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    m_delete->setEnabled(rows && canWrite);
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}

void TfrmInRec::addLines()
{
    // Checks the action's state because addLines may be called directly, not only through the
    // action.
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmInInfo dlg(m_dm, m_kind, this);
    dlg.exec();
    if (TakePosted(m_dm))
        reload();
}

void TfrmInRec::openRow(int row)
{
    // Opening a row edits it only for a valid row of a non-empty list.
    if (row >= 0 && pages().model()->rowCount() > 0)
        modifyCurrent();
}

void TfrmInRec::modifyCurrent()
{
    if (currentRow() < 0)
        return;
    const qint64 id = currentValue(QStringLiteral("ID")).toLongLong();
    // The dialog opens even without the write right; 确定 is enabled only when 修改 is visible and
    // enabled.
    TfrmInModInfo dlg(m_dm, m_kind, id, m_modify->isVisible() && m_modify->isEnabled(), this);
    dlg.exec();
    if (TakePosted(m_dm))
        reload();
}

void TfrmInRec::deleteCurrent()
{
    if (!m_delete->isVisible() || !m_delete->isEnabled() || currentRow() < 0)
        return;
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const OpResult r = DeleteInOutLine(m_dm, m_kind, currentValue(QStringLiteral("ID")).toLongLong());
    if (!r.ok)
        ui::showError(this, r.message);
    // The list reloads whether or not deletion succeeded, so TakePosted's answer is not needed
    // here.
    TakePosted(m_dm);
    reload();
}
