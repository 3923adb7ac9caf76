#pragma once
#include "framework/PageShow.h"
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QSplitter;
class QTableView;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace vt {

class Database;
struct ReportLayout;

// How a list window was opened from the menu.
enum class ListMode { Management, Report, Today, Query };

// What a list window shows. Statements are built from these program-given parts only;
// operator input reaches them through the query dialogs, which quote every value.
struct ListConfig {
    QString table;                 // table for the query dialog, fields and printing
    QString derivedSource;         // a "(select …) t" source instead of the table
    QString mainId = QStringLiteral("ID");
    QString baseFilter;            // fixed condition of the window ("全部" keeps it)
    QString order;                 // ORDER BY text without the keywords
    QString todayColumn;           // date or date-time column of the today mode
    QStringList sumItems;          // summed over the whole filter
    QStringList sumLabels;         // status texts before each sum
    QStringList hiddenColumns{QStringLiteral("ID"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
    QStringList excelExcluded{QStringLiteral("ID"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
    QString title;                 // caption; also the Excel and report title
    QString reportName;            // stored layout name; the title when empty
    QStringList reportFields;      // printed columns; all grid columns when empty
    std::function<void(ReportLayout &)> adjustReport;  // titles and totals of the printed layout
    QString fields = QStringLiteral("*");  // columns the grid loads (leave big blobs out)
    bool withTree = false;         // a tree on the left with the "隐藏树形栏" button
};

// The paged list window every list of the program stands on: optional tree, paged grid,
// tool bar (查询, 全部, the window's own actions, Excel, 打印, 退出), page buttons and
// status sums over the whole filter.
class TfrmListBase : public QWidget {
    Q_OBJECT
public:
    TfrmListBase(Database &db, const QString &paramDir, ListConfig config, QWidget *parent = nullptr);

    // Applies a mode from the menu; the query mode first asks for a condition and returns
    // false when the operator cancels (the caller then shows nothing).
    bool applyMode(ListMode mode);
    ListMode mode() const { return m_mode; }

    // Loads the statement: count and sums over all of it, then the first page.
    bool showStatement(const QString &condition);
    void showAll();
    void reload();                // same statement, counts again, same page when possible

    QString currentCondition() const { return m_condition; }
    QString currentStatement() const;
    TPageShow &pages() { return m_pages; }
    QTableView *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }
    QToolBar *toolBar() const { return m_toolBar; }
    QString statusText() const;
    QStringList sumTexts() const { return m_sums; }
    const ListConfig &config() const { return m_config; }
    void setPageSize(int n) { m_pageSize = n; }

    // Row of the grid's current index, or -1.
    int currentRow() const;
    // Selects the row of record `key` on the page shown, else the row `fallbackRow`
    // (kept inside the page), with the current cell on 编号 when there is one.
    void selectRowOfKey(qint64 key, int fallbackRow);
    QVariant currentValue(const QString &column) const;

    // The standard actions (tests and the main window use them).
    void runQuery();
    bool exportExcel();
    void print();

protected:
    // Adds a window action to the tool bar before Excel/打印/退出; editing actions are
    // hidden in the report and today modes.
    QAction *addAction(const QString &caption, std::function<void()> run, bool editing = true);
    // Turns " Excel " into a drop-down of "导出EXCEL表" and an import item; returns the
    // import item (its state is the window's to keep).
    QAction *addExcelImport(const QString &caption, std::function<void()> run);
    // Called first by applyMode(), before the mode's statement is loaded.
    virtual void prepareMode(ListMode) {}
    void setBaseFilter(const QString &filter) { m_config.baseFilter = filter; }
    // The caption of the Excel export and the printed list.
    void setTitle(const QString &title) { m_config.title = title; }
    QString joinConditions(const QString &a, const QString &b) const;
    // Double click or Enter on a row.
    virtual void openRow(int row);
    // Called after every load (enable or disable the window's own actions).
    virtual void afterLoad() {}
    Database &m_db;
    QString m_paramDir;

private:
    void build();
    void refreshControls();
    QString todayCondition() const;
    void loadSafely(const std::function<void()> &step);

    ListConfig m_config;
    TPageShow m_pages;
    ListMode m_mode = ListMode::Management;
    QString m_condition;
    QStringList m_sums;
    int m_pageSize = 100;
    QToolBar *m_toolBar = nullptr;
    QAction *m_firstTail = nullptr;
    QList<QAction *> m_editing;
    QTableView *m_grid = nullptr;
    QTreeWidget *m_tree = nullptr;
    QWidget *m_pagePanel = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
};

} // namespace vt
