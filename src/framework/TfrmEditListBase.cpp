/*
 * Runs the shared browse, add, modify, save, cancel and delete cycle for list-editing windows,
 * while each window supplies its rows and fields through virtual hooks. The constructor builds the
 * tool bar and the status bar and connects the actions. The subclass then calls createGrid and
 * addBody to place its grid and fields between them, and calls reload, which fills the grid
 * through loadRows, rowCells and rowId. m_count is the number of rows loaded and bounds every row
 * index handed to a hook. setMode is the one place that toggles the actions, field editability and
 * the grid lock.
 */
#include "TfrmEditListBase.h"
#include "framework/Database.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <type_traits>

namespace vt {

template <class Window>
TfrmEditListBase<Window>::TfrmEditListBase(const QString &title, const QString &statusFormat, QWidget *parent)
    : Window(parent), m_statusFormat(statusFormat)
{
    this->setWindowTitle(title);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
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

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    status->addWidget(m_status, 1);

    m_top = new QVBoxLayout(this);
    m_top->setContentsMargins(4, 0, 4, 0);
    m_top->addWidget(bar);
    m_top->addWidget(status);

    QObject::connect(m_add, &QAction::triggered, this, [this] { add(); });
    QObject::connect(m_modify, &QAction::triggered, this, [this] { modify(); });
    QObject::connect(m_delete, &QAction::triggered, this, [this] { remove(); });
    // The bool from save is dropped here; only add uses it.
    QObject::connect(m_save, &QAction::triggered, this, [this] { save(); });
    QObject::connect(m_cancel, &QAction::triggered, this, [this] { cancel(); });
    QObject::connect(m_exit, &QAction::triggered, this, &QWidget::close);
    // This is chosen at compile time. A QDialog already closes on Esc through reject, so only the
    // QWidget instantiation gets its own shortcut.
    if constexpr (!std::is_base_of_v<QDialog, Window>) {
        auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        esc->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(esc, &QShortcut::activated, this, &QWidget::close);
    }
}

// This must run before reload or any action, because reload, setMode and currentRow dereference
// m_grid, which starts as nullptr.
template <class Window>
QTableWidget *TfrmEditListBase<Window>::createGrid(const QStringList &columns)
{
    m_grid = new QTableWidget(0, int(columns.size()), this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels(columns);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    ui::formatGrid(m_grid);
    QObject::connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            showCurrent();
    });
    return m_grid;
}

template <class Window>
void TfrmEditListBase<Window>::addBody(QWidget *w, int stretch)
{
    // count() - 1 is the status bar's index, so each item goes just above it and after earlier
    // ones. With only the bar and the status (count 2), the first item lands at index 1 and the
    // next at 2.
    m_top->insertWidget(m_top->count() - 1, w, stretch);
}

template <class Window>
void TfrmEditListBase<Window>::addBody(QLayout *l, int stretch)
{
    m_top->insertLayout(m_top->count() - 1, l, stretch);
}

// On a DbError the subclass list is cleared and m_count set to zero, so no hook is asked for a row
// that is not there. Columns are fitted only after every cell is set.
template <class Window>
void TfrmEditListBase<Window>::reload(qint64 selectId)
{
    try {
        m_count = loadRows();
    } catch (const DbError &e) {
        clearRows();
        m_count = 0;
        ui::showError(this, e.message());
    }
    m_grid->setRowCount(int(m_count));
    int select = m_count == 0 ? -1 : 0;
    for (int i = 0; i < m_count; ++i) {
        const QStringList cells = rowCells(i);
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
        // If several rows share selectId, the last one wins. With no match, row 0 stays selected,
        // and with no rows nothing is selected.
        if (rowId(i) == selectId)
            select = i;
    }
    ui::fitGridColumns(m_grid);
    m_status->setText(m_statusFormat.arg(m_count));
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    // showCurrent is called explicitly because the current-cell handler skipped the change made
    // above while the mode was still Adding or Modifying.
    setMode(Mode::Browse);
    showCurrent();
}

template <class Window>
int TfrmEditListBase<Window>::currentRow() const
{
    const int row = m_grid->currentRow();
    // Any index at or beyond m_count is turned into -1, so hooks never get a row that was not
    // loaded.
    return row >= 0 && row < m_count ? row : -1;
}

template <class Window>
qint64 TfrmEditListBase<Window>::currentId() const
{
    const int row = currentRow();
    // 0 stands for "no row".
    return row >= 0 ? rowId(row) : 0;
}

template <class Window>
void TfrmEditListBase<Window>::showCurrent()
{
    showRow(currentRow());
}

template <class Window>
void TfrmEditListBase<Window>::setMode(Mode m)
{
    m_mode = m;
    const bool editing = m != Mode::Browse;
    const bool hasRows = m_count > 0;
    setFieldsEditable(editing);
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
    m_modify->setEnabled(!editing && hasRows);
    m_delete->setEnabled(!editing && hasRows);
    m_grid->setEnabled(!editing);
}

template <class Window>
void TfrmEditListBase<Window>::add()
{
    if (m_mode != Mode::Browse && !save())
        return;
    // fillNewRow runs while still in Browse, so a DbError leaves the window browsing and the
    // action buttons unchanged.
    try {
        fillNewRow();
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return;
    }
    setMode(Mode::Adding);
}

template <class Window>
void TfrmEditListBase<Window>::modify()
{
    if (m_mode != Mode::Browse || currentRow() < 0)
        return;
    // The mode is set before beginModify, so the hook runs with the fields already unlocked.
    setMode(Mode::Modifying);
    beginModify();
}

template <class Window>
bool TfrmEditListBase<Window>::save()
{
    if (m_mode == Mode::Browse)
        return true;
    // saveRow fills id on success, and reload then makes that row current.
    qint64 id = 0;
    const OpResult r = saveRow(m_mode == Mode::Adding, &id);
    if (!r) {
        // An empty message means the user backed out of a question, so the row stays open without
        // an error box.
        if (r.message.isEmpty())
            return false;
        ui::showError(this, r.message);
        // fieldFor may return null, and then the focus is left where it is. A line edit also gets
        // its text selected for retyping.
        if (QWidget *f = fieldFor(r.field)) {
            f->setFocus();
            if (auto *e = qobject_cast<QLineEdit *>(f))
                e->selectAll();
        }
        return false;
    }
    reload(id);
    return true;
}

template <class Window>
void TfrmEditListBase<Window>::cancel()
{
    if (m_mode == Mode::Browse)
        return;
    // The hook runs before showCurrent refills the fields from the loaded row.
    cancelled();
    setMode(Mode::Browse);
    showCurrent();
}

// The default ignores the row; subclasses can override it to word the question per row.
template <class Window>
bool TfrmEditListBase<Window>::confirmRemove(int)
{
    return ui::askOkCancel(this, QStringLiteral("你确定要删除该记录么？(Y/N)"), QStringLiteral("删除"));
}

template <class Window>
void TfrmEditListBase<Window>::remove()
{
    const int current = currentRow();
    if (m_mode != Mode::Browse || current < 0 || !confirmRemove(current))
        return;
    const qint64 id = rowId(current);
    const OpResult r = removeRow(id);
    if (!r)
        ui::showError(this, r.message);
    // After a delete the cursor goes to the row above.
    const int row = m_grid->currentRow();
    // The id above is read before reload, while the subclass list still holds the old rows.
    // Deleting row 2 passes rowId(1), and deleting row 0 passes 0, so reload falls back to row 0.
    // On failure the row's own id is passed, which keeps the cursor on it.
    reload(r ? (row > 0 && row - 1 < m_count ? rowId(row - 1) : 0) : id);
}

// These match the extern declarations in the header. No other Window type has these members
// defined, so it would not link.
template class TfrmEditListBase<QWidget>;
template class TfrmEditListBase<QDialog>;

} // namespace vt
