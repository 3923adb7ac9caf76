/*
 * Builds the shared paged list window and runs its loads. build() lays out the tool bar, the grid,
 * the optional tree and the page panel. Both load paths, showStatement() and the page buttons
 * through loadSafely(), end with refreshControls() and the afterLoad() hook, so button states,
 * page text and status sums follow the pager after each load. showStatement() hands the columns,
 * source, condition and order to the TPageShow pager, counts and sums over the whole condition,
 * and then loads page one. The query, today and all modes reach it with the window's base filter
 * joined in. Excel export and printing rebuild the full statement with currentStatement() rather
 * than reading the page shown.
 */
#include "TfrmListBase.h"
#include <QRegularExpression>
#include "framework/Dialect.h"
#include "framework/ExcelSource.h"
#include "framework/ReportLayout.h"
#include "framework/TfrmExcelItem.h"
#include "framework/TfrmQueryDialog.h"
#include "framework/report/TfrmReportPreview.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vt {

namespace {
// Shown in front of the database's own message whenever a load fails, both in showStatement() and
// in loadSafely().
const QString kQueryError = QStringLiteral("您所入的查询信息有误,请您重新输入");
}

TfrmListBase::TfrmListBase(Database &db, const QString &paramDir, ListConfig config, QWidget *parent)
    : QWidget(parent), m_db(db), m_paramDir(paramDir), m_config(std::move(config)), m_pages(db)
{
    setWindowTitle(m_config.title);
    m_pages.setMainID(m_config.mainId);
    build();
}

void TfrmListBase::build()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (m_config.withTree) {
        QAction *toggle = m_toolBar->addAction(QStringLiteral("隐藏树形栏"));
        toggle->setObjectName(QStringLiteral("actTree"));
        // The action flips the tree's visibility and its own caption. m_tree is created later in
        // build() under the same withTree flag, so it exists before the action can fire.
        connect(toggle, &QAction::triggered, this, [this, toggle] {
            const bool show = m_tree->isHidden();
            m_tree->setVisible(show);
            toggle->setText(show ? QStringLiteral("隐藏树形栏") : QStringLiteral("显示树形栏"));
        });
        m_toolBar->addSeparator();
    }
    auto add = [this](const QString &caption, const QString &name, std::function<void()> run) {
        QAction *a = m_toolBar->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    add(QStringLiteral(" 查询 "), QStringLiteral("actQuery"), [this] { runQuery(); });
    add(QStringLiteral(" 全部 "), QStringLiteral("actAll"), [this] { showAll(); });
    // m_firstTail marks the separator before Excel. addAction() inserts window actions in front of
    // it, so they land between 全部 and Excel.
    m_firstTail = m_toolBar->addSeparator();
    add(QStringLiteral(" Excel "), QStringLiteral("actExcel"), [this] { exportExcel(); });
    add(QStringLiteral(" 打印 "), QStringLiteral("actPrint"), [this] { print(); });
    m_toolBar->addSeparator();
    add(QStringLiteral(" 退出 "), QStringLiteral("actClose"), [this] { close(); });

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_pages.model());
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { openRow(i.row()); });
    // Money, counts and yes/no by the column's type; columns fitted after every load.
    ui::formatGrid(m_grid, m_config.table);

    m_pagePanel = new QWidget(this);
    auto *pageLay = new QHBoxLayout(m_pagePanel);
    pageLay->setContentsMargins(0, 0, 0, 0);
    auto pageButton = [&](const QString &caption, const QString &name, void (TPageShow::*step)()) {
        auto *b = new QToolButton(m_pagePanel);
        auto *a = new QAction(caption, b);
        a->setObjectName(name);
        b->setDefaultAction(a);
        // Each page button runs its TPageShow step through loadSafely(), so a failed page load
        // shows the query error and still refreshes the buttons and the status.
        connect(a, &QAction::triggered, this, [this, step] { loadSafely([this, step] { (m_pages.*step)(); }); });
        pageLay->addWidget(b);
        return a;
    };
    m_first = pageButton(QStringLiteral("第一页"), QStringLiteral("actFirst"), &TPageShow::firstPage);
    m_prior = pageButton(QStringLiteral("上一页"), QStringLiteral("actPrior"), &TPageShow::priorPage);
    m_next = pageButton(QStringLiteral("下一页"), QStringLiteral("actNext"), &TPageShow::nextPage);
    m_last = pageButton(QStringLiteral("最后一页"), QStringLiteral("actLast"), &TPageShow::lastPage);
    m_pageLabel = new QLabel(m_pagePanel);
    pageLay->addWidget(m_pageLabel);
    pageLay->addStretch();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_pagePanel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(m_toolBar);
    // With a tree, the grid is moved into the splitter next to it. Without one, m_tree stays null
    // and tree() returns nullptr.
    if (m_config.withTree) {
        auto *split = new QSplitter(this);
        m_tree = new QTreeWidget(split);
        m_tree->setHeaderHidden(true);
        m_tree->setMinimumWidth(160);
        split->addWidget(m_tree);
        split->addWidget(m_grid);
        split->setStretchFactor(1, 1);
        lay->addWidget(split, 1);
    } else {
        lay->addWidget(m_grid, 1);
    }
    lay->addLayout(bottom);
    // This first refresh runs before any load, so the page buttons and status start from the
    // pager's empty state.
    refreshControls();
}

QAction *TfrmListBase::addAction(const QString &caption, std::function<void()> run, bool editing)
{
    auto *a = new QAction(caption, m_toolBar);
    // The object name is "act" plus the trimmed caption, so " Edit " becomes "actEdit". Two
    // actions with the same caption share a name.
    a->setObjectName(QStringLiteral("act") + caption.trimmed());
    connect(a, &QAction::triggered, this, run);
    m_toolBar->insertAction(m_firstTail, a);
    // Editing actions are remembered so that refreshControls() can hide them in the report, today
    // and query modes.
    if (editing)
        m_editing << a;
    return a;
}

QAction *TfrmListBase::addExcelImport(const QString &caption, std::function<void()> run)
{
    // The " Excel " action is found by its object name among the tool bar's direct children, where
    // build() created it.
    QAction *excel = m_toolBar->findChild<QAction *>(QStringLiteral("actExcel"), Qt::FindDirectChildrenOnly);
    auto *menu = new QMenu(this);
    QAction *exportItem = menu->addAction(QStringLiteral("导出EXCEL表"));
    exportItem->setObjectName(QStringLiteral("actExcelExport"));
    connect(exportItem, &QAction::triggered, this, [this] { exportExcel(); });
    QAction *importItem = menu->addAction(caption);
    importItem->setObjectName(QStringLiteral("actExcelImport"));
    connect(importItem, &QAction::triggered, this, std::move(run));
    excel->setMenu(menu);
    // InstantPopup makes a click on the button open the menu instead of firing the action, so
    // export is reached through its menu item.
    if (auto *b = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(excel)))
        b->setPopupMode(QToolButton::InstantPopup);
    return importItem;
}

// The base class does nothing on a double click; windows that open records override this.
void TfrmListBase::openRow(int) {}

QString TfrmListBase::joinConditions(const QString &a, const QString &b) const
{
    // If either side is blank, the other side is returned trimmed, so no empty parentheses are
    // built. a="x=1" with b="" gives "x=1"; both set gives "(x=1) and (y=2)".
    if (a.trimmed().isEmpty())
        return b.trimmed();
    if (b.trimmed().isEmpty())
        return a.trimmed();
    return QStringLiteral("(%1) and (%2)").arg(a.trimmed(), b.trimmed());
}

namespace {

// The query dialogs take the derived source's statement itself: they add their own
// parentheses and alias to it.
QString dialogSource(const ListConfig &c)
{
    // A derived source written as "(select …) t" loses its outer parentheses and trailing alias,
    // so "(select a from b) t" gives "select a from b". Any other text is passed on unchanged.
    if (c.derivedSource.isEmpty())
        return c.table;
    static const QRegularExpression wrapped(QStringLiteral("^\\s*\\((.*)\\)\\s*\\w*\\s*$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = wrapped.match(c.derivedSource);
    return m.hasMatch() ? m.captured(1) : c.derivedSource;
}

} // namespace

QString TfrmListBase::todayCondition() const
{
    // A range on the column itself so its index serves; works for dates and date-times.
    const Dialect &d = m_db.dialect();
    // Rows from the start of today up to, but not including, the start of tomorrow. For day D this
    // gives col>='D' and col<'D+1', each side quoted by the dialect.
    const QDate today = QDate::currentDate();
    const QString c = Dialect::ident(m_config.todayColumn);
    return QStringLiteral("%1>=%2 and %1<%3").arg(c, d.quoteText(dateText(today)), d.quoteText(dateText(today.addDays(1))));
}

QString TfrmListBase::currentStatement() const
{
    // A derived source is used as written, while a table name is quoted as an identifier.
    const QString source = m_config.derivedSource.isEmpty() ? Dialect::ident(m_config.table) : m_config.derivedSource;
    QString sql = QStringLiteral("select * from ") + source;
    // The where clause is left out when the condition is blank, and the order by when no order is
    // set. Unlike the grid, this selects every column with *.
    if (!m_condition.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + m_condition;
    if (!m_config.order.isEmpty())
        sql += QStringLiteral(" order by ") + m_config.order;
    return sql;
}

void TfrmListBase::loadSafely(const std::function<void()> &step)
{
    try {
        // Errors are shown and not passed on. refreshControls() and afterLoad() run either way, so
        // the controls match whatever the pager holds afterwards.
        step();
    } catch (const DbError &e) {
        ui::showError(this, kQueryError + QStringLiteral("\n") + e.message());
    }
    refreshControls();
    afterLoad();
}

bool TfrmListBase::showStatement(const QString &condition)
{
    // The previous condition is restored on failure, so currentCondition() and the export and
    // print statement stay on the last condition that loaded.
    const QString previous = m_condition;
    m_condition = condition;
    bool ok = true;
    try {
        const QString source = m_config.derivedSource.isEmpty() ? Dialect::ident(m_config.table) : m_config.derivedSource;
        m_pages.setParts({m_config.fields, source, m_condition, m_config.order});
        // The pager is reset before the page size is set and the counting runs, so the count and
        // sums come from the new statement before page one is fetched.
        m_pages.reset();
        m_pages.setPageSize(m_pageSize);
        m_sums = m_pages.countAndSums(m_config.sumItems);
        m_pages.firstPage();
    } catch (const DbError &e) {
        ui::showError(this, kQueryError + QStringLiteral("\n") + e.message());
        m_condition = previous;
        ok = false;
    }
    // Hidden columns go after every load since the page model resets its columns.
    const PageModel *model = m_pages.model();
    for (int i = 0; i < model->columnCount(); ++i)
        m_grid->setColumnHidden(i, m_config.hiddenColumns.contains(model->columns().at(i), Qt::CaseInsensitive));
    refreshControls();
    afterLoad();
    return ok;
}

void TfrmListBase::showAll()
{
    // 全部 drops any query condition but keeps the window's base filter.
    showStatement(m_config.baseFilter);
}

void TfrmListBase::reload()
{
    // The page number is read before showStatement() goes back to page one. Next pages are then
    // loaded one at a time until that page is reached or there is no next page. Coming from page 3
    // when the records now fill 2 pages, it stops on page 2.
    const int page = m_pages.currentPage();
    showStatement(m_condition);
    while (m_pages.currentPage() < page && m_pages.canNext())
        loadSafely([this] { m_pages.nextPage(); });
}

bool TfrmListBase::applyMode(ListMode mode)
{
    // prepareMode runs even when the query dialog is then cancelled, and on cancel the mode stays
    // as it was.
    prepareMode(mode);
    if (mode == ListMode::Query) {
        QueryDialogOptions o;
        o.source = dialogSource(m_config);
        o.isStatement = !m_config.derivedSource.isEmpty();
        o.excludedFields = m_config.hiddenColumns;
        // The menu's query opens the multi-condition dialog without the further-filter choice. Its
        // condition is joined with the base filter, never with the current condition.
        o.showFurtherFilter = false;
        const auto r = QueryDialog(this, m_db, o);
        if (!r)
            return false;
        m_mode = mode;
        refreshControls();
        return showStatement(joinConditions(m_config.baseFilter, r->condition));
    }
    m_mode = mode;
    refreshControls();
    // Management and report modes, and today mode without a todayColumn, load the base filter
    // alone through showAll().
    if (mode == ListMode::Today && !m_config.todayColumn.isEmpty())
        return showStatement(joinConditions(m_config.baseFilter, todayCondition()));
    showAll();
    return true;
}

void TfrmListBase::runQuery()
{
    // The list's own 查询 starts with the single-condition dialog; the menu's query
    // commands start with the multi-condition one.
    QueryDialogOptions o;
    o.single = true;
    o.source = dialogSource(m_config);
    o.isStatement = !m_config.derivedSource.isEmpty();
    // The current condition is given to the dialog as its base. When the result's furtherFilter is
    // set, the returned condition is used alone, without joining the base filter again.
    o.baseCondition = m_condition;
    o.excludedFields = m_config.hiddenColumns;
    const auto r = QueryDialog(this, m_db, o);
    if (!r)
        return;
    // A fresh condition still keeps the window's fixed base filter.
    const QString cond = r->furtherFilter ? r->condition : joinConditions(m_config.baseFilter, r->condition);
    showStatement(cond);
}

bool TfrmListBase::exportExcel()
{
    // Exports the whole current statement, not just the page shown, through a row source over that
    // SQL.
    SqlRowSource source(m_db, currentStatement());
    TfrmExcelItem::ExportRequest req;
    req.title = m_config.title;
    req.excludedFields = m_config.excelExcluded;
    return TfrmExcelItem::runExport(this, source, req);
}

void TfrmListBase::print()
{
    const QString sql = currentStatement();
    const QString name = m_config.reportName.isEmpty() ? m_config.title : m_config.reportName;
    // With no configured report fields, every column the grid model loaded is printed, including
    // hidden ones.
    QStringList fields = m_config.reportFields.isEmpty() ? m_pages.model()->columns() : m_config.reportFields;
    ReportLayout fallback = ReportLayout::defaultFor(name, m_config.title, m_config.table, fields);
    // The configured hook edits the default layout before it is handed to PrintList.
    if (m_config.adjustReport)
        m_config.adjustReport(fallback);
    Database &db = m_db;
    // The lambda copies the statement text and holds the database by reference, and builds the row
    // source from that SQL when it is called.
    PrintList(this, m_paramDir, fallback, [&db, sql] { return ReportRowSource::fromSql(db, sql); });
}

void TfrmListBase::selectRowOfKey(qint64 key, int fallbackRow)
{
    const PageModel *model = m_pages.model();
    if (model->rowCount() == 0)
        return;
    // A key of zero or less skips the lookup, and a key not found on this page falls back too. The
    // fallback row is clamped to the page, so fallback 120 on a 100-row page selects row 99.
    int row = key > 0 ? model->rowOfKey(key) : -1;
    if (row < 0)
        row = qBound(0, fallbackRow, model->rowCount() - 1);
    m_grid->clearSelection();
    // The current cell goes to 编号 when the model has that column. A negative column index is
    // raised to column 0.
    m_grid->setCurrentIndex(model->index(row, qMax(0, model->columnIndex(QStringLiteral("编号")))));
    m_grid->selectRow(row);
}

int TfrmListBase::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QVariant TfrmListBase::currentValue(const QString &column) const
{
    const int r = currentRow();
    // An invalid current index gives a null QVariant instead of reading row -1.
    return r < 0 ? QVariant() : m_pages.model()->value(r, column);
}

QString TfrmListBase::statusText() const
{
    return m_status->text();
}

void TfrmListBase::refreshControls()
{
    // Query mode counts as a report mode here, so editing actions are hidden in all three.
    const bool report = m_mode == ListMode::Report || m_mode == ListMode::Today || m_mode == ListMode::Query;
    for (QAction *a : m_editing)
        a->setVisible(!report);
    m_first->setEnabled(m_pages.canFirst());
    m_last->setEnabled(m_pages.canLast());
    m_prior->setEnabled(m_pages.canPrior());
    m_next->setEnabled(m_pages.canNext());
    m_pagePanel->setVisible(m_pages.panelVisible());
    m_pageLabel->setText(QStringLiteral("总页数:%1  当前页:%2").arg(m_pages.pageCountText(), m_pages.currentPageText()));
    QString s = QStringLiteral("总记录数:%1").arg(m_pages.allCount());
    for (int i = 0; i < m_sums.size(); ++i) {
        // A sum without its own label uses its sum item's name plus a colon. With two sum items
        // and one label, the second sum is shown after its item name and ":".
        const QString label = i < m_config.sumLabels.size() ? m_config.sumLabels.at(i) : m_config.sumItems.value(i) + QLatin1Char(':');
        s += QStringLiteral("    ") + label + m_sums.at(i);
    }
    m_status->setText(s);
}

} // namespace vt
