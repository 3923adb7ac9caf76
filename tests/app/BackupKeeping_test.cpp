/*
 * Checks two backup helpers against real temporary folders. The first is pruneBackups, which
 * deletes all but the newest regular backups of one title. The second is the failure record that
 * recordBackupFailure writes into a data folder, readBackupFailure reads back and
 * clearBackupFailure removes. Each prune case gets a fresh folder filled by touch, and the sorted
 * listing from filesIn is compared with what should remain. The record test goes write, read,
 * format the warning, clear, and then checks that a missing data folder is refused.
 */
#include "app/BackupKeeping.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// The names are sorted so that comparisons do not depend on the order the file system lists them
// in.
QStringList filesIn(const QString &dir)
{
    QStringList l = QDir(dir).entryList(QDir::Files);
    l.sort();
    return l;
}

void touch(const QString &dir, const QString &name)
{
    QFile f(dir + QLatin1Char('/') + name);
    // An empty file is enough, because only the name decides what pruneBackups does with it.
    // ASSERT_TRUE in a void helper only returns from the helper, but the failure still counts
    // against the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Only the regular backups of the one title go, oldest by the time in their name (not by
// the order the folder lists them or their file times).
TEST(BackupKeeping, PruneKeepsTheNewestRegularBackupsOnly)
{
    const QString title = QStringLiteral("小店 (分店)");
    // The list is deliberately out of time order. By the stamps the order is regular[2],
    // regular[0], regular[1], regular[3], so keep 2 leaves regular[1] and regular[3].
    const QStringList regular{QStringLiteral("小店 (分店)备份文件(20251231235959).vtbak"),
                              QStringLiteral("小店 (分店)备份文件(20260101000000).vtbak"),
                              QStringLiteral("小店 (分店)备份文件(20240101000000).vtbak"),
                              QStringLiteral("小店 (分店)备份文件(20260102000000).vtbak")};
    // Each of these names differs from the title's regular pattern: another prefix, another title,
    // a short stamp, a .part suffix or an extra leading character. The test expects all of them to
    // survive every keep count.
    const QStringList others{QStringLiteral("初始化前备份文件(20200101000000).vtbak"),
                             QStringLiteral("还原前备份文件(20200101000000).vtbak"),
                             QStringLiteral("别的店备份文件(20200101000000).vtbak"),
                             QStringLiteral("小店 (分店)备份文件(2020).vtbak"),
                             QStringLiteral("小店 (分店)备份文件(20200101000000).vtbak.part"),
                             QStringLiteral("x小店 (分店)备份文件(20200101000000).vtbak")};
    struct Case {
        int keep;
        QStringList left;
    };
    // Keep counts of 4 or more match or exceed the four regular files, so they remove nothing,
    // just like 0.
    const QList<Case> cases{
        {0, regular},   // no --keep: nothing removed
        {10, regular},
        {4, regular},
        {2, {regular[1], regular[3]}},
        {1, {regular[3]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keep);
        QTemporaryDir dir;
        for (const QString &n : regular + others)
            touch(dir.path(), n);
        QString error;
        const QStringList removed = pruneBackups(dir.path(), title, c.keep, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QStringList expected = c.left + others;
        expected.sort();
        EXPECT_EQ(filesIn(dir.path()), expected);
        // Only regular backups are counted as removed; for example, keep 1 removes 4 − 1 = 3.
        EXPECT_EQ(removed.size(), (regular.size() - c.left.size()));
    }
}

TEST(BackupKeeping, FailureRecordWrittenReadAndCleared)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path());
    EXPECT_FALSE(readBackupFailure(folder));
    const QDateTime when(QDate(2026, 12, 1), QTime(23, 30, 5));
    ASSERT_TRUE(recordBackupFailure(folder, QStringLiteral("pg_dump: 无法连接\n第二行"), when));
    const auto f = readBackupFailure(folder);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->when, when);
    EXPECT_EQ(f->message, QStringLiteral("pg_dump: 无法连接\n第二行"));
    // The warning shows the time only to the minute, so the 5 seconds do not appear. Only the
    // start, up to the end of the message's first line, is checked.
    EXPECT_TRUE(backupFailureWarning(*f).startsWith(QStringLiteral("自动备份失败（2026-12-01 23:30）：pg_dump: 无法连接")));
    clearBackupFailure(folder);
    EXPECT_FALSE(readBackupFailure(folder));

    // A missing data folder is not created just to hold the record.
    const DataFolder missing(dir.filePath(QStringLiteral("none")));
    EXPECT_FALSE(recordBackupFailure(missing, QStringLiteral("x")));
    // The check looks at the folder itself, so creating the directory on the way to the refusal
    // would still be caught.
    EXPECT_FALSE(QDir(missing.root()).exists());
}
