/*
 * Tests the message-box helpers and the form helpers against real Qt widgets. A MessageRecorder
 * installs a hook that records each box's icon, caption and text and answers from its queue, then
 * restores the previous hook when it goes out of scope; without any hook a real modal box opens.
 * The Form fixture nests controls in a tab page and group box so PrepareForm's input-method and
 * Enter-to-next behaviour can be checked on children at depth. Tests that press keys show the
 * window and wait until it is active first, because key clicks go to the focus widget.
 */
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vt;

TEST(Messages, HookRecordsBoxesAndAnswers)
{
    // The recorder's hook lasts for this scope; queued answers are taken in the order they were
    // queued, one per box.
    ui::MessageRecorder rec;
    rec.queue(ui::Answer::No);
    rec.queue(ui::Answer::Yes);
    rec.queue(ui::Answer::Cancel);

    ui::showError(nullptr, QStringLiteral("会员编号不能为空"));
    // Takes the first queued answer, No, so askYesNo returns false.
    EXPECT_FALSE(ui::askYesNo(nullptr, QStringLiteral("确定删除吗?")));
    EXPECT_TRUE(ui::askYesNo(nullptr, QStringLiteral("确定删除吗?"), QStringLiteral("删除")));
    // Takes Cancel, the last queued answer, so askOkCancel returns false.
    EXPECT_FALSE(ui::askOkCancel(nullptr, QStringLiteral("继续?")));
    ui::showInfo(nullptr, QStringLiteral("保存成功"));   // queue empty: default answer

    // Five calls give five entries, including the error and info boxes that ask nothing.
    ASSERT_EQ(rec.entries().size(), 5u);
    EXPECT_EQ(rec.entries()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(rec.entries()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(rec.entries()[0].text, QStringLiteral("会员编号不能为空"));
    EXPECT_EQ(rec.entries()[1].icon, QMessageBox::Question);
    EXPECT_EQ(rec.entries()[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(rec.entries()[2].caption, QStringLiteral("删除"));
    EXPECT_EQ(rec.entries()[4].icon, QMessageBox::Information);
    EXPECT_EQ(rec.entries()[4].caption, QStringLiteral("提示"));
}

TEST(Messages, RecorderRestoresPreviousHook)
{
    // Precondition: no earlier test left a hook installed, or the final check would not prove the
    // recorders restored it.
    EXPECT_FALSE(ui::hasMessageHook());
    {
        ui::MessageRecorder outer(ui::Answer::Yes);
        {
            ui::MessageRecorder inner(ui::Answer::No);
            // Only the inner hook is active here, so outer records nothing.
            EXPECT_FALSE(ui::askYesNo(nullptr, QStringLiteral("a")));
        }
        // The inner recorder is gone and outer's hook is back, so only "b" reaches outer, giving
        // exactly one entry.
        EXPECT_TRUE(ui::askYesNo(nullptr, QStringLiteral("b")));
        ASSERT_EQ(outer.entries().size(), 1u);
        EXPECT_EQ(outer.entries()[0].text, QStringLiteral("b"));
    }
    EXPECT_FALSE(ui::hasMessageHook());
}

// Without a hook a real modal box appears, with Chinese button texts.
TEST(Messages, RealBoxHasChineseButtons)
{
    QStringList texts;
    // askYesNo blocks in the modal box's event loop; this zero-delay timer runs inside that loop,
    // reads the buttons and clicks Yes so the call returns.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (auto *b : box->buttons())
            texts << b->text();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(ui::askYesNo(nullptr, QStringLiteral("确定吗?")));
    // Sorted so the check does not depend on the order the box lays out its buttons.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
}

namespace {

// A form like our windows: controls inside a group box on a tab page, a password field,
// a memo and a default button.
struct Form {
    Form()
    {
        // Each widget is owned by window through its parent chain; the page is reparented by
        // addTab.
        auto *tabs = new QTabWidget(&window);
        auto *page = new QWidget;
        tabs->addTab(page, QStringLiteral("基本信息"));
        auto *group = new QGroupBox(QStringLiteral("会员"), page);
        auto *layout = new QVBoxLayout(group);
        name = new QLineEdit(group);
        password = new QLineEdit(group);
        password->setEchoMode(QLineEdit::Password);
        combo = new QComboBox(group);
        combo->addItems({QStringLiteral("男"), QStringLiteral("女")});
        city = new QComboBox(group);
        city->setEditable(true);
        date = new QDateEdit(group);
        memo = new QPlainTextEdit(group);
        ok = new QPushButton(QStringLiteral("确定"), group);
        ok->setDefault(true);
        for (QWidget *w : std::initializer_list<QWidget *>{name, password, combo, city, date, memo, ok})
            layout->addWidget(w);
        auto *outer = new QVBoxLayout(&window);
        outer->addWidget(tabs);
        // Input methods are switched off here so the next test can prove PrepareForm turns them
        // back on.
        for (QWidget *w : std::initializer_list<QWidget *>{name, combo, date, memo})
            w->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    void show()
    {
        window.show();
        // Key clicks reach a widget only when its window is active.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    QLineEdit *name, *password;
    QComboBox *combo, *city;
    QDateEdit *date;
    QPlainTextEdit *memo;
    QPushButton *ok;
};

void pressEnterOn(QWidget *w)
{
    w->setFocus();
    // Fails early if the widget did not take focus, instead of sending Return elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

TEST(FormHelpers, PrepareFormEnablesInputMethodInNestedControlsButNotForPasswords)
{
    Form f;
    // Switched off explicitly so the test shows PrepareForm leaves password fields off.
    f.password->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui::PrepareForm(&f.window);
    EXPECT_TRUE(f.name->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(f.combo->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(f.date->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(f.memo->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(f.password->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(FormHelpers, EnterMovesToTheNextControl)
{
    Form f;
    ui::PrepareForm(&f.window, true);
    // Checks that preparing the same window twice is harmless.
    ui::PrepareForm(&f.window, true);   // a second call must not make Enter skip a control
    f.show();

    pressEnterOn(f.name);
    EXPECT_EQ(QApplication::focusWidget(), f.password);
    // The keypad Enter key must act like Return.
    QTest::keyClick(f.password, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.combo);
    QTest::keyClick(f.combo, Qt::Key_Return);
    // hasFocus is used because an editable combo's focus widget is its inner line edit, which also
    // receives the typed text.
    EXPECT_TRUE(f.city->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bj"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter commits the typed text before focus moves on.
    EXPECT_EQ(f.city->currentText(), QStringLiteral("bj"));
    EXPECT_EQ(QApplication::focusWidget(), f.date);
    QTest::keyClick(f.date, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f.memo);

    // A memo keeps Enter for new lines.
    QTest::keyClicks(f.memo, QStringLiteral("a"));
    QTest::keyClick(f.memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f.memo);
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("a\n"));

    // The default button still clicks on Enter.
    QSignalSpy clicked(f.ok, &QPushButton::clicked);
    f.ok->setFocus();
    QTest::keyClick(f.ok, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(FormHelpers, EnterStaysWithoutBeingAsked)
{
    Form f;
    ui::PrepareForm(&f.window);
    f.show();
    pressEnterOn(f.name);
    // Without the second argument Enter does not move focus.
    EXPECT_EQ(QApplication::focusWidget(), f.name);
}

TEST(FormHelpers, ErrorShownByAWindowIsRecorded)
{
    Form f;
    ui::MessageRecorder rec;
    // The window is the connection's context, so the lambda is dropped with the window.
    QObject::connect(f.ok, &QPushButton::clicked, &f.window, [&] {
        if (f.name->text().isEmpty())
            ui::showError(&f.window, QStringLiteral("会员姓名不能为空"));
    });
    f.show();
    // The recorder answers at once, so no modal box blocks the click.
    QTest::mouseClick(f.ok, Qt::LeftButton);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.entries()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(rec.entries()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(rec.entries()[0].text, QStringLiteral("会员姓名不能为空"));
}

TEST(FormHelpers, PopupAtButtonOpensBelowTheLeftEdge)
{
    QWidget window;
    window.resize(300, 200);
    auto *button = new QToolButton(&window);
    button->setText(QStringLiteral("更改密码"));
    // With this geometry the expected menu position is the button's bottom-left, (40, 54) in
    // window coordinates, mapped to global.
    button->setGeometry(40, 30, 80, 24);
    QMenu menu;
    menu.addAction(QStringLiteral("更改密码"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ui::PopupAtButton(button, &menu);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, button->height())));
    // Closed so the popup does not linger into later tests.
    menu.close();
}
