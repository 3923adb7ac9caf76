#pragma once
#include "framework/Database.h"
#include <QDateTime>
#include <QString>

namespace vt {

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

inline const QString kMsgServerBackupFailed =
    QStringLiteral("数据备份失败，可能是在SQLSERVER服务器上面找不到您所指定的备份路径");

} // namespace vt
