#pragma once
#include "Database.h"
#include "Money.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

// One kind of document the funds totals sum. Its rows are summed per day, shop and
// operator into the table daytotals::kTable, one row per (来源, 日期, 店号, 操作员), so that
// a period is a short range read instead of a pass over the documents.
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

const QList<DaySource> &sources();
const DaySource *source(const QString &key);

// The expression of `text` for a row prefix ("NEW.", "OLD.", "") on this dialect.
QString rowSql(const Dialect &d, const QString &text, const QString &row);
// The day of the row's date column as the table stores it.
QString dayExpr(const Dialect &d, const DaySource &s, const QString &row);

// Creates what is missing (table, triggers) and fills a new table from the documents.
// Call inside the schema's transaction. Throws DbError.
void ensure(Database &db);
// Whether the table and all its triggers are there (remembered per connection).
bool present(const Database &db);
// Removes the table and its triggers.
void drop(Database &db);
// Empties the table and sums it again from the documents. Call inside a transaction.
void refill(Database &db);

// The sums the documents give, per (来源, 日期, 店号, 操作员); and what the table holds.
struct DayKey {
    QString source, day, shop, op;
    bool operator==(const DayKey &o) const = default;
};
size_t qHash(const DayKey &k, size_t seed = 0);
QHash<DayKey, DaySums> fromDocuments(const Database &db);
QHash<DayKey, DaySums> stored(const Database &db);

// Counts as the totals show them (three decimals).
bool sameCount(double a, double b);

} // namespace daytotals
} // namespace vt
