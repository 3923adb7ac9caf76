#pragma once
#include "DataFolder.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

// Removes the oldest regular backups "<title>备份文件(yyyyMMddhhmmss).vtbak" of `folder`
// beyond the newest `keep` (ordered by the time in the name). Copies made before an
// initialisation or a restore and backups of other titles are never touched. Returns the
// removed files; *error names a file that could not be removed.
QStringList pruneBackups(const QString &folder, const QString &title, int keep, QString *error = nullptr);

// A scheduled backup that failed leaves a record in the data folder, read at the program's
// next start; the next successful one removes it.
struct BackupFailure {
    QDateTime when;
    QString message;
};
QString backupFailureFile(const DataFolder &folder);
// False when the record could not be written (the data folder is missing or read-only).
bool recordBackupFailure(const DataFolder &folder, const QString &message,
                         const QDateTime &when = QDateTime::currentDateTime());
void clearBackupFailure(const DataFolder &folder);
std::optional<BackupFailure> readBackupFailure(const DataFolder &folder);
// The line the warnings window shows for it.
QString backupFailureWarning(const BackupFailure &f);

} // namespace vt
