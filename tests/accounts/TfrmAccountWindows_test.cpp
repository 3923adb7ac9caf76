/*
 * Drives the account windows through their widgets the way an operator would. It covers a count
 * top-up with a printed receipt, a points gift, a monthly package sold and then renewed, the
 * reminder editor and list, and the till shortcuts that open two of these windows. The
 * AccountWindows fixture logs in as the administrator on a SQLite test module, sends receipts to a
 * file in a temporary folder, and seeds a count card, a stored-value card, a lost card, two
 * articles and three goods types. ui::MessageRecorder answers every message box with one fixed
 * answer per test and keeps the last text for checking. Results are checked in the database as
 * well as on screen.
 */
#include "accounts/CountTopUp.h"
#include "accounts/MonthlyPackages.h"
#include "accounts/Reminders.h"
#include "accounts/TfrmMemBiaoMonth.h"
#include "accounts/TfrmMemBiaoMonthJZ.h"
#include "accounts/TfrmMemHD.h"
#include "accounts/TfrmMemIntDo.h"
#include "accounts/TfrmMemWaringInfo.h"
#include "accounts/TfrmMemWaringRec.h"
#include "app/Operators.h"
#include "app/Parameters.h"
#include "app/TfrmMain.h"
#include "sales/TfrmSale.h"
#include "app/TDM.h"
#include "devices/GbkText.h"
#include "framework/PageShow.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "support/TestDb.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "widgets/Screenshot.h"

using namespace vt;

namespace {

class AccountWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        Parameters &p = dm().params;
        p.计次卡会员是否享受冲次增次优惠 = true;
        p.是否有小票机 = true;
        p.小票机类型 = QStringLiteral("POS小票机");
        // The receipt printer port is a file in the temporary folder, so a printed receipt can be
        // read back as bytes.
        p.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
        p.小票机走纸行数 = 0;
        p.会员充值时打印小票 = true;
        // C1 is a count card with 3 uses, S1 a stored-value card holding 100, and L1 the same as
        // S1 but lost. Every member has 40 points.
        member(QStringLiteral("C1"), kCardCount, kStatusActive, 0, 3);
        member(QStringLiteral("S1"), kCardStored, kStatusActive, 100, 40);
        member(QStringLiteral("L1"), kCardStored, kStatusLost, 100, 40);
        // G1 has stock 5 and G2 has none. Two of the three goods types are services, and these are
        // the ones the package window lists.
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,条形码,名称,属性,零售价,库存数量) VALUES "
                                "('G1','6901','毛巾','普通商品',12.5,5),('G2','6902','空瓶','普通商品',3,0)"));
        db().run(QStringLiteral("INSERT INTO 商品类型 (类型名称,类型属性) VALUES ('美发','服务类'),('美容','服务类'),('零食','普通商品')"));
    }
    TDM &dm() { return *module.dm; }
    Database &db() { return module.db(); }
    void member(const QString &no, const QString &type, const QString &status, double balance, double uses)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额,卡内次数,积分,积分余数,联系电话) "
                                "VALUES (?,?,?,?,?,?,?,40,0,'13800000000')"),
                 {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, type, status, balance, uses});
    }
    QVariant value(const QString &sql, const QVariantList &binds = {}) { return db().scalar(sql, binds); }
    // Gives the field focus before typing and pressing Return, so the window's Return handling
    // runs on that field.
    static void enter(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Shows the window and requires its size hint to fit within 1366 × 700.
    static void fitsScreen(QWidget *w)
    {
        w->show();
        EXPECT_LE(w->sizeHint().width(), 1366);
        EXPECT_LE(w->sizeHint().height(), 700);
    }

    // Declared before module, so the folder exists for the module's whole life.
    QTemporaryDir dir;
    test::TestModule module{DbKind::Sqlite};
};

} // namespace

TEST_F(AccountWindows, CountTopUpFromMemberToReceipt)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    TfrmMemHD w(dm());
    fitsScreen(&w);
    enter(w.memberFrame()->memberEdit(), QStringLiteral("KS1"));
    // A stored-value card is refused for a count top-up, and the OK button stays disabled.
    EXPECT_EQ(boxes.lastText(), kMsgCountNotCountCard);
    EXPECT_FALSE(w.okButton()->isEnabled());

    enter(w.memberFrame()->memberEdit(), QStringLiteral("KC1"));
    ASSERT_TRUE(w.okButton()->isEnabled());
    // C1's remaining uses appear and focus moves to the counts field.
    EXPECT_EQ(w.leftEdit()->text(), QStringLiteral("3"));
    EXPECT_EQ(w.focusWidget(), w.countsEdit());
    w.countsEdit()->selectAll();
    QTest::keyClicks(w.countsEdit(), QStringLiteral("10"));
    w.giftEdit()->selectAll();
    QTest::keyClicks(w.giftEdit(), QStringLiteral("2"));
    // The credited uses follow the typed count plus the gift: 10 + 2 = 12.
    EXPECT_EQ(w.creditedEdit()->text(), QStringLiteral("12"));
    // The operator moves on and overrides the sum: what is typed counts.
    QTest::keyClick(w.giftEdit(), Qt::Key_Return);
    EXPECT_EQ(w.focusWidget(), w.creditedEdit());
    w.creditedEdit()->selectAll();
    QTest::keyClicks(w.creditedEdit(), QStringLiteral("15"));
    QTest::keyClick(w.creditedEdit(), Qt::Key_Return);
    QTest::keyClicks(w.amountEdit(), QStringLiteral("100"));
    test::screenshot(&w, QStringLiteral("TfrmMemHD"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    // The typed 15 is what is credited: 3 + 15 = 18, not 3 + 12.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT 卡内次数 FROM 会员档案 WHERE 编号='C1'")).toDouble(), 18);
    QFile f(dm().params.小票打印机端口);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The receipt bytes are GBK and carry the new total with two decimals.
    EXPECT_TRUE(FromGbk(f.readAll()).contains(QStringLiteral("现有总次:18.00")));
    EXPECT_FALSE(w.okButton()->isEnabled());
    // After a top-up the window is reset for the next member.
    EXPECT_EQ(w.countsEdit()->text(), QStringLiteral("0"));
}

TEST_F(AccountWindows, GiftLooksUpGoodsAndDeducts)
{
    ui::MessageRecorder boxes(ui::Answer::Ok);
    TfrmMemIntDo w(dm());
    fitsScreen(&w);
    enter(w.memberFrame()->memberEdit(), QStringLiteral("KL1"));
    // A lost card is refused with the gift window's own lost-card message.
    EXPECT_EQ(boxes.lastText(), kMsgGiftLost);
    enter(w.memberFrame()->memberEdit(), QStringLiteral("KS1"));
    ASSERT_TRUE(w.okButton()->isEnabled());
    EXPECT_EQ(w.pointsBeforeEdit()->text(), QStringLiteral("40"));
    // 6902 is G2's barcode. G2 has no stock, so it is refused and no name is filled in, while 6901
    // finds G1.
    enter(w.giftEdit(), QStringLiteral("6902"));
    EXPECT_EQ(boxes.lastText(), kMsgGiftNoStock);
    EXPECT_TRUE(w.giftNameEdit()->text().isEmpty());
    enter(w.giftEdit(), QStringLiteral("6901"));
    EXPECT_EQ(w.giftNameEdit()->text(), QStringLiteral("毛巾"));
    w.pointsEdit()->setText(QStringLiteral("41"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    // 41 points against a balance of 40 is refused. The 40 that follows takes the balance to
    // exactly 0 and G1's stock from 5 to 4.
    EXPECT_EQ(boxes.lastText(), kMsgGiftPointsTooMany);
    w.pointsEdit()->setText(QStringLiteral("40"));
    test::screenshot(&w, QStringLiteral("TfrmMemIntDo"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("操作完成"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT 积分 FROM 会员档案 WHERE 编号='S1'")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT 库存数量 FROM 商品档案 WHERE 编号='G1'")).toDouble(), 4);
    EXPECT_FALSE(w.okButton()->isEnabled());
    EXPECT_EQ(w.pointsEdit()->text(), QStringLiteral("0"));
}

TEST_F(AccountWindows, PackageSoldThenRenewed)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    TfrmMemBiaoMonth w(dm());
    fitsScreen(&w);
    QString dialogDue;
    // Replaces the payment dialog with a function that notes the amount in its card field,
    // confirms, and reports whether the dialog was accepted.
    w.runPayment = [&](TfrmMemBiaoMonthJZ &pay) {
        dialogDue = pay.cardEdit()->text();
        pay.confirm();
        return pay.result() == QDialog::Accepted;
    };
    // Only the two service types appear as categories.
    EXPECT_EQ(w.categories()->count(), 2);
    enter(w.memberFrame()->memberEdit(), QStringLiteral("KS1"));
    ASSERT_TRUE(w.okButton()->isEnabled());
    // With every category checked the range reads as all services. Unchecking the second category
    // leaves 美发.
    EXPECT_EQ(w.rangeEdit()->toPlainText(), kPackageAllServices);
    w.categories()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(w.rangeEdit()->toPlainText(), QStringLiteral("美发"));
    w.monthsEdit()->setText(QStringLiteral("2"));
    w.monthlyFeeEdit()->setText(QStringLiteral("40"));
    // 2 months × 40 = 80.00, and the end date is PackageEndDate two months from today.
    EXPECT_EQ(w.totalFeeEdit()->text(), QStringLiteral("80.00"));
    EXPECT_EQ(w.endEdit()->date(), PackageEndDate(QDate::currentDate(), 2));
    test::screenshot(&w, QStringLiteral("TfrmMemBiaoMonth"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialogDue, QStringLiteral("80.00")) << "the balance covers the fee: the card pays";
    // The card held 100, so paying 80 leaves 20.00.
    EXPECT_EQ(Money::fromVariant(value(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号='S1'"))).toString(),
              QStringLiteral("20.00"));
    EXPECT_FALSE(w.okButton()->isEnabled());

    // Found again: the open package is offered as a renewal starting where it ends.
    enter(w.memberFrame()->memberEdit(), QStringLiteral("KS1"));
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("该会员上次包月到现在还没到期")));
    // The recorder answers Yes, so the open package is taken up as a renewal. The new start date
    // is the old package's end date.
    EXPECT_TRUE(w.openBox()->isChecked());
    EXPECT_NE(w.renewing(), 0);
    EXPECT_EQ(w.startEdit()->date(), PackageEndDate(QDate::currentDate(), 2));
    EXPECT_EQ(w.rangeEdit()->toPlainText(), QStringLiteral("美发"));
    w.monthlyFeeEdit()->setText(QStringLiteral("0"));
    QTest::mouseClick(w.okButton(), Qt::LeftButton);   // "fee 0?" answered Yes, no payment dialog
    // After the renewal two package rows exist, and exactly one of them is still open.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE 是否结束=?"), {false}).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM 会员包月")).toInt(), 2);
}

TEST_F(AccountWindows, ReminderEditorAndList)
{
    ui::MessageRecorder boxes(ui::Answer::Yes);
    {
        TfrmMemWaringInfo editor(dm());
        // startNew fills in a number at once, and saving stays disabled until a valid member is
        // found.
        editor.startNew();
        fitsScreen(&editor);
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        EXPECT_FALSE(editor.numberEdit()->text().isEmpty());
        enter(editor.memberFrame()->memberEdit(), QStringLiteral("KL1"));
        EXPECT_EQ(boxes.lastText(), kMsgReminderLost);
        enter(editor.memberFrame()->memberEdit(), QStringLiteral("KS1"));
        ASSERT_TRUE(editor.saveButton()->isEnabled());
        editor.kindBox()->setCurrentText(kReminderWeekly);
        // Choosing the weekly kind switches the kind pages to index 1.
        EXPECT_EQ(editor.pages()->currentIndex(), 1);
        editor.save();
        EXPECT_EQ(boxes.lastText(), kMsgReminderWeekEmpty);
        // weekday(2) is the 星期三 column, which the query below checks along with the member's phone
        // copied into the reminder.
        editor.weekday(2)->setChecked(true);
        editor.contentEdit()->setPlainText(QStringLiteral("回访"));
        test::screenshot(&editor, QStringLiteral("TfrmMemWaringInfo"));
        editor.save();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT 联系电话 FROM 会员事件提醒 WHERE 会员编号='S1' AND 星期三=?"), {true}).toString(),
              QStringLiteral("13800000000"));

    TfrmMemWaringRec list(dm());
    list.show();
    list.showAll();
    EXPECT_EQ(list.pages().allCount(), 1);
    QTreeWidget *tree = list.tree();
    // The third top-level node groups the reminders by kind. Its first child is one-time and its
    // third is weekly, so the weekly reminder is listed only under the third.
    QTreeWidgetItem *kinds = tree->topLevelItem(2);
    ASSERT_EQ(kinds->text(0), QStringLiteral("所有提醒方式"));
    list.showTreeNode(kinds->child(0));   // 一次性
    EXPECT_EQ(list.pages().allCount(), 0);
    list.showTreeNode(kinds->child(2));   // 每周
    EXPECT_EQ(list.pages().allCount(), 1);
    test::screenshot(&list, QStringLiteral("TfrmMemWaringRec"));
    list.activateWindow();
    // The list must be the active window for Escape on its grid to reach it, and Escape hides the
    // list.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QTest::keyClick(list.grid(), Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
}

// The till opens the count top-up and the points gift windows by Ctrl+F4 and Ctrl+F5.
TEST_F(AccountWindows, TillKeysOpenCountAndGiftWindows)
{
    LoadParameters(dm());
    ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
    TfrmMain main(dm());
    main.setExitWithoutAsking(true);
    main.show();
    // Finds the first MDI child whose widget is a W. The null pointer argument only carries the
    // type.
    auto child = [&main]<typename W>(W *) -> W * {
        for (QMdiSubWindow *s : main.mdiArea()->subWindowList())
            if (auto *c = qobject_cast<W *>(s->widget()))
                return c;
        return nullptr;
    };
    ASSERT_TRUE(main.runCommand(QStringLiteral("销售管理")));
    TfrmSale *till = child(static_cast<TfrmSale *>(nullptr));
    ASSERT_NE(till, nullptr);
    // Keys go to the till's focused widget when it has one, as an operator's keys would.
    QWidget *target = till->focusWidget() ? till->focusWidget() : till;
    QTest::keyClick(target, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_NE(child(static_cast<TfrmMemHD *>(nullptr)), nullptr);
    target = till->focusWidget() ? till->focusWidget() : till;
    QTest::keyClick(target, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_NE(child(static_cast<TfrmMemIntDo *>(nullptr)), nullptr);

    // On a 1366×768 screen every window of these fits the client area, buttons visible.
    main.resize(1366, 768);
    // Each command opens its window in the MDI area. processEvents lets the layouts settle before
    // the sizes are read.
    for (const char *command : {"会员充次管理", "会员积分送礼管理", "会员包月管理", "会员事件提醒管理"})
        ASSERT_TRUE(main.runCommand(QString::fromUtf8(command)));
    QCoreApplication::processEvents();
    const QSize client = main.mdiArea()->viewport()->size();
    // Every sub-window's whole frame, not only its content, must fit inside the MDI viewport.
    for (QMdiSubWindow *s : main.mdiArea()->subWindowList()) {
        EXPECT_LE(s->frameGeometry().height(), client.height()) << s->widget()->objectName().toStdString();
        EXPECT_LE(s->frameGeometry().width(), client.width()) << s->widget()->objectName().toStdString();
    }
}
