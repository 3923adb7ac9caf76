/*
 * Limits a backup folder to the newest regular backups of one title and keeps a one-file record of
 * the last failed scheduled backup. pruneBackups goes only by file names, so files of other titles
 * or other name shapes stay. The record is written by recordBackupFailure, parsed back by
 * readBackupFailure, worded by backupFailureWarning and deleted by clearBackupFailure, all through
 * the path from backupFailureFile.
 */
#include "BackupKeeping.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace vt {

QStringList pruneBackups(const QString &folder, const QString &title, int keep, QString *error)
{
    QStringList removed;
    // A keep below one removes nothing.
    if (keep < 1)
        return removed;
    // The trimmed title is escaped so that its characters match literally; group 1 captures the
    // 14-digit time.
    const QRegularExpression regular(QStringLiteral("^") + QRegularExpression::escape(title.trimmed()) +
                                     QStringLiteral("备份文件\\((\\d{14})\\)\\.vtbak$"));
    const QDir dir(folder);
    QList<QPair<QString, QString>> found; // time in the name, file name
    for (const QString &name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = regular.match(name);
        if (m.hasMatch())
            found.append({m.captured(1), name});
    }
    // Fixed-width digit strings sort as text in time order, so the descending sort puts the newest
    // first; with keep 3 and five matches, the entries at 3 and 4 are removed.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (qsizetype i = keep; i < found.size(); ++i) {
        const QString file = dir.absoluteFilePath(found.at(i).second);
        // Removal goes on after a failure; *error keeps only the first one, and only if it was
        // empty on entry.
        if (QFile::remove(file))
            removed << file;
        else if (error && error->isEmpty())
            *error = QStringLiteral("无法删除旧的备份文件：%1").arg(file);
    }
    return removed;
}

QString backupFailureFile(const DataFolder &folder)
{
    return folder.root() + QStringLiteral("备份失败.txt");
}

bool recordBackupFailure(const DataFolder &folder, const QString &message, const QDateTime &when)
{
    if (!QDir(folder.root()).exists())
        return false;
    QSaveFile f(backupFailureFile(folder));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // First line the time, then the reason as the backup reported it.
    f.write(when.toString(Qt::ISODate).toUtf8() + '\n' + message.toUtf8() + '\n');
    return f.commit();
}

void clearBackupFailure(const DataFolder &folder)
{
    QFile::remove(backupFailureFile(folder));
}

std::optional<BackupFailure> readBackupFailure(const DataFolder &folder)
{
    QFile f(backupFailureFile(folder));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(f.read(64 * 1024));
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    BackupFailure b;
    // Without a newline the whole text is read as the time and the message stays empty; an
    // unparsable time leaves when invalid.
    b.when = QDateTime::fromString(text.left(nl < 0 ? text.size() : nl).trimmed(), Qt::ISODate);
    b.message = nl < 0 ? QString() : text.mid(nl + 1).trimmed();
    return b;
}

QString backupFailureWarning(const BackupFailure &f)
{
    const QString when = f.when.isValid() ? f.when.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QStringLiteral("时间不明");
    return QStringLiteral("自动备份失败（%1）：%2\n请检查数据库连接和备份文件夹，并在“系统维护 → 数据备份”中先手工备份一次；下一次自动备份成功后本提示消失。")
        .arg(when, f.message.isEmpty() ? QStringLiteral("原因不明") : f.message);
}

} // namespace vt
