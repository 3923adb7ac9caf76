#include "TfrmEditListBase.h"
#include "framework/Database.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/Questions.h"
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <type_traits>

namespace vt {

namespace {

// Enter in a field of the row being edited moves to the next field that can be typed
// into, and saves from the last one: no mouse for 保存.
class EnterSavesRow : public QObject {
public:
    EnterSavesRow(QWidget *window, std::function<bool()> editing, std::function<void()> save)
        : QObject(window), m_window(window), m_editing(std::move(editing)), m_save(std::move(save))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress || !m_editing())
            return false;
        auto *k = static_cast<QKeyEvent *>(event);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        QWidget *from = m_window->focusWidget();
        if (!isField(from))
            return false;
        for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
            if (qobject_cast<QAbstractItemView *>(w) || !m_window->isAncestorOf(w))
                break;   // past the fields
            if (isField(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                if (auto *e = qobject_cast<QLineEdit *>(w))
                    e->selectAll();
                return true;
            }
        }
        m_save();
        return true;
    }

private:
    bool isField(QWidget *w) const
    {
        if (!w || !m_window->isAncestorOf(w))
            return false;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return !e->isReadOnly() && !qobject_cast<QComboBox *>(e->parentWidget()) && !qobject_cast<QAbstractSpinBox *>(e->parentWidget());
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->isEnabled();
        if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
            return !s->isReadOnly();
        return false;
    }
    QWidget *m_window;
    std::function<bool()> m_editing;
    std::function<void()> m_save;
};

} // namespace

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
    // Alt and the letter in brackets; Ins adds as well.
    const auto keyed = [&](const QString &text, const char *name, Qt::Key key) {
        QAction *a = action(text + QStringLiteral("(") + QChar(char16_t(key)) + QStringLiteral(")"), name);
        a->setShortcuts({QKeySequence(Qt::ALT | key)});
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        this->addAction(a);
        return a;
    };
    m_add = keyed(QStringLiteral("添加"), "add", Qt::Key_N);
    m_add->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_N), QKeySequence(Qt::Key_Insert)});
    m_modify = keyed(QStringLiteral("修改"), "modify", Qt::Key_E);
    m_delete = keyed(QStringLiteral("删除"), "delete", Qt::Key_D);
    bar->addSeparator();
    m_save = keyed(QStringLiteral("保存"), "save", Qt::Key_S);
    m_cancel = keyed(QStringLiteral("取消"), "cancel", Qt::Key_C);
    bar->addSeparator();
    m_exit = keyed(QStringLiteral("退出"), "exit", Qt::Key_X);
    new EnterSavesRow(this, [this] { return m_mode != Mode::Browse; }, [this] { save(); });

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
    QObject::connect(m_save, &QAction::triggered, this, [this] { save(); });
    QObject::connect(m_cancel, &QAction::triggered, this, [this] { cancel(); });
    QObject::connect(m_exit, &QAction::triggered, this, &QWidget::close);
    if constexpr (!std::is_base_of_v<QDialog, Window>) {
        auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        esc->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(esc, &QShortcut::activated, this, &QWidget::close);
    }
}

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
    m_top->insertWidget(m_top->count() - 1, w, stretch);
}

template <class Window>
void TfrmEditListBase<Window>::addBody(QLayout *l, int stretch)
{
    m_top->insertLayout(m_top->count() - 1, l, stretch);
}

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
        if (rowId(i) == selectId)
            select = i;
    }
    ui::fitGridColumns(m_grid);
    m_status->setText(m_statusFormat.arg(m_count));
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    setMode(Mode::Browse);
    showCurrent();
}

template <class Window>
int TfrmEditListBase<Window>::currentRow() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_count ? row : -1;
}

template <class Window>
qint64 TfrmEditListBase<Window>::currentId() const
{
    const int row = currentRow();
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
    setMode(Mode::Modifying);
    beginModify();
}

template <class Window>
bool TfrmEditListBase<Window>::save()
{
    if (m_mode == Mode::Browse)
        return true;
    qint64 id = 0;
    const OpResult r = saveRow(m_mode == Mode::Adding, &id);
    if (!r) {
        if (r.message.isEmpty())
            return false;
        ui::showError(this, r.message);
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
    cancelled();
    setMode(Mode::Browse);
    showCurrent();
}

template <class Window>
bool TfrmEditListBase<Window>::confirmRemove(int)
{
    return ui::askDestructive(this, QStringLiteral("你确定要删除该记录么？(Y/N)"), QStringLiteral("删除"));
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
    reload(r ? (row > 0 && row - 1 < m_count ? rowId(row - 1) : 0) : id);
}

template class TfrmEditListBase<QWidget>;
template class TfrmEditListBase<QDialog>;

} // namespace vt
