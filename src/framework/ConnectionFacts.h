#pragma once
#include "Database.h"
#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>

namespace vt::connectionfacts {

// A fact about the schema (an index or table is there) remembered on the connection's
// driver object, which lives exactly as long as the connection: asking again costs no
// catalogue query.
inline void remember(const Database &db, const QByteArray &key, bool value)
{
    if (QSqlDriver *driver = db.handle().driver())
        driver->setProperty(key.constData(), value);
}

// Makes the next question look again, as a new connection would.
inline void forget(const Database &db, const QByteArray &key)
{
    if (QSqlDriver *driver = db.handle().driver())
        driver->setProperty(key.constData(), QVariant());
}

// Any value, asked once per connection.
template <class LookUp>
QVariant cachedValue(const Database &db, const QByteArray &key, LookUp lookUp)
{
    QSqlDriver *driver = db.handle().driver();
    if (driver) {
        const QVariant known = driver->property(key.constData());
        if (known.isValid())
            return known;
    }
    const QVariant value = lookUp();
    if (driver)
        driver->setProperty(key.constData(), value);
    return value;
}

template <class LookUp>
bool cached(const Database &db, const QByteArray &key, LookUp lookUp)
{
    return cachedValue(db, key, [&] { return QVariant(bool(lookUp())); }).toBool();
}

} // namespace vt::connectionfacts
