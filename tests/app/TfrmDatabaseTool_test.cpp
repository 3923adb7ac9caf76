/*
 * Checks how the database tool window treats a settings store filled with 2048 bytes of 'x',
 * inside a temporary data folder whose path holds Chinese. The window reports the damage in its
 * status label as soon as it is constructed. save() asks once whether to replace the store and
 * leaves the bytes untouched on No. On Yes it writes a fresh store and keeps the old bytes in a
 * file whose name starts with vtsystem.vt.损坏.
 */
#include "app/DataFolder.h"
#include "app/SettingsStore.h"
#include "app/TfrmDatabaseTool.h"
#include "framework/widgets/Messages.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Needs two Latin words in a row, three letters or more then two or more, so a single Latin path
// segment never counts.
bool hasLatinWords(const QString &text)
{
    // Paths aside, a message in Chinese holds no run of Latin words.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{3,} [A-Za-z]{2,}"));
    return words.match(text).hasMatch();
}

} // namespace

// A damaged settings store is named in Chinese and, once the user agrees, set aside (kept)
// and replaced by a new store holding what the window shows.
TEST(TfrmDatabaseTool, DamagedStoreIsReplacedOnRequestAndKept)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path() + QStringLiteral("/数据"));
    ASSERT_TRUE(folder.ensureFolders());
    const QByteArray garbage(2048, 'x');
    {
        QFile f(folder.settingsStore());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    TfrmDatabaseTool w(folder.root());
    const QString status = w.findChild<QLabel *>(QStringLiteral("status"))->text();
    EXPECT_TRUE(status.contains(QStringLiteral("设置文件已损坏"))) << status.toStdString();
    EXPECT_FALSE(hasLatinWords(status)) << status.toStdString();

    {
        ui::MessageRecorder boxes(ui::Answer::No);
        EXPECT_FALSE(w.save());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("是否用新的设置文件替换它")));
        EXPECT_FALSE(hasLatinWords(boxes.lastText())) << boxes.lastText().toStdString();
    }
    QFile unchanged(folder.settingsStore());
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), garbage);
    unchanged.close();

    ui::MessageRecorder boxes(ui::Answer::Yes);
    ASSERT_TRUE(w.save());
    SettingsStore store;
    ASSERT_TRUE(store.open(folder.settingsStore()));
    // The new store holds what the window shows, which for this folder is the sqlite database
    // class.
    EXPECT_EQ(store.read(QStringLiteral("DatabaseClass")), QStringLiteral("sqlite"));
    // The wildcard accepts whatever suffix the kept copy gets; exactly one such copy must exist.
    const QStringList kept = QDir(folder.root()).entryList({QStringLiteral("vtsystem.vt.损坏*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The name is appended straight to root(), so this relies on root() ending with a separator.
    QFile copy(folder.root() + kept.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), garbage);
}
