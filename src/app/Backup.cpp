#include "Backup.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vt {

QString backupFileName(const QString &folder, const QString &title, const QDateTime &when)
{
    QString f = folder.trimmed();
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + title.trimmed() + QStringLiteral("备份文件") + when.toString(QStringLiteral("(yyyyMMddhhmmss)")) +
           QStringLiteral(".vtbak");
}

namespace {

QString findPgDump()
{
    // Prefer the newest server-side client so a newer server can be dumped.
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString p = base.absoluteFilePath(v + QStringLiteral("/bin/pg_dump"));
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

} // namespace

BackupResult backupDatabase(const Database &db, const QString &folder, const QString &title, const QDateTime &when)
{
    BackupResult r;
    const QFileInfo dir(folder.trimmed());
    if (folder.trimmed().isEmpty() || !dir.isDir()) {
        r.message = QStringLiteral("数据备份失败，备份文件夹不存在：%1").arg(folder);
        return r;
    }
    if (!dir.isWritable()) {
        r.message = QStringLiteral("数据备份失败，没有权限写入备份文件夹：%1").arg(folder);
        return r;
    }
    r.file = backupFileName(folder, title, when);
    // Write beside the target first: a failed backup never destroys the previous one.
    const QString partial = r.file + QStringLiteral(".part");
    QFile::remove(partial);

    if (db.kind() == DbKind::Sqlite) {
        QString err;
        if (!db.tryExec(QStringLiteral("VACUUM INTO ?"), {partial}, &err)) {
            QFile::remove(partial);
            r.message = QStringLiteral("数据备份失败：%1").arg(err);
            return r;
        }
    } else {
        const ConnectionSettings &s = db.settings();
        const QString pgDump = findPgDump();
        if (pgDump.isEmpty()) {
            r.message = kMsgServerBackupFailed + QStringLiteral("（找不到 pg_dump）");
            return r;
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!s.password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), s.password);
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), partial, QStringLiteral("-d"), s.database};
        if (!s.host.isEmpty())
            args << QStringLiteral("-h") << s.host;
        args << QStringLiteral("-p") << QString::number(s.port);
        if (!s.user.isEmpty())
            args << QStringLiteral("-U") << s.user;
        args << QStringLiteral("-w");
        // Only the schema the connection works in (tests use one schema per run).
        const QString schemaName = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
        if (!schemaName.isEmpty())
            args << QStringLiteral("-n") << schemaName;
        p.start(pgDump, args);
        if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            QFile::remove(partial);
            r.message = kMsgServerBackupFailed + QStringLiteral("\n") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return r;
        }
    }
    QFile::remove(r.file);
    if (!QFile::rename(partial, r.file)) {
        QFile::remove(partial);
        r.message = QStringLiteral("数据备份失败，无法写入文件：%1").arg(r.file);
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace vt
