#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

namespace vt {
class Database;
}

namespace vt::test {

// A digest of every table of the schema, per table: what a refused operation must leave alone.
QMap<QString, QByteArray> tableDigests(Database &db);

} // namespace vt::test
