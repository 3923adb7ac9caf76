/*
 * Drives the member top-up window and its record list through a SQLite test module, with message
 * boxes answered and recorded instead of shown. The fixture logs in as the admin and sets the
 * parameters for the gift, points, and receipt printer, with the port pointed at a file in a
 * temporary folder. It then stores four members: M1 active with 50, M2 lost, M3 active with a debt
 * of 30, and M4 on a count card. Each window test enters a member, checks which fields the lookup
 * unlocks, posts a top-up, and reads back the balance, the receipt bytes and the reset state.
 */
#include "accounts/TfrmMemHZ.h"
#include "accounts/TfrmMemHZRec.h"
#include "accounts/TopUp.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/DeviceTestSupport.h"
#include "devices/GbkText.h"
#include "devices/Receipt.h"
#include "framework/ReportLayout.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmMemList.h"
#include "members/widgets/MemberFrame.h"
#include "support/TestDb.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include "widgets/OnModal.h"
#include "widgets/Screenshot.h"

using namespace vt;

namespace {

class TfrmMemHZTest : public ::testing::Test {
protected:
    // The port is a plain file under dir, so each receipt written during a test can be read back
    // by receiptBytes. Two copies are asked for, which is why the receipt tests count each line
    // twice.
    void SetUp() override
    {
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        Parameters &p = dm().params;
        p.储值卡会员是否享受冲值增值优惠 = true;
        p.储值卡积分规则 = 0;
        p.会员积分_金额 = 10;
        p.是否有小票机 = true;
        p.小票机类型 = QStringLiteral("POS小票机");
        p.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
        p.小票机走纸行数 = 0;
        p.会员充值时打印小票 = true;
        p.小票打印份数 = 2;
        p.小票标题1 = QStringLiteral("维拓便利店");
        member(QStringLiteral("M1"), kCardStored, kStatusActive, 50);
        member(QStringLiteral("M2"), kCardStored, kStatusLost, 50);
        member(QStringLiteral("M3"), kCardStored, kStatusActive, -30);
        member(QStringLiteral("M4"), kCardCount, kStatusActive, 0);
    }
    TDM &dm() { return *module.dm; }
    // Card numbers are "K" plus the member number, and names are "会员" plus it. This lets the tests
    // look a member up either way, for example M1 by KM1.
    void member(const QString &no, const QString &type, const QString &status, double balance)
    {
        module.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额,充值次数,充值总额,积分,积分余数,联系电话) "
                                       "VALUES (?,?,?,?,?,?,0,0,0,0,'13800000000')"),
                        {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, type, status, balance});
    }
    Money balance(const QString &no)
    {
        return Money::fromVariant(module.db().scalar(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号=?"), {no}));
    }
    // The text is typed into the member field of the frame and confirmed with Return, the same
    // path a cashier uses to start a lookup.
    void enterMember(TfrmMemHZ &w, const QString &text)
    {
        QLineEdit *e = w.memberFrame()->memberEdit();
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // An unreadable or absent port file gives an empty array, so a test that expected a receipt
    // fails on its content checks rather than crashing.
    QByteArray receiptBytes()
    {
        QFile f(dm().params.小票打印机端口);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // dir is declared before module, so it is built first and destroyed last, and the receipt path
    // stays valid while the window and database are alive.
    QTemporaryDir dir;
    test::TestModule module{DbKind::Sqlite};
};

} // namespace

// With no member entered, the window starts idle: the button is off, the amount is read-only, and
// every money field shows 0.00.
TEST_F(TfrmMemHZTest, FindTypeTopUpPrintsReceiptAndResets)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    TfrmMemHZ w(dm());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员充值"));
    EXPECT_FALSE(w.topUpButton()->isEnabled());
    EXPECT_TRUE(w.amountEdit()->isReadOnly());
    for (QLineEdit *e : {w.balanceEdit(), w.amountEdit(), w.giftEdit(), w.totalEdit()})
        EXPECT_EQ(e->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("date"))->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    EXPECT_FALSE(w.memberFrame()->readButton()->isEnabled());   // no card reader here

    // The surrounding spaces must be trimmed for KM1 to match M1 by card number. The member field
    // then empties and focus moves to the amount.
    enterMember(w, QStringLiteral(" KM1 "));
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
    EXPECT_TRUE(w.topUpButton()->isEnabled());
    EXPECT_FALSE(w.amountEdit()->isReadOnly());
    EXPECT_FALSE(w.giftEdit()->isReadOnly());
    EXPECT_EQ(w.balanceEdit()->text(), QStringLiteral("50.00"));
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("姓名")), QStringLiteral("会员M1"));
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("卡内金额")), QStringLiteral("50.00"));
    EXPECT_TRUE(w.memberFrame()->memberEdit()->text().isEmpty());
    EXPECT_EQ(w.focusWidget(), w.amountEdit());

    // Keys other than digits, "-" and "." do not reach the amount.
    w.amountEdit()->selectAll();
    // The x is dropped as it is typed, leaving 100. With a gift of 20 the total becomes 100 + 20 =
    // 120.00.
    QTest::keyClicks(w.amountEdit(), QStringLiteral("1x00"));
    EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("100"));
    w.giftEdit()->selectAll();
    QTest::keyClicks(w.giftEdit(), QStringLiteral("20"));
    EXPECT_EQ(w.totalEdit()->text(), QStringLiteral("120.00"));
    // A text that is not a number leaves the total as it was.
    w.giftEdit()->setText(QStringLiteral("2-0"));
    EXPECT_EQ(w.totalEdit()->text(), QStringLiteral("120.00"));
    w.giftEdit()->setText(QStringLiteral("20"));
    // A quote inside the remark must not stop the posting.
    w.remarkEdit()->setText(QStringLiteral("开业'活动"));

    QTest::mouseClick(w.topUpButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
    // 50 on the card + 100 paid + 20 gift = 170.00.
    EXPECT_EQ(balance(QStringLiteral("M1")).toString(), QStringLiteral("170.00"));

    // Two copies on the port, in GBK.
    const QByteArray bytes = receiptBytes();
    // The port file holds GBK bytes, so it is decoded before its lines are counted. Each line
    // appears twice because 小票打印份数 is 2.
    const QString text = FromGbk(bytes);
    EXPECT_TRUE(bytes.contains(ToGbk(QStringLiteral("充值金额:100.00\r\n"))));
    EXPECT_EQ(text.count(QStringLiteral("会员编号:M1\r\n")), 2);
    EXPECT_EQ(text.count(QStringLiteral("卡内余额:50.00\r\n")), 2);
    EXPECT_EQ(text.count(QStringLiteral("赠送金额:20.00\r\n")), 2);
    EXPECT_EQ(text.count(QStringLiteral("实充总额:120.00\r\n")), 2);
    EXPECT_EQ(text.count(QStringLiteral("现有总额:170.00\r\n")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("维拓便利店")));
    EXPECT_TRUE(bytes.startsWith(QByteArray("\x1b\x40")));

    // Back to idle.
    EXPECT_FALSE(w.topUpButton()->isEnabled());
    EXPECT_TRUE(w.amountEdit()->isReadOnly());
    EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w.totalEdit()->text(), QStringLiteral("0.00"));
    EXPECT_TRUE(w.remarkEdit()->text().isEmpty());
    EXPECT_TRUE(w.memberFrame()->panelText(QStringLiteral("编号")).isEmpty());
    EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());
}

// The gift parameter is turned off before the window is built, so the gift field stays read-only
// for every member.
TEST_F(TfrmMemHZTest, RefusedMembersAndAmounts)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    dm().params.储值卡会员是否享受冲值增值优惠 = false;
    TfrmMemHZ w(dm());
    w.show();

    struct Case {
        QString text, message;
    } cases[] = {
        {QStringLiteral("nobody"), kMsgMemberNotFound},
        {QStringLiteral("M2"), kMsgTopUpLost},
        {QStringLiteral("KM4"), kMsgTopUpNotStored},
    };
    // Each case starts from an accepted member to show that a refused lookup also clears the panel
    // and locks the button again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        enterMember(w, QStringLiteral("M1"));        // an accepted member first
        ASSERT_TRUE(w.topUpButton()->isEnabled());
        boxes.clear();
        enterMember(w, c.text);
        EXPECT_EQ(boxes.lastText(), c.message);
        EXPECT_FALSE(w.topUpButton()->isEnabled());
        EXPECT_TRUE(w.amountEdit()->isReadOnly());
        EXPECT_TRUE(w.memberFrame()->panelText(QStringLiteral("编号")).isEmpty());
        EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());
    }

    // A member in debt is accepted after the notice; without the gift parameter the
    // gift stays read-only at 0.00.
    boxes.clear();
    // M3 holds −30, so the lookup shows one information box with the debt and still accepts the
    // member.
    enterMember(w, QStringLiteral("M3"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.entries().front().icon, QMessageBox::Information);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("【注意】该会员卡内已欠款金额达：￥-30.00 元"));
    EXPECT_TRUE(w.topUpButton()->isEnabled());
    EXPECT_TRUE(w.giftEdit()->isReadOnly());

    // Zero and empty amounts are refused with the focus back on the amount.
    w.amountEdit()->setText(QStringLiteral("0"));
    QTest::mouseClick(w.topUpButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgTopUpAmountZero);
    EXPECT_EQ(w.focusWidget(), w.amountEdit());
    w.amountEdit()->clear();
    QTest::mouseClick(w.topUpButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgTopUpAmountEmpty);
    EXPECT_EQ(balance(QStringLiteral("M3")).toString(), QStringLiteral("-30.00"));

    // A top-up of 50 settles the debt of 30, leaving 20.00.
    w.amountEdit()->setText(QStringLiteral("50"));
    boxes.clear();
    QTest::mouseClick(w.topUpButton(), Qt::LeftButton);
    EXPECT_EQ(balance(QStringLiteral("M3")).toString(), QStringLiteral("20.00"));
}

// A printer or drawer that cannot be reached is reported; the top-up stays and the window
// goes back to idle so the same top-up cannot be sent twice.
TEST_F(TfrmMemHZTest, DeviceFailuresKeepTheTopUp)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    dm().params.小票打印机端口 = dir.filePath(QStringLiteral("missing/folder/port"));
    dm().params.小票机是否接钱箱 = true;
    TfrmMemHZ w(dm());
    w.show();
    enterMember(w, QStringLiteral("M1"));
    w.amountEdit()->setText(QStringLiteral("10"));
    QTest::mouseClick(w.topUpButton(), Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.entries()[0].text, kReceiptPrinterMissing);
    EXPECT_EQ(boxes.entries()[1].text, kCashDrawerMissing);
    EXPECT_EQ(balance(QStringLiteral("M1")).toString(), QStringLiteral("60.00"));
    EXPECT_FALSE(w.topUpButton()->isEnabled());
}

TEST_F(TfrmMemHZTest, PickButtonOffersStoredValueCardsOnly)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    TfrmMemHZ w(dm());
    w.show();
    int rowsOffered = -1;
    // The handler is registered before the click because the list opens modally and blocks until
    // it is closed. It waits for the background search to finish, counts the rows, then filters on
    // lower-case m3 and confirms.
    test::onModal<TfrmMemList>([&](TfrmMemList *list) {
        auto *grid = list->findChild<QTableView *>(QStringLiteral("grid"));
        EXPECT_TRUE(QTest::qWaitFor([list] { return !list->searching(); }, 30000));   // fills in the background
        rowsOffered = grid->model()->rowCount();
        list->findChild<QLineEdit *>(QStringLiteral("filter"))->setText(QStringLiteral("m3"));
        QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
    });
    QTest::mouseClick(w.memberFrame()->pickButton(), Qt::LeftButton);
    EXPECT_EQ(rowsOffered, 3);   // M1, M2, M3: not the count card, not the walk-in member
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("编号")), QStringLiteral("M3"));
    EXPECT_TRUE(w.topUpButton()->isEnabled());
}

// With only an ID card reader, F1 starts continuous reading and every card read is
// looked up at once; F1 again stops it.
TEST_F(TfrmMemHZTest, IdCardReaderLooksUpEachCard)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s;
    s.是否有ID卡读卡器 = true;
    s.ID卡读卡器端口 = QStringLiteral("COM4");
    s.ports.set(QStringLiteral("COM4"), pty.slavePath());
    TfrmMemHZ w(dm());
    w.memberFrame()->setDeviceSettings(s);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QPushButton *read = w.memberFrame()->readButton();
    EXPECT_TRUE(read->isEnabled());
    EXPECT_EQ(read->text(), QStringLiteral("读卡【F1】"));

    // F1 starts continuous reading, and the button text changes to show that reading is running.
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(read->text(), QStringLiteral("停止【F3】"));
    // The frame carries the card number KM3, which resolves to member M3. The lookup is
    // asynchronous, so the test polls until the button turns on.
    pty.send("KM3     ??");
    ASSERT_TRUE(test::waitFor([&] { return w.topUpButton()->isEnabled(); }));
    EXPECT_EQ(w.memberFrame()->panelText(QStringLiteral("编号")), QStringLiteral("M3"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("【注意】该会员卡内已欠款金额达：￥-30.00 元"));

    // An unknown card read while reading continues clears the accepted member and reports that it
    // was not found.
    pty.send("nobody  ??");
    ASSERT_TRUE(test::waitFor([&] { return !w.topUpButton()->isEnabled(); }));
    EXPECT_EQ(boxes.lastText(), kMsgMemberNotFound);

    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(read->text(), QStringLiteral("读卡【F3】"));
    // F2 goes back to the member field.
    w.remarkEdit()->setFocus();
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(w.focusWidget(), w.memberFrame()->memberEdit());
}

TEST(TfrmMemHZRec, ListsTopUpsWithTotals)
{
    test::TestModule m(DbKind::Sqlite);
    ASSERT_TRUE(Login(*m.dm, schema::kAdminName, QString()).ok);
    m.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额) VALUES ('M1','K1','张三','储值卡','生效中',0)"));
    m.dm->params.储值卡会员是否享受冲值增值优惠 = true;
    ASSERT_TRUE(TopUp(*m.dm, {QStringLiteral("M1"), QStringLiteral("100"), QStringLiteral("20"), QString(), QDate::currentDate()}));
    ASSERT_TRUE(TopUp(*m.dm, {QStringLiteral("M1"), QStringLiteral("50.5"), QString(), QString(), QDate(2020, 1, 1)}));

    TfrmMemHZRec w(*m.dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员充值查询"));
    auto *excel = w.toolBar()->findChild<QAction *>(QStringLiteral("actExcel"));
    EXPECT_FALSE(excel->isEnabled());
    w.applyMode(ListMode::Report);
    EXPECT_EQ(w.pages().allCount(), 2);
    EXPECT_TRUE(excel->isEnabled());
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("总记录数:2")));
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("充值总额:150.50")));
    // Newest first; columns in the order of the grid.
    EXPECT_EQ(variantToDate(w.pages().model()->value(1, QStringLiteral("充值日期"))), QDate(2020, 1, 1));
    const QStringList cols = w.pages().model()->columns();
    EXPECT_EQ(cols.mid(1, 5), (QStringList{QStringLiteral("店号"), QStringLiteral("会员编号"), QStringLiteral("会员卡号"),
                                           QStringLiteral("会员姓名"), QStringLiteral("卡内余额")}));

    w.applyMode(ListMode::Today);
    EXPECT_EQ(w.pages().allCount(), 1);
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("充值总额:100.00")));

    // The printed layout: 会员名称, and totals of what came in only.
    const ListConfig c = TfrmMemHZRec::listConfig();
    ReportLayout l = ReportLayout::defaultFor(c.title, c.title, c.table, c.reportFields);
    c.adjustReport(l);
    QStringList titles, totals;
    for (const ReportColumn &col : l.columns) {
        titles << col.title;
        if (col.total)
            totals << col.field;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("会员编号"), QStringLiteral("会员名称"), QStringLiteral("卡内余额"),
                                   QStringLiteral("充值金额"), QStringLiteral("赠送金额"), QStringLiteral("实充总额"),
                                   QStringLiteral("充值日期"), QStringLiteral("操作员")}));
    EXPECT_EQ(totals, (QStringList{QStringLiteral("充值金额"), QStringLiteral("赠送金额"), QStringLiteral("实充总额")}));
}

// With no receipt printer, posting raises no device boxes, so any box recorded means the posting
// failed.
TEST_F(TfrmMemHZTest, KeyboardAloneTopsUpAndThePostingStaysInView)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    dm().params.是否有小票机 = false;
    TfrmMemHZ w(dm());
    w.show();
    QApplication::setActiveWindow(&w);
    enterMember(w, QStringLiteral("M1"));
    ASSERT_EQ(w.focusWidget(), w.amountEdit());
    // Return moves focus from amount to gift to remark to the button, and Return on the button
    // posts 50 + 100 = 150.00.
    QTest::keyClicks(w.amountEdit(), QStringLiteral("100"));
    QTest::keyClick(w.amountEdit(), Qt::Key_Return);   // → gift
    QTest::keyClick(w.giftEdit(), Qt::Key_Return);     // → remark
    QTest::keyClick(w.remarkEdit(), Qt::Key_Return);   // → 充值(&O)
    ASSERT_EQ(w.focusWidget(), w.topUpButton());
    QTest::keyClick(w.topUpButton(), Qt::Key_Return);
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
    EXPECT_EQ(balance(QStringLiteral("M1")).toString(), QStringLiteral("150.00"));

    // The panel is clear for the next member; the line says what was posted.
    EXPECT_TRUE(w.memberFrame()->panelText(QStringLiteral("编号")).isEmpty());
    // The posted line keeps the member number, the amount and the new balance after the panel has
    // cleared. Entering the next member empties it.
    const QString posted = w.postedLabel()->text();
    EXPECT_TRUE(posted.contains(QStringLiteral("M1"))) << posted.toStdString();
    EXPECT_TRUE(posted.contains(QStringLiteral("100.00"))) << posted.toStdString();
    EXPECT_TRUE(posted.contains(QStringLiteral("150.00"))) << posted.toStdString();
    test::screenshot(&w, QStringLiteral("会员充值-充值之后"));
    enterMember(w, QStringLiteral("M3"));
    EXPECT_TRUE(w.postedLabel()->text().isEmpty());
}
