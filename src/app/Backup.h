#pragma once
#include "framework/Database.h"
#include <QDateTime>
#include <QString>

namespace vt {

class TDM;

struct BackupResult {
    bool ok = false;
    QString file;
    QString message;   // why it failed
};

// <folder>/<title>备份文件(yyyyMMddhhmmss).vtbak
QString backupFileName(const QString &folder, const QString &title, const QDateTime &when);

// A consistent copy of the open database: SQLite "VACUUM INTO", PostgreSQL "pg_dump -Fc".
// An existing file of the same name is replaced only once the new copy is complete.
BackupResult backupDatabase(const Database &db, const QString &folder, const QString &title,
                            const QDateTime &when = QDateTime::currentDateTime());
// The same into a file the caller named.
BackupResult backupDatabaseTo(const Database &db, const QString &file);

struct RestoreResult {
    bool ok = false;
    QString message;    // why it failed; the database in use is then unchanged
    QString keptFile;   // SQLite: the replaced database, kept as a backup file
    // Objects of the file that the program does not make (extra triggers, functions,
    // tables …), left out of the restored database; for the operator to read.
    QStringList removed;
};

// "备份中不属于本系统的对象已被去除：…", or empty when there were none.
QString removedObjectsNote(const RestoreResult &r);

// Reads a backup file through without touching any database: it must be a backup of the
// given database kind, complete, and hold the system's tables. Empty when it is sound.
QString checkBackupFile(DbKind kind, const QString &file);

// Puts a backup in place of the database `dm` has open. The file is checked first; the
// database in use is set aside until the restored one has opened and passed a check, and
// put back when anything fails. `dm` is connected again in either case.
RestoreResult restoreDatabase(TDM &dm, const QString &file);

inline const QString kMsgServerBackupFailed =
    QStringLiteral("数据备份失败，可能是在SQLSERVER服务器上面找不到您所指定的备份路径");
inline const QString kMsgRestoreIncomplete = QStringLiteral("您的数据备份信息不完整,还原出错");
inline const QString kMsgRestoreDone = QStringLiteral("数据还原完成,请您重新登录");

} // namespace vt
