#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

namespace vt::maint {

// What the restore window shows of one backup file, read without opening it as a database.
struct BackupFacts {
    QString file;        // full path
    QString name;        // file name
    QDateTime taken;     // from the "(yyyyMMddhhmmss)" of the name, else the file's time
    qint64 bytes = 0;
    QString kind;        // "SQLite", "PostgreSQL" or "无法识别"
    QString sizeText() const;   // "1.2 MB", "830 KB", "512 字节"
};

BackupFacts DescribeBackupFile(const QString &file);
// The backup files (*.vtbak) of a folder, newest first.
QList<BackupFacts> BackupFilesIn(const QString &folder);

} // namespace vt::maint
