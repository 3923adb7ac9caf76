#include "app/TfrmMain.h"
#include "app/BackupKeeping.h"
#include "app/Commands.h"
#include "app/TfrmLoad.h"
#include "app/TfrmFirstStart.h"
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
#include "sales/TfrmSale.h"
#include "app/Operators.h"
#include "framework/Schema.h"
#include <QApplication>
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
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include "app/HelpPage.h"
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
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
    TfrmLogInfoRec *logList() const
    {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (auto *l = qobject_cast<TfrmLogInfoRec *>(s->widget()))
                return l;
        return nullptr;
    }
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    TfrmMain *w = nullptr;
    ui::MessageRecorder messages;
};

} // namespace

TEST_F(MainWindow, LogListOpensOnlyWithItsRight)
{
    dm.CurrentRights.flags[QStringLiteral("查看操作日志信息")] = false;
    ASSERT_TRUE(w->runCommand(QStringLiteral("操作日志报表")));
    EXPECT_EQ(messages.lastText(), QStringLiteral("您没有这个权限!"));
    EXPECT_EQ(logList(), nullptr);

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
    dm.db().run(QStringLiteral("UPDATE 操作日志 SET 操作时间='2000-01-01 10:00:00' WHERE ID<=30"));
    w->runCommand(QStringLiteral("今日操作日志信息报表"));
    EXPECT_EQ(list->pages().allCount(), 100);
}

TEST_F(MainWindow, LogDetailShowsTheWholeText)
{
    const QString longText = QStringLiteral("修改[系统参数],") + QString(2000, QChar(0x5B57));
    dm.WriteOperationLog(longText);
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
    dm.CurrentRights.flags[QStringLiteral("系统参数设置")] = false;
    params->click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("您没有这个权限!"));
    // Closing the navigation unticks the box.
    nav->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->navigationBox()->isChecked());
}

TEST_F(MainWindow, MemberWindowsFollowTheirModesAndRights)
{
    auto open = [this]<typename W>(W *) -> W * {
        for (QMdiSubWindow *s : w->mdiArea()->subWindowList())
            if (auto *x = qobject_cast<W *>(s->widget()))
                return x;
        return nullptr;
    };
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
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 1);
}

TEST_F(MainWindow, ToolBarHasIconsAndHelpOpensInside)
{
    // The program's own pictures: the svg icons render, so their plugin is installed.
    EXPECT_FALSE(w->windowIcon().pixmap(32, 32).isNull());
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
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
    dm.params.启动显示库存报警信息 = dm.params.启动显示会员事件提醒 = dm.params.启动显示欠款会员信息 = false;
    dm.params.启动储值卡会员余额不足提醒 = dm.params.启动显示会员生日提醒 = dm.params.启动显示会员卡到期提醒 = false;
    w->showStartupWarnings();
    EXPECT_EQ(warningsWindow(), nullptr);

    ASSERT_TRUE(recordBackupFailure(dm.folder(), QStringLiteral("pg_dump: 连接被拒绝"), QDateTime(QDate(2026, 3, 4), QTime(23, 30))));
    w->showStartupWarnings();
    QWidget *shown = warningsWindow();
    ASSERT_NE(shown, nullptr);
    auto *label = shown->findChild<QLabel *>(QStringLiteral("lblBackupFailed"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("自动备份失败（2026-03-04 23:30）：pg_dump: 连接被拒绝")))
        << label->text().toStdString();
}

// Each window the till opens by its keys, closed with Esc, gives the front and the focus
// back to the till where the cashier left it, even with the navigation open behind.
TEST_F(MainWindow, ClosingAWindowReturnsToTheTill)
{
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->navigationBox()->setChecked(true);
    ASSERT_TRUE(w->runCommand(QStringLiteral("销售管理")));
    QMdiSubWindow *tillSub = w->mdiArea()->activeSubWindow();
    ASSERT_NE(tillSub, nullptr);
    auto *till = qobject_cast<TfrmSale *>(tillSub->widget());
    ASSERT_NE(till, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);   // the walk-in member: focus on the goods
    ASSERT_EQ(QApplication::focusWidget(), till->goodsEdit());

    const std::pair<Qt::Key, const char *> keys[] = {
        {Qt::Key_F1, "商品信息报表"}, {Qt::Key_F2, "会员档案"},   {Qt::Key_F3, "会员充值管理"},
        {Qt::Key_F4, "会员充次管理"}, {Qt::Key_F5, "会员积分送礼管理"}, {Qt::Key_F6, "会员办卡押金处理"},
        {Qt::Key_F, "今日销售单"},    {Qt::Key_E, "销售退货"},   {Qt::Key_I, "进货管理"},
        {Qt::Key_O, "退货管理"},
    };
    for (const auto &[key, what] : keys) {
        SCOPED_TRACE(what);
        const int before = w->mdiArea()->subWindowList().size();
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
        QMdiSubWindow *opened = w->mdiArea()->activeSubWindow();
        ASSERT_EQ(w->mdiArea()->subWindowList().size(), before + 1);
        ASSERT_NE(opened, tillSub);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : opened, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->mdiArea()->subWindowList().size(), before);
        EXPECT_EQ(w->mdiArea()->activeSubWindow(), tillSub);
        EXPECT_EQ(QApplication::focusWidget(), till->goodsEdit());
    }
    // A scan after all that lands in the goods field.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123"));
    EXPECT_EQ(till->goodsEdit()->text(), QStringLiteral("123"));
}

// A new database: the checklist opens at start, a new member has a card level to take, each
// button opens its window and the tick follows once the cashier comes back; dismissed, it
// stays away at start and still opens from the help menu.
TEST_F(MainWindow, FirstStartChecklistOnANewDatabase)
{
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(dm.db().scalar(QStringLiteral("SELECT count(*) FROM 会员级别 WHERE 级别名称<>?"), {schema::kWalkInName}).toInt(), 1);

    w->showFirstStart(true);
    QMdiSubWindow *sub = w->mdiArea()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto *list = qobject_cast<TfrmFirstStart *>(sub->widget());
    ASSERT_NE(list, nullptr);
    QStringList captions, done;
    for (const FirstStartItem &i : list->items()) {
        captions << i.caption;
        if (i.done)
            done << i.caption;
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("店铺名称"), QStringLiteral("收银台编号"), QStringLiteral("会员级别"),
                                     QStringLiteral("商品类型"), QStringLiteral("日常收支类型"), QStringLiteral("小票打印机"),
                                     QStringLiteral("数据备份")}));
    EXPECT_EQ(done, QStringList{QStringLiteral("会员级别")});

    // The digit 4 opens the goods categories; a category made there ticks the item on return.
    list->openButton(0)->setFocus();
    ASSERT_TRUE(list->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
    QMdiSubWindow *classes = w->mdiArea()->activeSubWindow();
    ASSERT_NE(classes, sub);
    EXPECT_EQ(classes->widget()->objectName(), QStringLiteral("TfrmSpClass"));
    dm.db().run(QStringLiteral("INSERT INTO 商品类型 (类型属性,类型名称) VALUES ('普通商品','饮料')"));
    classes->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->mdiArea()->activeSubWindow(), sub);
    EXPECT_TRUE(list->items().at(3).done);
    EXPECT_TRUE(list->findChild<QLabel *>(QStringLiteral("tick3"))->text().contains(QStringLiteral("已完成")));

    // The till number has nothing to tell it by: opening it from the list counts.
    list->openButton(1)->click();
    QCoreApplication::processEvents();
    w->mdiArea()->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    list->refresh();
    EXPECT_TRUE(list->items().at(1).done);

    list->dismissBox()->setChecked(true);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->showFirstStart(true);
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), 0);
    ASSERT_TRUE(w->runCommand(QStringLiteral("开店准备")));
    ASSERT_EQ(w->mdiArea()->subWindowList().size(), 1);
    EXPECT_NE(qobject_cast<TfrmFirstStart *>(w->mdiArea()->subWindowList().front()->widget()), nullptr);
}

// A list shows what changed under it once the cashier comes back to it (stock after a sale,
// a level added, a new page size), and the caption follows a new shop name.
TEST_F(MainWindow, ListsFollowTheirDataAndTheCaptionItsShop)
{
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    for (int i = 1; i <= 3; ++i)
        dm.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额) VALUES (?,?,?,'储值卡','普通会员','生效中',?)"),
                    {QStringLiteral("M%1").arg(i), QStringLiteral("K%1").arg(i), QStringLiteral("会员%1").arg(i), 10 * i});
    dm.params.Pagesize = 100;
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    QMdiSubWindow *listSub = w->mdiArea()->activeSubWindow();
    auto *list = qobject_cast<TfrmMemRec *>(listSub->widget());
    ASSERT_NE(list, nullptr);
    list->grid()->setFocus();
    const int balance = list->pages().model()->columns().indexOf(QStringLiteral("卡内金额"));
    ASSERT_GE(balance, 0);
    auto shownBalance = [&](const QString &no) {
        const int number = list->pages().model()->columns().indexOf(QStringLiteral("编号"));
        for (int r = 0; r < list->pages().model()->rowCount(); ++r)
            if (list->pages().model()->index(r, number).data().toString() == no)
                return list->pages().model()->index(r, balance).data().toDouble();
        return -1.0;
    };
    EXPECT_EQ(shownBalance(QStringLiteral("M2")), 20.0);

    // Meanwhile: a top-up elsewhere, a new level and a new shop name.
    dm.db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=99 WHERE 编号='M2'"));
    dm.db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('金卡',100,999,90)"));
    dm.params.店铺名称 = QStringLiteral("维拓二店");
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员充值管理")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->mdiArea()->activeSubWindow(), listSub);
    EXPECT_EQ(shownBalance(QStringLiteral("M2")), 99.0);
    QStringList levels;
    for (QTreeWidgetItemIterator it(list->tree()); *it; ++it)
        levels << (*it)->text(0);
    EXPECT_TRUE(levels.contains(QStringLiteral("金卡")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("维拓二店"));

    // The window raised again takes the page size of now.
    dm.params.Pagesize = 2;
    ASSERT_TRUE(w->runCommand(QStringLiteral("会员档案")));
    EXPECT_EQ(list->pages().model()->rowCount(), 2);
}

// F1 in a window opens the help page at that window's section; the page has a section for
// the till's keys, top-ups, stock documents, handover and backup.
TEST_F(MainWindow, F1OpensTheSectionOfTheWindow)
{
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const QString page = builtInHelpPage();
    for (const char *id : {"till", "topup", "stock", "handover", "backup", "firststart", "keys"})
        EXPECT_TRUE(page.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << id;

    ASSERT_TRUE(w->runCommand(QStringLiteral("会员充值管理")));
    QWidget *topUp = w->mdiArea()->activeSubWindow()->widget();
    EXPECT_EQ(TfrmMain::helpSection(topUp), QStringLiteral("topup"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QMdiSubWindow *help = w->mdiArea()->activeSubWindow();
    ASSERT_NE(help, nullptr);
    auto *browser = qobject_cast<QTextBrowser *>(help->widget());
    ASSERT_NE(browser, nullptr);
    QCoreApplication::processEvents();
    // The section's heading is at the top of the view.
    const QTextCursor heading = browser->document()->find(QStringLiteral("会员充值、充次与押金"), browser->document()->find(QStringLiteral("目录")));
    ASSERT_FALSE(heading.isNull());
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);

    // The till takes F1 for the card reader: Shift+F1 opens its section.
    help->close();
    ASSERT_TRUE(w->runCommand(QStringLiteral("销售管理")));
    EXPECT_EQ(TfrmMain::helpSection(w->mdiArea()->activeSubWindow()->widget()), QStringLiteral("till"));
    const int before = w->mdiArea()->subWindowList().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(w->mdiArea()->subWindowList().size(), before + 1);
}
