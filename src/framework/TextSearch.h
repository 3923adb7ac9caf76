#pragma once
#include "Database.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace vt {

// A substring index over some text columns of one table whose integer key is ID, so a
// "contains" filter typed into a pick list is answered from an index instead of a walk
// over every row.
//
// SQLite: an FTS5 table with the trigram tokenizer that holds only the index (the rows
// stay in the table itself), kept in step by triggers, so every write, inside whatever
// transaction makes it, updates the index too. PostgreSQL: a GIN index with pg_trgm's
// operator class per column, when the extension is installed or may be installed; ILIKE
// uses it directly. Without either the condition still works, as a scan.
//
// A trigram index answers terms of three characters or more; shorter terms are left to a
// scan, which finds common matches early in an ordered walk.
struct TextIndex {
    QString table;
    QStringList columns;

    // The FTS5 table of the SQLite index.
    QString ftsTable() const { return table + QStringLiteral("_trgm"); }
};

// A condition with its bound values, ready to AND into a WHERE clause.
struct SqlCondition {
    QString sql;
    QVariantList binds;
    bool isEmpty() const { return sql.isEmpty(); }
};

namespace textsearch {

// Terms shorter than this are not served by the index.
constexpr int kMinIndexedChars = 3;

// Creates what is missing (index, triggers) and fills a new or stale index from the table.
// Safe to call on every start; call inside the schema transaction. A database that cannot
// have the index (no FTS5 trigram, no pg_trgm) is left without it. Throws DbError.
void ensure(Database &db, const TextIndex &ix);

// Whether an index serves terms of kMinIndexedChars or more on this database.
bool indexed(const Database &db, const TextIndex &ix);

// Removes the index (its triggers too on SQLite).
void drop(Database &db, const TextIndex &ix);

// True where any of the columns contains `term` literally (% and _ are plain characters),
// Latin letters in any case. `term` is used as given (callers trim). `alias` qualifies the
// table's columns ("m" gives m.ID, m.编号). Uses the index for long enough terms.
SqlCondition contains(const Database &db, const TextIndex &ix, const QString &term, const QString &alias = {});

// The same test without the index: LIKE (SQLite) or ILIKE (PostgreSQL) on each column.
SqlCondition containsByScan(const Database &db, const TextIndex &ix, const QString &term, const QString &alias = {});

// The keys (ID) of the rows the index names for `term`, when it serves the term and names
// no more than `cap` rows; nullopt otherwise (too short, no index, or too many). The index
// folds case more widely than LIKE: a caller rechecks with containsByScan(). Lets a caller
// choose between the index (few matches: fetch them by key) and an ordered walk (many
// matches: the first page fills early). On PostgreSQL the planner makes that choice from
// its statistics, so this gives nullopt there.
std::optional<QList<qint64>> candidates(const Database &db, const TextIndex &ix, const QString &term, int cap);

} // namespace textsearch
} // namespace vt
