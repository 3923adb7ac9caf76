/*
 * A paged list of daily income and expense entries, with a type tree beside it. listConfig gives
 * TfrmListBase the table, the newest-first order, the today column and the amount sum. The tree
 * lists the type dictionary under one root, and clicking a node filters the list. Add and change
 * open TfrmEveryDayIoInfo, delete calls DeleteDailyIo, and each reloads the list afterwards.
 */
#include "TfrmEveryDayIORec.h"
#include "TfrmEveryDayIoInfo.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include "funds/DailyIo.h"
#include <QAction>
#include <QShortcut>
#include <QTreeWidget>

using namespace vt;

ListConfig TfrmEveryDayIORec::listConfig()
{
    ListConfig c;
    c.table = QStringLiteral("日常收支信息");
    c.order = QStringLiteral("收支日期 desc");
    c.todayColumn = QStringLiteral("收支日期");
    c.sumItems = QStringList{QStringLiteral("收支金额")};
    c.sumLabels = QStringList{QStringLiteral("收支金额:")};
    c.title = QStringLiteral("日常收支信息");
    c.withTree = true;
    return c;
}

TfrmEveryDayIORec::TfrmEveryDayIORec(TDM &dm, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmEveryDayIORec"));
    setWindowTitle(QStringLiteral("日常收支管理"));
    setPageSize(dm.params.Pagesize);
    const bool canChange = dm.HasRight(kDailyIoRight);
    // All three actions are enabled or disabled together by the one daily-io right.
    for (QAction *a : {addAction(QStringLiteral(" 新增 "), [this] { addEntries(); }),
                       addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); }),
                       addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); })})
        a->setEnabled(canChange);
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

void TfrmEveryDayIORec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    t->setHeaderHidden(true);
    auto *root = new QTreeWidgetItem(t, {QStringLiteral("所有日常收支类型")});
    // If the dictionary read fails, only the root is shown, and it still lists all entries.
    try {
        for (const QString &n : DictionaryNames(m_db, DailyIoTypeDictionary()))
            new QTreeWidgetItem(root, {n});
    } catch (const DbError &) {
    }
    t->expandAll();
}

void TfrmEveryDayIORec::showTreeNode(QTreeWidgetItem *item)
{
    // No item or the root clears the filter; any child filters by its type text.
    if (!item || !item->parent()) {
        showAll();
        return;
    }
    // The type name is quoted as a text literal by the dialect before it goes into the statement.
    showStatement(QStringLiteral("收支类型=") + m_db.dialect().quoteText(item->text(0)));
}

void TfrmEveryDayIORec::addEntries()
{
    TfrmEveryDayIoInfo dlg(m_dm, 0, this);
    dlg.exec();
    // The list reloads only when the dialog saved at least once, including entries saved with
    // save-and-next.
    if (dlg.saved())
        reload();
}

void TfrmEveryDayIORec::modifyCurrent()
{
    if (currentRow() < 0)
        return;
    // The entry is found by the current row's ID column. Without a current row, nothing opens.
    TfrmEveryDayIoInfo dlg(m_dm, currentValue(QStringLiteral("ID")).toLongLong(), this);
    dlg.exec();
    if (dlg.saved())
        reload();
}

void TfrmEveryDayIORec::openRow(int)
{
    // Opening a row edits it only in management mode and with the right; otherwise nothing
    // happens.
    if (m_dm.HasRight(kDailyIoRight) && mode() == ListMode::Management)
        modifyCurrent();
}

void TfrmEveryDayIORec::deleteCurrent()
{
    if (currentRow() < 0)
        return;
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const OpResult r = DeleteDailyIo(m_dm, currentValue(QStringLiteral("ID")).toLongLong());
    if (!r)
        ui::showError(this, r.message);
    // The list reloads even after a failed delete.
    reload();
}
