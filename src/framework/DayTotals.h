#pragma once
#include "Database.h"
#include "Money.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

// One kind of document the funds totals sum. Its rows are summed per day, shop and
// operator into the table daytotals::kTable, one row per (来源, 日期, 店号, 操作员), and per
// month the same way into daytotals::kMonthTable (日期 the month's first day), so that a
// period is a short range read instead of a pass over the documents.
//
// Expressions are written for one row, "{r}" standing for the row ("NEW.", "OLD." or
// nothing); "{true}" for the dialect's true.
struct DaySource {
    QString key;             // 来源
    QString table;
    QString dateColumn;
    QString operatorColumn;
    QString condition;       // a fixed condition on the row, or empty
    QStringList counts;      // up to two quantities (REAL: weighed goods have fractions)
    QStringList money;       // up to four amounts
    QStringList columns;     // every column the row's share depends on
};

// What the table holds for one key, or what the documents sum to for it.
struct DaySums {
    qint64 rows = 0;
    double counts[2] = {0, 0};
    Money money[4];
};

namespace daytotals {

inline const QString kTable = QStringLiteral("资金日汇总");
inline const QString kMonthTable = QStringLiteral("资金月汇总");
// PostgreSQL: the shares written by the open transaction, summed into both tables at its
// commit (or by settle()).
inline const QString kPendingTable = QStringLiteral("资金汇总待记");

// Which of the two tables: per day or per month.
enum class Grain { Day, Month };
const QString &tableOf(Grain g);

const QList<DaySource> &sources();
const DaySource *source(const QString &key);

// The expression of `text` for a row prefix ("NEW.", "OLD.", "") on this dialect.
QString rowSql(const Dialect &d, const QString &text, const QString &row);
// The day of the row's date column as the table stores it.
QString dayExpr(const Dialect &d, const DaySource &s, const QString &row);
// The first day of the row's month, as the month table stores it.
QString monthExpr(const Dialect &d, const DaySource &s, const QString &row);

// Creates what is missing (tables, triggers) and fills new tables from the documents.
// Call inside the schema's transaction. Throws DbError.
void ensure(Database &db);
// Whether both tables and all triggers (keeping both) are there (remembered per connection).
bool present(const Database &db);
// Makes present() look again, as on a new connection (the tables were changed behind its back).
void forget(const Database &db);
// Removes the tables and their triggers.
void drop(Database &db);
// Empties both tables and sums them again from the documents. Call inside a transaction.
void refill(Database &db);
// Inside a transaction that wrote documents: sums what it wrote so far into both tables
// now, so that it reads them exact (a commit does it anyway). Throws DbError.
void settle(const Database &db);

// The sums the documents give, per (来源, 日期, 店号, 操作员) of the grain; and what its
// table holds.
struct DayKey {
    QString source, day, shop, op;
    bool operator==(const DayKey &o) const = default;
};
size_t qHash(const DayKey &k, size_t seed = 0);
QHash<DayKey, DaySums> fromDocuments(const Database &db, Grain g = Grain::Day);
QHash<DayKey, DaySums> stored(const Database &db, Grain g = Grain::Day);

// Counts as the totals show them (three decimals).
bool sameCount(double a, double b);

} // namespace daytotals
} // namespace vt
