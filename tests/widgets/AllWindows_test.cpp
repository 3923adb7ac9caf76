// Every window the menu opens, in the real main window on a till's 1366×768 screen: it fits
// the client area with its buttons in view, Esc closes it (a dialog: Esc cancels it) without
// asking to leave the program, and nothing it shows is English. Windows added to the command
// table later are walked too.
#include "Screenshot.h"
#include "WindowChecks.h"
#include "app/Commands.h"
#include "app/Parameters.h"
#include "app/TfrmMain.h"
#include "app/TfrmSysExit.h"
#include "accounts/TopUp.h"
#include "framework/Money.h"
#include "framework/Dialect.h"
#include "framework/Schema.h"
#include "framework/TfrmListBase.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace vt;

namespace {

// A till's screen less the title bar the desktop draws around the maximised main window.
const QSize kScreen(1366, 768);
const QSize kMainWindow(1366, 738);

// Commands that leave the program, restart it or lock the workstation: Esc must not undo
// a lock, and the other two end the session the walk runs in.
const QStringList kNotWalked{QStringLiteral("退出系统"), QStringLiteral("开始交班"), QStringLiteral("离开挂起")};

// What one command showed.
struct Seen {
    QString command;
    QStringList problems;
    QStringList texts;
};

// Handles every modal dialog that comes up while a command runs: looks at it, then presses
// Esc on it and notes whether that closed it. The program's exit window must never come up.
class ModalWatch {
public:
    explicit ModalWatch(Seen &seen, std::function<void(QWidget *)> look) : m_seen(seen), m_look(std::move(look))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

private:
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *exitWindow = qobject_cast<TfrmSysExit *>(modal)) {
            m_seen.problems << QStringLiteral("Esc 打开了退出系统窗口");
            exitWindow->reject();
            return;
        }
        if (modal != m_current) {
            m_current = modal;
            m_tries = 0;
            m_look(modal);
        }
        if (m_tries == 0) {
            QWidget *target = QApplication::focusWidget() && modal->isAncestorOf(QApplication::focusWidget())
                                  ? QApplication::focusWidget()
                                  : modal;
            QTest::keyClick(target, Qt::Key_Escape);
        }
        if (++m_tries > 40 && modal->isVisible()) {
            m_seen.problems << QStringLiteral("Esc 关不掉对话框「%1」").arg(modal->windowTitle());
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            else
                modal->close();
            m_current = nullptr;
        }
    }

    Seen &m_seen;
    std::function<void(QWidget *)> m_look;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    int m_tries = 0;
};

class AllWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString &r : schema::rightColumns())
            dm.CurrentRights.flags[r] = true;
        LoadParameters(dm);
        addShopData();
        main = new TfrmMain(dm);
        main->refreshFromSession();
        main->resize(kMainWindow);
        main->show();
        QApplication::setActiveWindow(main);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        main->setExitWithoutAsking(true);
        delete main;
    }

    // A few members and top-ups, so that grids and warnings show money, counts and dates
    // as a shop's would.
    void addShopData()
    {
        dm.params.余额提醒限值 = Money::fromCents(5000);
        dm.params.会员卡到期提醒提前天数 = 30;
        const QDate today = QDate::currentDate();
        struct M {
            const char *no, *name, *type;
            double balance;
            int uses;
            QDate expiry;
        } members[] = {
            {"000100001", "张三", "储值卡", 1280.5, 0, {}},
            {"000100002", "李四", "储值卡", 35, 0, today.addDays(10)},
            {"000100003", "王五", "储值卡", -20, 0, {}},
            {"000100004", "赵六", "计次卡", 0, 12, {}},
        };
        for (const M &m : members)
            dm.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,"
                                       "充值次数,充值总额,是否有期限限制,到期日期,出生日期,登记日期,联系电话) "
                                       "VALUES (?,?,?,?,?,?,?,?,0,0,0,0,?,?,?,?,'13800000000')"),
                        {QString::fromUtf8(m.no), QStringLiteral("K") + QString::fromUtf8(m.no).right(3), QString::fromUtf8(m.name),
                         QString::fromUtf8(m.type), QStringLiteral("无卡会员"), QStringLiteral("生效中"), m.balance, m.uses,
                         m.expiry.isValid(), m.expiry.isValid() ? QVariant(dateText(m.expiry)) : QVariant(),
                         dateText(today.addYears(-30)), dateText(today)});
        for (const char *amount : {"100", "500"}) {
            TopUpRequest r;
            r.memberNumber = QStringLiteral("000100001");
            r.amount = QString::fromLatin1(amount);
            r.gift = QStringLiteral("0");
            ASSERT_TRUE(TopUp(dm, r).status.ok);
        }
    }

    QStringList commands() const
    {
        QStringList out;
        for (const Command &c : CommandTable::installed().all())
            if (!c.isSeparator() && !kNotWalked.contains(c.caption))
                out << c.caption;
        return out;
    }

    QRect clientArea() const { return main->mdiArea()->viewport()->rect(); }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Runs one command, looks at every dialog and child window it opens through `look`,
    // and closes each with Esc.
    Seen walk(const QString &command, const std::function<void(QWidget *, Seen &)> &look)
    {
        Seen seen{command, {}, {}};
        // A closed dialog leaves no window active on the offscreen screen.
        QApplication::setActiveWindow(main);
        const QList<QMdiSubWindow *> before = main->mdiArea()->subWindowList();
        {
            ModalWatch watch(seen, [&](QWidget *dialog) {
                settle();
                look(dialog, seen);
                test::screenshot(dialog, command + QStringLiteral("-对话框-") + dialog->windowTitle());
            });
            main->runCommand(command);
            settle();
        }
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList()) {
            if (before.contains(sub))
                continue;
            QPointer<QMdiSubWindow> child(sub);
            QApplication::setActiveWindow(main);
            main->mdiArea()->setActiveSubWindow(sub);
            settle();
            look(sub, seen);
            test::screenshot(main, command);
            ModalWatch watch(seen, [](QWidget *) {});
            QWidget *focus = QApplication::focusWidget();
            QWidget *target = focus && sub->isAncestorOf(focus) ? focus : sub->widget();
            QTest::keyClick(target, Qt::Key_Escape);
            settle();
            if (child && child->isVisible()) {
                seen.problems << QStringLiteral("Esc 没有关闭窗口");
                child->close();
                settle();
            }
        }
        return seen;
    }

    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    TfrmMain *main = nullptr;
    // Questions are answered "否" so that nothing the walk opens changes data.
    ui::MessageRecorder messages{ui::Answer::No};
};

std::string report(const QList<Seen> &all)
{
    std::string out;
    for (const Seen &s : all)
        if (!s.problems.isEmpty())
            out += (s.command + QStringLiteral(": ") + s.problems.join(QStringLiteral("; "))).toStdString() + "\n";
    return out;
}

} // namespace

TEST_F(AllWindows, EachFitsTheScreenAndEscClosesIt)
{
    ASSERT_FALSE(commands().isEmpty());
    const QRect area = clientArea();
    QList<Seen> all;
    for (const QString &command : commands()) {
        all << walk(command, [&](QWidget *w, Seen &seen) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                if (!area.contains(sub->geometry()))
                    seen.problems << QStringLiteral("窗口 %1×%2 超出主窗口工作区 %3×%4")
                                         .arg(sub->width()).arg(sub->height()).arg(area.width()).arg(area.height());
            } else if (w->frameGeometry().width() > kScreen.width() || w->frameGeometry().height() > kScreen.height()) {
                seen.problems << QStringLiteral("对话框「%1」%2×%3 超出屏幕").arg(w->windowTitle()).arg(w->width()).arg(w->height());
            }
            seen.problems << test::clippedButtons(w);
            seen.problems << test::duplicateMnemonics(w);
        });
    }
    // The graphic navigation opens from its check box rather than from a command.
    Seen navigation{QStringLiteral("图形菜单"), {}, {}};
    main->navigationBox()->setChecked(true);
    settle();
    QMdiSubWindow *nav = main->mdiArea()->activeSubWindow();
    ASSERT_NE(nav, nullptr);
    if (!area.contains(nav->geometry()))
        navigation.problems << QStringLiteral("超出主窗口工作区");
    navigation.problems << test::clippedButtons(nav);
    test::screenshot(main, navigation.command);
    QTest::keyClick(nav->widget(), Qt::Key_Escape);
    settle();
    if (main->navigationBox()->isChecked())
        navigation.problems << QStringLiteral("Esc 没有关闭窗口");
    all << navigation;

    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(report(all), "");
}

TEST_F(AllWindows, NothingShownIsEnglish)
{
    QList<Seen> all;
    auto collect = [](QWidget *w, Seen &seen) {
        for (const QString &t : test::visibleTexts(w)) {
            const QStringList english = test::englishWords(t);
            if (!english.isEmpty())
                seen.problems << QStringLiteral("「%1」").arg(t);
        }
    };
    // The main window: menus, tool bar, status bar.
    Seen frame{QStringLiteral("主窗口"), {}, {}};
    collect(main, frame);
    for (QAction *a : main->menuBar()->actions())
        if (a->menu())
            for (const QString &t : test::visibleTexts(a->menu()))
                if (!test::englishWords(t).isEmpty())
                    frame.problems << QStringLiteral("菜单「%1」").arg(t);
    all << frame;
    for (const QString &command : commands())
        all << walk(command, collect);
    EXPECT_EQ(report(all), "");
}
