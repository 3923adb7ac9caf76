/*
 * Tests the rights-type window as the admin. Clicking a checkbox while browsing does nothing. A
 * new type starts with every right checked, and a blank name is refused. A saved type keeps
 * exactly the rights that were ticked. Removing a right from the operator's own type takes effect
 * at once in dm.HasRight.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmUserRight.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmUserRight, NewTypeStartsWithEveryRightAndOwnChangesApply)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    ui::MessageRecorder boxes;
    TfrmUserRight w(dm);
    w.show();
    auto act = [&](const char *n) { return w.findChild<QAction *>(QLatin1String(n)); };
    auto *name = w.findChild<QLineEdit *>(opfield::Name);

    EXPECT_EQ(w.windowTitle(), QStringLiteral("操作权限设置"));
    // Checkboxes are found by column name, but their labels can differ from it.
    EXPECT_EQ(w.checkBox(QStringLiteral("允许销售时指定单价"))->text(), QStringLiteral("允许销售时指定\"单价\""));
    EXPECT_EQ(w.checkBox(QStringLiteral("会员换卡管理_读写"))->text(), QStringLiteral("会员换卡[读写]"));
    EXPECT_EQ(w.checkBox(QStringLiteral("分店信息设置"))->text(), QStringLiteral("连锁/加盟店设置"));
    // Browsing: a click changes nothing.
    QCheckBox *admin = w.checkBox(QStringLiteral("管理员设置"));
    ASSERT_TRUE(admin->isChecked());
    // The click lands at x=8 to hit the box indicator rather than the label.
    QTest::mouseClick(admin, Qt::LeftButton, {}, QPoint(8, admin->height() / 2));
    EXPECT_TRUE(admin->isChecked());

    act("add")->trigger();
    for (const QString &c : schema::rightColumns())
        EXPECT_TRUE(w.checkBox(c)->isChecked()) << c.toStdString();
    act("save")->trigger();
    EXPECT_EQ(boxes.lastText(), kMsgRightsNameEmpty);
    EXPECT_EQ(w.mode(), TfrmUserRight::Mode::Adding);

    name->insert(QStringLiteral("收银员"));
    // selectNone clears every box, so only the one checked next is stored.
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("selectNone")), Qt::LeftButton);
    w.checkBox(QStringLiteral("销售及退货管理_读写"))->setChecked(true);
    act("save")->trigger();
    EXPECT_EQ(w.mode(), TfrmUserRight::Mode::Browse);
    const auto types = ListRightsTypes(m.db());
    ASSERT_EQ(types.size(), 2);
    // types[1] is the new type; only 销售及退货管理_读写 may be true.
    for (const QString &c : schema::rightColumns())
        EXPECT_EQ(types[1].flags.value(c), c == QStringLiteral("销售及退货管理_读写")) << c.toStdString();

    // Modifying the operator's own type takes effect without logging in again.
    boxes.clear();
    // Row 0 is the admin rights type, which the logged-in operator holds.
    w.findChild<QTableWidget *>(QStringLiteral("grid"))->setCurrentCell(0, 0);
    EXPECT_EQ(name->text(), schema::kAdminRightsType);
    act("modify")->trigger();
    w.checkBox(QStringLiteral("会员充值_读写"))->setChecked(false);
    act("save")->trigger();
    EXPECT_TRUE(boxes.entries().empty());
    // The read-write recharge right is gone at once, while the browse right is kept.
    EXPECT_FALSE(dm.HasRight(QStringLiteral("会员充值_读写")));
    EXPECT_TRUE(dm.HasRight(QStringLiteral("会员充值_浏览")));
}
