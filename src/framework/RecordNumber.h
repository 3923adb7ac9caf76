#pragma once
#include "Database.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <stdexcept>
#include <utility>

namespace vt {

// NextRecordNumber could not give a number: the statement failed (message
// 'SQL内容:"<statement>"参数有误'), or the highest number of the shape has no integer
// counter. Callers leave the number field empty for the operator to type.
class RecordNumberError : public std::runtime_error {
public:
    enum class Kind { Database, Conversion };
    RecordNumberError(Kind kind, const QString &message, const QString &sql = QString());
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }

private:
    Kind m_kind;
    QString m_message;
    QString m_sql;
};

// The part before the counter: trimmed prefix + the date part the pattern picks from now
// (pattern compared trimmed and upper-cased; unknown patterns give no date part).
QString RecordNumberStem(const QString &prefix, const QString &pattern, const QDateTime &now);

// The next number of the shape prefix + date part + counter (left-padded with "0" to width,
// longer counters stay whole), derived from the highest existing value of the column in
// text order. There is no counter table: two callers at the same moment get the same number.
// extraCondition is SQL text from the calling code (never user input); it is ANDed in
// parentheses. Throws RecordNumberError.
QString NextRecordNumber(const Database &db, const QString &table, const QString &column,
                         const QString &start, int width, const QString &prefix, const QString &pattern,
                         const QString &extraCondition = QString(),
                         const QDateTime &now = QDateTime::currentDateTime());

// The smallest text above every text that starts with s, in code point order (which is
// UTF-8 byte order); empty when there is none. [s, prefixSuccessor(s)) holds exactly the
// texts that start with s.
QString prefixSuccessor(const QString &s);

// The column as compared in byte order on this database, for conditions and orders: with
// COLLATE BINARY on SQLite; on PostgreSQL plain where it already sorts so (its own index
// serves), else with COLLATE "C".
QString byteOrderKey(const Database &db, const QString &table, const QString &column);

// Whether a PostgreSQL column already sorts in byte order (its collation, or the database's
// when it has none, is "C", "POSIX" or "C.UTF-8"). Then the plain column and its index
// serve the numbering; otherwise it compares with COLLATE "C", which needs an index of
// that collation.
bool PgColumnSortsInByteOrder(const Database &db, const QString &table, const QString &column);
// The same for several (table, column) pairs, in one catalogue query for those not yet known.
QList<bool> PgColumnsSortInByteOrder(const Database &db, const QList<std::pair<QString, QString>> &columns);

// ---- document numbers that must stay unique ----

// The number tried after `taken`: a number ending in a time "yyMMddhhmmss" moves on one
// second (tickets: "NO." + operator + till + time); one ending in digits counts on at the
// same width ("NO.2024013100007" -> "NO.2024013100008"); any other gets "-2", "-3" ...
QString NextCandidateNumber(const QString &taken);

// Inserts one numbered row. `insertSql` is a plain "INSERT INTO t (...) VALUES (...)" and
// binds[numberIndex] the number wanted; the table has a unique index on that column. A
// number already taken (by a row of another till, committed or about to be) is passed
// over for the next candidate until a free one is stored: the posting neither fails nor
// duplicates. Returns the number stored. Runs inside the caller's transaction; the
// conflict is absorbed by the statement itself, so PostgreSQL's transaction stays usable.
// Throws DbError.
QString InsertNumberedRow(Database &db, const QString &insertSql, QVariantList binds, int numberIndex = 0,
                          const std::function<QString(const QString &)> &next = NextCandidateNumber);

// Claims `number` of document kind `kind` (a table name) for `owner` in 单据编号: the
// number itself when it is free or already this owner's, else the next free candidate
// (claimed too). For documents whose lines share one number without a header row of
// their own (stock-in and returns to suppliers). Throws DbError.
QString ClaimDocumentNumber(Database &db, const QString &kind, const QString &number, const QString &owner);

} // namespace vt
