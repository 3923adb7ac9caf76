/*
 * Reads what can be learned of backup files from the file system and their first bytes: full path,
 * size, time taken and database kind. BackupFilesIn describes each *.vtbak file of a folder with
 * DescribeBackupFile and sorts the results newest first by that time.
 */
#include "BackupFacts.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace vt::maint {

QString BackupFacts::sizeText() const
{
    // Worked edges: 1048576 bytes gives "1.0 MB"; KB rounds to nearest, so 1536 gives 2 KB and
    // 1048575 gives 1024 KB; 1023 stays in bytes.
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number((bytes + 512) / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" 字节");
}

BackupFacts DescribeBackupFile(const QString &file)
{
    BackupFacts f;
    const QFileInfo info(file);
    f.file = info.absoluteFilePath();
    f.name = info.fileName();
    f.bytes = info.size();
    // The first parenthesised group of exactly fourteen digits in the name is the stamp; one that
    // does not form a valid date and time falls back to the file's modification time.
    static const QRegularExpression stamp(QStringLiteral("\\((\\d{14})\\)"));
    const auto m = stamp.match(f.name);
    if (m.hasMatch())
        f.taken = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddhhmmss"));
    if (!f.taken.isValid())
        f.taken = info.lastModified();
    QFile in(file);
    QByteArray head;
    // A file that cannot be opened leaves head empty and is reported as unrecognised.
    if (in.open(QIODevice::ReadOnly))
        head = in.read(16);
    if (head.startsWith(QByteArray("SQLite format 3")))
        f.kind = QStringLiteral("SQLite");
    else if (head.startsWith(QByteArray("PGDMP")))
        f.kind = QStringLiteral("PostgreSQL");
    else
        f.kind = QStringLiteral("无法识别");
    return f;
}

QList<BackupFacts> BackupFilesIn(const QString &folder)
{
    QList<BackupFacts> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.vtbak")}, QDir::Files))
        out << DescribeBackupFile(dir.filePath(name));
    // Sorted by taken descending; files with equal times come out in no defined order.
    std::sort(out.begin(), out.end(), [](const BackupFacts &a, const BackupFacts &b) { return a.taken > b.taken; });
    return out;
}

} // namespace vt::maint
