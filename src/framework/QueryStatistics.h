#pragma once
#include <QStringList>

namespace vt {

class Database;

// The planner's statistics, kept current by the program itself: without them SQLite takes
// the first index of any condition column (a filtered list then sorts every matching row
// for each page) and PostgreSQL guesses row counts. None of these throws: statistics are
// housekeeping and must never stop the work they follow.
namespace statistics {

// At open: analyses (PostgreSQL: vacuums and analyses) the tables whose statistics are missing or stale (none yet, as after
// a restore, or the table has more than doubled since). Costs a few catalogue look-ups
// when nothing is due.
void refreshStale(Database &db);

// After bulk work on these tables (an import, a clean-up, a fix-up over every member):
// analyses them now instead of waiting for the next start or the server's autovacuum.
void refreshAfterBulk(Database &db, const QStringList &tables);

} // namespace statistics
} // namespace vt
