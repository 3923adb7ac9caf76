#pragma once
#include "Database.h"
#include <QList>
#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

class QAbstractItemModel;
class QSqlField;

namespace vt {

// How a column's values are written into a worksheet.
enum class ExcelKind { Text, Integer, Number, Money, Date, DateTime, Boolean, Binary };

struct ExcelColumn {
    QString name;    // field name in the source
    QString title;   // header caption; the name when empty
    ExcelKind kind = ExcelKind::Text;
    QString caption() const { return title.isEmpty() ? name : title; }
};

// Rows to export, read forward once. An export asks for columns(), then start(), then
// next()/value() until next() is false; it never holds more than the current row.
class ExcelRowSource {
public:
    virtual ~ExcelRowSource() = default;
    virtual QList<ExcelColumn> columns() = 0;
    // (Re)starts reading from the first row; false with *error when it cannot.
    virtual bool start(QString *error) = 0;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // Number of rows when known cheaply, else -1 (for the progress bar only).
    virtual qint64 sizeHint() { return -1; }
};

// Kind of a database column: the schema's type where the table (or, for a computed or
// joined column, a unique schema column of that name) is known, else the type Qt reports.
// Numbers of unknown origin whose name holds 金, 额 or 价 count as money.
ExcelKind ExcelKindFor(const QString &table, const QString &column);
ExcelKind ExcelKindFor(const QSqlField &field);

// Every row of a SELECT statement, streamed with a forward-only query, so a paged list
// exports all rows of its statement without holding them. Values are bound.
class SqlRowSource : public ExcelRowSource {
public:
    SqlRowSource(const Database &db, QString sql, QVariantList binds = {});
    // Captions and kinds by field name; fields not named keep their own name and kind.
    void setTitles(const QMap<QString, QString> &titles) { m_titles = titles; }
    void setKind(const QString &field, ExcelKind kind) { m_kinds.insert(field.toLower(), kind); }

    QList<ExcelColumn> columns() override;
    bool start(QString *error) override;
    bool next() override;
    QVariant value(int column) const override;
    qint64 sizeHint() override;

private:
    const Database &m_db;
    QString m_sql;
    QVariantList m_binds;
    QMap<QString, QString> m_titles;
    QMap<QString, ExcelKind> m_kinds;
    QList<ExcelColumn> m_columns;
    bool m_haveColumns = false;
    qint64 m_count = -2;
    QSqlQuery m_query;
};

// The rows of an item model (display texts are not used: the edit role carries values).
class ModelRowSource : public ExcelRowSource {
public:
    explicit ModelRowSource(const QAbstractItemModel *model, QList<ExcelKind> kinds = {});
    QList<ExcelColumn> columns() override;
    bool start(QString *error) override;
    bool next() override;
    QVariant value(int column) const override;
    qint64 sizeHint() override;

private:
    const QAbstractItemModel *m_model;
    QList<ExcelKind> m_kinds;
    int m_row = -1;
};

// Rows held in memory (computed reports, tests).
class ListRowSource : public ExcelRowSource {
public:
    ListRowSource(QList<ExcelColumn> columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}
    QList<ExcelColumn> columns() override { return m_columns; }
    bool start(QString *) override { m_row = -1; return true; }
    bool next() override { return ++m_row < m_rows.size(); }
    QVariant value(int column) const override { return m_rows.at(m_row).value(column); }
    qint64 sizeHint() override { return m_rows.size(); }

private:
    QList<ExcelColumn> m_columns;
    QList<QVariantList> m_rows;
    int m_row = -1;
};

} // namespace vt
