/*
 * Exercises the sale window end to end by key presses on an SQLite test module. It covers a member
 * sale with settlement and a byte-exact receipt, and the entry fields' refusals, switches and
 * keys. It also covers a card cancelled between entry and posting, and goods text that opens a
 * pick list or hits cancelled goods. The fixture logs in as the administrator, sets till 002 and a
 * receipt printer that writes into a temporary file, and seeds a 90% 金卡 level, one stored-value
 * member and three goods. Dialogs are handled by onModal callbacks registered before the opening
 * key, and a MessageRecorder answers message boxes and keeps their texts.
 */
#include "sales/TfrmSale.h"
#include "sales/TfrmSaleJZ.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/GbkText.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmInput.h"
#include "members/widgets/MemberFrame.h"
#include "stock/TfrmInfoSel.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QApplication>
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

// Each test gets a fresh SQLite module and temporary directory. dir is declared before module, so
// the printer path lives in a directory that exists for the whole test.
class TfrmSaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // The till number appears on the receipt as "POS:002".
        dm().TillNo = QStringLiteral("002");
        Parameters &p = dm().params;
        p.是否有小票机 = true;
        p.小票机类型 = QStringLiteral("POS小票机");
        // The printer port is a plain file path, so receipt() can read back exactly the bytes the
        // window sent.
        p.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
        p.小票机走纸行数 = 1;
        p.小票打印份数 = 1;
        p.小票标题1 = QStringLiteral("维拓便利店");
        p.小票脚注1 = QStringLiteral("谢谢惠顾");
        // Without this switch the 储值卡 member M1 would pay retail; with it the 金卡 rate of 90
        // applies to every discountable line.
        p.储值卡会员是否享受按会员级别打折优惠 = true;
        Database &db = module.db();
        // The point range 0 to 99999 covers M1's 0 points, so M1 sits at this level.
        db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('金卡',0,99999,90)"));
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额) "
                              "VALUES ('M1','KM1','张三','储值卡','金卡','生效中',100,2,0,0,0,0)"));
        goods(QStringLiteral("G1"), QStringLiteral("6901"), QStringLiteral("可乐"), 3.5, 10);
        goods(QStringLiteral("G2"), QStringLiteral("6902"), QStringLiteral("薯片"), 12, 10);
        // G0 has a stock of 0 and is the goods the no-stock refusal uses.
        goods(QStringLiteral("G0"), QStringLiteral("6900"), QStringLiteral("空货"), 5, 0);
    }
    TDM &dm() { return *module.dm; }
    void goods(const QString &no, const QString &barcode, const QString &name, double retail, double stock)
    {
        // Binds in order: number, barcode, name, stock, retail price, then 是否参与积分 true, 是否参与打折
        // true, 是否参与计次 false and 是否注销 false. Every seeded goods row is therefore live and
        // discountable.
        module.db().run(QStringLiteral("INSERT INTO 商品档案 (编号,条形码,名称,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                       "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) VALUES (?,?,?,'普通商品','食品',?,1,?,0,?,?,?,0,0,?)"),
                        {no, barcode, name, stock, retail, true, true, false, false});
    }
    // Keys go where the cashier's focus is.
    void press(TfrmSale &w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Falls back to the window itself when nothing has focus, for example once it has been
        // hidden.
        QWidget *target = w.focusWidget() ? w.focusWidget() : &w;
        QTest::keyClick(target, key, mods);
    }
    void type(TfrmSale &w, const QString &text)
    {
        QTest::keyClicks(w.focusWidget(), text);
    }
    QString label(TfrmSale &w, const char *name) { return w.panelLabel(QString::fromUtf8(name))->text(); }
    QByteArray receipt()
    {
        QFile f(dm().params.小票打印机端口);
        // An unopenable file, meaning nothing was ever printed, reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    test::TestModule module{DbKind::Sqlite};
};

} // namespace

// F2, the card number, two scans (the second sold twice), F10 and Enter: the sale is
// posted and the receipt comes out byte for byte.
TEST_F(TfrmSaleTest, KeyboardOnlySaleToAMember)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    TfrmSale w(dm());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品销售管理"));
    EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());
    EXPECT_EQ(label(w, "总额"), QStringLiteral("0.00"));
    EXPECT_EQ(label(w, "上一售单应收"), QStringLiteral("0.00"));

    // F3 moves focus away first, so the following F2 proves it brings focus back to the member
    // field.
    press(w, Qt::Key_F3);                       // somewhere else first
    press(w, Qt::Key_F2);
    ASSERT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());
    type(w, QStringLiteral("KM1"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("姓名")), QStringLiteral("张三"));
    ASSERT_EQ(w.focusWidget(), w.goodsEdit());

    type(w, QStringLiteral("6901"));
    press(w, Qt::Key_Return);
    type(w, QStringLiteral("6902"));
    press(w, Qt::Key_Return);
    // F4 goes to the quantity field; the 2 entered there applies to the last line, 薯片, and the
    // field then resets to 1.
    press(w, Qt::Key_F4);
    type(w, QStringLiteral("2"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
    ASSERT_EQ(w.ticket().lines().size(), 2);
    // 金卡 at 90%: 3.15 and 2 × 10.80.
    EXPECT_EQ(label(w, "总额"), QStringLiteral("24.75"));
    EXPECT_EQ(label(w, "总数量"), QStringLiteral("3"));
    EXPECT_EQ(w.lineView()->model()->index(1, 8).data().toString(), QStringLiteral("2"));
    EXPECT_EQ(w.focusWidget(), w.goodsEdit());
    EXPECT_EQ(w.quantityEdit()->text(), QStringLiteral("1"));

    bool dialogSeen = false;
    test::onModal<TfrmSaleJZ>([&](TfrmSaleJZ *d) {
        dialogSeen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("销售结算"));
        EXPECT_EQ(d->dueEdit()->text(), QStringLiteral("24.75"));
        // With 100.00 on the card, the whole due amount is offered as card payment, leaving 0 in
        // cash.
        EXPECT_EQ(d->cardEdit()->text(), QStringLiteral("24.75"));   // the balance covers it
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    press(w, Qt::Key_F10);
    ASSERT_TRUE(dialogSeen);
    ASSERT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();

    // Stored, and the till is ready for the next customer.
    Database &db = module.db();
    // 100.00 − 24.75 = 75.25 stays on the card.
    EXPECT_EQ(Money::fromVariant(db.scalar(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号='M1'"))).toString(),
              QStringLiteral("75.25"));
    QSqlQuery q = db.run(QStringLiteral("SELECT 单号,开单时间 FROM 销售单"));
    ASSERT_TRUE(q.next());
    const QString number = q.value(0).toString();
    const QDateTime time = variantToDateTime(q.value(1));
    EXPECT_TRUE(number.startsWith(QStringLiteral("NO.0001002")));
    EXPECT_TRUE(w.ticket().isEmpty());
    EXPECT_FALSE(w.ticket().hasMember());
    // The number label already shows the next ticket's number, while the previous ticket's amounts
    // move to the 上一售单 labels.
    EXPECT_NE(label(w, "单号"), number);
    EXPECT_EQ(label(w, "上一售单应收"), QStringLiteral("24.75"));
    EXPECT_EQ(label(w, "上一售单卡付"), QStringLiteral("24.75"));
    EXPECT_EQ(label(w, "上一售单现付"), QStringLiteral("0.00"));
    EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());

    auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
    // Each line is laid out in 32 columns, with a Chinese character taking two, since the receipt
    // is encoded in GBK.
    const QStringList lines{
        blanks(11) + QStringLiteral("维拓便利店") + blanks(11),
        blanks(6) + QString(20, QLatin1Char('-')) + blanks(6),      // the centred title is 32 wide: 16 + 4
        QStringLiteral("卡号:KM1") + blanks(10) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + blanks(7) + QStringLiteral("级别:金卡"),
        QStringLiteral("时间:") + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" POS:002"),
        QStringLiteral("单号:") + number,
        QString(32, QLatin1Char('-')),
        QStringLiteral("品称") + blanks(15) + QStringLiteral("数量  单价  "),
        QStringLiteral("可乐") + blanks(15) + QStringLiteral(" 1    3.15  "),
        QStringLiteral("薯片") + blanks(15) + QStringLiteral(" 2   10.80  "),
        QString(32, QLatin1Char('-')),
        QStringLiteral("总数:3 合计:27.50 折扣:90%"),
        QStringLiteral("应付总额:24.75") + blanks(2) + QStringLiteral("现金实付:0.00"),
        QStringLiteral("卡内实付:24.75") + blanks(2) + QStringLiteral("找零金额:0.00"),
        QString(32, QLatin1Char('-')),
        QStringLiteral("卡内原余额:100.00") + blanks(3) + QStringLiteral("现余:75.25"),
        QStringLiteral("卡内原余次:2") + blanks(8) + QStringLiteral("现余:2"),
        QString(32, QLatin1Char('-')),
        QStringLiteral("备注:"),
        QString(32, QLatin1Char('-')),
        blanks(12) + QStringLiteral("谢谢惠顾") + blanks(12),
    };
    // The expected bytes are a fixed prefix, the GBK-encoded lines joined by CR LF, a final CR LF
    // and then the trailer.
    const QByteArray expected = QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) + "\r\n" + "\r\r\n";
    // On a mismatch, the printed bytes are shown decoded from GBK for reading.
    EXPECT_EQ(receipt(), expected) << FromGbk(receipt()).toStdString();
}

// The refusals of the entry fields, the switches, line removal, cancelling and closing,
// all from the keyboard.
TEST_F(TfrmSaleTest, RefusalsSwitchesAndKeys)
{
    // Every question is answered No unless another answer is queued, so the confirmations later in
    // this test keep the ticket and the window.
    ui::MessageRecorder boxes(ui::Answer::No);
    TfrmSale w(dm());
    w.show();

    press(w, Qt::Key_F3);
    type(w, QStringLiteral("6901"));
    press(w, Qt::Key_Return);
    // A scan before any member is chosen is refused, and focus is sent to the member field.
    EXPECT_EQ(boxes.lastText(), kMsgSaleNoMember);
    EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());

    press(w, Qt::Key_Home);                      // the walk-in member
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("姓名")), QStringLiteral("无卡会员"));
    EXPECT_EQ(w.focusWidget(), w.goodsEdit());

    // Each case sets the quantity directly, scans a code, and expects a message, the field that
    // gets focus, and a ticket that is still empty.
    struct Case {
        QString quantity, goods, message;
        QWidget *focus;
    } cases[] = {
        {QStringLiteral("1"), QStringLiteral("9999"), kMsgSaleGoodsNotFound, w.goodsEdit()},
        {QStringLiteral("1"), QStringLiteral("6900"), kMsgSaleNoStock, w.goodsEdit()},
        {QStringLiteral("abc"), QStringLiteral("6901"), kMsgSaleQuantityFormat, w.quantityEdit()},
        {QStringLiteral("1e9"), QStringLiteral("6901"), kMsgSaleQuantityFormat, w.quantityEdit()},
        {QStringLiteral("-0"), QStringLiteral("6901"), kMsgSaleQuantityNotPositive, w.quantityEdit()},
        {QStringLiteral("12345678901234567890"), QStringLiteral("6901"), kMsgSaleNumberFormat, w.quantityEdit()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.goods.toStdString() + " x " + c.quantity.toStdString());
        w.quantityEdit()->setText(c.quantity);
        press(w, Qt::Key_F3);
        type(w, c.goods);
        press(w, Qt::Key_Return);
        EXPECT_EQ(boxes.lastText(), c.message);
        EXPECT_EQ(w.focusWidget(), c.focus);
        EXPECT_TRUE(w.ticket().isEmpty());
    }
    // A valid quantity restored, so the next scan makes the single line the member-switch checks
    // rely on.
    w.quantityEdit()->setText(QStringLiteral("1"));
    press(w, Qt::Key_F3);
    type(w, QStringLiteral("6901"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 1);

    // No member change while lines are on the ticket.
    boxes.clear();
    press(w, Qt::Key_F2);
    type(w, QStringLiteral("KM1"));
    press(w, Qt::Key_Return);
    // With a line on the ticket, entering a card is refused.
    EXPECT_EQ(boxes.lastText(), kMsgSaleMemberSwitch);
    press(w, Qt::Key_Home);
    // The Home shortcut for the walk-in member is refused too, so two messages come after the
    // clear.
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(w.ticket().member().name, QStringLiteral("无卡会员"));

    // A typed price: F6, scan, the price field offers the retail price.
    press(w, Qt::Key_F6);
    EXPECT_TRUE(w.priceSwitch()->isChecked());
    press(w, Qt::Key_F3);
    type(w, QStringLiteral("6902"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.focusWidget(), w.priceEdit());
    // With the price switch on, a scan stops at the price field, which is prefilled with the
    // retail price.
    EXPECT_EQ(w.priceEdit()->text(), QStringLiteral("12.00"));
    type(w, QStringLiteral("11"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 2);
    EXPECT_EQ(w.ticket().lines().last().price.toString(), QStringLiteral("11.00"));
    // The walk-in member gets no discount: 3.50 + 11.00 = 14.50.
    EXPECT_EQ(label(w, "总额"), QStringLiteral("14.50"));
    // The rate switch takes over from the price switch and clears its field.
    press(w, Qt::Key_F7);
    EXPECT_TRUE(w.rateSwitch()->isChecked());
    EXPECT_FALSE(w.priceSwitch()->isChecked());
    EXPECT_TRUE(w.priceEdit()->text().isEmpty());
    press(w, Qt::Key_F7);
    EXPECT_FALSE(w.rateSwitch()->isChecked());

    // F8 moves to the last line, F9 removes it.
    press(w, Qt::Key_F8);
    EXPECT_EQ(w.focusWidget(), w.lineView());
    press(w, Qt::Key_F9);
    EXPECT_EQ(w.ticket().lines().size(), 1);
    // Removing the 11.00 line leaves 3.50.
    EXPECT_EQ(label(w, "总额"), QStringLiteral("3.50"));

    press(w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(w.lineView()->showGrid());
    // The grid toggle also swaps the command button's caption between its two states.
    EXPECT_EQ(w.commandButton(QStringLiteral("取消表格格线　　【Ctrl + T】"))->text(), QStringLiteral("显示表格格线　　【Ctrl + T】"));
    press(w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(w.lineView()->showGrid());

    // Del and Esc ask first; "No" keeps the ticket and the window.
    boxes.clear();
    press(w, Qt::Key_Delete);
    // The recorder's No keeps the ticket after the cancel question.
    EXPECT_EQ(boxes.lastText(), kMsgSaleCancelTicket);
    EXPECT_EQ(w.ticket().lines().size(), 1);
    press(w, Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), kMsgSaleCloseQuestion);
    EXPECT_TRUE(w.isVisible());
    // The queued Yes answers the next question, so this Delete cancels the ticket and drops the
    // member.
    boxes.queue(ui::Answer::Yes);
    press(w, Qt::Key_Delete);
    EXPECT_TRUE(w.ticket().isEmpty());
    EXPECT_FALSE(w.ticket().hasMember());
    // An empty ticket closes on Esc without a question.
    boxes.clear();
    press(w, Qt::Key_Escape);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(w.isVisible());
}

// A card cancelled at another till after it was entered here: the posting is refused
// and the ticket stays on the till; nothing is printed.
TEST_F(TfrmSaleTest, CardCancelledMeanwhileKeepsTheTicket)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    // With a password stored, entering the member opens TfrmInput, which the callback below
    // answers with 123.
    module.db().run(QStringLiteral("UPDATE 会员档案 SET 密码=? WHERE 编号='M1'"), {StoredMemberPassword(QStringLiteral("123"))});
    TfrmSale w(dm());
    w.show();
    test::onModal<TfrmInput>([](TfrmInput *d) {
        QLineEdit *pw = d->findChild<QLineEdit *>();
        ASSERT_NE(pw, nullptr);
        pw->setText(QStringLiteral("123"));
        QTest::keyClick(pw, Qt::Key_Return);
    });
    press(w, Qt::Key_F2);
    // The member is found by its number M1 as well as by card number.
    type(w, QStringLiteral("M1"));
    press(w, Qt::Key_Return);
    ASSERT_TRUE(w.ticket().hasMember());
    type(w, QStringLiteral("6902"));
    press(w, Qt::Key_Return);
    ASSERT_EQ(w.ticket().lines().size(), 1);

    // The card is cancelled after it was entered, as another till would do, so only the check made
    // at posting can catch it.
    module.db().run(QStringLiteral("UPDATE 会员档案 SET 状态='已注销' WHERE 编号='M1'"));
    test::onModal<TfrmSaleJZ>([](TfrmSaleJZ *d) { QTest::keyClick(d->focusWidget(), Qt::Key_F7); });
    press(w, Qt::Key_F10);
    EXPECT_EQ(boxes.lastText(), kMsgSaleMemberCancelled);
    EXPECT_EQ(w.ticket().lines().size(), 1);
    EXPECT_TRUE(w.ticket().hasMember());
    // No sale row, no receipt and an unchanged 100.00 balance show that the refusal came before
    // anything was written or printed.
    EXPECT_EQ(module.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单")).toInt(), 0);
    EXPECT_TRUE(receipt().isEmpty());
    EXPECT_EQ(Money::fromVariant(module.db().scalar(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号='M1'"))).toString(),
              QStringLiteral("100.00"));

    // Cancelling the settlement posts nothing either.
    module.db().run(QStringLiteral("UPDATE 会员档案 SET 状态='生效中' WHERE 编号='M1'"));
    // Escape leaves the settlement dialog, and the ticket stays on the till unposted.
    test::onModal<TfrmSaleJZ>([](TfrmSaleJZ *d) { QTest::keyClick(d->focusWidget(), Qt::Key_Escape); });
    press(w, Qt::Key_F10);
    EXPECT_EQ(module.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单")).toInt(), 0);
    EXPECT_EQ(w.ticket().lines().size(), 1);
}

// A text several goods match opens the pick list; an exactly typed code of cancelled
// goods is found and refused as cancelled.
TEST_F(TfrmSaleTest, SeveralMatchesAndCancelledGoods)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    goods(QStringLiteral("G3"), QStringLiteral("6903"), QStringLiteral("可乐零度"), 4, 10);
    // G9's name also contains 可乐 but is marked cancelled below, so it tests whether the pick list
    // offers cancelled goods.
    goods(QStringLiteral("G9"), QStringLiteral("6909"), QStringLiteral("旧可乐"), 4, 10);
    module.db().run(QStringLiteral("UPDATE 商品档案 SET 是否注销=? WHERE 编号='G9'"), {true});
    TfrmSale w(dm());
    w.show();
    // The walk-in member is chosen first, since scans are refused without a member.
    press(w, Qt::Key_Home);

    bool picked = false;
    test::onModal<TfrmInfoSel>([&](TfrmInfoSel *d) {
        picked = true;
        auto *grid = d->findChild<QTableView *>(QStringLiteral("grid"));
        // The appended "not cancelled" binds to the last term only: the cancelled item
        // matches by name and is offered too (and refused once chosen).
        EXPECT_EQ(grid->model()->rowCount(), 3);
        auto *search = d->findChild<QLineEdit *>(QStringLiteral("search"));
        // Narrowing the search to 6903 and pressing Enter picks G3, which becomes the ticket's
        // line.
        search->setText(QStringLiteral("6903"));
        QTest::keyClick(search, Qt::Key_Return);
    });
    w.goodsEdit()->setText(QStringLiteral("可乐"));   // as an input method would leave it
    press(w, Qt::Key_Return);
    ASSERT_TRUE(picked);
    ASSERT_EQ(w.ticket().lines().size(), 1);
    EXPECT_EQ(w.ticket().lines().first().goodsNumber, QStringLiteral("G3"));

    // Typed exactly by its code, the cancelled goods row is found and then refused, and the ticket
    // keeps its one line.
    type(w, QStringLiteral("G9"));
    press(w, Qt::Key_Return);
    EXPECT_EQ(boxes.lastText(), kMsgSaleGoodsCancelled);
    EXPECT_EQ(w.ticket().lines().size(), 1);
}
