/*
 * Shows the names of one dictionary kind in a one-column grid and edits one name at a time in a
 * line edit. The constructor connects the tool bar actions to add, modify, remove, save and
 * cancel, then calls reload, which reads the entries with ListDictionary into m_rows and rebuilds
 * the grid. Grid rows and m_rows match by index, so currentId and showCurrent map the grid's
 * current row back into m_rows. setMode switches between Browse, Adding and Modifying, and is the
 * one place that enables the actions and locks the grid. A successful save and every remove end in
 * reload, which returns to Browse.
 */
#include "TfrmDictionaryBase.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vt {

TfrmDictionaryBase::TfrmDictionaryBase(TDM &dm, const DictionaryKind &kind, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_kind(kind)
{
    setWindowTitle(kind.caption);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The lambda captures the local tool bar by reference, so it is only usable inside this
    // constructor.
    auto action = [&](const QString &text, const char *name) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_add = action(QStringLiteral("添加"), "add");
    m_modify = action(QStringLiteral("修改"), "modify");
    m_delete = action(QStringLiteral("删除"), "delete");
    bar->addSeparator();
    m_save = action(QStringLiteral("保存"), "save");
    m_cancel = action(QStringLiteral("取消"), "cancel");
    bar->addSeparator();
    m_exit = action(QStringLiteral("退出"), "exit");

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    auto *form = new QFormLayout;
    form->addRow(kind.fieldLabel, m_name);

    m_grid = new QTableWidget(0, 1, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels({kDictionaryNameColumn});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    status->addWidget(m_status, 1);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 4, 0);
    top->addWidget(bar);
    top->addLayout(form);
    top->addWidget(m_grid, 1);
    top->addWidget(status);
    resize(360, 420);

    connect(m_add, &QAction::triggered, this, &TfrmDictionaryBase::add);
    connect(m_modify, &QAction::triggered, this, &TfrmDictionaryBase::modify);
    connect(m_delete, &QAction::triggered, this, &TfrmDictionaryBase::remove);
    connect(m_save, &QAction::triggered, this, &TfrmDictionaryBase::save);
    connect(m_cancel, &QAction::triggered, this, &TfrmDictionaryBase::cancel);
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    // This guard matters during save: reload calls setCurrentCell while the mode is still Adding
    // or Modifying, so the handler does nothing there and reload refreshes the field itself
    // afterwards.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            showCurrent();
    });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut fires while focus is on this window or any of its children.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    reload();
    ui::PrepareForm(this);
}

// On a DbError, m_rows is emptied and the error shown, so the grid shows no rows instead of stale
// ones. selectId picks the current row, and the first row is used when it is 0 or not found. For
// example, with ids 5, 9 and 12, selectId 9 makes row 1 current and selectId 7 makes row 0
// current.
void TfrmDictionaryBase::reload(qint64 selectId)
{
    try {
        m_rows = ListDictionary(m_dm.db(), m_kind);
    } catch (const DbError &e) {
        m_rows.clear();
        ui::showError(this, e.message());
    }
    m_grid->setRowCount(int(m_rows.size()));
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(m_rows[i].name));
        if (m_rows[i].id == selectId)
            select = i;
    }
    m_status->setText(QStringLiteral("总数量：%1个").arg(m_rows.size()));
    // With no rows, no cell is made current, so showCurrent empties the field.
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    // setMode runs after the read so that hasRows reflects the new list.
    setMode(Mode::Browse);
    showCurrent();
}

qint64 TfrmDictionaryBase::currentId() const
{
    const int row = m_grid->currentRow();
    // 0 means there is no row. The range check keeps an out-of-step grid row from indexing past
    // m_rows.
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : 0;
}

void TfrmDictionaryBase::showCurrent()
{
    const int row = m_grid->currentRow();
    m_name->setText(row >= 0 && row < m_rows.size() ? m_rows[row].name : QString());
}

void TfrmDictionaryBase::setMode(Mode m)
{
    m_mode = m;
    const bool editing = m != Mode::Browse;
    const bool hasRows = !m_rows.isEmpty();
    m_name->setReadOnly(!editing);
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
    m_modify->setEnabled(!editing && hasRows);
    m_delete->setEnabled(!editing && hasRows);
    m_grid->setEnabled(!editing);
}

void TfrmDictionaryBase::add()
{
    // A pending add or modify is saved first. If that save fails, the pending edit stays open and
    // no new add starts.
    if (m_mode != Mode::Browse && !save())
        return;
    setMode(Mode::Adding);
    m_name->clear();
    m_name->setFocus();
}

void TfrmDictionaryBase::modify()
{
    // This refills the field from m_rows so that editing starts from the stored name.
    if (m_mode != Mode::Browse || currentId() == 0)
        return;
    showCurrent();
    setMode(Mode::Modifying);
    m_name->setFocus();
    m_name->selectAll();
}

bool TfrmDictionaryBase::save()
{
    if (m_mode == Mode::Browse)
        return true;
    // The id is stable while modifying because the grid is disabled. SaveDictionaryEntry writes
    // the saved id back into the same variable, and reload then selects that row.
    qint64 id = m_mode == Mode::Adding ? 0 : currentId();
    const OpResult r = SaveDictionaryEntry(m_dm, m_kind, id, m_name->text(), &id);
    // On failure the mode is kept, so the user can correct the name and save again.
    if (!r) {
        ui::showError(this, r.message);
        m_name->setFocus();
        m_name->selectAll();
        return false;
    }
    reload(id);
    return true;
}

void TfrmDictionaryBase::cancel()
{
    if (m_mode == Mode::Browse)
        return;
    m_dm.PostFlag = QStringLiteral("C");
    setMode(Mode::Browse);
    // This puts the stored name back, discarding what was typed.
    showCurrent();
}

void TfrmDictionaryBase::remove()
{
    const qint64 id = currentId();
    if (m_mode != Mode::Browse || id == 0)
        return;
    if (!ui::askOkCancel(this, QStringLiteral("你确定要删除该记录么？(Y/N)"), QStringLiteral("删除")))
        return;
    const OpResult r = DeleteDictionaryEntry(m_dm, m_kind, id);
    if (!r)
        ui::showError(this, r.message);
    const int row = m_grid->currentRow();
    // The row above is read before reload, while m_rows still holds the old list. Deleting row 3
    // passes m_rows[2].id, and deleting row 0 passes 0, so reload falls back to the first row. If
    // the delete fails, the same id is passed to keep the cursor on that row.
    reload(r ? (row > 0 && row - 1 < m_rows.size() ? m_rows[row - 1].id : 0) : id);
}

} // namespace vt
