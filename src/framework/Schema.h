#pragma once
#include "Database.h"
#include "OpResult.h"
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
    bool unique = false;
};

namespace schema {

// The schema version this build creates and upgrades to.
//   1  tables, indexes and seed rows
//   2  substring (trigram) indexes of textIndexes()
//   3  SQLite money columns rounded to cents once
//   4  document numbers unique: duplicates told apart by "-2", "-3" ... in posting order
constexpr int kCurrentVersion = 4;

const QList<TableDef> &tables();
const TableDef *table(const QString &name);
const QList<IndexDef> &indexes();

// A document whose number is unique: its header table and the lines that carry the number.
struct NumberedDocument {
    QString header, headerTime, headerAmount, headerQuantity;
    QString lines, lineKey, lineTime, lineAmount, lineQuantity;
    bool linesFirst;   // lines were written before their header
};
const QList<NumberedDocument> &numberedDocuments();
// Document numbers kept in 单据编号 (numbers shared by the lines of one document).
const QStringList &claimedDocumentTables();
// Substring indexes for the pick lists' "contains" terms.
const QList<TextIndex> &textIndexes();
// Gram indexes for the pick lists' terms of one or two characters.
const QList<GramIndex> &gramIndexes();
// Bounds on the digit runs of the substring-indexed columns (see DigitRunBound).
const QList<DigitRunBound> &digitRunBounds();
// The 58 right columns of 操作权限 in window order.
const QStringList &rightColumns();

// The walk-in member and level that every database holds.
inline const QString kWalkInName = QStringLiteral("无卡会员");
// First operator and rights type of a fresh database.
inline const QString kAdminName = QStringLiteral("系统管理员");
inline const QString kAdminRightsType = QStringLiteral("系统管理员");

// Text columns hold at most kTextLength characters on both databases, as PostgreSQL's
// VARCHAR(255) does. Operations check what they write before writing, so a too long value
// is refused with the field's name on either database instead of the server's own text.
constexpr int kTextLength = 255;
// Characters as the databases count them (a character outside the BMP counts once).
int textLength(const QString &text);
// What every stored text must pass: no character HasForbiddenChars() names
// ("[<label>]中含有不能保存的控制字符，请您重新输入") and no more than kTextLength characters
// ("[<label>]的内容太长，最多只能输入255个字，请您重新输入"), focused on `field` (the label when empty).
OpResult checkText(const QString &value, const QString &label, const QString &field = {});
// The character check alone, for texts without a length limit (memo columns).
OpResult checkCharacters(const QString &value, const QString &label, const QString &field = {});
// The first text column among `columns` of `table` whose value in `values` fails checkText().
OpResult checkTextColumns(const QString &table, const QStringList &columns, const QVariantList &values);

QString columnSql(const Dialect &d, ColType t);
// Record-number columns: text columns named 编号 or 单号.
bool isNumberedColumn(const ColumnDef &c);
QString createTableSql(const Dialect &d, const TableDef &t);

// PostgreSQL: a function that writes one 操作日志 row and swallows its own failure (its
// exception block is a subtransaction of its own), so a posting's log entry costs one round
// trip instead of a savepoint and the insert. Whether this connection's schema holds it
// (remembered per connection); never on SQLite, where a savepoint costs no round trip.
inline const QString kLogFunction = QStringLiteral("vt_operation_log");
bool hasLogFunction(const Database &db);

// Creates every missing table, index and seed row, or upgrades an older database in
// place; all in one transaction. A complete database of this version is only read: no
// write lock is taken. Throws DbError (busy() when another connection holds the lock).
void ensure(Database &db);
int version(const Database &db);
// Seeds the rows a fresh or emptied database must hold (walk-in member and level,
// parameter row, rights type, operator) where they are missing.
void seed(Database &db);

} // namespace schema
} // namespace vt
