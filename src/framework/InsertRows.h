#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vt {

class Database;

// Rows into `table` by one INSERT of many rows (one per 64 rows): one round trip where a
// statement per row makes one each. Every row holds a value per column. Throws DbError.
void insertRows(const Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows);

} // namespace vt
