/*
 * Runs the member list: a TfrmListBase grid over 会员档案 with a tree of member types and levels
 * beside it, and add, modify, delete and Excel import commands on the tool bar. ListMode decides
 * two things together: outside management mode the base filter keeps only active members and the
 * write actions are hidden. The command methods and afterLoad check enablement again before
 * acting. Editing goes through a modal TfrmMemInfo; TakePosted(m_dm) tells afterwards whether it
 * saved, and only then is the list reloaded and a row selected.
 */
#include "TfrmMemRec.h"
#include "TfrmMemInfo.h"
#include "app/PostFlag.h"
#include "app/TDM.h"
#include "framework/TfrmExcelToDataDialog.h"
#include "framework/widgets/Messages.h"
#include "members/Levels.h"
#include "members/MemberRules.h"
#include "members/Members.h"
#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace vt;

namespace {

// Captions of the two tree roots; showTreeNode tells the roots apart by item pointer, not by these
// texts.
const QString kTypeRoot = QStringLiteral("所有会员类型");
const QString kLevelRoot = QStringLiteral("所有会员级别");

// The grid's columns in order; the photo, its bytes and the password hash never reach the
// grid (a page of members must not carry every photo).
const QStringList kGridColumns{
    QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("店号"),
    QStringLiteral("性别"), QStringLiteral("出生日期"), QStringLiteral("类型"), QStringLiteral("级别"),
    QStringLiteral("所在单位"), QStringLiteral("所在部门"), QStringLiteral("有效证件"), QStringLiteral("证件号码"),
    QStringLiteral("联系电话"), QStringLiteral("联系手机"), QStringLiteral("联系邮箱"), QStringLiteral("其它联系方式"),
    QStringLiteral("住址"), QStringLiteral("登记日期"), QStringLiteral("操作员"), QStringLiteral("办卡押金"),
    QStringLiteral("卡内金额"), QStringLiteral("卡内次数"), QStringLiteral("是否根据积分自动升级"),
    QStringLiteral("是否有期限限制"), QStringLiteral("到期日期"), QStringLiteral("介绍人编号"),
    QStringLiteral("介绍人卡号"), QStringLiteral("介绍人姓名"), QStringLiteral("积分"), QStringLiteral("备注"),
    QStringLiteral("状态"), QStringLiteral("购买数量"), QStringLiteral("购买总额"), QStringLiteral("充值次数"),
    QStringLiteral("充值总额"), QStringLiteral("充次次数"), QStringLiteral("充次总额")};

} // namespace

QString TfrmMemRec::activeFilter(const TDM &dm)
{
    return QStringLiteral("状态=") + dm.dialect().quoteText(kStatusActive);
}

ListConfig TfrmMemRec::listConfig(const TDM &dm, ListMode mode)
{
    ListConfig c;
    c.table = QStringLiteral("会员档案");
    c.fields = kGridColumns.join(QLatin1Char(','));
    c.order = QStringLiteral("编号");
    c.todayColumn = QStringLiteral("登记日期");
    // Management mode shows members of every status; other modes add the 状态 filter, which
    // prepareMode sets again when the mode changes.
    c.baseFilter = mode == ListMode::Management ? QString() : activeFilter(dm);
    c.sumItems = {QStringLiteral("办卡押金"), QStringLiteral("卡内金额"), QStringLiteral("卡内次数"), QStringLiteral("积分")};
    c.sumLabels = {QStringLiteral("会员押金:"), QStringLiteral("卡内金额:"), QStringLiteral("卡内计次:"), QStringLiteral("总积分:")};
    c.hiddenColumns = {QStringLiteral("ID"), QStringLiteral("积分余数"), QStringLiteral("照片"), QStringLiteral("IMAGE"),
                       QStringLiteral("密码")};
    // Hidden columns are also kept out of the Excel export.
    c.excelExcluded = c.hiddenColumns;
    // The caption is "会员档案"; exports and printouts are titled "会员信息".
    c.title = QStringLiteral("会员信息");
    c.reportName = QStringLiteral("会员信息");
    c.reportFields = {QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("类型"),
                      QStringLiteral("联系电话"), QStringLiteral("联系手机"), QStringLiteral("级别"), QStringLiteral("店号"),
                      QStringLiteral("卡内金额"), QStringLiteral("卡内次数"), QStringLiteral("性别")};
    c.withTree = true;
    return c;
}

TfrmMemRec::TfrmMemRec(TDM &dm, ListMode mode, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(dm, mode), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemRec"));
    setWindowTitle(QStringLiteral("会员档案"));
    setPageSize(dm.params.Pagesize);

    // The 新增 action itself does nothing; its menu holds one entry per card type, each starting a
    // new member of that type, and InstantPopup opens the menu on the first press.
    m_add = addAction(QStringLiteral(" 新增 "), [] {});
    auto *addMenu = new QMenu(this);
    for (const QString &type : {kCardStored, kCardDiscount, kCardCount}) {
        QAction *a = addMenu->addAction(type);
        a->setObjectName(QStringLiteral("actAdd") + type);
        connect(a, &QAction::triggered, this, [this, type] { addMember(type); });
    }
    m_add->setMenu(addMenu);
    if (auto *b = qobject_cast<QToolButton *>(toolBar()->widgetForAction(m_add)))
        b->setPopupMode(QToolButton::InstantPopup);
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    m_delete = addAction(QStringLiteral(" 删除 "), [this] { deleteCurrent(); });
    m_import = addExcelImport(QStringLiteral("EXCEL表导入"), [this] { importExcel(); });
    // Outside management mode these three actions are hidden; addMember, the editor's save
    // permission in editRow and the import's enablement all test visibility as well.
    if (mode != ListMode::Management) {
        for (QAction *a : {m_add, m_modify, m_delete})
            a->setVisible(false);
    }

    fillTree();
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { showTreeNode(item); });
    // Tree and grid share a splitter; 200 to 800 gives the tree a fifth of the width.
    if (auto *split = qobject_cast<QSplitter *>(tree()->parentWidget()))
        split->setSizes({200, 800});

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // Called here again because any load during TfrmListBase construction returned early while
    // m_add was still null.
    afterLoad();
}

void TfrmMemRec::prepareMode(ListMode mode)
{
    setBaseFilter(mode == ListMode::Management ? QString() : activeFilter(m_dm));
}

void TfrmMemRec::fillTree()
{
    QTreeWidget *t = tree();
    t->clear();
    m_typeRoot = new QTreeWidgetItem(t, {kTypeRoot});
    // The type branch lists kCardWalkIn beside the three types the add menu offers, so walk-in
    // members can be filtered but not added from here.
    for (const QString &type : {kCardStored, kCardDiscount, kCardCount, kCardWalkIn})
        new QTreeWidgetItem(m_typeRoot, {type});
    m_levelRoot = new QTreeWidgetItem(t, {kLevelRoot});
    // A database error while reading levels is shown and leaves the level branch empty; both roots
    // are still expanded.
    try {
        for (const QString &level : LevelNames(m_dm.db()))
            new QTreeWidgetItem(m_levelRoot, {level});
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    m_typeRoot->setExpanded(true);
    m_levelRoot->setExpanded(true);
}

void TfrmMemRec::showTreeNode(QTreeWidgetItem *item)
{
    if (!item)
        return;
    QTreeWidgetItem *root = item->parent();
    // A root item has no parent and clears the tree filter through showAll.
    if (!root) {
        showAll();
        return;
    }
    const QString column = root == m_typeRoot ? QStringLiteral("类型") : QStringLiteral("级别");
    // For example, clicking level 金卡 gives 级别='金卡' in the dialect's quoting, joined with the base
    // filter so non-management modes still show only active members.
    const QString condition = column + QLatin1Char('=') + m_dm.dialect().quoteText(item->text(0));
    showStatement(joinConditions(condition, config().baseFilter));
}

void TfrmMemRec::afterLoad()
{
    if (!m_add)
        return;   // still building
    // Rows are counted in the model, that is the loaded page.
    const bool rows = pages().model()->rowCount() > 0;
    const bool canWrite = m_dm.HasRight(kMemberWriteRight);
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    m_delete->setEnabled(rows && canWrite);
    // Import follows 新增: enabled only when that action is visible and enabled, which needs
    // management mode and kMemberWriteRight.
    m_import->setEnabled(m_add->isVisible() && m_add->isEnabled());
    if (auto *print = toolBar()->findChild<QAction *>(QStringLiteral("actPrint")))
        print->setEnabled(rows);
    // The Excel export action is searched on the whole window rather than on the tool bar.
    if (auto *exportItem = findChild<QAction *>(QStringLiteral("actExcelExport")))
        exportItem->setEnabled(rows);
}

void TfrmMemRec::openRow(int row)
{
    // The editor opens only for a valid row while the model has rows.
    if (row >= 0 && pages().model()->rowCount() > 0)
        editRow(row);
}

void TfrmMemRec::modifyCurrent()
{
    if (!m_modify->isEnabled())
        return;
    editRow(currentRow());
}

void TfrmMemRec::editRow(int row)
{
    if (row < 0)
        return;
    const qint64 id = pages().model()->value(row, QStringLiteral("ID")).toLongLong();
    TfrmMemInfo editor(m_dm, this);
    // Saving needs the 修改 action to be visible and enabled, so outside management mode or without
    // the write right the editor cannot save.
    editor.setSaveAllowed(m_modify->isVisible() && m_modify->isEnabled());
    // When the member cannot be loaded the message is shown and the list reloaded so the stale row
    // goes away.
    if (!editor.editRow(id)) {
        ui::showError(this, kMsgMemberGone);
        reload();
        return;
    }
    editor.exec();
    // TakePosted reports whether the editor saved, so a cancelled editor leaves the list
    // untouched; after a save the list reloads and selection is sought by id, with the old row
    // position also passed.
    if (TakePosted(m_dm)) {
        reload();
        selectRowOfKey(id, row);
    }
}

void TfrmMemRec::addMember(const QString &type)
{
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmMemInfo editor(m_dm, this);
    editor.setSaveAllowed(true);
    editor.startNew(type);
    editor.exec();
    // After a new member is saved the filter is cleared, the last page is opened when actLast is
    // enabled, and the last row of the page is selected.
    if (TakePosted(m_dm)) {
        showAll();
        if (auto *last = findChild<QAction *>(QStringLiteral("actLast")); last && last->isEnabled())
            last->trigger();
        const int rows = pages().model()->rowCount();
        if (rows > 0)
            selectRowOfKey(-1, rows - 1);
    }
}

void TfrmMemRec::deleteCurrent()
{
    if (!m_delete->isEnabled())
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    // Walk-in members cannot be deleted; the current row's 类型 is compared after trimming.
    if (currentValue(QStringLiteral("类型")).toString().trimmed() == kCardWalkIn) {
        ui::showError(this, kMsgWalkInNoDelete);
        return;
    }
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const OpResult r = DeleteMember(m_dm, pages().model()->value(row, QStringLiteral("ID")).toLongLong());
    // A failed delete shows its message but the list still reloads, and selection goes back to the
    // same row position.
    if (!r)
        ui::showError(this, r.message);
    reload();
    selectRowOfKey(-1, row);
}

void TfrmMemRec::importExcel()
{
    if (!m_import->isEnabled())
        return;
    // Each operation text from the import is written to the operation log; the list is shown
    // unfiltered afterwards whatever the outcome.
    TfrmExcelToDataDialog::run(this, m_dm.db(), MemberImportSettings(m_dm), [this](const QString &text) { m_dm.WriteOperationLog(text); });
    showAll();
}
