/*
 * Drives the system-parameter window and the printer-picker dialog with simulated typing and
 * clicks against a SQLite test module, and checks what they show, what ends up in dm.params and
 * which message boxes appear. Before each test the ParamWindow fixture grants the
 * parameter-setting right, loads the parameters and shows a new window. Its child and type helpers
 * find widgets by object name and replace their text with keystrokes. A MessageRecorder captures
 * every message box, so a test can count and read them without blocking.
 */
#include "app/TfrmParam.h"
#include "app/TfrmPrinterList.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class ParamWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The right is set before the parameters are loaded and the window is built, so the window
        // has it from the start.
        dm.CurrentRights.flags[QStringLiteral("系统参数设置")] = true;
        LoadParameters(dm);
        w = new TfrmParam(dm);
        w->show();
    }
    // w is a QPointer, so if the window already deleted itself (as Cancel does), data() is null
    // and deleting null does nothing.
    void TearDown() override { delete w.data(); }
    template <class T> T *child(const char *name)
    {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a missing widget is reported by name and null is returned.
        T *c = w->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void type(const char *name, const QString &text)
    {
        QLineEdit *e = child<QLineEdit>(name);
        // Clearing first makes keyClicks replace the text instead of appending to it.
        e->clear();
        QTest::keyClicks(e, text);
    }
    // The module is declared before dm, so the reference binds to a module that has already been
    // built.
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    QPointer<TfrmParam> w;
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
    // These are the values that LoadParameters gives a fresh database, such as a page size of 100
    // and till 001.
    EXPECT_EQ(child<QLineEdit>("Pagesize")->text(), QStringLiteral("100"));
    EXPECT_EQ(child<QLineEdit>("收银台编号")->text(), QStringLiteral("001"));
    EXPECT_EQ(child<QComboBox>("磁卡读写器磁道Index")->currentText(), QStringLiteral("第二磁道"));
    EXPECT_EQ(child<QComboBox>("顾显类型")->currentText(), QStringLiteral("DIY-POS PD-LED8"));

    type("Pagesize", QStringLiteral("30"));
    // A discount rate of 0 is accepted but stored as 100.0, and the field then shows 100.
    type("促销打折_全场打折率", QStringLiteral("0"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);

    EXPECT_EQ(dm.params.Pagesize, 30);
    EXPECT_EQ(dm.params.促销打折_全场打折率, 100.0);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages.lastText(), QStringLiteral("系统参数保存完毕"));
    // the window shows what was stored
    EXPECT_EQ(child<QLineEdit>("促销打折_全场打折率")->text(), QStringLiteral("100"));
}

TEST_F(ParamWindow, RefusedSaveShowsErrorAndFocusesTheField)
{
    // A non-numeric page size is refused with an error box, focus moves to the field, and the
    // stored value stays 100.
    type("Pagesize", QStringLiteral("abc"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_EQ(messages.entries().size(), 1u);
    EXPECT_EQ(messages.entries()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages.lastText(), QStringLiteral("[每页显示记录数]必须是数字，请您重新输入"));
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>("Pagesize"));
    EXPECT_EQ(dm.params.Pagesize, 100);

    // a bad box on the other tab brings that tab forward
    type("Pagesize", QStringLiteral("20"));
    type("小票机走纸行数", QStringLiteral("2x"));
    auto *tabs = w->findChild<QTabWidget *>();
    // The first tab is shown on purpose, so the check below proves the window itself brings the
    // offending second tab forward.
    tabs->setCurrentIndex(0);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), QStringLiteral("[走纸行数]必须是数字，请您重新输入"));
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(w->focusWidget(), child<QLineEdit>("小票机走纸行数"));
    EXPECT_EQ(dm.params.Pagesize, 100);
}

TEST_F(ParamWindow, CancelClosesWithoutSaving)
{
    type("Pagesize", QStringLiteral("30"));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    // Runs the pending deferred deletions, so a window closed through deleteLater is really
    // destroyed before the null check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // Reloading from storage proves Cancel wrote nothing.
    LoadParameters(dm);
    EXPECT_EQ(dm.params.Pagesize, 100);
    EXPECT_TRUE(messages.entries().empty());
}

// choice() returns the chosen row index as a string: clicking the second item, or pressing Down
// once then Return, gives "1".
TEST(PrinterList, ClickOrEnterChoosesTheIndexEscChoosesNothing)
{
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机"), QStringLiteral("小票机")});
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.choice(), QStringLiteral("1"));
    }
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机"), QStringLiteral("小票机")});
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.choice(), QStringLiteral("1"));
    }
    {
        TfrmPrinterList dlg({QStringLiteral("激光打印机")});
        dlg.show();
        // Escape rejects the dialog and leaves choice() empty.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(dlg.choice().isEmpty());
    }
    ui::MessageRecorder messages;
    // With no printers, pick returns an empty string and shows a notice about installing the
    // printer driver.
    EXPECT_TRUE(TfrmPrinterList::pick(nullptr, {}).isEmpty());
    EXPECT_EQ(messages.lastText(), QStringLiteral("选择[普通打印机]时，您得先给打印机安装打印机自带的驱动，不然不能使用"));
}
