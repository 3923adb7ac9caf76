/*
 * Maps database column types to export kinds and supplies export rows from a SELECT statement or
 * from an item model. ExcelKindFor tries the named table's schema column first, then a column name
 * whose type is the same across the whole schema, and only then the type Qt reports. SqlRowSource
 * learns its fields from a zero-row wrapper of the statement, then streams the statement itself
 * with a forward-only query. ModelRowSource walks the model by a row counter that start() resets
 * and next() advances.
 */
#include "ExcelSource.h"
#include "Schema.h"
#include <QAbstractItemModel>
#include <QSqlError>
#include <QSqlField>
#include <optional>

namespace vt {

namespace {

// AutoNumber exports as Integer; Text and Memo leave the switch and end as Text.
ExcelKind kindOf(ColType t)
{
    switch (t) {
    case ColType::AutoNumber:
    case ColType::Integer: return ExcelKind::Integer;
    case ColType::Number: return ExcelKind::Number;
    case ColType::Money: return ExcelKind::Money;
    case ColType::Boolean: return ExcelKind::Boolean;
    case ColType::Date: return ExcelKind::Date;
    case ColType::DateTime: return ExcelKind::DateTime;
    case ColType::Binary: return ExcelKind::Binary;
    case ColType::Text:
    case ColType::Memo: break;
    }
    return ExcelKind::Text;
}

bool looksLikeMoney(const QString &name)
{
    return name.contains(QChar(0x91D1)) || name.contains(QChar(0x989D)) || name.contains(QChar(0x4EF7)); // 金 额 价
}

// The one type a column of this name has across the schema, if it is the same everywhere.
std::optional<ColType> uniqueSchemaType(const QString &column)
{
    // A name found in two tables with one type (both Integer) yields that type; found with two
    // different types, or not found at all, it yields nullopt.
    std::optional<ColType> found;
    for (const TableDef &t : schema::tables()) {
        for (const ColumnDef &c : t.columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            if (found && *found != c.type)
                return std::nullopt;
            found = c.type;
        }
    }
    return found;
}

std::optional<ColType> schemaType(const QString &table, const QString &column)
{
    // The column name is matched case-insensitively; the first matching column of the table
    // decides.
    if (const TableDef *t = schema::table(table)) {
        for (const ColumnDef &c : t->columns)
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.type;
    }
    return std::nullopt;
}

} // namespace

ExcelKind ExcelKindFor(const QString &table, const QString &column)
{
    if (auto t = schemaType(table, column))
        return kindOf(*t);
    if (auto t = uniqueSchemaType(column))
        return kindOf(*t);
    return ExcelKind::Text;
}

ExcelKind ExcelKindFor(const QSqlField &field)
{
    // Computed or joined fields report no table, so they skip the table lookup and go straight to
    // the schema-wide search by name.
    if (!field.tableName().isEmpty())
        if (auto t = schemaType(field.tableName(), field.name()))
            return kindOf(*t);
    if (auto t = uniqueSchemaType(field.name()))
        return kindOf(*t);
    // Qt's metatype is the last resort; Double and Float are split into Money and Number by the
    // field's name.
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ExcelKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return looksLikeMoney(field.name()) ? ExcelKind::Money : ExcelKind::Number;
    case QMetaType::QDate: return ExcelKind::Date;
    case QMetaType::QDateTime: return ExcelKind::DateTime;
    case QMetaType::Bool: return ExcelKind::Boolean;
    case QMetaType::QByteArray: return ExcelKind::Binary;
    default: return ExcelKind::Text;
    }
}

// ---- SqlRowSource

SqlRowSource::SqlRowSource(const Database &db, QString sql, QVariantList binds)
    : m_db(db), m_sql(std::move(sql)), m_binds(std::move(binds))
{
    // The statement is later wrapped as a subquery, where a trailing ';' would be a syntax error:
    // "select * from t; " becomes "select * from t".
    while (m_sql.endsWith(QLatin1Char(';')) || m_sql.endsWith(QLatin1Char(' ')))
        m_sql.chop(1);
}

QList<ExcelColumn> SqlRowSource::columns()
{
    // The flag is set before the query runs, so a statement that fails here is not retried and
    // every later call returns the empty list.
    if (m_haveColumns)
        return m_columns;
    m_haveColumns = true;
    // The fields without fetching rows.
    QSqlRecord rec;
    try {
        // LIMIT 0 over the wrapped statement gives the field record without fetching rows; a
        // DbError leaves the column list empty.
        QSqlQuery q = m_db.run(QStringLiteral("SELECT * FROM (%1) vt_excel LIMIT 0").arg(m_sql), m_binds);
        rec = q.record();
    } catch (const DbError &) {
        return m_columns;
    }
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        ExcelColumn c;
        c.name = f.name();
        c.title = m_titles.value(c.name);
        // setKind stores lowercased keys, so the lookup lowercases the field name; an explicit
        // kind wins over ExcelKindFor. Titles are looked up by the exact field name.
        c.kind = m_kinds.contains(c.name.toLower()) ? m_kinds.value(c.name.toLower()) : ExcelKindFor(f);
        m_columns << c;
    }
    return m_columns;
}

bool SqlRowSource::start(QString *error)
{
    // A fresh query each call, so start() after a finished pass executes the statement again from
    // its first row.
    m_query = m_db.query();
    m_query.setForwardOnly(true);
    if (!m_query.prepare(m_sql)) {
        if (error)
            *error = m_query.lastError().text();
        return false;
    }
    // Binds are positional, added in list order.
    for (const QVariant &v : m_binds)
        m_query.addBindValue(v);
    if (!m_query.exec()) {
        if (error)
            *error = m_query.lastError().text();
        return false;
    }
    return true;
}

bool SqlRowSource::next()
{
    return m_query.next();
}

QVariant SqlRowSource::value(int column) const
{
    return m_query.value(column);
}

qint64 SqlRowSource::sizeHint()
{
    // -2 means not yet asked; setting -1 first means a failing count is remembered as -1 and the
    // count query runs at most once.
    if (m_count == -2) {
        m_count = -1;
        try {
            const QVariant v = m_db.scalar(QStringLiteral("SELECT count(*) FROM (%1) vt_excel").arg(m_sql), m_binds);
            if (v.isValid())
                m_count = v.toLongLong();
        } catch (const DbError &) {
        }
    }
    return m_count;
}

// ---- ModelRowSource

ModelRowSource::ModelRowSource(const QAbstractItemModel *model, QList<ExcelKind> kinds)
    : m_model(model), m_kinds(std::move(kinds))
{
}

QList<ExcelColumn> ModelRowSource::columns()
{
    QList<ExcelColumn> out;
    if (!m_model)
        return out;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        ExcelColumn col;
        col.name = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Kinds passed to the constructor apply by column position; further columns are guessed
        // from the edit-role type of row 0, and other types or an empty model keep Text.
        if (c < m_kinds.size()) {
            col.kind = m_kinds.at(c);
        } else if (m_model->rowCount() > 0) {
            switch (m_model->index(0, c).data(Qt::EditRole).metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong: col.kind = ExcelKind::Integer; break;
            case QMetaType::Double: col.kind = ExcelKind::Number; break;
            case QMetaType::QDate: col.kind = ExcelKind::Date; break;
            case QMetaType::QDateTime: col.kind = ExcelKind::DateTime; break;
            case QMetaType::Bool: col.kind = ExcelKind::Boolean; break;
            default: break;
            }
        }
        out << col;
    }
    return out;
}

bool ModelRowSource::start(QString *error)
{
    if (!m_model) {
        if (error)
            *error = QStringLiteral("no model");
        return false;
    }
    // -1 so the first next() lands on row 0.
    m_row = -1;
    return true;
}

bool ModelRowSource::next()
{
    // Uses m_model without a null test and reads rowCount on every call; start() refuses a null
    // model.
    return ++m_row < m_model->rowCount();
}

QVariant ModelRowSource::value(int column) const
{
    return m_model->index(m_row, column).data(Qt::EditRole);
}

qint64 ModelRowSource::sizeHint()
{
    // Model rows are counted directly; -1 only without a model.
    return m_model ? m_model->rowCount() : -1;
}

} // namespace vt
