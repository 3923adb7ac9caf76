/*
 * Lists sale or return lines, each joined with the head of its ticket, beside a filter tree.
 * listConfig builds a derived source that adds the head's shop, member, payment and operator
 * columns to each line. Each tree node keeps its kind and goods attribute in item data. A click
 * turns the node into a condition on attribute, category or card type, and any other node shows
 * everything.
 */
#include "TfrmSaleRec.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/widgets/Messages.h"
#include "members/Members.h"
#include "stock/Goods.h"
#include <QAction>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>

using namespace vt;

namespace {

// Kinds start at 1, so an item holding no kind reads as 0 and falls to the show-all branch.
enum NodeKind { Everything = 1, Attribute, Category, CardType };
constexpr int kKindRole = Qt::UserRole;
constexpr int kAttrRole = Qt::UserRole + 1;

QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &text, NodeKind kind, const QString &attribute = {})
{
    auto *i = new QTreeWidgetItem(parent, {text});
    i->setData(0, kKindRole, int(kind));
    i->setData(0, kAttrRole, attribute);
    return i;
}

} // namespace

ListConfig TfrmSaleRec::listConfig(bool returns, bool showCost)
{
    const QString lines = returns ? QStringLiteral("退货单信息") : QStringLiteral("销售单信息");
    const QString head = returns ? QStringLiteral("退货单") : QStringLiteral("销售单");
    const QString number = returns ? QStringLiteral("退货单号") : QStringLiteral("销售单号");
    const QString time = returns ? QStringLiteral("退货时间") : QStringLiteral("销售时间");
    const QString profit = returns ? QStringLiteral("减少利润") : QStringLiteral("合计利润");
    ListConfig c;
    c.table = lines;
    // %1 is the detail table, %2 the head table and %3 the detail column that holds the head's 单号;
    // the result is aliased t.
    c.derivedSource = QStringLiteral("(select 店号,会员编号,会员卡号,会员姓名,会员类型,付款方式,%1.*,操作员 from %1,%2 where %1.%3=%2.单号) t")
                          .arg(lines, head, number);
    c.order = time + QStringLiteral(" desc,") + number + QStringLiteral(" desc");
    c.todayColumn = time;
    c.sumItems = {QStringLiteral("数量"), QStringLiteral("合计金额")};
    c.sumLabels = {QStringLiteral("总数量:"), QStringLiteral("总金额:")};
    if (showCost) {
        c.sumItems << profit;
        c.sumLabels << (returns ? QStringLiteral("总减少利润:") : QStringLiteral("总利润:"));
    } else {
        // Without the right, the purchase price is hidden along with the profit.
        c.hiddenColumns << QStringLiteral("进货单价") << profit;
        c.excelExcluded << QStringLiteral("进货单价") << profit;
    }
    c.title = returns ? QStringLiteral("销售退货信息") : QStringLiteral("销售信息");
    c.reportFields = {number, time, QStringLiteral("会员卡号"), QStringLiteral("会员姓名"), QStringLiteral("商品编号"),
                      QStringLiteral("商品名称"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("合计金额")};
    if (showCost)
        c.reportFields << QStringLiteral("进货单价") << profit;
    c.reportFields << QStringLiteral("操作员");
    c.adjustReport = [profit](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field == QStringLiteral("数量") || col.field == QStringLiteral("合计金额") || col.field == profit;
    };
    c.withTree = true;
    return c;
}

TfrmSaleRec::TfrmSaleRec(TDM &dm, bool returns, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(returns, dm.HasRight(kPurchasePriceRight)), parent), m_dm(dm),
      m_returns(returns)
{
    setObjectName(returns ? QStringLiteral("TfrmSaleBackRec") : QStringLiteral("TfrmSaleRec"));
    setWindowTitle(returns ? QStringLiteral("商品退货查询") : QStringLiteral("商品销售查询"));
    setPageSize(dm.params.Pagesize);
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    // The split sizes apply only when the tree's parent is a splitter.
    if (auto *split = qobject_cast<QSplitter *>(tree()->parentWidget()))
        split->setSizes({180, 900});
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

void TfrmSaleRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    t->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(t, {m_returns ? QStringLiteral("所有退售信息") : QStringLiteral("所有销售信息")});
    root->setData(0, kKindRole, int(Everything));
    // Services are never returned: the return tree has no service branch.
    QTreeWidgetItem *goodsRoot = root;
    // Only the sale tree gets a "所有商品" level; the return tree hangs its one goods branch straight
    // under the root.
    if (!m_returns)
        goodsRoot = node(root, QStringLiteral("所有商品"), Everything);
    QList<QString> attributes{kAttrGoods};
    if (!m_returns)
        attributes << kAttrService;
    try {
        for (const QString &a : attributes) {
            QTreeWidgetItem *branch = node(goodsRoot, a == kAttrGoods ? QStringLiteral("所有普通商品") : QStringLiteral("所有服务类"),
                                           Attribute, a);
            // A database error stops the remaining goods branches, but the card type branch below
            // is still built.
            for (const QString &name : GoodsClassNames(m_dm.db(), a))
                node(branch, name, Category, a);
        }
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    QTreeWidgetItem *cards = node(root, QStringLiteral("所有会员类型"), Everything);
    for (const QString &type : {kCardStored, kCardDiscount, kCardCount, kCardWalkIn})
        node(cards, type, CardType);
    t->expandAll();
}

void TfrmSaleRec::showTreeNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const Dialect &d = m_dm.dialect();
    const QString attribute = item->data(0, kAttrRole).toString();
    switch (item->data(0, kKindRole).toInt()) {
    case Attribute:
        // Node texts and attributes are quoted by the dialect before they go into the condition.
        showStatement(QStringLiteral("商品属性=%1").arg(d.quoteText(attribute)));
        break;
    case Category:
        showStatement(QStringLiteral("商品属性=%1 and 商品类型=%2").arg(d.quoteText(attribute), d.quoteText(item->text(0))));
        break;
    case CardType:
        showStatement(QStringLiteral("会员类型=%1").arg(d.quoteText(item->text(0))));
        break;
    // Reached for the root, the "所有…" grouping nodes and any item without a kind.
    default:
        showAll();
    }
}

void TfrmSaleRec::afterLoad()
{
    // Excel and print are enabled only when the loaded page has rows.
    const bool rows = pages().model()->rowCount() > 0;
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}
