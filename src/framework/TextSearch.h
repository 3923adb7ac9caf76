#pragma once
#include "Database.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QSqlQuery;

namespace vt {

// A substring ("contains") index over some text columns of a table keyed by an integer ID.
// SQLite: an FTS5 table with the trigram tokenizer holding only the index (the rows stay in
// the table), kept in step by triggers, so each write updates the index inside the writer's
// own transaction. PostgreSQL: one GIN index per column with pg_trgm's operator class, where
// the extension is installed or may be installed; LIKE and ILIKE use it directly.
// Without either, the conditions below still hold, as scans.
struct TextIndex {
    QString table;
    QStringList columns;
    QString ftsTable() const { return table + QStringLiteral("_trgm"); }
};

// The one- and two-character pieces ("grams") of some text columns of a table keyed by an
// integer ID, one row per gram and table row, in a table of its own ordered by (gram, order
// key, ID): the rows containing a short term are read in the list's order straight from it,
// where a trigram index cannot serve the term and a walk over the table meets rare terms late.
// Latin letters are kept in lower case, as LIKE compares them. Triggers keep it in step, so
// each write updates it inside the writer's own transaction.
struct GramIndex {
    QString table;
    QStringList columns;
    QString orderColumn;
    QString gramTable() const { return table + QStringLiteral("_gram"); }
};

// An upper bound on the longest run of ASCII digits in some text columns of a table, in a
// one-row table of its own kept by triggers inside the writers' own transactions. Writes only
// raise it (a delete or rename leaves it) until it is rebuilt, so it never understates: a
// term holding a longer run of digits is contained in none of the columns' values, and a
// scanned code needs no look-up in a substring index to know that.
struct DigitRunBound {
    QString table;
    QStringList columns;
    QString boundTable() const { return table + QStringLiteral("_digits"); }
};

// A condition with its bound values.
struct SqlCondition {
    QString sql;
    QVariantList binds;
};

namespace textsearch {

// Trigram indexes serve terms of at least this many characters.
constexpr int kMinIndexedChars = 3;

// Length as the trigram tokenizers count it: code points, not UTF-16 units.
int charCount(const QString &s);

// Creates what is missing and fills a new index from the table. Call inside the schema's
// transaction; a database that cannot have the index is left without one. Throws DbError.
void ensure(Database &db, const TextIndex &ix);
// Whether an index serves long enough terms on this database.
bool indexed(const Database &db, const TextIndex &ix);
// indexed(), and on PostgreSQL with the settings ensure() gives a new index (an index an
// older program made lacks them until ensure() runs). One catalogue query on PostgreSQL.
bool current(const Database &db, const TextIndex &ix);
// Removes the index (and on SQLite its triggers).
void drop(Database &db, const TextIndex &ix);

// Rows that may contain `term` in one of `columns` (every column of the index when empty):
// "ID IN (…)" from the index, a superset of the rows containing it; empty when no index
// serves the term (too short, no index, or PostgreSQL, whose planner uses its index itself).
SqlCondition candidates(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns = {});

// How many rows candidates() would name, counting no further than cap + 1; -1 when no
// index serves the term. Lets a caller that wants the first rows in some order prefer an
// ordered walk (which meets common matches early) to fetching and sorting every candidate.
int countCandidates(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns, int cap);

// The exact test: `column` contains `term` literally (%, _ and \ are plain characters), Latin
// letters in any case, NULL never matching. `term` is used as given. byScan: the form a walk
// over the rows evaluates fastest; otherwise the form for the few rows an index names (on
// SQLite not LIKE, which makes SQLite prepare the statement anew whenever the pattern changes).
SqlCondition containsCheck(const Database &db, const QString &column, const QString &term, bool byScan);

// containsCheck(…, false) for rows the index is to find. On PostgreSQL, a term of ASCII
// letters and digits longer than three: trigrams held by more than half of a column's values
// (numbers sharing their leading digits) narrow nothing but each cost a long read of the
// index, so the index is asked only for the runs of the term without them and the whole term
// is checked on the rows it names. Otherwise containsCheck(…, false) itself.
SqlCondition indexedContainsCheck(const Database &db, const TextIndex &ix, const QString &column, const QString &term);

// The keys (ID) of the rows the index names for `term`, when it serves the term and names
// no more than `cap` rows; nullopt otherwise (too short, no index, PostgreSQL, or too many).
// A superset as candidates() is (for a term longer than kTailChars, possibly the rows of
// its last kTailChars characters). Lets a caller choose between fetching few rows by key
// and an ordered walk, in which many matches fill a first page early.
constexpr int kTailChars = 4;
std::optional<QList<qint64>> candidateKeys(const Database &db, const TextIndex &ix, const QString &term, int cap);
// The keys in the first column of `q`'s rows, when there are no more than `cap` of them;
// nullopt otherwise. The statement should ask for cap + 1 rows at most.
std::optional<QList<qint64>> keysUpTo(QSqlQuery &q, int cap);

// Terms of up to this many characters are found through a gram index.
constexpr int kMaxGramChars = 2;

// Creates what is missing of a gram index (table, triggers) and fills a new one from the
// table. Call inside the schema's transaction. Throws DbError.
void ensureGrams(Database &db, const GramIndex &ix);
// Whether the gram index is there (remembered per connection).
bool gramsIndexed(const Database &db, const GramIndex &ix);
// Removes the gram index and its triggers.
void dropGrams(Database &db, const GramIndex &ix);

// Creates what is missing of a digit-run bound (table, triggers) and fills a new one from the
// table. Call inside the schema's transaction. Throws DbError.
void ensureDigitBound(Database &db, const DigitRunBound &b);
// Whether the bound is kept (remembered per connection).
bool digitBoundKept(const Database &db, const DigitRunBound &b);
// Sets the bound to the longest run the table holds now (it may have shrunk since).
void rebuildDigitBound(Database &db, const DigitRunBound &b);
// Removes the bound and its triggers.
void dropDigitBound(Database &db, const DigitRunBound &b);
// The bound; -1 where none is kept. One read of a kept statement. Throws DbError.
int digitRunBound(const Database &db, const DigitRunBound &b);
// The longest run of ASCII digits in `term` (other digits, full-width among them, do not count).
int longestDigitRun(const QString &term);

} // namespace textsearch
} // namespace vt
