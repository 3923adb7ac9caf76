#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QStringList>

namespace vt {

class Database;
class TDM;

// One of the small member dictionaries (each table: ID, 类型名称).
struct DictionaryKind {
    QString table;             // 证件类型, 会员单位类型, 会员部门类型
    QString caption;           // window caption
    QString fieldLabel;        // label of the name field
    QString emptyMessage;      // name empty
    QString duplicateMessage;  // name exists
    QString memberColumn;      // the column a rename is carried into, in every table having it
    QString logAdd, logEdit, logDelete;  // log texts, followed by the name
    QString right;             // the operator's right needed
};

inline const QString kDictionaryNameColumn = QStringLiteral("类型名称");

const DictionaryKind &PaperClassDictionary();       // 证件类型
const DictionaryKind &CompanyClassDictionary();     // 会员单位类型
const DictionaryKind &DepartmentClassDictionary();  // 会员部门类型
// The three, in that order.
const QList<DictionaryKind> &MemberDictionaries();

struct DictionaryEntry {
    qint64 id = 0;
    QString name;
};

// Entries in ID order. Throws DbError.
QList<DictionaryEntry> ListDictionary(const Database &db, const DictionaryKind &kind);
// Names in ID order (e.g. the choices of "有效证件："). Throws DbError.
QStringList DictionaryNames(const Database &db, const DictionaryKind &kind);

// Saves a new (id 0) or renamed entry: empty name -> emptyMessage, a name another entry
// already has -> duplicateMessage (field kDictionaryNameColumn). The name is stored trimmed.
// A rename is carried into every table having the member column, in the same transaction;
// the log entry follows the commit.
OpResult SaveDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id, const QString &name,
                             qint64 *newId = nullptr);
// Deletes and logs. Texts already stored in members stay.
OpResult DeleteDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id);

} // namespace vt
