#pragma once
#include "Database.h"
#include <QList>
#include <QString>

namespace vt::schemaaudit {

// One object of a database schema: a table, view, index, trigger, function, constraint,
// column default, sequence, rule, policy or type. The definition is the database's own text
// with the schema's name left out, so that two schemas of the same content compare equal.
struct Object {
    QString type;         // "table", "view", "index", "trigger", "function", ...
    QString name;
    QString table;        // the table an index, trigger, constraint or default belongs to
    QString definition;   // empty for tables and sequences: their content is data
    bool operator==(const Object &o) const = default;
};

// Every object of the database's working schema (SQLite: main; PostgreSQL: `pgSchema`, else
// the connection's current schema). Throws DbError.
QList<Object> read(const Database &db, const QString &pgSchema = {});

// The objects a new database of this build holds, made by the program itself beside `like`
// (SQLite: a scratch file; PostgreSQL: a scratch schema on the same server, dropped again).
// Empty with `error` set when it cannot be made.
QList<Object> reference(const ConnectionSettings &like, QString *error);

// The objects of `have` that the reference lacks or defines otherwise.
QList<Object> foreign(const QList<Object> &have, const QList<Object> &reference);

// Whether an object of that type and name is one the program makes (whatever its definition).
bool known(const QList<Object> &reference, const QString &type, const QString &name);

// "触发器 x（表 y）" for messages.
QString describe(const Object &o);

// PostgreSQL: the schema the pg_trgm extension is installed in; empty when it is not.
QString trigramExtensionSchema(const Database &db);

// Drops the object; false when the database refused.
bool drop(Database &db, const Object &o, const QString &pgSchema = {});

} // namespace vt::schemaaudit
