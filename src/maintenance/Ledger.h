#pragma once
#include <QList>
#include <QString>

namespace vt {

class Database;
class TDM;

// One place where the books do not balance.
struct LedgerFinding {
    enum class Kind { Goods, Member, Ticket, OrphanLine, DayTotal, DuplicateNumber, Refund };
    Kind kind = Kind::Goods;
    QString key;   // goods number, member number, ticket number, or for the day totals
                   // "来源/日期/店号/操作员"; a refund: "销售单号/商品编号"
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
// looks for lines without a header, document numbers held by more than one document,
// returns that refunded more than the sale line charged, and compares the stored day
// totals of the funds with the documents they sum. Reads only; one grouped pass per table.
LedgerReport CheckLedger(const Database &db);
bool hasDayTotalFindings(const LedgerReport &r);

// Sums the stored day totals again from the documents, in one transaction; needs the right
// 系统数据维护. An empty message on success, else why it failed.
QString RebuildDayTotals(TDM &dm);

} // namespace vt
