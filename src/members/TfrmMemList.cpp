/*
 * A modal, borderless pick list of members. Each change to the filter text submits a background
 * MemberPickQuery through the CancellableReader. Its first page is handed to MemberPickModel,
 * which loads further pages as the grid scrolls. Enter, OK or a double-click takes 编号, 卡号 and 姓名
 * from the current row. If a search is still running, the choice waits for it to finish and then
 * takes its first row. pick() shows the list below an anchor widget and returns the choice, or an
 * empty one on cancel.
 */
#include "TfrmMemList.h"
#include "framework/CancellableReader.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/MemberPick.h"
#include "members/Members.h"
#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

using namespace vt;

namespace {

// Rows asked for per page, both for the first page of a search and for each later fetchMore.
constexpr int kPageRows = 200;

// The pick list's rows: one key-range page at a time, the next when the grid scrolls there.
class MemberPickModel : public QAbstractTableModel {
public:
    // m_types is built once from shownColumns, and data() indexes it by column, so each row's
    // values must follow the same column order.
    explicit MemberPickModel(QObject *parent) : QAbstractTableModel(parent)
    {
        for (const QString &c : MemberPickQuery::shownColumns())
            m_types << MemberColumnType(c);
    }

    // Shows the first page of a new query (or nothing).
    void show(std::optional<MemberPickQuery> query, MemberPickQuery::Page page)
    {
        // The model is reset rather than extended because the query itself changes. m_page keeps
        // the last page so nextPage can continue from it.
        beginResetModel();
        m_query = std::move(query);
        m_page = std::move(page);
        m_rows = m_page.rows;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(MemberPickQuery::shownColumns().size());
    }

    // This is false after an error (no query) or once a page reports no more rows. The view calls
    // fetchMore when the grid scrolls near the end.
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_query && m_page.more; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        MemberPickQuery::Page next;
        try {
            next = m_query->nextPage(m_page, kPageRows);
        } catch (const DbError &) {
            m_page.more = false;   // the rows shown stay; scrolling simply ends here
            return;
        }
        // An empty page ends scrolling even if the earlier page claimed there were more rows.
        if (next.rows.isEmpty()) {
            m_page.more = false;
            return;
        }
        // With 200 rows shown and a next page of 200, rows 200 to 399 are inserted.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + next.rows.size()) - 1);
        m_rows += next.rows;
        endInsertRows();
        // m_page is replaced only after the insert, so the next fetch continues from the newest
        // page.
        m_page = std::move(next);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const QVariant v = m_rows.at(index.row()).value(index.column());
        // Money, Number and Integer columns are right-aligned. Every other column and role falls
        // through to the default.
        if (role == Qt::TextAlignmentRole) {
            const ColType t = m_types.at(index.column());
            if (t == ColType::Money || t == ColType::Number || t == ColType::Integer)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        }
        if (role != Qt::DisplayRole)
            return {};
        // A null value, including a column missing from a short row, shows as empty text whatever
        // the column type.
        if (v.isNull())
            return QString();
        switch (m_types.at(index.column())) {
        case ColType::Money: return Money::fromVariant(v).toString();
        case ColType::Date: return dateText(variantToDate(v));
        case ColType::Boolean: return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
        // 'g' with 15 digits drops trailing zeros, so 12.50 shows as "12.5".
        case ColType::Number: return QString::number(v.toDouble(), 'g', 15);
        default: return v.toString();
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return MemberPickQuery::shownColumns().value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

    // choose() reads the choice from here. Values are trimmed, and a null value or a row out of
    // range gives an empty string.
    QString text(int row, int column) const
    {
        if (row < 0 || row >= m_rows.size())
            return {};
        const QVariant v = m_rows.at(row).value(column);
        return v.isNull() ? QString() : v.toString().trimmed();
    }

private:
    std::optional<MemberPickQuery> m_query;
    MemberPickQuery::Page m_page;
    QList<QVariantList> m_rows;
    QList<ColType> m_types;
};

} // namespace

// What a background search hands back: the query (its plan chosen) and its first page.
struct MemberPickFound {
    // The query is optional so the model can hold none after a failed search.
    std::optional<MemberPickQuery> query;
    MemberPickQuery::Page page;
};

class TfrmMemListPrivate {
public:
    const Database &db;
    QString condition;
    // The reader is built from the database settings. Its worker gets its own Database, which the
    // submitted lambda receives.
    CancellableReader reader{db.settings()};
    bool chooseWhenFound = false;   // Enter came before the search for the latest text ended
    QLineEdit *filter = nullptr;
    QTableView *grid = nullptr;
    QPushButton *ok = nullptr;
    MemberPickModel *model = nullptr;
    MemberChoice choice;
};

// The fixed condition is trimmed once and reused for every search.
TfrmMemList::TfrmMemList(const Database &db, const QString &fixedCondition, QWidget *parent)
    : QDialog(parent), d(new TfrmMemListPrivate{db, fixedCondition.trimmed()})
{
    setObjectName(QStringLiteral("TfrmMemList"));
    setWindowTitle(QStringLiteral("会员信息列表"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);

    // Borderless: the frame draws the edge the window manager no longer does.
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);

    auto *title = new QLabel(QStringLiteral("会员信息列表"), frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    d->filter = new QLineEdit(frame);
    d->filter->setObjectName(QStringLiteral("filter"));
    d->filter->setClearButtonEnabled(true);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("编号/卡号/姓名："), frame));
    top->addWidget(d->filter, 1);

    d->model = new MemberPickModel(this);
    d->grid = new QTableView(frame);
    d->grid->setObjectName(QStringLiteral("grid"));
    d->grid->setModel(d->model);
    d->grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->grid->setSelectionMode(QAbstractItemView::SingleSelection);
    d->grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->grid->setAlternatingRowColors(true);
    d->grid->verticalHeader()->setDefaultSectionSize(22);
    d->grid->verticalHeader()->hide();
    d->grid->horizontalHeader()->setHighlightSections(false);
    d->grid->horizontalHeader()->setDefaultSectionSize(90);

    d->ok = new QPushButton(QStringLiteral("确定(&O)"), frame);
    d->ok->setObjectName(QStringLiteral("ok"));
    // OK is the default button and Cancel is not auto-default, so Enter in the filter reaches
    // choose().
    d->ok->setDefault(true);
    d->ok->setAutoDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), frame);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->ok);
    buttons->addWidget(cancel);

    auto *inner = new QVBoxLayout(frame);
    inner->addWidget(title);
    inner->addLayout(top);
    inner->addWidget(d->grid, 1);
    inner->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    resize(720, 400);

    // Every keystroke starts a new search. choose() checks reader.busy() so it never picks from
    // the results of an older text.
    connect(d->filter, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(d->grid, &QTableView::doubleClicked, this, [this] { choose(); });
    connect(d->ok, &QPushButton::clicked, this, [this] { choose(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    d->filter->installEventFilter(this);
    ui::PrepareForm(this);
    // The first search runs at construction with the empty filter.
    refill();
    d->filter->setFocus();
}

TfrmMemList::~TfrmMemList()
{
    delete d;
}

MemberChoice TfrmMemList::choice() const
{
    return d->choice;
}

bool TfrmMemList::searching() const
{
    return d->reader.busy();
}

void TfrmMemList::refill()
{
    // The query is built on the window's thread from the current text and copied into the worker
    // lambda.
    const MemberPickQuery query(d->db, d->condition, d->filter->text());
    d->reader.submit<MemberPickFound>(
        [query](const Database &db) {
            MemberPickFound f{query, {}};
            // The first page is read on the Database the reader passes to the worker, not on the
            // window's.
            f.query->setDatabase(db);
            f.page = f.query->firstPage(kPageRows);
            return f;
        },
        this, [this](MemberPickFound found, const QString &error) {
            // On failure the grid is emptied, OK is disabled and any choice waiting on this search
            // is dropped.
            if (!error.isEmpty()) {
                d->chooseWhenFound = false;
                d->model->show(std::nullopt, {});
                d->ok->setEnabled(false);
                ui::showError(this, error);
                return;
            }
            found.query->setDatabase(d->db);   // later pages on the window's connection
            d->model->show(std::move(found.query), std::move(found.page));
            // Selecting row 0 makes it the row that Enter, OK or a waiting choice will take.
            if (d->model->rowCount() > 0)
                d->grid->selectRow(0);
            d->ok->setEnabled(d->model->rowCount() > 0);
            // Enter pressed during the search is honoured here, with row 0 already current.
            if (d->chooseWhenFound) {
                d->chooseWhenFound = false;
                choose();
            }
        });
}

void TfrmMemList::choose()
{
    // The rows shown belong to an earlier text: take the first of the latest instead.
    if (d->reader.busy()) {
        // The choice is deferred until the search for the latest text returns.
        d->chooseWhenFound = true;
        return;
    }
    const QModelIndex current = d->grid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // With no current row, for example an empty result, nothing is chosen and the list stays open.
    if (row < 0)
        return;
    // 编号, 卡号 and 姓名 are the first three shown columns.
    MemberChoice c{d->model->text(row, 0), d->model->text(row, 1), d->model->text(row, 2)};
    // A row whose chosen() is false leaves the list open.
    if (!c.chosen())
        return;
    d->choice = c;
    accept();
}

bool TfrmMemList::eventFilter(QObject *watched, QEvent *event)
{
    // Up and down in the filter move through the rows, so typing and choosing need no mouse.
    if (watched == d->filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // These keys are forwarded only when there are rows. Otherwise the line edit handles them
        // as usual.
        if ((key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) &&
            d->model->rowCount() > 0) {
            // The same event moves the grid's current row. Returning true keeps the filter from
            // also handling it.
            QCoreApplication::sendEvent(d->grid, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

MemberChoice TfrmMemList::pick(const Database &db, const QString &fixedCondition, QWidget *anchor)
{
    // The dialog is parented to the anchor's window and placed just below the anchor's bottom-left
    // corner in global coordinates.
    TfrmMemList dlg(db, fixedCondition, anchor ? anchor->window() : nullptr);
    if (anchor)
        dlg.move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    // A cancelled list returns an empty MemberChoice.
    return dlg.exec() == QDialog::Accepted ? dlg.choice() : MemberChoice{};
}
