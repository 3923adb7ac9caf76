/*
 * Tests the main window's command handling on a shown TfrmMain over a SQLite test module. It
 * covers rights checks before a window opens and reuse of an open MDI window when a related
 * command runs again. It also covers the navigation panel tied to its check box, the lock dialog
 * hiding the MDI area, toolbar icons, built-in help and the start-up warnings window. Each test
 * runs commands by caption through runCommand and finds the result among the MDI area's
 * subwindows, while MessageRecorder records message boxes whose text the checks read.
 */
#include "app/TfrmMain.h"
#include "app/BackupKeeping.h"
#include "app/Commands.h"
#include "app/TfrmLoad.h"
#include "app/Parameters.h"
#include "app/TfrmSysExit.h"
#include "app/TfrmSysHandup.h"
#include "widgets/OnModal.h"
#include <QLineEdit>
#include "framework/TfrmListBase.h"
#include "framework/widgets/Messages.h"
#include "maintenance/TfrmLogInfo.h"
#include "maintenance/TfrmLogInfoRec.h"
#include "accounts/TfrmMemHZRec.h"
#include "members/TfrmMemRec.h"
#include "support/TestDb.h"
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadParameters(dm);
        w = new TfrmMain(dm);
        w->setExitWithoutAsking(true);
        w->show();
    }
    void TearDown() override { delete w; }
    // First subwindow holding the log list, or nullptr when it is not open.
    TfrmLogInfoRec *logList() const
    {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (auto *l = qobject_cast<TfrmLogInfoRec *>(s->widget()))
                return l;
        return nullptr;
    }
    // Members initialise in declaration order, so module exists before dm binds to it, and
    // messages records from the start of each test.
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    TfrmMain *w = nullptr;
    ui::MessageRecorder messages;
};

} // namespace

TEST_F(MainWindow, LogListOpensOnlyWithItsRight)
{
    // With the right off, runCommand still returns true; the refusal shows only as a message and
    // no window.
    dm.CurrentRights.flags[QStringLiteral("查看操作日志信息")] = false;
    ASSERT_TRUE(w->runCommand(QStringLiteral("操作日志报表")));
    EXPECT_EQ(messages.lastText(), QStringLiteral("您没有这个权限!"));
    EXPECT_EQ(logList(), nullptr);

    // 130 rows at page size 50 give pages of 50, 50 and 30, hence pageCount 3 and 50 rows on page
    // one.
    for (int i = 0; i < 130; ++i)
        dm.WriteOperationLog(QStringLiteral("修改[测试],序号：%1").arg(i));
    dm.CurrentRights.flags[QStringLiteral("查看操作日志信息")] = true;
    dm.params.Pagesize = 50;
    messages.clear();
    ASSERT_TRUE(w->runCommand(QStringLiteral("操作日志报表")));
    EXPECT_EQ(messages.count(), 0u);
    TfrmLogInfoRec *list = logList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pages().allCount(), 130);
    EXPECT_EQ(list->pages().pageCount(), 3);
    EXPECT_EQ(list->pages().model()->rowCount(), 50);
    EXPECT_TRUE(list->statusText().startsWith(QStringLiteral("总记录数:130")));
    // Pages are key ranges; the order only sorts the rows inside a page.
    EXPECT_EQ(list->pages().lastKey() - list->pages().firstKey(), 49);
    // The paging row in the words of the list windows.
    for (const auto &[name, caption] : {std::pair{"actFirst", "第一页"}, {"actPrior", "上一页"}, {"actNext", "下一页"}, {"actLast", "最后一页"}})
        EXPECT_EQ(list->findChild<QAction *>(QLatin1String(name))->text(), QString::fromUtf8(caption));
    QStringList pageTexts;
    for (QLabel *l : list->findChildren<QLabel *>())
        pageTexts << l->text();
    EXPECT_TRUE(pageTexts.contains(QStringLiteral("总页数:3  当前页:1"))) << pageTexts.join(QLatin1Char('|')).toStdString();
    // The list's own 查询 starts with the single-condition dialog.
    QString firstDialog;
    // The handler gets the dialog runQuery opens modally; rejecting it records the title and ends
    // runQuery without a query.
    test::onModal<QDialog>([&](QDialog *d) {
        firstDialog = d->windowTitle();
        d->reject();
    });
    list->runQuery();
    EXPECT_EQ(firstDialog, QStringLiteral("单项查询"));

    // The same command again keeps one window; the today report reloads it with today's rows.
    w->runCommand(QStringLiteral("今日操作日志信息报表"));
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(list->mode(), ListMode::Today);
    EXPECT_EQ(list->pages().allCount(), 130);
    // Moving IDs up to 30 into the past leaves 100 of the 130 rows dated today, so the reload
    // counts 100.
    dm.db().run(QStringLiteral("UPDATE 操作日志 SET 操作时间='2000-01-01 10:00:00' WHERE ID<=30"));
    w->runCommand(QStringLiteral("今日操作日志信息报表"));
    EXPECT_EQ(list->pages().allCount(), 100);
}

TEST_F(MainWindow, LogDetailShowsTheWholeText)
{
    // A prefix plus 2000 characters makes the event text long, so eventText must return it whole.
    const QString longText = QStringLiteral("修改[系统参数],") + QString(2000, QChar(0x5B57));
    dm.WriteOperationLog(longText);
    // On this fresh module the highest ID is the row just written.
    const qint64 id = dm.db().scalar(QStringLiteral("SELECT max(ID) FROM 操作日志")).toLongLong();
    TfrmLogInfo detail(dm.db(), id);
    EXPECT_EQ(detail.eventText(), longText);
}

TEST(LogList, QuotedConditionMatchesOnlyData)
{
    test::TestModule module(DbKind::Sqlite);
    for (int i = 0; i < 3; ++i)
        module.dm->WriteOperationLog(QStringLiteral("事件%1").arg(i));
    TfrmLogInfoRec list(*module.dm);
    list.applyMode(ListMode::Management);
    EXPECT_EQ(list.pages().allCount(), 3);
    // A condition with a quote only ever matches as data.
    EXPECT_TRUE(list.showStatement(QStringLiteral("事件=") + module.dm->dialect().quoteText(QStringLiteral("x' or '1'='1"))));
    EXPECT_EQ(list.pages().allCount(), 0);
    // showAll drops the condition and brings back all three rows.
    list.showAll();
    EXPECT_EQ(list.pages().allCount(), 3);
}

TEST_F(MainWindow, NavigationFollowsItsCheckBox)
{
    auto navigation = [this]() -> QWidget * {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (s->widget()->objectName() == QLatin1String("TfrmLoad"))
                return s->widget();
        return nullptr;
    };
    // Unticking first shows the box handler copes with no navigation window open.
    w->navigationBox()->setChecked(false); // unticking with nothing open does nothing
    EXPECT_EQ(navigation(), nullptr);
    w->navigationBox()->setChecked(true);
    QWidget *nav = navigation();
    ASSERT_NE(nav, nullptr);
    // Only commands that exist are offered; a button runs its command.
    for (const QString &c : TfrmLoad::allCommands())
        EXPECT_EQ(nav->findChild<QPushButton *>(c) != nullptr, CommandTable::installed().contains(c)) << c.toStdString();
    EXPECT_NE(nav->findChild<QPushButton *>(QStringLiteral("会员档案")), nullptr);
    auto *params = nav->findChild<QPushButton *>(QStringLiteral("系统参数"));
    ASSERT_NE(params, nullptr);
    // The button goes through the same rights check as the menu command, so the refusal message
    // appears.
    dm.CurrentRights.flags[QStringLiteral("系统参数设置")] = false;
    params->click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("您没有这个权限!"));
    // Closing the navigation unticks the box.
    nav->parentWidget()->close();
    // Closing deletes the subwindow later, so posted deferred deletes are flushed before the box
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->navigationBox()->isChecked());
}

TEST_F(MainWindow, MemberWindowsFollowTheirModesAndRights)
{
    // Template lambda: the typed null pointer only picks W; returns the first subwindow widget of
    // that type, or nullptr.
    auto open = [this]<typename W>(W *) -> W * {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (auto *x = qobject_cast<W *>(s->widget()))
                return x;
        return nullptr;
    };
    // Matches on trimmed text so padding around a caption does not hide the action.
    auto action = [](QWidget *list, const QString &caption) -> QAction * {
        for (QAction *a : list->findChildren<QAction *>())
            if (a->text().trimmed() == caption)
                return a;
        return nullptr;
    };
    dm.CurrentRights.flags[QStringLiteral("会员档案_读写")] = true;
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    EXPECT_EQ(messages.count(), 0u) << messages.lastText().toStdString();
    TfrmMemRec *members = open(static_cast<TfrmMemRec *>(nullptr));
    ASSERT_NE(members, nullptr);
    ASSERT_NE(action(members, QStringLiteral("新增")), nullptr);
    EXPECT_TRUE(action(members, QStringLiteral("新增"))->isVisible());
    // 退出 closes the window and its frame.
    members->close();
    // Closing takes deferred deletes on either side of an event pass, so both flushes run before
    // the list is checked empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w->mdiArea()->subWindowList().isEmpty());
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    members = open(static_cast<TfrmMemRec *>(nullptr));
    ASSERT_NE(members, nullptr);
    // The report command reuses the open window: in-force members only, no editing.
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员信息报表")));
    EXPECT_EQ(open(static_cast<TfrmMemRec *>(nullptr)), members);
    EXPECT_FALSE(action(members, QStringLiteral("新增"))->isVisible());
    EXPECT_TRUE(members->currentStatement().contains(QStringLiteral("生效中")));
    // 会员档案 again: the same window takes the management mode back, editing included.
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    EXPECT_EQ(open(static_cast<TfrmMemRec *>(nullptr)), members);
    EXPECT_EQ(members->mode(), ListMode::Management);
    EXPECT_TRUE(action(members, QStringLiteral("新增"))->isVisible());
    EXPECT_FALSE(members->currentStatement().contains(QStringLiteral("生效中")));

    // Browsing the top-ups allows today's report only.
    for (auto it = dm.CurrentRights.flags.begin(); it != dm.CurrentRights.flags.end(); ++it)
        it.value() = false;
    dm.CurrentRights.flags[QStringLiteral("会员充值_浏览")] = true;
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员充值信息报表")));
    EXPECT_EQ(messages.lastText(), QStringLiteral("您没有这个权限!"));
    EXPECT_EQ(open(static_cast<TfrmMemHZRec *>(nullptr)), nullptr);
    messages.clear();
    ASSERT_TRUE(w->runCommand(QStringLiteral("今日会员充值信息报表")));
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_NE(open(static_cast<TfrmMemHZRec *>(nullptr)), nullptr);
}

TEST_F(MainWindow, LockKeepsTheWindowsOutOfSight)
{
    dm.CurrentRights.flags[QStringLiteral("会员档案_读写")] = true;
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    bool hiddenWhileLocked = false;
    // Sets and confirms password 1 and locks, then records whether the MDI area was hidden. It
    // then enters 1 again and clicks the same button to unlock, so runCommand returns after the
    // full round trip.
    test::onModal<TfrmSysHandup>([&](TfrmSysHandup *lock) {
        auto *pw = lock->findChild<QLineEdit *>(QStringLiteral("password"));
        auto *action = lock->findChild<QPushButton *>(QStringLiteral("lock"));
        pw->setText(QStringLiteral("1"));
        lock->findChild<QLineEdit *>(QStringLiteral("confirmPassword"))->setText(QStringLiteral("1"));
        action->click();
        ASSERT_TRUE(lock->locked());
        hiddenWhileLocked = !w->mdiArea()->isVisible();
        pw->setText(QStringLiteral("1"));
        action->click();
    });
    ASSERT_TRUE(w->runCommand(QStringLiteral("离开挂起")));
    EXPECT_TRUE(hiddenWhileLocked);
    EXPECT_TRUE(w->mdiArea()->isVisible());
    // The member window opened before the lock is still the single subwindow.
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
}

TEST_F(MainWindow, ToolBarHasIconsAndHelpOpensInside)
{
    // The program's own pictures: the svg icons render, so their plugin is installed.
    EXPECT_FALSE(w->windowIcon().pixmap(32, 32).isNull());
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    // Counts only tb_ actions, and each must render a 24 by 24 pixmap.
    int buttons = 0;
    for (QAction *a : bar->actions()) {
        if (!a->objectName().startsWith(QLatin1String("tb_")))
            continue;
        ++buttons;
        EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << a->text().toStdString();
    }
    EXPECT_GT(buttons, 0);

    // Help needs no browser: it opens as a window of the program.
    ASSERT_TRUE(w->runCommand(QStringLiteral("使用帮助")));
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
    auto *help = qobject_cast<QTextBrowser *>(w->mdiArea()->subWindowList().front()->widget());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("使用帮助")));
}

// A failed scheduled backup opens the warnings window at start with its reason, even with
// every other start-up warning switched off; without the record nothing opens.
TEST_F(MainWindow, FailedBackupShownInTheWarningsWindowAtStart)
{
    auto warningsWindow = [&]() -> QWidget * {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName() == QLatin1String("TfrmSysWaring"))
                return s->widget();
        return nullptr;
    };
    // Every start-up warning is off, so only a backup failure record can open the window.
    dm.params.启动显示库存报警信息 = dm.params.启动显示会员事件提醒 = dm.params.启动显示欠款会员信息 = false;
    dm.params.启动储值卡会员余额不足提醒 = dm.params.启动显示会员生日提醒 = dm.params.启动显示会员卡到期提醒 = false;
    w->showStartupWarnings();
    EXPECT_EQ(warningsWindow(), nullptr);

    // recordBackupFailure stores the reason and time in the data folder; the label shows the time
    // as year-month-day hour:minute before the reason.
    ASSERT_TRUE(recordBackupFailure(dm.folder(), QStringLiteral("pg_dump: 连接被拒绝"), QDateTime(QDate(2026, 3, 4), QTime(23, 30))));
    w->showStartupWarnings();
    QWidget *shown = warningsWindow();
    ASSERT_NE(shown, nullptr);
    auto *label = shown->findChild<QLabel *>(QStringLiteral("lblBackupFailed"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("自动备份失败（2026-03-04 23:30）：pg_dump: 连接被拒绝")))
        << label->text().toStdString();
}
