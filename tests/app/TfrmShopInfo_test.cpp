/*
 * Tests the shop-info window: a blank shop number is refused with a message and focus on that
 * field. Once a number is filled in, saving writes both the number and the name into dm.params.
 */
#include "app/TfrmShopInfo.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

TEST(ShopInfoWindow, RefusesBlankNumberThenSaves)
{
    test::TestModule module(DbKind::Sqlite);
    TDM &dm = *module.dm;
    dm.CurrentRights.flags[QStringLiteral("店铺信息设置")] = true;
    ui::MessageRecorder messages;
    TfrmShopInfo w(dm);
    // The window lives on the stack, so delete-on-close is turned off to keep Qt from deleting it
    // as well.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("店铺信息"));
    auto *number = w.findChild<QLineEdit *>(QStringLiteral("店铺编号"));
    auto *name = w.findChild<QLineEdit *>(QStringLiteral("店铺名称"));
    ASSERT_TRUE(number && name);
    EXPECT_EQ(name->text(), QStringLiteral("维拓会员店"));

    number->clear();
    QTest::mouseClick(w.saveButton(), Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), QStringLiteral("店铺编号不能为空,请您重新输入"));
    EXPECT_EQ(w.focusWidget(), number);

    // The number is typed into the box that was cleared above, so "0005" is its whole text.
    QTest::keyClicks(number, QStringLiteral("0005"));
    name->clear();
    name->insert(QStringLiteral("西街店"));   // QTest types ASCII only
    QTest::mouseClick(w.saveButton(), Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), QStringLiteral("修改完成"));
    EXPECT_EQ(dm.params.店铺编号, QStringLiteral("0005"));
    EXPECT_EQ(dm.params.店铺名称, QStringLiteral("西街店"));
}
