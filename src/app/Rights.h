#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

class Database;

// The logged-in operator's rights row: one flag per right column.
struct OperatorRights {
    QString typeName;              // 类型名称 of the row
    QMap<QString, bool> flags;     // right column → on
    bool has(const QString &column) const { return flags.value(column, false); }
};

// The rights row of a rights type (matched on the trimmed 类型名称), or nothing when the
// type does not exist. Throws DbError.
std::optional<OperatorRights> LoadRights(const Database &db, const QString &typeName);

// The text the rights window shows beside a right's check box.
QString RightCaption(const QString &column);

} // namespace vt
