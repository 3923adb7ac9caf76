#pragma once
#include "Database.h"
#include "TextSearch.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

enum class ColType { AutoNumber, Text, Memo, Integer, Number, Money, Boolean, Date, DateTime, Binary };

struct ColumnDef {
    QString name;
    ColType type;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    bool hasColumn(const QString &c) const;
};

struct IndexDef {
    QString table;
    QStringList columns;
};

namespace schema {

// The schema version this build creates and upgrades to.
//   1  tables, indexes and seed rows
//   2  substring (trigram) indexes of textIndexes()
constexpr int kCurrentVersion = 2;

const QList<TableDef> &tables();
const TableDef *table(const QString &name);
const QList<IndexDef> &indexes();
// Substring indexes for the pick lists' "contains" terms.
const QList<TextIndex> &textIndexes();
// The 58 right columns of 操作权限 in window order.
const QStringList &rightColumns();

// The walk-in member and level that every database holds.
inline const QString kWalkInName = QStringLiteral("无卡会员");
// First operator and rights type of a fresh database.
inline const QString kAdminName = QStringLiteral("系统管理员");
inline const QString kAdminRightsType = QStringLiteral("系统管理员");

QString columnSql(const Dialect &d, ColType t);
QString createTableSql(const Dialect &d, const TableDef &t);

// Creates every missing table, index and seed row, or upgrades an older database in
// place; all in one transaction. Throws DbError.
void ensure(Database &db);
int version(const Database &db);
// Seeds the rows a fresh or emptied database must hold (walk-in member and level,
// parameter row, rights type, operator) where they are missing.
void seed(Database &db);

} // namespace schema
} // namespace vt
