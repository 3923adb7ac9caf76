#pragma once
#include "Database.h"
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vt {

// Comma-separated names of every table that has the column (trimmed, any case), in the
// connection's table order. The internal vt_schema table is never listed.
QString TablesWithColumn(const Database &db, const QString &column);

// Runs "UPDATE <table> SET <setClause>[ condition]" on each table of the comma-separated
// list `tables`.
//  - exclude (comma-separated) drops the tables it names; when exclude is empty and include
//    is not, only the tables include names are kept. Names compare trimmed, in any case.
//  - condition: conditions[i] when the table is conditionTables[i] and that entry is not
//    empty; else the one condition when there is exactly one and no condition tables; else
//    none. It is appended as " Where c", or " And (c)" when setClause already holds a WHERE.
//  - binds: values for the "?" placeholders of the set clause followed by those of the
//    condition; the same values serve every table, and a statement without a condition
//    takes only the leading values its own placeholders need.
// A statement that fails is skipped; the others still run. Inside an open transaction
// each statement runs under a savepoint, so a failure does not spoil the transaction.
void UpdateTables(const Database &db, const QString &tables, const QString &setClause,
                  const QString &include, const QString &exclude,
                  const QStringList &conditions, const QStringList &conditionTables,
                  const QVariantList &binds = {});

// UpdateTables() on every table that has the column.
void UpdateColumnEverywhere(const Database &db, const QString &column, const QString &setClause,
                            const QString &include, const QString &exclude,
                            const QStringList &conditions, const QStringList &conditionTables,
                            const QVariantList &binds = {});

// Carries a renamed dictionary value into every table that has the column (except the
// tables named in exclude): "UPDATE t SET col=? WHERE col=?". One operation: all tables
// change in one transaction or none does; throws DbError when a table fails.
void RenameValueEverywhere(Database &db, const QString &column, const QString &oldValue,
                           const QString &newValue, const QStringList &exclude = {});

// Makes the next row inserted into an emptied table get ID 1. Errors are ignored.
void ResetAutoNumber(const Database &db, const QString &table, const QString &column);

} // namespace vt
