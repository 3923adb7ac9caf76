/*
 * Exercises the member-level window: levels whose lower bound follows the previous level's upper
 * bound, a rename carried into member records, and the walk-in level, whose name is locked, whose
 * rate stays editable and which is never deleted. LevelWindow shows the window and looks up the
 * grid, the four level fields and the status label once, so every step checks state through the
 * same pointers. Message boxes go to a MessageRecorder, and queued Yes or No answers drive
 * deletion.
 */
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/Levels.h"
#include "members/TfrmQD.h"
#include "support/TestDb.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// The widget pointers point into w, so they are valid exactly as long as this struct lives.
struct LevelWindow {
    explicit LevelWindow(TDM &dm) : w(dm)
    {
        w.show();
        grid = w.findChild<QTableWidget *>(QStringLiteral("grid"));
        name = w.findChild<QLineEdit *>(kLevelName);
        lower = w.findChild<QLineEdit *>(kLevelLower);
        upper = w.findChild<QLineEdit *>(kLevelUpper);
        rate = w.findChild<QLineEdit *>(kLevelRate);
        status = w.findChild<QLabel *>(QStringLiteral("status"));
    }
    QAction *action(const char *n) { return w.findChild<QAction *>(QLatin1String(n)); }
    // Makes current each row whose first column matches. With duplicate names the last match wins;
    // with no match the selection stays as it was.
    void selectRow(const QString &levelName)
    {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == levelName)
                grid->setCurrentCell(r, 0);
    }
    TfrmQD w;
    QTableWidget *grid;
    QLineEdit *name, *lower, *upper, *rate;
    QLabel *status;
};

} // namespace

TEST(TfrmQD, AddRenameAndDeleteLevels)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    m.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,级别) VALUES ('m1','甲','储值卡','银卡')"));
    ui::MessageRecorder boxes;
    LevelWindow l(dm);

    EXPECT_EQ(l.w.windowTitle(), QStringLiteral("会员级别"));
    // Only the walk-in level exists at start, even though m1 references 银卡. This status text has
    // no 个 suffix, unlike the dictionary windows.
    EXPECT_EQ(l.grid->rowCount(), 1);
    EXPECT_EQ(l.status->text(), QStringLiteral("总数量：1"));
    EXPECT_EQ(l.name->text(), schema::kWalkInName);
    EXPECT_TRUE(l.name->isReadOnly());
    EXPECT_FALSE(l.action("save")->isEnabled());
    EXPECT_TRUE(l.action("modify")->isEnabled());

    // A new level starts at the last level's upper bound.
    l.action("add")->trigger();
    EXPECT_EQ(l.w.mode(), TfrmQD::Mode::Adding);
    // The last level is the walk-in one, so the new lower bound is 0. The upper bound starts empty
    // for the user to fill.
    EXPECT_EQ(l.lower->text(), QStringLiteral("0"));
    EXPECT_TRUE(l.upper->text().isEmpty());
    EXPECT_FALSE(l.grid->isEnabled());
    EXPECT_FALSE(l.action("delete")->isEnabled());
    EXPECT_TRUE(l.action("cancel")->isEnabled());
    l.name->insert(QStringLiteral("银卡"));
    l.upper->setText(QStringLiteral("999"));
    l.action("save")->trigger();
    // Name and upper are filled, so the missing rate is reported and focus moves to the rate
    // field.
    EXPECT_EQ(boxes.lastText(), kMsgLevelRateEmpty);
    EXPECT_EQ(l.w.focusWidget(), l.rate);
    l.rate->setText(QStringLiteral("90"));
    // 添加 while a row is pending saves it first.
    l.action("add")->trigger();
    EXPECT_EQ(l.w.mode(), TfrmQD::Mode::Adding);
    EXPECT_EQ(l.grid->rowCount(), 2);
    // The saved 银卡 level ended at 999, so the next level starts there.
    EXPECT_EQ(l.lower->text(), QStringLiteral("999"));
    // Cancel abandons only the new empty row. The row that add saved stays, so the count is 2 and
    // PostFlag holds C.
    l.action("cancel")->trigger();
    EXPECT_EQ(l.w.mode(), TfrmQD::Mode::Browse);
    EXPECT_EQ(dm.PostFlag, QStringLiteral("C"));
    EXPECT_EQ(l.status->text(), QStringLiteral("总数量：2"));

    // Renaming carries the new name to the members.
    l.selectRow(QStringLiteral("银卡"));
    l.action("modify")->trigger();
    EXPECT_EQ(l.w.focusWidget(), l.name);
    l.name->setText(QStringLiteral("白银"));
    l.action("save")->trigger();
    EXPECT_EQ(l.w.mode(), TfrmQD::Mode::Browse);
    EXPECT_EQ(l.grid->item(l.grid->currentRow(), 0)->text(), QStringLiteral("白银"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 级别 FROM 会员档案 WHERE 编号='m1'")).toString(), QStringLiteral("白银"));

    // The walk-in level: name locked, rate editable, never deleted.
    l.selectRow(schema::kWalkInName);
    l.action("modify")->trigger();
    EXPECT_TRUE(l.name->isReadOnly());
    // For the walk-in level, focus skips the locked name and lands on the rate.
    EXPECT_EQ(l.w.focusWidget(), l.rate);
    l.action("cancel")->trigger();
    boxes.clear();
    l.action("delete")->trigger();
    ASSERT_EQ(boxes.count(), 1u);
    // Deleting the walk-in level shows a single refusal box and never asks for confirmation.
    EXPECT_EQ(boxes.lastText(), kMsgLevelWalkInNoDelete);
    EXPECT_EQ(l.grid->rowCount(), 2);

    // Other levels ask first; No keeps the row.
    l.selectRow(QStringLiteral("白银"));
    boxes.clear();
    boxes.queue(ui::Answer::No);
    l.action("delete")->trigger();
    // Any other level is confirmed first: No keeps both rows, and Yes removes the selected one.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("您确定要删除当前的记录信息么？"));
    EXPECT_EQ(l.grid->rowCount(), 2);
    boxes.queue(ui::Answer::Yes);
    l.action("delete")->trigger();
    EXPECT_EQ(l.grid->rowCount(), 1);
    EXPECT_EQ(l.status->text(), QStringLiteral("总数量：1"));
}
