/*
 * A modal goods pick list: a search field above a grid whose rows come from GoodsPickQuery in
 * blocks of kBlockRows, fetched as the grid scrolls. Typing in the search reopens the list through
 * open with a new condition. choose builds the answer, joined with '|', in one of three ways: from
 * the current row in single selection; from every number of the query after 全选择; otherwise from
 * the picked rows. The private struct holds the answer, the shown query and the pick order. The
 * selectionChanged handler keeps picked in step. The rowsInserted handler extends a select-all to
 * rows fetched later. pick places and runs the dialog; firstNumber and oneOf reduce its answer to
 * one number.
 */
#include "TfrmInfoSel.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

using namespace vt;

namespace {

// Number of rows in each fetched block.
constexpr int kBlockRows = 200;
// A typed term the index names more rows for than this is found by walking the list in
// order instead: the first block fills long before the walk ends.
constexpr int kIndexCandidates = 2000;

// Looks the column's type up in the 商品档案 schema; a column not found there is treated as text.
ColType goodsColumnType(const QString &column)
{
    for (const ColumnDef &c : schema::table(QStringLiteral("商品档案"))->columns)
        if (c.name == column)
            return c.type;
    return ColType::Text;
}

// The pick list's rows, one key-range block at a time, the next when the grid scrolls there.
class GoodsPickModel : public QAbstractTableModel {
public:
    // Column types are cached once, in shownColumns order, so data can format a cell by its column
    // index.
    explicit GoodsPickModel(QObject *parent) : QAbstractTableModel(parent)
    {
        for (const QString &c : GoodsPickQuery::shownColumns())
            m_types << goodsColumnType(c);
    }

    // Resets the model to the first block of the new query. An empty optional or a database error
    // leaves no rows, and the error message goes into *error when a pointer is given.
    void load(std::optional<GoodsPickQuery> query, QString *error)
    {
        beginResetModel();
        m_query = std::move(query);
        m_page = {};
        m_rows.clear();
        try {
            if (m_query) {
                m_page = m_query->firstPage(kBlockRows);
                m_rows = m_page.rows;
            }
        } catch (const DbError &e) {
            m_page = {};
            m_rows.clear();
            if (error)
                *error = e.message();
        }
        endResetModel();
    }

    const std::optional<GoodsPickQuery> &query() const { return m_query; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(GoodsPickQuery::shownColumns().size());
    }

    // More can be fetched only while the latest page says more.
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_query && m_page.more; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        GoodsPickQuery::Page next;
        try {
            // nextPage continues from the page passed in, so m_page must always hold the latest
            // page.
            next = m_query->nextPage(m_page, kBlockRows);
        } catch (const DbError &) {
            m_page.more = false;   // the rows shown stay; scrolling ends here
            return;
        }
        // An empty next page ends scrolling even though the previous page claimed more.
        if (next.rows.isEmpty()) {
            m_page.more = false;
            return;
        }
        // For example, with 200 rows shown and 150 new ones, rows 200 to 349 are inserted.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + next.rows.size()) - 1);
        m_rows += next.rows;
        endInsertRows();
        m_page = std::move(next);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const QVariant v = m_rows.at(index.row()).value(index.column());
        const ColType t = m_types.at(index.column());
        // Money and number columns align right, booleans centre, and the rest use the default.
        if (role == Qt::TextAlignmentRole) {
            if (t == ColType::Money || t == ColType::Number || t == ColType::Integer)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (t == ColType::Boolean)
                return int(Qt::AlignCenter);
            return {};
        }
        // Booleans show as check boxes, and their display text is left empty.
        if (role == Qt::CheckStateRole && t == ColType::Boolean)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role != Qt::DisplayRole)
            return {};
        // NULL shows as empty text whatever the column type.
        if (v.isNull())
            return QString();
        switch (t) {
        case ColType::Money: return Money::fromVariant(v).toString();
        case ColType::Date: return dateText(variantToDate(v));
        case ColType::Boolean: return QVariant();
        // Up to 15 significant digits, so 2.5 shows 2.5 rather than a padded decimal.
        case ColType::Number: return QString::number(v.toDouble(), 'g', 15);
        default: return v.toString();
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return GoodsPickQuery::shownColumns().value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

    // The trimmed 编号 of a row (the first column).
    QString number(int row) const
    {
        if (row < 0 || row >= m_rows.size())
            return {};
        return m_rows.at(row).value(0).toString().trimmed();
    }

private:
    std::optional<GoodsPickQuery> m_query;
    GoodsPickQuery::Page m_page;
    QList<QVariantList> m_rows;
    QList<ColType> m_types;
};

} // namespace

class TfrmInfoSelPrivate {
public:
    TDM &dm;
    TfrmInfoSel::Selection selection;
    QLineEdit *search = nullptr;
    QTableView *grid = nullptr;
    GoodsPickModel *model = nullptr;
    QPushButton *choose = nullptr, *cancel = nullptr, *all = nullptr, *none = nullptr;
    // Stays kNone unless choose accepts the dialog; cancelling leaves it.
    QString answer = TfrmInfoSel::kNone;
    GoodsQuery current;         // what the list shows
    QList<int> picked;          // selected rows in the order they were selected
    bool allPicked = false;     // 全选择: every row of the query, loaded or not
    bool selecting = false;     // our own selection changes, not the operator's
};

TfrmInfoSel::TfrmInfoSel(TDM &dm, const GoodsQuery &condition, Selection selection, QWidget *parent)
    : QDialog(parent), d(new TfrmInfoSelPrivate{dm, selection})
{
    setObjectName(QStringLiteral("TfrmInfoSel"));
    setWindowTitle(QStringLiteral("信息选择"));
    setModal(true);

    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("search"));
    d->search->setPlaceholderText(QStringLiteral("[回车/扫描]"));
    d->search->setClearButtonEnabled(true);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("商　品："), this));
    top->addWidget(d->search, 1);
    top->addWidget(new QLabel(QStringLiteral("[回车/扫描]"), this));

    d->model = new GoodsPickModel(this);
    d->grid = new QTableView(this);
    d->grid->setObjectName(QStringLiteral("grid"));
    d->grid->setModel(d->model);
    d->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Multiple selection uses extended mode, so Ctrl and Shift clicks add rows and ranges.
    d->grid->setSelectionMode(selection == Selection::Single ? QAbstractItemView::SingleSelection
                                                             : QAbstractItemView::ExtendedSelection);
    d->grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->grid->setAlternatingRowColors(true);
    d->grid->verticalHeader()->setDefaultSectionSize(22);
    d->grid->verticalHeader()->hide();
    d->grid->horizontalHeader()->setHighlightSections(false);
    d->grid->horizontalHeader()->setDefaultSectionSize(80);
    d->grid->setColumnWidth(3, 160);   // 名称

    d->choose = new QPushButton(QStringLiteral("选择(&O)"), this);
    d->choose->setObjectName(QStringLiteral("btnChoose"));
    d->cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    d->cancel->setObjectName(QStringLiteral("btnCancel"));
    d->all = new QPushButton(QStringLiteral("全选择(&S)"), this);
    d->all->setObjectName(QStringLiteral("btnSelectAll"));
    d->none = new QPushButton(QStringLiteral("全反选(&B)"), this);
    d->none->setObjectName(QStringLiteral("btnSelectNone"));
    auto *buttons = new QHBoxLayout;
    for (auto *b : {d->all, d->none})
        buttons->addWidget(b);
    buttons->addStretch();
    for (auto *b : {d->choose, d->cancel})
        buttons->addWidget(b);
    for (auto *b : {d->choose, d->cancel, d->all, d->none})
        b->setAutoDefault(false);
    // The select-all buttons stay hidden until setSelectAllButtonsVisible shows them.
    d->all->hide();
    d->none->hide();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(d->grid, 1);
    lay->addLayout(buttons);
    resize(900, 460);

    // Every edit of the search text rebuilds and reopens the query, which drops the current
    // selection.
    connect(d->search, &QLineEdit::textChanged, this,
            [this](const QString &text) { open(FindGoodsSql(d->dm, text, kIndexCandidates)); });
    connect(d->grid, &QTableView::doubleClicked, this, [this] { choose(); });
    connect(d->choose, &QPushButton::clicked, this, [this] { choose(); });
    connect(d->cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->all, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(d->none, &QPushButton::clicked, this, [this] {
        // Clearing the selection reopens the query, as it always has.
        const GoodsQuery current = d->current;
        open(current);
    });
    // Keeps picked in the order rows were chosen. Deselected rows leave, and new rows are
    // appended, sorted within one change; clicking row 5 and then Ctrl-clicking row 2 gives 5, 2.
    // Only column-0 indexes count, so each row is handled once. Any change not made by the code
    // itself cancels select-all.
    connect(d->grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                for (const QModelIndex &i : deselected.indexes())
                    if (i.column() == 0)
                        d->picked.removeAll(i.row());
                QList<int> added;
                for (const QModelIndex &i : selected.indexes())
                    if (i.column() == 0 && !d->picked.contains(i.row()))
                        added << i.row();
                std::sort(added.begin(), added.end());
                d->picked += added;
                if (!d->selecting)
                    d->allPicked = false;
            });
    connect(d->model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // Rows fetched while "all" is chosen are chosen too.
        if (!d->allPicked)
            return;
        // selecting stops the selectionChanged handler from clearing allPicked while these rows
        // are added.
        d->selecting = true;
        d->grid->selectionModel()->select(QItemSelection(d->model->index(first, 0), d->model->index(last, d->model->columnCount() - 1)),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        d->selecting = false;
    });
    d->search->installEventFilter(this);
    d->grid->installEventFilter(this);
    ui::PrepareForm(this);
    open(condition);
    d->search->setFocus();
}

TfrmInfoSel::~TfrmInfoSel()
{
    delete d;
}

void TfrmInfoSel::setSelectAllButtonsVisible(bool visible)
{
    // Shown only in multiple selection, whatever visible asks for.
    const bool shown = visible && d->selection == Selection::Multiple;
    d->all->setVisible(shown);
    d->none->setVisible(shown);
}

QString TfrmInfoSel::answer() const
{
    return d->answer;
}

QString TfrmInfoSel::firstNumber(const QString &answer)
{
    // kNone gives an empty number. Otherwise the trimmed part before the first '|' is returned:
    // "A01|B02" gives "A01".
    if (answer == kNone)
        return {};
    return answer.section(QLatin1Char('|'), 0, 0).trimmed();
}

QString TfrmInfoSel::oneOf(TDM &dm, const GoodsQuery &query, QWidget *anchor, bool *found)
{
    // Two numbers are enough to tell none, one and several apart. found reports whether any
    // matched, and only several open the pick list.
    const QStringList numbers = goodsNumbers(dm.db(), query, 2);
    *found = !numbers.isEmpty();
    if (numbers.size() <= 1)
        return numbers.value(0);
    return firstNumber(pick(dm, query, anchor));
}

void TfrmInfoSel::open(const GoodsQuery &condition)
{
    QString error;
    // A new condition drops any pick order and select-all before the rows change.
    d->picked.clear();
    d->allPicked = false;
    d->current = condition;
    d->model->load(GoodsPickQuery(d->dm.db(), condition), &error);
    if (!error.isEmpty())
        ui::showError(this, error);
    const bool rows = d->model->rowCount() > 0;
    d->choose->setEnabled(rows);
    d->all->setEnabled(rows);
    d->none->setEnabled(rows);
    if (!rows)
        return;
    // The first row is current; in single selection it is the choice Enter takes.
    const QModelIndex first = d->model->index(0, 0);
    // Single selection selects row 0 so Enter takes it. Multiple selection only moves the current
    // index, without selecting anything.
    if (d->selection == Selection::Single)
        d->grid->selectRow(0);
    else
        d->grid->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void TfrmInfoSel::selectAll()
{
    // selecting keeps the grid's own selectAll from clearing allPicked. allPicked is set
    // afterwards, so rows fetched later are selected too and choose asks the query for all its
    // numbers.
    d->selecting = true;
    d->grid->selectAll();
    d->selecting = false;
    d->allPicked = true;
}

void TfrmInfoSel::choose()
{
    if (d->model->rowCount() == 0)
        return;
    if (d->selection == Selection::Single) {
        // Takes the current row. An invalid index or an empty number keeps the dialog open.
        const QModelIndex current = d->grid->currentIndex();
        const QString number = d->model->number(current.isValid() ? current.row() : -1);
        if (number.isEmpty())
            return;
        d->answer = number;
        accept();
        return;
    }
    QStringList numbers;
    if (d->allPicked) {
        try {
            // After 全选择, the numbers come from the whole query, loaded or not. A failure is shown
            // and the dialog stays open.
            numbers = d->model->query()->allNumbers();
        } catch (const DbError &e) {
            ui::showError(this, e.message());
            return;
        }
    } else {
        // Otherwise the numbers come from picked, in the order the rows were selected.
        for (int row : std::as_const(d->picked))
            numbers << d->model->number(row);
    }
    if (numbers.isEmpty()) {
        ui::showError(this, QStringLiteral("您并没有选择任何商品,请您重新选择"));
        return;
    }
    // Joined with '|', the form that firstNumber splits.
    d->answer = numbers.join(QLatin1Char('|'));
    accept();
}

bool TfrmInfoSel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (watched == d->search || watched == d->grid)) {
            // Enter (or a scanner's closing Enter) takes the current row.
            if (d->grid->isVisible())
                choose();
            return true;
        }
        // Up and down in the search field move through the rows: no mouse needed.
        if (watched == d->search && d->model->rowCount() > 0 &&
            (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up || key->key() == Qt::Key_PageDown ||
             key->key() == Qt::Key_PageUp)) {
            // Navigation keys are forwarded to the grid, so the current row moves while focus
            // stays in the search field.
            QCoreApplication::sendEvent(d->grid, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmInfoSel::keyPressEvent(QKeyEvent *event)
{
    // Enter arriving at the dialog from any other widget also chooses, instead of QDialog's
    // default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && d->grid->isVisible()) {
        choose();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TfrmInfoSel::pick(TDM &dm, const GoodsQuery &condition, QWidget *anchor, Selection selection, bool selectAllButtons)
{
    // The dialog's parent is the anchor's window, and it is placed just below the anchor widget.
    TfrmInfoSel dlg(dm, condition, selection, anchor ? anchor->window() : nullptr);
    dlg.setSelectAllButtonsVisible(selectAllButtons);
    if (anchor)
        dlg.move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    dlg.exec();
    // The answer is kNone when the dialog was cancelled.
    return dlg.answer();
}
