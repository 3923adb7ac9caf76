/*
 * Shows the 会员事件提醒 list with a tree of filters beside the grid, plus toolbar actions to add,
 * modify, delete and import reminders from Excel. The tree has four roots: clicking a root shows
 * all rows, and clicking a child shows the rows matching that root's filter with the child's text
 * quoted in. Adding and modifying open TfrmMemWaringInfo modally and reload only when TakePosted
 * reports a save. afterLoad enables the write actions according to kReminderRight and whether the
 * page has rows.
 */
#include "TfrmMemWaringRec.h"
#include "TfrmMemWaringInfo.h"
#include "accounts/Reminders.h"
#include "app/PostFlag.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/ExcelImport.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/TfrmExcelToDataDialog.h"
#include "framework/widgets/Messages.h"
#include "members/Levels.h"
#include <QAction>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

using namespace vt;

ListConfig TfrmMemWaringRec::listConfig()
{
    ListConfig c;
    c.table = QStringLiteral("会员事件提醒");
    c.fields = QStringLiteral("ID,编号,会员编号,会员卡号,会员姓名,提醒内容,提醒状态,联系结果,提醒方式,提醒时间,星期一,星期二,星期三,"
                              "星期四,星期五,星期六,星期日,每月提醒日期,每年提醒月份,每年提醒日期,联系电话,联系手机,联系邮箱,"
                              "其它联系方式,住址");
    c.order = QStringLiteral("编号");
    c.todayColumn = QStringLiteral("登记日期");
    c.title = QStringLiteral("会员事件提醒信息");
    c.reportName = QStringLiteral("会员事件提醒信息");
    c.reportFields = {QStringLiteral("编号"), QStringLiteral("会员编号"), QStringLiteral("会员卡号"), QStringLiteral("会员姓名"),
                      QStringLiteral("提醒状态"), QStringLiteral("提醒方式"), QStringLiteral("联系结果"), QStringLiteral("提醒内容")};
    c.adjustReport = [](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            if (col.field == QStringLiteral("编号"))
                col.title = QStringLiteral("事件编号");
    };
    c.withTree = true;
    return c;
}

TfrmMemWaringRec::TfrmMemWaringRec(TDM &dm, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemWaringRec"));
    setWindowTitle(QStringLiteral("会员事件提醒"));
    setPageSize(dm.params.Pagesize);
    // m_add is set here. afterLoad returns early while it is still null, which covers any load
    // before the actions exist.
    m_add = addAction(QStringLiteral(" 新增 "), [this] { addReminder(); });
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    m_delete = addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); });
    m_import = addExcelImport(QStringLiteral("EXCEL表导入"), [this] { importExcel(); });
    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    // The tree pane starts at 200 pixels against 800 for the grid, but only when its parent is a
    // splitter.
    if (auto *split = qobject_cast<QSplitter *>(tree()->parentWidget()))
        split->setSizes({200, 800});
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmMemWaringRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    m_roots.clear();
    // Each root keeps its SQL filter with a %1 for the child text, and m_roots pairs each root
    // item with its filter for showTreeNode.
    auto root = [&](const QString &caption, const QString &filter, const QStringList &children) {
        auto *r = new QTreeWidgetItem(t, {caption});
        for (const QString &c : children)
            new QTreeWidgetItem(r, {c});
        r->setExpanded(true);
        m_roots.append({r, filter});
    };
    root(QStringLiteral("所有会员类型"), QStringLiteral("会员编号 IN (SELECT 编号 FROM 会员档案 WHERE 类型=%1)"),
         {QStringLiteral("储值卡"), QStringLiteral("打折卡"), QStringLiteral("计次卡")});
    QStringList levels;
    try {
        // A failed level query is reported and leaves the level root with no children.
        levels = LevelNames(m_dm.db());
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    root(QStringLiteral("所有会员级别"), QStringLiteral("会员编号 IN (SELECT 编号 FROM 会员档案 WHERE 级别=%1)"), levels);
    // "每天" is listed for reminders stored with that kind; the editor does not offer it.
    root(QStringLiteral("所有提醒方式"), QStringLiteral("提醒方式=%1"),
         {kReminderOnce, QStringLiteral("每天"), kReminderWeekly, kReminderMonthly, kReminderYearly});
    root(QStringLiteral("所有提醒状态"), QStringLiteral("提醒状态=%1"), {kReminderContacted, kReminderNotContacted});
}

void TfrmMemWaringRec::showTreeNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    QTreeWidgetItem *parent = item->parent();
    // A top-level item clears any filter.
    if (!parent) {
        showAll();
        return;
    }
    for (const auto &[root, filter] : m_roots) {
        if (root == parent) {
            // For example, clicking 储值卡 under the type root gives 会员编号 IN (SELECT 编号 FROM 会员档案
            // WHERE 类型=…) with the text quoted by the dialect, joined with the base filter.
            showStatement(joinConditions(filter.arg(m_dm.dialect().quoteText(item->text(0))), config().baseFilter));
            return;
        }
    }
}

void TfrmMemWaringRec::afterLoad()
{
    if (!m_add)
        return;   // still building
    // rows is taken from the current model's row count.
    const bool rows = pages().model()->rowCount() > 0;
    const bool canWrite = m_dm.HasRight(kReminderRight);
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    m_delete->setEnabled(rows && canWrite);
    m_import->setEnabled(canWrite);
    if (auto *print = toolBar()->findChild<QAction *>(QStringLiteral("actPrint")))
        print->setEnabled(rows);
    if (auto *exportItem = findChild<QAction *>(QStringLiteral("actExcelExport")))
        exportItem->setEnabled(rows);
}

void TfrmMemWaringRec::openRow(int row)
{
    // Ignored on an empty list or a negative row.
    if (row >= 0 && pages().model()->rowCount() > 0)
        editRow(row);
}

void TfrmMemWaringRec::modifyCurrent()
{
    editRow(currentRow());
}

void TfrmMemWaringRec::editRow(int row)
{
    if (row < 0)
        return;
    const qint64 id = pages().model()->value(row, QStringLiteral("ID")).toLongLong();
    TfrmMemWaringInfo editor(m_dm, this);
    // The editor may save only when the modify action is both shown and enabled, so a user without
    // kReminderRight can open a row but not save it.
    editor.setSaveAllowed(m_modify->isVisible() && m_modify->isEnabled());
    // A row that can no longer be loaded is reported and the list reloads.
    if (!editor.editRow(id)) {
        ui::showError(this, kMsgReminderGone);
        reload();
        return;
    }
    editor.exec();
    if (TakePosted(m_dm)) {
        reload();
        // Keeps the same position selected after reloading, clamped to the last row; for example,
        // row 9 on a page now 5 rows long selects row 4.
        grid()->selectRow(qMin(row, pages().model()->rowCount() - 1));
    }
}

void TfrmMemWaringRec::addReminder()
{
    // Does nothing when the action is hidden or disabled, even if this is called directly.
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmMemWaringInfo editor(m_dm, this);
    editor.startNew();
    editor.exec();
    if (TakePosted(m_dm)) {
        // After a new reminder, the list shows all rows, jumps to the last page when it can, and
        // selects that page's last row.
        showAll();
        if (auto *last = findChild<QAction *>(QStringLiteral("actLast")); last && last->isEnabled())
            last->trigger();
        if (const int rows = pages().model()->rowCount(); rows > 0)
            grid()->selectRow(rows - 1);
    }
}

void TfrmMemWaringRec::deleteCurrent()
{
    if (!m_delete->isEnabled())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    // The row is deleted by its ID. A failure is shown, and the list reloads either way.
    const OpResult r = DeleteReminder(m_dm, pages().model()->value(row, QStringLiteral("ID")).toLongLong());
    if (!r)
        ui::showError(this, r.message);
    reload();
}

void TfrmMemWaringRec::importExcel()
{
    if (!m_import->isEnabled())
        return;
    ExcelImportSettings s;
    s.table = QStringLiteral("会员事件提醒");
    // The required columns also serve as the default key fields, and ID is never imported.
    s.requiredFields = {QStringLiteral("会员编号"), QStringLiteral("会员卡号"), QStringLiteral("会员姓名")};
    s.defaultKeyFields = s.requiredFields;
    s.excludedFields = {QStringLiteral("ID")};
    // Each import step writes its text to the operation log through TDM.
    TfrmExcelToDataDialog::run(this, m_dm.db(), s, [this](const QString &text) { m_dm.WriteOperationLog(text); });
    // The list shows all rows afterwards, whatever the import did.
    showAll();
}
