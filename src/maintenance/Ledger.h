#pragma once
#include <QList>
#include <QString>

namespace vt {

class Database;

// One place where the books do not balance.
struct LedgerFinding {
    enum class Kind { Goods, Member, Ticket, OrphanLine };
    Kind kind = Kind::Goods;
    QString key;   // goods number, member number or ticket number
    QString field; // the column that disagrees
    QString text;  // the whole finding, in Chinese, for the report
};

struct LedgerReport {
    QList<LedgerFinding> findings;
    QString error; // the check itself could not run (database error)
    bool balanced() const { return error.isEmpty() && findings.isEmpty(); }
    QString text() const; // the report as shown to the administrator
};

// Compares every goods row, member row and ticket header with the sums of its documents,
// and looks for lines without a header. Reads only; one grouped pass per table.
LedgerReport CheckLedger(const Database &db);

} // namespace vt
