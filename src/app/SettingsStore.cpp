/*
 * Wraps a SQLite file with one System(Item, Value) table, using a Qt SQL connection name unique to
 * each instance. open and create register the connection and keep it only if a probe query or the
 * table creation succeeds; otherwise they remove it again. close removes it. read, write and all
 * do nothing while it is not open. The static helpers check a file through a temporary instance,
 * or rename a damaged file and its side files out of the way.
 */
#include "SettingsStore.h"
#include "framework/Database.h"
#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace vt {

namespace {
// Qt connection names are process-wide, so each instance takes its own number (vt_settings_0,
// vt_settings_1, …). This lets a store stay open while inspect's probe opens another. The atomic
// keeps the numbers distinct across threads.
QAtomicInt g_storeCounter;
}

SettingsStore::SettingsStore()
    : m_conn(QStringLiteral("vt_settings_%1").arg(g_storeCounter.fetchAndAddRelaxed(1)))
{
}

SettingsStore::~SettingsStore()
{
    close();
}

const QStringList &SettingsStore::knownItems()
{
    static const QStringList items{
        QStringLiteral("DatabaseClass"), QStringLiteral("SqlServer_Ip"), QStringLiteral("SqlServer_User"),
        QStringLiteral("SqlServer_Pwd"), QStringLiteral("AccessDatabasePath"), QStringLiteral("NetAttribute"),
        QStringLiteral("BackupTitle"), QStringLiteral("BackupPath"), QStringLiteral("SqlServer_AccessMode"),
        QStringLiteral("DatabaseName"), QStringLiteral("AccessDatabaseName"), QStringLiteral("databasepwd")};
    return items;
}

bool SettingsStore::open(const QString &file, QString *error)
{
    // Drops any earlier connection so the same name can be registered again.
    close();
    // Checked first because opening a missing file through SQLite would create it.
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("找不到设置文件：%1").arg(file);
        return false;
    }
    // m_file is set before the open can fail, so file() names the attempted path even after a
    // failure.
    m_file = file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(file);
        if (!db.open()) {
            if (error)
                *error = describeSqlError(db.lastError());
            // Every handle is released before removeDatabase, since Qt warns when a connection is
            // removed while it is still in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_conn);
            return false;
        }
        QSqlQuery q(db);
        // db.open() can succeed on a file that is not a store. This query fails on a non-database
        // file or a file without the System table.
        if (!q.exec(QStringLiteral("SELECT Item, Value FROM System LIMIT 1"))) {
            if (error)
                *error = QStringLiteral("设置文件已损坏：%1").arg(describeSqlError(q.lastError()));
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_conn);
            return false;
        }
    }
    return true;
}

bool SettingsStore::create(const QString &file, QString *error)
{
    close();
    // Recorded before opening, because the open creates the file. Only a newly made file is set to
    // owner read/write; an existing file keeps its mode.
    const bool existed = QFileInfo::exists(file);
    m_file = file;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(file);
        if (!db.open()) {
            if (error)
                *error = describeSqlError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_conn);
            return false;
        }
        QSqlQuery q(db);
        // IF NOT EXISTS keeps an existing store's rows, so create() also works on an existing
        // file.
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS System (Item TEXT PRIMARY KEY, Value TEXT)"))) {
            if (error)
                *error = QStringLiteral("设置文件已损坏：%1").arg(describeSqlError(q.lastError()));
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_conn);
            return false;
        }
    }
    if (!existed)
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

SettingsStore::State SettingsStore::inspect(const QString &file, QString *detail)
{
    if (!QFileInfo::exists(file))
        return State::Missing;
    // The probe closes its connection in its destructor.
    SettingsStore probe;
    QString err;
    if (probe.open(file, &err))
        return State::Ok;
    if (detail)
        *detail = err;
    return State::Damaged;
}

bool SettingsStore::setDamagedAside(const QString &file, QString *keptCopy, QString *error)
{
    // The suffix has one-second resolution. QFile::rename does not overwrite, so an existing
    // target name makes the rename fail.
    const QString aside = file + QDateTime::currentDateTime().toString(QStringLiteral(".损坏(yyyyMMddhhmmss)"));
    if (!QFile::rename(file, aside)) {
        if (error)
            *error = QStringLiteral("无法把损坏的设置文件改名为：%1").arg(aside);
        return false;
    }
    // Its journal belongs to the damaged copy, not to the new store.
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(file + suffix))
            QFile::rename(file + suffix, aside + suffix);
    if (keptCopy)
        *keptCopy = aside;
    return true;
}

void SettingsStore::close()
{
    // Does nothing when no connection is registered, so the destructor, open and create can each
    // call it at any time.
    if (QSqlDatabase::contains(m_conn)) {
        {
            // The handle lives in an inner scope so that it is destroyed before removeDatabase.
            QSqlDatabase db = QSqlDatabase::database(m_conn, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_conn);
    }
}

bool SettingsStore::isOpen() const
{
    // Passing false to database() checks the connection without opening it.
    return QSqlDatabase::contains(m_conn) && QSqlDatabase::database(m_conn, false).isOpen();
}

std::optional<QString> SettingsStore::read(const QString &item) const
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    q.prepare(QStringLiteral("SELECT Value FROM System WHERE Item=?"));
    // write trims both the item and the value, so " X " and "X" are the same item and values come
    // back without surrounding spaces.
    q.addBindValue(item.trimmed());
    if (!q.exec() || !q.next())
        return std::nullopt;
    // A NULL value gives "", which is distinct from nullopt; nullopt means no row or a failed
    // query.
    if (q.value(0).isNull())
        return QString();
    return q.value(0).toString().trimmed();
}

bool SettingsStore::write(const QString &item, const QString &value)
{
    if (!isOpen())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    // One statement inserts a new item or replaces an existing value, relying on Item being the
    // primary key.
    q.prepare(QStringLiteral("INSERT INTO System (Item, Value) VALUES (?, ?) "
                             "ON CONFLICT(Item) DO UPDATE SET Value=excluded.Value"));
    q.addBindValue(item.trimmed());
    q.addBindValue(value.trimmed());
    return q.exec();
}

QMap<QString, QString> SettingsStore::all() const
{
    QMap<QString, QString> out;
    if (!isOpen())
        return out;
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    // Returns values untrimmed and exactly as stored (sealed values stay sealed). The map is empty
    // when the store is closed or the query fails.
    if (q.exec(QStringLiteral("SELECT Item, Value FROM System")))
        while (q.next())
            out.insert(q.value(0).toString(), q.value(1).toString());
    return out;
}

} // namespace vt
