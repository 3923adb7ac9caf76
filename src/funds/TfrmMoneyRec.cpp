/*
 * Lists stored statistics rows from 信息统计, highest ID first, beside a tree that filters them by
 * shop or by attribute, under a toolbar of year, month and day drop-downs. Add opens a period
 * dialog with no start values. Refresh opens the same dialog seeded with the current row's start
 * date, name and shop. Both reload the list only when the dialog reports that it stored something.
 * afterLoad, which runs after the list loads, enables only the refresh entry whose attribute
 * matches the current row, and only for users with the statistics right.
 */
#include "TfrmMoneyRec.h"
#include "TfrmMoneyInfo.h"
#include "TfrmStatTimes.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include "funds/Statistics.h"
#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vt;

namespace {
// Index 0 is day, 1 month, 2 year. The kind numbers given to addStatistics and refreshStatistics
// index this array and must agree with the dialog each of them picks.
const StatsKind kKinds[3] = {StatsKind::Day, StatsKind::Month, StatsKind::Year};
}

ListConfig TfrmMoneyRec::listConfig()
{
    ListConfig c;
    c.table = QStringLiteral("信息统计");
    c.order = QStringLiteral("ID desc");
    c.title = QStringLiteral("信息统计管理");
    c.withTree = true;
    return c;
}

TfrmMoneyRec::TfrmMoneyRec(TDM &dm, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMoneyRec"));
    setWindowTitle(QStringLiteral("信息统计管理"));
    setPageSize(dm.params.Pagesize);
    const bool canChange = dm.HasRight(kStatsRight);
    // Year, month, day: each a drop-down of add and refresh of the current row.
    for (int k : {2, 1, 0}) {
        // The toolbar action does nothing by itself; its instant-popup menu carries the add and
        // refresh commands.
        QAction *a = addAction(statsAttribute(kKinds[k]), [] {});
        auto *menu = new QMenu(this);
        QAction *add = menu->addAction(QStringLiteral("新增") + statsAttribute(kKinds[k]), this, [this, k] { addStatistics(k); });
        m_refresh[k] = menu->addAction(QStringLiteral("刷新") + statsAttribute(kKinds[k]), this, [this, k] { refreshStatistics(k); });
        a->setMenu(menu);
        if (auto *b = qobject_cast<QToolButton *>(toolBar()->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
        // Adding needs the right. The refresh entries are enabled or disabled afterwards in
        // afterLoad.
        add->setEnabled(canChange);
        m_changing << a;
    }
    addAction(QStringLiteral("详细信息"), [this] { showDetail(); }, false);
    QAction *del = addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); });
    del->setObjectName(QStringLiteral("actDelete"));
    del->setEnabled(canChange);
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmMoneyRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    t->setHeaderHidden(true);
    auto *shops = new QTreeWidgetItem(t, {QStringLiteral("统计店面")});
    // A database error while listing shops leaves the shop node empty and does not stop
    // construction.
    try {
        for (const QString &s : shopChoices(m_db))
            new QTreeWidgetItem(shops, {s});
    } catch (const DbError &) {
    }
    auto *kinds = new QTreeWidgetItem(t, {QStringLiteral("统计属性")});
    for (StatsKind k : kKinds)
        new QTreeWidgetItem(kinds, {statsAttribute(k)});
    t->expandAll();
}

void TfrmMoneyRec::showTreeNode(QTreeWidgetItem *item)
{
    // A top-level node, or no item, clears the filter and shows every row.
    if (!item || !item->parent()) {
        showAll();
        return;
    }
    // The parent node's caption picks the filter column. The database dialect quotes the child's
    // text before it goes into the statement.
    const QString column = item->parent()->text(0) == QStringLiteral("统计店面") ? QStringLiteral("统计店面")
                                                                                 : QStringLiteral("统计属性");
    showStatement(column + QLatin1Char('=') + m_db.dialect().quoteText(item->text(0)));
}

void TfrmMoneyRec::afterLoad()
{
    const bool canChange = m_dm.HasRight(kStatsRight);
    const QString attribute = currentValue(QStringLiteral("统计属性")).toString();
    for (int k = 0; k < 3; ++k)
        if (m_refresh[k])
            m_refresh[k]->setEnabled(canChange && attribute == statsAttribute(kKinds[k]));
}

void TfrmMoneyRec::addStatistics(int kind)
{
    TfrmStatTimes *dlg = nullptr;
    // Any kind other than 1 or 2 opens the day dialog. Add passes false with empty start values;
    // refresh passes true with the current row's values.
    if (kind == 1)
        dlg = new TfrmMonthTimes(m_dm, false, {}, this);
    else if (kind == 2)
        dlg = new TfrmYearTimes(m_dm, false, {}, this);
    else
        dlg = new TfrmDayTimes(m_dm, false, {}, this);
    dlg->exec();
    const bool stored = dlg->stored();
    // The dialog is deleted right after exec, so stored() has to be read before the delete.
    delete dlg;
    if (stored)
        reload();
}

void TfrmMoneyRec::refreshStatistics(int kind)
{
    if (currentRow() < 0)
        return;
    TfrmStatTimes::Start s{variantToDate(currentValue(QStringLiteral("开始日期"))),
                           currentValue(QStringLiteral("统计名称")).toString(),
                           currentValue(QStringLiteral("统计店面")).toString()};
    TfrmStatTimes *dlg = nullptr;
    if (kind == 1)
        dlg = new TfrmMonthTimes(m_dm, true, s, this);
    else if (kind == 2)
        dlg = new TfrmYearTimes(m_dm, true, s, this);
    else
        dlg = new TfrmDayTimes(m_dm, true, s, this);
    dlg->exec();
    const bool stored = dlg->stored();
    delete dlg;
    if (stored)
        reload();
}

void TfrmMoneyRec::showDetail()
{
    if (currentRow() < 0)
        return;
    TfrmMoneyInfo info(m_db, currentValue(QStringLiteral("ID")).toLongLong(), this);
    info.exec();
}

void TfrmMoneyRec::openRow(int) { showDetail(); }

void TfrmMoneyRec::deleteCurrent()
{
    if (currentRow() < 0)
        return;
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const OpResult r = deleteStatistics(m_dm, currentValue(QStringLiteral("ID")).toLongLong());
    if (!r)
        ui::showError(this, r.message);
    // The list reloads even after a failed delete, so it shows the table as it now stands.
    reload();
}
