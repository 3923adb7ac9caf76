/*
 * Drives the TfrmSaleBack return window by keys alone against a SQLite test module. It covers a
 * return against a posted sale, the settlement dialog, and the receipt bytes written to a file. It
 * also parks a return ticket, fetches it back and closes the window. The fixture logs in as admin,
 * points the receipt port at a temporary file, and seeds member M1 and goods G1 and G2. sold()
 * posts a sale through SaleTicket and PostSale so that returns have a ticket to work against.
 * MessageRecorder supplies the queued answers and keeps the texts shown, and onModal runs its
 * callback on the next modal dialog of the given type.
 */
#include "sales/TfrmSaleBack.h"
#include "sales/TfrmSaleBackJZ.h"
#include "sales/TfrmSaleUp.h"
#include "sales/PostSale.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/GbkText.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class TfrmSaleBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging in as admin with an empty password must succeed, because the window and sold()
        // read the current operator.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // Till 002 is printed on the receipt as POS:002.
        dm().TillNo = QStringLiteral("002");
        Parameters &p = dm().params;
        p.是否有小票机 = true;
        p.小票机类型 = QStringLiteral("POS小票机");
        // The receipt port is a file in the temporary directory, so the test can read back exactly
        // what was printed.
        p.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
        p.小票机走纸行数 = 1;
        p.小票打印份数 = 1;
        p.小票标题1 = QStringLiteral("维拓便利店");
        Database &db = module.db();
        // M1 starts with 100.00 on the card. The 20.00 card refund later brings it to 120.00.
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额) "
                              "VALUES ('M1','KM1','张三','储值卡','无卡会员','生效中',100,0,0,0,0,0)"));
        // Both goods get stock 10 and cost 1. The four bound flags fill 是否参与积分, 是否参与打折, 是否参与计次 and
        // 是否注销 in that order.
        for (const auto &[no, barcode, name, retail] : {std::tuple{"G1", "6901", "可乐", 3.5}, std::tuple{"G2", "6902", "薯片", 12.0}})
            db.run(QStringLiteral("INSERT INTO 商品档案 (编号,条形码,名称,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                  "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) VALUES (?,?,?,'普通商品','食品',10,1,?,0,?,?,?,0,0,?)"),
                   {QString::fromUtf8(no), QString::fromUtf8(barcode), QString::fromUtf8(name), retail, false, true, false, false});
    }
    TDM &dm() { return *module.dm; }
    // A sale of 2 × 可乐 and 1 × 薯片 to M1, paid in cash: its number.
    QString sold()
    {
        SaleTicket t;
        // The sale uses till 009, not the window's 002.
        t.start(NewTicketNumber(module.db(), dm().CurrentOperatorNo, QStringLiteral("009")), QDateTime::currentDateTime(),
                QStringLiteral("009"), dm().CurrentOperatorName);
        t.setMember(SaleMemberFromRow(module.db(), FindMember(module.db(), QStringLiteral("M1"))));
        t.addPriced(TicketRules::from(dm().params), *LoadGoods(module.db(), QStringLiteral("G1")), Quantity::whole(2), false, 100);
        t.addPriced(TicketRules::from(dm().params), *LoadGoods(module.db(), QStringLiteral("G2")), Quantity::whole(1), false, 100);
        Settlement s;
        // Cash pays the whole total: 2 × 3.50 + 12.00 = 19.00.
        s.due = s.cash = t.total();
        return PostSale(dm(), t, s).record.number;
    }
    void press(QWidget &w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go to the focused widget when there is one, so the window's focus order decides
        // which edit gets them.
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, key, mods);
    }
    void type(QWidget &w, const QString &text) { QTest::keyClicks(w.focusWidget(), text); }
    QString label(TfrmSaleBack &w, const char *name) { return w.panelLabel(QString::fromUtf8(name))->text(); }

    QTemporaryDir dir;
    test::TestModule module{DbKind::Sqlite};
};

} // namespace

// F2 and the card, the sale ticket's number without "NO.", then goods typed at the
// offered return price; F10, the card refund typed (cash follows), Enter: the return is
// posted and its receipt comes out byte for byte.
TEST_F(TfrmSaleBackTest, KeyboardOnlyReturnAgainstATicket)
{
    const QString number = sold();
    ASSERT_TRUE(number.startsWith(QStringLiteral("NO.")));
    ui::MessageRecorder boxes(ui::Answer::Yes);
    TfrmSaleBack w(dm());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品退售管理"));
    EXPECT_TRUE(w.priceSwitch()->isChecked());
    EXPECT_EQ(label(w, "上一退单应退"), QStringLiteral("0.00"));

    // F3 and goods before any member is chosen are refused with kMsgReturnNoMember.
    press(w, Qt::Key_F3);
    type(w, QStringLiteral("6901"));
    press(w, Qt::Key_Return);
    EXPECT_EQ(boxes.lastText(), kMsgReturnNoMember);

    press(w, Qt::Key_F2);
    type(w, QStringLiteral("KM1"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.focusWidget(), w.goodsEdit());
    // The sale number without its "NO." prefix loads both sale lines, with a total of 19.00.
    type(w, number.mid(3));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 2);
    EXPECT_EQ(label(w, "总额"), QStringLiteral("19.00"));

    // A typed goods line waits for its price: the retail price is offered.
    type(w, QStringLiteral("6902"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.focusWidget(), w.priceEdit());
    EXPECT_EQ(w.priceEdit()->text(), QStringLiteral("12.00"));
    // Typing 10 over the offered 12.00 adds a third line at 10.00. The total becomes 19.00 + 10.00
    // = 29.00 over 4 pieces.
    QTest::keyClicks(w.priceEdit(), QStringLiteral("10"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 3);
    EXPECT_EQ(label(w, "总额"), QStringLiteral("29.00"));
    EXPECT_EQ(label(w, "总数量"), QStringLiteral("4"));
    // The box count is taken here so that the post below can be checked to show exactly one more
    // box.
    const std::size_t before = boxes.count();

    // The member cannot change with lines on the ticket.
    press(w, Qt::Key_Home);
    EXPECT_EQ(boxes.lastText(), kMsgReturnMemberSwitch);

    bool seen = false;
    // The dialog first offers the whole 29.00 as cash. After F6, typing 20 as card refund leaves
    // 9.00 cash, and Return posts.
    test::onModal<TfrmSaleBackJZ>([&](TfrmSaleBackJZ *d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("退售结算"));
        EXPECT_EQ(d->cashEdit()->text(), QStringLiteral("29.00"));
        QTest::keyClick(d->focusWidget(), Qt::Key_F6);
        QTest::keyClicks(d->cardEdit(), QStringLiteral("20"));
        EXPECT_EQ(d->cashEdit()->text(), QStringLiteral("9.00"));
        QTest::keyClick(d->cardEdit(), Qt::Key_Return);
    });
    press(w, Qt::Key_F10);
    ASSERT_TRUE(seen);
    ASSERT_EQ(boxes.count(), before + 1) << boxes.lastText().toStdString();

    Database &db = module.db();
    // The card balance is 100.00 plus the 20.00 card refund.
    EXPECT_EQ(Money::fromVariant(db.scalar(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号='M1'"))).toString(),
              QStringLiteral("120.00"));
    QSqlQuery q = db.run(QStringLiteral("SELECT 单号,开单时间,付款方式 FROM 退货单"));
    ASSERT_TRUE(q.next());
    const QString returned = q.value(0).toString();
    const QDateTime time = variantToDateTime(q.value(1));
    // Cash and card together are stored as kRefundBoth. The window then clears the ticket and
    // shows the last return's sums.
    EXPECT_EQ(q.value(2).toString(), kRefundBoth);
    EXPECT_TRUE(w.ticket().isEmpty());
    EXPECT_EQ(label(w, "上一退单应退"), QStringLiteral("29.00"));
    EXPECT_EQ(label(w, "上一退单付现"), QStringLiteral("9.00"));
    EXPECT_EQ(label(w, "上一退单返卡"), QStringLiteral("20.00"));

    // Every receipt line is 32 columns wide. The first two lines are centred by padding with
    // blanks on both sides.
    auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
    const QStringList lines{
        blanks(11) + QStringLiteral("维拓便利店") + blanks(11),
        blanks(6) + QString(20, QLatin1Char('-')) + blanks(6),
        QStringLiteral("卡号:KM1") + blanks(10) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + blanks(7) + QStringLiteral("级别:无卡会员"),
        QStringLiteral("时间:") + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" POS:002"),
        QStringLiteral("单号:") + returned,
        QString(32, QLatin1Char('-')),
        QStringLiteral("品称") + blanks(15) + QStringLiteral("数量  单价  "),
        QStringLiteral("可乐") + blanks(15) + QStringLiteral(" 2    3.50  "),
        QStringLiteral("薯片") + blanks(15) + QStringLiteral(" 1   12.00  "),
        QStringLiteral("薯片") + blanks(15) + QStringLiteral(" 1   10.00  "),
        QString(32, QLatin1Char('-')),
        QStringLiteral("合计总数:4") + blanks(6) + QStringLiteral("合计总额:29.00"),
        QStringLiteral("现金退还:9.00") + blanks(3) + QStringLiteral("卡内退还:20.00"),
        QString(32, QLatin1Char('-')),
        QStringLiteral("卡内原余额:100.00") + blanks(3) + QStringLiteral("现余:120.00"),
        QString(32, QLatin1Char('-')),
        QStringLiteral("备注:"),
        QString(32, QLatin1Char('-')),
    };
    QFile f(dm().params.小票打印机端口);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected file is a fixed prefix, then the lines encoded to GBK and joined by CRLF, then
    // CRLF and "\r\r\n".
    const QByteArray expected = QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) + "\r\n" + "\r\r\n";
    const QByteArray got = f.readAll();
    EXPECT_EQ(got, expected) << FromGbk(got).toStdString();

    // The same ticket again: nothing left to take back.
    press(w, Qt::Key_F2);
    type(w, QStringLiteral("KM1"));
    press(w, Qt::Key_Return);
    // This time the full number with "NO." is typed. Every sold line has been returned, so
    // kMsgReturnTicketUsedUp is shown and nothing is added.
    type(w, number);
    press(w, Qt::Key_Return);
    EXPECT_EQ(boxes.lastText(), kMsgReturnTicketUsedUp);
    EXPECT_TRUE(w.ticket().isEmpty());
}

// Ctrl+U parks the return ticket, Ctrl+G lists it in "销售退货挂单信息" and brings it back;
// Esc closes the window (asking first while lines are on it).
TEST_F(TfrmSaleBackTest, ParkFetchAndClose)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    TfrmSaleBack w(dm());
    w.show();
    press(w, Qt::Key_Home);
    press(w, Qt::Key_F7);                        // rate switch: the price switch goes off
    EXPECT_FALSE(w.priceSwitch()->isChecked());
    type(w, QStringLiteral("6901"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.focusWidget(), w.rateEdit());
    // A rate of 50 on retail 3.50 gives 1.75.
    w.rateEdit()->setText(QStringLiteral("50"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 1);
    EXPECT_EQ(label(w, "总额"), QStringLiteral("1.75"));

    // Ctrl+U asks kMsgParkQuestion, which is answered Yes. One 退货挂单 row is stored and the window's
    // ticket is emptied.
    press(w, Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(boxes.lastText(), kMsgParkQuestion);
    EXPECT_TRUE(w.ticket().isEmpty());
    EXPECT_EQ(module.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 退货挂单")).toInt(), 1);

    bool seen = false;
    test::onModal<TfrmSaleUp>([&](TfrmSaleUp *d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("销售退货挂单信息"));
        EXPECT_EQ(d->ticketView()->model()->rowCount(), 1);
        EXPECT_EQ(d->lineView()->model()->rowCount(), 1);
        d->okButton()->click();
    });
    // Fetching through the list dialog's OK restores the line and its member, and marks the parked
    // row 是否失效.
    press(w, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(seen);
    ASSERT_EQ(w.ticket().lines().size(), 1);
    EXPECT_EQ(w.ticket().member().name, QStringLiteral("无卡会员"));
    EXPECT_EQ(label(w, "总额"), QStringLiteral("1.75"));
    EXPECT_TRUE(module.db().scalar(QStringLiteral("SELECT 是否失效 FROM 退货挂单")).toBool());

    // The first Esc with lines asks kMsgReturnCloseQuestion and is answered No, so the window
    // stays open. The second Esc, answered Yes, closes it.
    boxes.queue(ui::Answer::No);
    press(w, Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), kMsgReturnCloseQuestion);
    EXPECT_TRUE(w.isVisible());
    press(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}
