#pragma once
#include "Database.h"
#include <QList>
#include <QStringList>
#include <QVariantList>

namespace vt {

// One row of the field-lookup table: values for `field` are picked from `table`, which
// shows `columns` and hands back `returned`.
struct LookupEntry {
    QString field;
    QString table;
    QStringList columns;
    QString returned;
    // The field is a column of the look-up table itself (编号 → 会员档案.编号): such rows
    // serve only queries over that table.
    bool selfColumn() const { return field == returned; }
};

// The data module's field-lookup table, in its fixed order.
class FieldLookup {
public:
    static const FieldLookup &standard();

    const QList<LookupEntry> &entries() const { return m_entries; }
    // The first entry for `field` that serves a query over `queriedTable` (empty for a
    // derived statement): dictionary rows serve every table, self-column rows only their
    // own table. nullptr when there is none.
    const LookupEntry *find(const QString &field, const QString &queriedTable) const;

private:
    QList<LookupEntry> m_entries;
};

// The statement behind the value list of a field.
struct ValueListQuery {
    QString sql;
    QVariantList binds;
    QStringList columns;     // shown columns, in order
    int returnColumn = 0;    // index into columns of the value handed back
    bool fromLookup = false;
};

// The value list for `field` of the queried source (a table name, or a statement when
// isStatement): the look-up table's columns when the field-lookup table has the field for
// this source and that table exists, else the distinct values of the field. `filter`
// narrows the rows to those where any shown column contains it (bound, matched
// literally); at most `limit` rows.
ValueListQuery valueListQuery(const Database &db, const QString &field, const QString &source,
                              bool isStatement, const QString &filter = {}, int limit = 1000);

} // namespace vt
