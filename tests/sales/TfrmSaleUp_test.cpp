/*
 * Drives the till window through a park-and-fetch round trip on an SQLite test module. The test
 * logs in as the administrator, seeds one discount-card member and one goods row, and builds a
 * one-line ticket from the keyboard. It parks the ticket with Ctrl+U and brings it back with
 * Ctrl+G. The message recorder answers Yes to every question, and each test::onModal callback is
 * registered before the key that opens the modal pick dialog, so it runs while that dialog is
 * open.
 */
#include "sales/TfrmSale.h"
#include "sales/TfrmSaleUp.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

// On the till: Ctrl+U parks the ticket (after asking), Ctrl+G lists it in "销售挂单信息"
// and brings it back with the member as the archive holds it now.
TEST(TfrmSaleUp, ParkAndFetchOnTheTill)
{
    test::TestModule module(DbKind::Sqlite);
    TDM &dm = *module.dm;
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    Database &db = module.db();
    db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数) "
                          "VALUES ('M1','KM1','张三','打折卡','无卡会员','生效中',10,0,0,0)"));
    // The four flags bind to 是否参与积分, 是否参与打折, 是否参与计次 and 是否注销, all false, so the line keeps its
    // 3.50 retail price.
    db.run(QStringLiteral("INSERT INTO 商品档案 (编号,条形码,名称,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,是否参与打折,"
                          "是否参与计次,是否注销) VALUES ('G1','6901','可乐','普通商品','食品',10,1,3.5,0,?,?,?,?)"),
           {false, false, false, false});

    ui::MessageRecorder boxes(ui::Answer::Yes);
    TfrmSale w(dm);
    w.show();
    auto press = [&w](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(w.focusWidget(), k, m); };
    press(Qt::Key_F2);
    QTest::keyClicks(w.focusWidget(), QStringLiteral("KM1"));
    press(Qt::Key_Return);
    QTest::keyClicks(w.focusWidget(), QStringLiteral("6901"));
    press(Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 1);

    press(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(boxes.lastText(), kMsgParkQuestion);
    EXPECT_TRUE(w.ticket().isEmpty());
    // Changed between park and fetch, so the fetched ticket showing 25.00 proves the member is
    // read from 会员档案 again rather than restored from the parked copy.
    db.run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=25 WHERE 编号='M1'"));

    bool seen = false;
    test::onModal<TfrmSaleUp>([&](TfrmSaleUp *d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("销售挂单信息"));
        EXPECT_EQ(d->ticketView()->model()->rowCount(), 1);
        d->okButton()->click();
    });
    press(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    ASSERT_EQ(w.ticket().lines().size(), 1);
    EXPECT_EQ(w.ticket().member().balance.toString(), QStringLiteral("25.00"));
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("姓名")), QStringLiteral("张三"));
    EXPECT_EQ(w.panelLabel(QStringLiteral("总额"))->text(), QStringLiteral("3.50"));
    // After fetching, focus goes to the goods entry so scanning can carry on.
    EXPECT_EQ(w.focusWidget(), w.goodsEdit());

    // Fetched once: the list is empty now and 确定 is off.
    test::onModal<TfrmSaleUp>([&](TfrmSaleUp *d) {
        EXPECT_EQ(d->ticketView()->model()->rowCount(), 0);
        EXPECT_FALSE(d->okButton()->isEnabled());
        // Cancelling the empty list must leave the restored one-line ticket untouched.
        d->reject();
    });
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(w.ticket().lines().size(), 1);
}
