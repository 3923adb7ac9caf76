/*
 * Drives three stock-maintenance windows against a fresh SQLite test module and checks each one's
 * effect on its widgets and in the database. Every test loads the administrator rights before it
 * creates its window. A MessageRecorder captures the message boxes, and the tests compare its last
 * text and its count. Widgets and actions are found by object name, so the tests depend on the
 * names the windows give their children.
 */
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include "stock/TfrmProviderClass.h"
#include "stock/TfrmSaleClassAbateParam.h"
#include "stock/TfrmSpClass.h"
#include "support/TestDb.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmSpClass, NewCategoriesFollowTheLastAttributeAndGetTheirDiscountRow)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    ui::MessageRecorder boxes;
    TfrmSpClass w(dm);
    w.show();
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grid"));
    auto *name = w.findChild<QLineEdit *>(QStringLiteral("类型名称"));
    auto *attribute = w.findChild<QComboBox *>(QStringLiteral("类型属性"));
    auto action = [&](const char *n) { return w.findChild<QAction *>(QLatin1String(n)); };
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品类型"));
    // The attribute combo stays disabled until "add" starts a new row.
    EXPECT_FALSE(attribute->isEnabled());

    action("add")->trigger();
    // A fresh row starts with the goods attribute. The test then switches it to the service
    // attribute before naming the row.
    EXPECT_EQ(attribute->currentText(), kAttrGoods);
    attribute->setCurrentText(kAttrService);
    name->setText(QStringLiteral("美发"));
    action("add")->trigger();   // saves the pending row first
    EXPECT_EQ(grid->rowCount(), 1);
    // The attribute picked for the saved row carries over into the next new row.
    EXPECT_EQ(attribute->currentText(), kAttrService);
    name->setText(QStringLiteral("美发"));
    action("save")->trigger();
    // The same name under the same attribute is refused with kMsgClassExists, and nothing is
    // added.
    EXPECT_EQ(boxes.lastText(), kMsgClassExists);
    attribute->setCurrentText(kAttrGoods);
    // Switching the attribute alone turns the refused entry into a valid one.
    action("save")->trigger();   // the same name under the other attribute is another category
    EXPECT_EQ(grid->rowCount(), 2);
    // The status label counts the grid's rows, here the two saved categories.
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("status"))->text(), QStringLiteral("总数量：2个"));
    // Each saved category also created one discount row under its own attribute, so each query by
    // attribute finds exactly one.
    EXPECT_EQ(ListCategoryDiscounts(m.db(), kAttrService).size(), 1);
    EXPECT_EQ(ListCategoryDiscounts(m.db(), kAttrGoods).size(), 1);
}

TEST(TfrmSaleClassAbateParam, ARateIsStoredAsTypedOrGoesBack)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    // The category is stored directly, before the window exists. grid(1) then lists it as a
    // service, and grid(0) stays empty.
    ASSERT_TRUE(SaveGoodsClass(dm, 0, kAttrService, QStringLiteral("美发")).ok);
    ui::MessageRecorder boxes;
    TfrmSaleClassAbateParam w(dm);
    w.show();
    QTableWidget *services = w.grid(1);
    ASSERT_EQ(services->rowCount(), 1);
    EXPECT_EQ(w.grid(0)->rowCount(), 0);
    EXPECT_EQ(services->item(0, 2)->text(), QStringLiteral("美发"));
    // Column 2 holds the category name and is read-only; only the rate in column 3 is edited.
    EXPECT_FALSE(services->item(0, 2)->flags() & Qt::ItemIsEditable);

    services->item(0, 3)->setText(QStringLiteral("120"));
    // A rate of 120 is refused with a message and the cell is reset to 100.
    EXPECT_EQ(boxes.lastText(), kMsgRateAbove100);
    EXPECT_EQ(services->item(0, 3)->text(), QStringLiteral("100"));
    services->item(0, 3)->setText(QStringLiteral("88.5"));
    // A valid rate reaches the database unchanged: 88.5 is read back as 88.5.
    EXPECT_EQ(ListCategoryDiscounts(m.db(), kAttrService).value(0).rate, 88.5);
    services->item(0, 3)->setText(QString());
    EXPECT_EQ(services->item(0, 3)->text(), QStringLiteral("100"));
    // Clearing the cell also resets it to 100, but raises no second message, so the count stays at
    // the single refusal.
    EXPECT_EQ(boxes.count(), 1u);
}

TEST(TfrmProviderClass, SuppliersKeepTheirContactFields)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    ui::MessageRecorder boxes;
    TfrmProviderClass w(dm);
    w.show();
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grid"));
    auto action = [&](const char *n) { return w.findChild<QAction *>(QLatin1String(n)); };
    EXPECT_EQ(w.windowTitle(), QStringLiteral("供应商信息"));
    // Eight grid columns are expected, one of them the contact shown in column 2.
    EXPECT_EQ(grid->columnCount(), 8);

    action("add")->trigger();
    action("save")->trigger();
    // Saving a new row with an empty name is refused with this message.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("供应商名称不能为空，请你重新输入"));
    w.findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("甲公司"));
    w.findChild<QLineEdit *>(QStringLiteral("联系人"))->setText(QStringLiteral("张三"));
    action("save")->trigger();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("张三"));
    // The contact is checked both in the grid and in the 供应商档案 row found by the supplier's name.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 联系人 FROM 供应商档案 WHERE 名称='甲公司'")).toString(), QStringLiteral("张三"));
}
