/*
 * Turns the settings store into connection settings for the main database. readStoredConnection
 * reads each item and notes the absent ones; planConnection then builds PostgreSQL settings from
 * host, user and sealed password, or for the embedded file settles the path, falling back to the
 * data folder's Database/ copy and writing that path back. splitHostPort serves the PostgreSQL
 * host item.
 */
#include "Connection.h"
#include "Secrets.h"
#include "framework/ConnectionKeywords.h"
#include <QFileInfo>

namespace vt {

QString networkPathMessage(const QString &path)
{
    return QStringLiteral("该网络路径:") + path +
           QStringLiteral(",找不到或是没有权限访问,请您从网络邻居中查看一下该路径是否存在,再运行本系统");
}

StoredConnection readStoredConnection(const SettingsStore &store)
{
    StoredConnection s;
    auto get = [&](const char *item, QString &out) {
        const QString name = QString::fromLatin1(item);
        // Absent items stay empty and are listed in missingItems; the password, read below through
        // secrets, counts as missing only when the raw item is absent too, so one that cannot be
        // unsealed just stays empty.
        if (auto v = store.read(name))
            out = *v;
        else
            s.missingItems << name;
    };
    get("DatabaseClass", s.databaseClass);
    get("SqlServer_Ip", s.serverIp);
    get("SqlServer_User", s.serverUser);
    // Sealed with the data folder's key; sealed with another folder's key it reads as empty
    // and the connection asks again (DatabaseTool).
    if (auto v = secrets::readItem(store, QStringLiteral("SqlServer_Pwd")))
        s.serverPassword = *v;
    else if (!store.read(QStringLiteral("SqlServer_Pwd")))
        s.missingItems << QStringLiteral("SqlServer_Pwd");
    get("AccessDatabasePath", s.databasePath);
    get("NetAttribute", s.netAttribute);
    get("BackupTitle", s.backupTitle);
    get("BackupPath", s.backupPath);
    get("SqlServer_AccessMode", s.accessMode);
    get("DatabaseName", s.databaseName);
    get("AccessDatabaseName", s.databaseFileName);
    get("databasepwd", s.databasePassword);
    return s;
}

void splitHostPort(const QString &text, QString *host, int *port)
{
    const QString t = text.trimmed();
    const int colon = t.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    // Only text after the last colon that parses as a port from 1 to 65535 is split off: "db:6543"
    // gives db and 6543, while "db" or "db:x" keeps the whole text as host with 5432.
    const int p = colon > 0 ? t.mid(colon + 1).toInt(&ok) : 0;
    if (ok && p > 0 && p < 65536) {
        *host = t.left(colon);
        *port = p;
    } else {
        *host = t;
        *port = 5432;
    }
}

ConnectionPlan planConnection(const StoredConnection &stored, const DataFolder &folder, SettingsStore &store)
{
    ConnectionPlan plan;
    const DbKind kind = Dialect::kindFromClass(stored.databaseClass);
    plan.settings.kind = kind;
    if (kind == DbKind::Postgres) {
        splitHostPort(stored.serverIp, &plan.settings.host, &plan.settings.port);
        plan.settings.database = stored.databaseName.trimmed();
        // With integrated security, user and password stay empty.
        if (!stored.integratedSecurity()) {
            plan.settings.user = stored.serverUser.trimmed();
            plan.settings.password = stored.serverPassword;
        }
        // Added later: an older store without it leaves the choice to libpq (PGSSLMODE).
        plan.settings = withSslMode(plan.settings, store.read(QStringLiteral("SqlServer_SslMode")).value_or(QString()));
        // A password still stored in plain text from before is sealed now.
        if (!stored.serverPassword.isEmpty() && !secrets::isSealed(store.read(QStringLiteral("SqlServer_Pwd")).value_or(QString())))
            secrets::writeItem(store, QStringLiteral("SqlServer_Pwd"), stored.serverPassword);
        return plan;
    }
    QString path = stored.databasePath.trimmed();
    // NetAttribute "3" marks the file as on a network path, which gets no local fall-back.
    const bool network = stored.netAttribute.trimmed() == QLatin1String("3");
    if (!QFileInfo::exists(path)) {
        if (network) {
            plan.outcome = ConnectionOutcome::NetworkPathMissing;
            plan.message = networkPathMessage(path);
            return plan;
        }
        // The fall-back is used only for a non-empty file name that exists as a file; otherwise
        // the stored path is kept as it is.
        const QString fallback = folder.databaseDir() + stored.databaseFileName.trimmed();
        if (!stored.databaseFileName.trimmed().isEmpty() && QFileInfo(fallback).isFile()) {
            path = fallback;
            // pathWrittenBack reports whether the store accepted the new path.
            plan.pathWrittenBack = store.write(QStringLiteral("AccessDatabasePath"), path);
        }
    }
    plan.settings.sqliteFile = path;
    return plan;
}

} // namespace vt
