#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

class Database;
class TDM;

// A small dictionary table (ID, 类型名称) whose names other tables copy as text. A table
// may name its entries in another column and carry a few more text columns (the
// suppliers: 名称 and their contact fields); only the name is copied elsewhere.
struct DictionaryKind {
    QString table;             // e.g. 证件类型, 产地类型
    QString caption;           // window caption
    QString fieldLabel;        // label of the name field
    QString nameColumn = QStringLiteral("类型名称");
    QStringList extraColumns;  // further text columns, edited beside the name
    QStringList extraLabels;   // their field labels
    QString emptyMessage;      // name empty
    QString duplicateMessage;  // name exists
    QString copyColumn;        // the column a rename is carried into, in every table having it
    QString logAdd, logEdit, logDelete;  // log texts, followed by the name
    QString right;             // the operator's right needed
    // A new entry gets the next number of this column (record numbering without a date
    // part, counter of numberWidth digits from numberStart); empty: no number.
    QString numberColumn;
    QString numberStart;
    int numberWidth = 0;
};

inline const QString kDictionaryNameColumn = QStringLiteral("类型名称");

// The usual texts of a dictionary from its word ("证件类型" → "证件类型名称不能为空…",
// "添加新的[证件类型],类型名称：" …).
DictionaryKind makeDictionaryKind(const QString &table, const QString &caption, const QString &word,
                                  const QString &copyColumn, const QString &right);

struct DictionaryEntry {
    qint64 id = 0;
    QString name;
    QStringList extra;         // values of the kind's extraColumns, in order
};

// Entries in ID order. Throws DbError.
QList<DictionaryEntry> ListDictionary(const Database &db, const DictionaryKind &kind);
// Names in ID order (e.g. the choices of a combo box). Throws DbError.
QStringList DictionaryNames(const Database &db, const DictionaryKind &kind);

// Saves a new (id 0) or renamed entry: empty name -> emptyMessage, a name another entry
// already has -> duplicateMessage (field kDictionaryNameColumn). The name is stored trimmed;
// `extra` gives the values of the kind's extra columns (missing ones are stored empty).
// A rename is carried into every table having the copy column, in the same transaction;
// the log entry follows the commit.
OpResult SaveDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id, const QString &name,
                             qint64 *newId = nullptr, const QStringList &extra = {});
// Deletes and logs. Texts already copied into other tables stay.
OpResult DeleteDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id);

} // namespace vt
