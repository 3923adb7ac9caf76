#pragma once
#include <QMap>
#include <QString>

namespace vt {

// The logged-in operator's rights row: one flag per right column.
struct OperatorRights {
    QMap<QString, bool> flags;
    bool has(const QString &column) const { return flags.value(column, false); }
};

} // namespace vt
