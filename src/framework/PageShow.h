#pragma once
#include "Database.h"
#include <QAbstractTableModel>
#include <QObject>
#include <QStringList>
#include <QVector>

namespace vt {

// The rows of one loaded page. A list window binds its QTableView to it; the column
// headers are the field names of the statement.
class PageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display: dates as "yyyy-MM-dd", date-times as "yyyy-MM-dd hh:mm:ss", the rest as read.
    // Edit: the value as read.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Takes rows out of the page only (the caller deletes them from the database).
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    const QStringList &columns() const { return m_columns; }
    int columnIndex(const QString &name) const;          // case-insensitive; -1 when missing
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    qint64 key(int row) const;                           // the paging key of a row
    int rowOfKey(qint64 key) const;                      // -1 when not on the page
    bool isNumericColumn(int column) const;

    // Replaces the page. `order` is an ORDER BY text ("编号 desc, 姓名"); the rows are
    // sorted by it (stably, within the key order they arrive in).
    void setPage(const QStringList &columns, const QVector<bool> &numeric,
                 QVector<QVector<QVariant>> rows, QVector<qint64> keys, const QString &order);
    void clear();

private:
    void sortBy(const QString &order);

    QStringList m_columns;
    QVector<bool> m_numeric;
    QVector<QVector<QVariant>> m_rows;
    QVector<qint64> m_keys;
};

// The parts of a paged statement: select <fields> from <source> [where <condition>]
// [order by <order>].
struct StatementParts {
    QString fields;
    QString source;
    QString condition;
    QString order;
};

// Cuts a statement at the first top-level "from", "where" and "order by" (whole words,
// any case, outside quotes, brackets and parentheses). The parts are taken from the
// original text, so literals keep their case. Each part is trimmed.
StatementParts splitStatement(const QString &statement);

// Shows a large statement in pages. Pages are ranges of a numeric key column: each page
// statement is "... where K > last order by K limit N" (or the mirror image), so a page
// costs about the same wherever it lies and never reads the rows of other pages. The
// order part of the statement only sorts the rows inside a page.
//
// Use: setStatement (or setParts for derived tables), reset, setPageSize, countAndSums,
// firstPage; then the four page operations from the window's buttons.
class TPageShow : public QObject {
    Q_OBJECT
public:
    explicit TPageShow(Database &db, QObject *parent = nullptr);

    // The numeric key column, qualified where the source joins tables ("销售单信息.ID").
    void setMainID(const QString &key) { m_mainId = key.trimmed(); }
    QString mainID() const { return m_mainId; }

    // With auto split on (the default) the statement is split before every use.
    void setAutoSplit(bool on) { m_autoSplit = on; }
    bool autoSplit() const { return m_autoSplit; }
    void setStatement(const QString &statement);
    QString statement() const { return m_statement; }
    // Stores and cuts the statement (see splitStatement).
    void split(const QString &statement);
    // Parts given directly (a derived table as source); switches auto split off.
    void setParts(const StatementParts &parts);
    const StatementParts &parts() const { return m_parts; }

    // AllCount, page count, current page, key range 0; page keys -1; empty; page cleared.
    void reset();

    // Rows per page. 0 or less (the parameter window can store 0) counts as 100.
    void setPageSize(int n);
    int pageSize() const { return m_pageSize; }

    // Counts the rows of the statement and sums the given items; returns one text per
    // item: "0.00" for money-like names (金 额 利润 价 值 资), else a plain number.
    // Items holding * + - / or . are expressions ("库存数量*进货价"), others columns.
    // Throws DbError.
    QStringList countAndSums(const QStringList &items = {});
    QStringList countAndSums(const QString &itemsSeparatedByBar);

    // Page loads; throw DbError. priorPage does nothing on page 1, nextPage nothing on the
    // last page.
    void firstPage();
    void nextPage();
    void priorPage();
    void lastPage();
    // After the rows of the page were deleted (the model has become empty): the page's
    // rows leave the count and a neighbouring page is loaded. Nothing while rows remain.
    void reloadAfterDelete();
    // Runs the statement of the loaded page again (after an edit).
    void reloadCurrentPage();

    // State for the window's controls.
    int allCount() const { return m_allCount; }
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    bool isEmpty() const { return m_empty; }
    qint64 maxKey() const { return m_maxId; }
    qint64 minKey() const { return m_minId; }
    qint64 firstKey() const { return m_firstKey; }
    qint64 lastKey() const { return m_lastKey; }
    bool canFirst() const { return !m_empty && m_pageCount > 0; }
    bool canLast() const { return canFirst(); }
    bool canPrior() const { return !m_empty && m_currentPage > 1; }
    bool canNext() const { return !m_empty && m_currentPage < m_pageCount; }
    bool panelVisible() const { return m_pageCount >= 2; }
    QString pageCountText() const { return QString::number(m_pageCount); }
    QString currentPageText() const { return QString::number(m_currentPage); }

    PageModel *model() { return &m_model; }
    const PageModel *model() const { return &m_model; }
    // The statements last run, for diagnostics.
    QString lastCountSql() const { return m_lastCountSql; }
    QString lastPageSql() const { return m_lastPageSql; }

signals:
    // Counts, page or buttons changed.
    void stateChanged();

private:
    void ensureParts();
    QString keyExpr() const;
    QString whereClause(const QString &keyTest) const;
    void loadEmpty();
    void load(const QString &sql, const QString &order);
    void setCount(qint64 count);

    Database &m_db;
    PageModel m_model;
    QString m_mainId = QStringLiteral("ID");
    bool m_autoSplit = true;
    QString m_statement;
    StatementParts m_parts;
    int m_pageSize = 100;
    int m_allCount = 0;
    int m_pageCount = 0;
    int m_currentPage = 0;
    qint64 m_maxId = 0;
    qint64 m_minId = 0;
    qint64 m_firstKey = -1;
    qint64 m_lastKey = -1;
    int m_loadedRows = 0;
    bool m_empty = true;
    QString m_lastCountSql;
    QString m_lastPageSql;
    QString m_lastPageOrder;
};

} // namespace vt
