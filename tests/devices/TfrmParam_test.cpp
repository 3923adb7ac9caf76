/*
 * Drives the TfrmParam settings window and the TfrmPrinterList picker with simulated clicks and
 * keys, against a SQLite test module whose parameters LoadParameters fills. OK validates the
 * edited boxes. A bad number brings a critical message, moves to that box's tab and focuses the
 * box, and leaves dm.params unchanged. Cancel closes the window without storing anything. The
 * device tab's test buttons act on what the combo boxes currently show, with ports mapped through
 * the [端口] section of dm.ini(). The port tests finish off the window's thread, so the tests wait
 * for the buttons to come back.
 */
#include "devices/TfrmParam.h"
#include "devices/TfrmPrinterList.h"
#include "devices/CardDevice.h"
#include "devices/CustomerDisplay.h"
#include "devices/DeviceTestSupport.h"
#include "devices/DeviceTests.h"
#include "devices/IdCardReader.h"
#include "devices/MagneticCard.h"
#include "devices/Receipt.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class ParamWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 系统参数设置 right is granted, and the parameters are loaded, before the window is built,
        // so the window shows the loaded values.
        dm.CurrentRights.flags[QStringLiteral("系统参数设置")] = true;
        LoadParameters(dm);
        w = new TfrmParam(dm);
        w->show();
    }
    // w is a QPointer, so a window that has already deleted itself leaves data() null and the
    // delete does nothing.
    void TearDown() override { delete w.data(); }
    template <class T> T *child(const char *name)
    {
        // A missing child is reported as a failure naming it, but the null pointer is still
        // returned to the caller.
        T *c = w->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = child<QLineEdit>(name);
        // Clearing first and then sending key clicks makes the box receive typed input, not a
        // setText.
        e->clear();
        QTest::keyClicks(e, text);
    }
    test::TestModule module{DbKind::Sqlite};
    // Members are initialised in declaration order, so module must stay above dm, which binds to
    // its database module.
    TDM &dm = *module.dm;
    QPointer<TfrmParam> w;
    // Collects each message box the window raises, with its icon and text, so tests can count and
    // read them.
    ui::MessageRecorder messages;
};

} // namespace

TEST_F(ParamWindow, ShowsLoadedValuesAndSavesTheEditedPageSize)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("系统参数"));
    auto *tabs = w->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("||>>基本参数<<||"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("||>>外设参数<<||"));
    // Values from the freshly loaded test database.
    EXPECT_EQ(child<QLineEdit>("Pagesize")->text(), QStringLiteral("100"));
    EXPECT_EQ(child<QLineEdit>("收银台编号")->text(), QStringLiteral("001"));
    EXPECT_EQ(child<QComboBox>("磁卡读写器磁道Index")->currentText(), QStringLiteral("第二磁道"));
    EXPECT_EQ(child<QComboBox>("顾显类型")->currentText(), QStringLiteral("DIY-POS PD-LED8"));

    type("Pagesize", QStringLiteral("30"));
    type("促销打折_全场打折率", QStringLiteral("0"));
    // OK both validates and stores; typing alone changes nothing in dm.params.
    QTest::mouseClick(w->okButton(), Qt::LeftButton);

    EXPECT_EQ(dm.params.Pagesize, 30);
    // 促销打折_全场打折率 typed as 0 is stored as 100.0.
    EXPECT_EQ(dm.params.促销打折_全场打折率, 100.0);
    // A successful save raises exactly one information message.
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages.lastText(), QStringLiteral("系统参数保存完毕"));
    // the window shows what was stored
    EXPECT_EQ(child<QLineEdit>("促销打折_全场打折率")->text(), QStringLiteral("100"));
}

TEST_F(ParamWindow, RefusedSaveShowsErrorAndFocusesTheField)
{
    type("Pagesize", QStringLiteral("abc"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages.lastText(), QStringLiteral("[每页显示记录数]必须是数字，请您重新输入"));
    // After the refusal, focus is placed on the offending box.
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>("Pagesize"));
    EXPECT_EQ(dm.params.Pagesize, 100);

    // a bad box on the other tab brings that tab forward
    type("Pagesize", QStringLiteral("20"));
    type("小票机走纸行数", QStringLiteral("2x"));
    auto *tabs = w->findChild<QTabWidget *>();
    // The first tab is made current so the test can show that the refusal switches to the tab
    // holding the bad box.
    tabs->setCurrentIndex(0);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), QStringLiteral("[走纸行数]必须是数字，请您重新输入"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>("小票机走纸行数"));
    // Pagesize stays 100 although its box now holds a valid 20: a refused save stores no field at
    // all.
    EXPECT_EQ(dm.params.Pagesize, 100);
}

TEST_F(ParamWindow, CancelClosesWithoutSaving)
{
    type("Pagesize", QStringLiteral("30"));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    // Cancel deletes the window through a deferred delete. Flushing those events lets the QPointer
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // Reloading from storage shows that the typed 30 was never written.
    LoadParameters(dm);
    EXPECT_EQ(dm.params.Pagesize, 100);
    EXPECT_TRUE(messages.entries().empty());
}

TEST(PrinterList, ClickOrEnterChoosesTheIndexEscChoosesNothing)
{
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机"), QStringLiteral("小票机")});
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        // Clicking the centre of row 1 accepts the dialog at once.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // choice() is the row index as text, not the printer name.
        EXPECT_EQ(dlg.choice(), QStringLiteral("1"));
    }
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机"), QStringLiteral("小票机")});
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>();
        // The current row starts at 0, so Down moves to row 1 and Return accepts it.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.choice(), QStringLiteral("1"));
    }
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机")});
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // Escape rejects the dialog and leaves choice() empty.
        EXPECT_TRUE(dlg.choice().isEmpty());
    }
    ui::MessageRecorder messages;
    // With an empty list, pick returns nothing and raises the driver message instead of showing
    // the dialog.
    EXPECT_TRUE(TfrmPrinterList::pick(nullptr, {}).isEmpty());
    EXPECT_EQ(messages.lastText(), QStringLiteral("选择[普通打印机]时，您得先给打印机安装打印机自带的驱动，不然不能使用"));
}

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The second tab, with the ports named in the test pointing at files and pseudo-terminals.
class ParamDeviceTests : public ParamWindow {
protected:
    void SetUp() override
    {
        ParamWindow::SetUp();
        // The device test widgets are on the second tab, so it is made current first.
        w->findChild<QTabWidget *>()->setCurrentIndex(1);
    }
    void TearDown() override
    {
        // The simulated handler captures test locals, so it is cleared before the window and those
        // locals go away.
        SetSimulatedCardHandler(nullptr);
        ParamWindow::TearDown();
    }
    // Writes a [端口] entry to dm.ini(), so a port name chosen in a combo box resolves to a file or
    // pty.
    void mapPort(const QString &name, const QString &target) { dm.ini().writeString(QStringLiteral("端口"), name, target); }
    void choose(const char *comboName, const QString &entry)
    {
        QComboBox *c = child<QComboBox>(comboName);
        // Entries the list does not offer, such as file paths, are added first so that
        // setCurrentIndex can select them.
        if (c->findText(entry) < 0)
            c->addItem(entry);
        c->setCurrentIndex(c->findText(entry));
    }
    QPushButton *press(const char *buttonName)
    {
        QPushButton *b = child<QPushButton>(buttonName);
        QTest::mouseClick(b, Qt::LeftButton);
        return b;
    }
    // Port tests run off the window's thread; the buttons come back when one is done.
    void pressAndWait(const char *buttonName)
    {
        QPushButton *b = press(buttonName);
        // The wait of up to eight seconds covers the open and write off the window's thread. A
        // button that never re-enables fails the test with its name.
        EXPECT_TRUE(test::waitFor([b] { return b->isEnabled(); }, 8000)) << buttonName;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ParamDeviceTests, PrintAndDrawerTestsWriteTheirBytesToTheShownPort)
{
    // Nothing saved: the saved settings keep "LPT1" and no cash drawer.
    const QString printFile = dir.filePath(QStringLiteral("print.prn"));
    mapPort(QStringLiteral("LPT2"), printFile);
    // LPT1 points into a folder that does not exist, so writes there fail later in the test.
    mapPort(QStringLiteral("LPT1"), dir.filePath(QStringLiteral("no-such-folder/lp.prn")));
    choose("小票机类型", QStringLiteral("POS小票机"));
    choose("小票打印机端口", QStringLiteral("LPT2"));
    pressAndWait("btnTestPrint");
    // The bytes written match TestPrintBytes exactly, even though nothing was saved and the stored
    // port is still LPT1.
    EXPECT_EQ(fileBytes(printFile), TestPrintBytes());

    // A file path as port, with "小票机接钱箱" off.
    const QString drawerFile = dir.filePath(QStringLiteral("drawer.prn"));
    choose("小票打印机端口", drawerFile);
    pressAndWait("btnTestCashDrawer");
    // The drawer test writes CashDrawerBytes even though 小票机是否接钱箱 is off.
    EXPECT_EQ(fileBytes(drawerFile), CashDrawerBytes());
    EXPECT_TRUE(messages.entries().empty());

    // A port that cannot be written: both tests say so.
    choose("小票打印机端口", QStringLiteral("LPT1"));
    for (const char *b : {"btnTestPrint", "btnTestCashDrawer"}) {
        messages.clear();
        pressAndWait(b);
        // Each failing button raises exactly one critical message.
        ASSERT_EQ(messages.count(), 1u) << b;
        EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(messages.lastText(), kTestDeviceMissing);
    }
}

TEST_F(ParamDeviceTests, CustomerDisplayTestSendsTheTestAmountOrNamesTheBadPort)
{
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    mapPort(QStringLiteral("COM2"), pty.slavePath());
    choose("顾显端口", QStringLiteral("COM2"));
    choose("顾显波特率", QStringLiteral("9600"));
    pressAndWait("btnTestDisplay");
    // The test amount arrives at the chosen baud rate, with no indicator suffix after the CR.
    EXPECT_EQ(pty.readAll(), QByteArray("\x1bQA88888.88\r"));
    EXPECT_TRUE(messages.entries().empty());

    // A port written by hand that the list does not offer.
    dm.ini().writeString(QStringLiteral("PARAM"), QStringLiteral("顾显端口"), QStringLiteral("COMx"));
    // A port written straight into the ini and reloaded reaches the window through showLoaded. The
    // combo box shows COMx as typed even though its list does not contain it.
    LoadParameters(dm);
    w->showLoaded();
    EXPECT_EQ(child<QComboBox>("顾显端口")->currentText(), QStringLiteral("COMx"));
    pressAndWait("btnTestDisplay");
    ASSERT_EQ(messages.count(), 1u);
    // The malformed port reports kDisplayTestOpenError through one message box.
    EXPECT_EQ(messages.lastText(), kDisplayTestOpenError);
}

TEST_F(ParamDeviceTests, SimulatedCardWriteThenReadFillsTheTestField)
{
    QList<SimulatedCardRequest> requests;
    bool cancel = false;
    SetSimulatedCardHandler([&](const SimulatedCardRequest &r) {
        requests << r;
        if (cancel)
            return CardAnswer{CardStatus::Cancelled, {}, 0};
        // Reads answer with lastWritten, so a write followed by a read round-trips the written
        // number.
        return CardAnswer{CardStatus::Ok, r.write ? QByteArray() : r.lastWritten, 0};
    });
    ASSERT_GE(child<QComboBox>("磁卡读写器类型")->findText(kSimulatedCardType), 0);
    choose("磁卡读写器类型", kSimulatedCardType);
    choose("磁卡读写器磁道Index", QStringLiteral("第三磁道"));

    // The simulated card tests complete before press returns, so no wait is needed.
    press("btnTestWriteCard");
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages.lastText(), kTestWriteDone);
    press("btnTestReadCard");
    EXPECT_EQ(child<QLineEdit>("edtCardTest")->text(), QStringLiteral("12345678"));
    // A successful read fills edtCardTest and adds no message.
    EXPECT_EQ(messages.count(), 1u);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].write);
    EXPECT_EQ(requests[0].card, QByteArray("12345678"));
    // The write test always writes 12345678, here on the chosen track 3.
    EXPECT_EQ(requests[0].track, 3);

    // Esc at the swipe: the message, and the field keeps what it had.
    cancel = true;
    press("btnTestReadCard");
    EXPECT_EQ(messages.lastText(), kCardReadWriteError);
    EXPECT_EQ(child<QLineEdit>("edtCardTest")->text(), QStringLiteral("12345678"));
    // After a failed read the button is enabled again, so the test can be repeated.
    EXPECT_TRUE(child<QPushButton>("btnTestReadCard")->isEnabled());

    // The simulated type is stored as the readers look for it.
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    // Saving stores kSimulatedCardType unchanged, which is the value the readers compare against.
    EXPECT_EQ(dm.params.磁卡读写器类型, kSimulatedCardType);
}

TEST_F(ParamDeviceTests, IdReaderTestTogglesAndShowsEachCard)
{
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    mapPort(QStringLiteral("COM5"), pty.slavePath());
    // COM6 maps to a device that does not exist, so starting on it fails.
    mapPort(QStringLiteral("COM6"), QStringLiteral("/dev/vt-no-such-tty"));
    auto *toggle = child<QPushButton>("btnTestIdReader");
    EXPECT_EQ(toggle->text(), QStringLiteral("测试[启动]"));

    choose("ID卡读卡器端口", QStringLiteral("COM6"));
    press("btnTestIdReader");
    EXPECT_EQ(messages.lastText(), kIdReaderOpenError);
    // When the start fails, the button keeps its start label.
    EXPECT_EQ(toggle->text(), QStringLiteral("测试[启动]"));

    choose("ID卡读卡器端口", QStringLiteral("COM5"));
    press("btnTestIdReader");
    EXPECT_EQ(toggle->text(), QStringLiteral("测试[停止]"));
    auto *field = child<QLineEdit>("edtIdCardTest");
    for (const QByteArray &card : {QByteArray("A0000001xx"), QByteArray("B0000002")}) {
        QByteArray asked;  // the reader asks with "B" until a card answers
        ASSERT_TRUE(test::waitFor([&] { return (asked += pty.readAll(10, 50)).contains('B'); }));
        pty.send(card);
        // Only the first eight bytes reach the field. The second card shows that each new card
        // replaces the text.
        ASSERT_TRUE(test::waitFor([&] { return field->text() == QString::fromLatin1(card.left(8)); })) << card.constData();
    }
    press("btnTestIdReader");
    EXPECT_EQ(toggle->text(), QStringLiteral("测试[启动]"));
    // Over the whole test the only message was the open error from COM6.
    EXPECT_EQ(messages.count(), 1u);
}
