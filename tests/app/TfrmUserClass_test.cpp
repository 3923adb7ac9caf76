/*
 * Tests the operator-settings window as the admin. Adding an operator fills in the next number,
 * locks the grid and enables save. A blank name is refused before any password prompt. A named
 * operator is saved with a hashed password entered through a modal dialog. Delete asks first and
 * removes the row only on Ok. OperatorsWindow shows the window and keeps the widgets the test
 * uses.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmUserClass.h"
#include "app/TfrmUserSn.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Widgets are looked up after show(), so they exist and are laid out; action() finds toolbar
// actions by object name.
struct OperatorsWindow {
    explicit OperatorsWindow(TDM &dm) : w(dm)
    {
        w.show();
        grid = w.findChild<QTableWidget *>(QStringLiteral("grid"));
        number = w.findChild<QLineEdit *>(opfield::Number);
        name = w.findChild<QLineEdit *>(opfield::Name);
        rights = w.findChild<QComboBox *>(opfield::RightsType);
        status = w.findChild<QLabel *>(QStringLiteral("status"));
    }
    QAction *action(const char *n) { return w.findChild<QAction *>(QLatin1String(n)); }
    TfrmUserClass w;
    QTableWidget *grid;
    QLineEdit *number;
    QLineEdit *name;
    QComboBox *rights;
    QLabel *status;
};

// Answers the password dialog that save() opens: first with differing entries, then
// with `pw` twice.
void answerPasswordDialog(const QString &pw, bool *seen)
{
    // A zero-delay timer fires only when an event loop runs, which here is the modal loop that
    // save() opens, so the active modal widget is the password dialog.
    QTimer::singleShot(0, [pw, seen] {
        auto *dlg = qobject_cast<TfrmUserSn *>(QApplication::activeModalWidget());
        // If no modal dialog is open, seen stays false, which is how the blank-name check proves
        // no password was asked.
        if (!dlg)
            return;
        *seen = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("管理员密码"));
        auto *p = dlg->findChild<QLineEdit *>(QStringLiteral("password"));
        auto *c = dlg->findChild<QLineEdit *>(QStringLiteral("confirmPassword"));
        auto *ok = dlg->findChild<QPushButton *>(QStringLiteral("ok"));
        p->insert(pw);   // Chinese text arrives through the input method
        // The confirmation differs by one "x", so the first OK must be refused and the dialog must
        // stay visible.
        c->insert(pw + QStringLiteral("x"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        c->setText(pw);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
}

} // namespace

TEST(TfrmUserClass, AddOperatorWithPasswordThenDelete)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    // Adds a second rights type without the admin right, so the rights box offers two entries.
    ASSERT_TRUE(SaveRightsType(dm, 0, QStringLiteral("收银员"), {{QStringLiteral("管理员设置"), false}}, true).ok);
    ui::MessageRecorder boxes;
    OperatorsWindow o(dm);

    EXPECT_EQ(o.w.windowTitle(), QStringLiteral("管理员设置"));
    // None of the four grid columns is the password.
    ASSERT_EQ(o.grid->columnCount(), 4);
    for (int c = 0; c < o.grid->columnCount(); ++c)
        EXPECT_NE(o.grid->horizontalHeaderItem(c)->text(), QStringLiteral("密码"));
    EXPECT_EQ(o.grid->rowCount(), 1);
    EXPECT_EQ(o.status->text(), QStringLiteral("共有记录：1 条"));
    EXPECT_EQ(o.name->text(), schema::kAdminName);
    EXPECT_TRUE(o.name->isReadOnly());
    EXPECT_FALSE(o.action("save")->isEnabled());
    EXPECT_TRUE(o.action("modify")->isEnabled());
    EXPECT_EQ(o.rights->count(), 2);

    o.action("add")->trigger();
    EXPECT_EQ(o.w.mode(), TfrmUserClass::Mode::Adding);
    // Adding fills in the next number after the single existing operator.
    EXPECT_EQ(o.number->text(), QStringLiteral("0002"));
    EXPECT_FALSE(o.name->isReadOnly());
    EXPECT_TRUE(o.action("save")->isEnabled());
    EXPECT_FALSE(o.action("delete")->isEnabled());
    EXPECT_FALSE(o.grid->isEnabled());

    // A blank name is refused before any password is asked.
    bool asked = false;
    answerPasswordDialog(QStringLiteral("x"), &asked);
    o.action("save")->trigger();
    // Runs the queued timer, which finds no modal dialog.
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_EQ(boxes.lastText(), kMsgOperatorNameEmpty);
    EXPECT_EQ(boxes.entries().back().caption, QStringLiteral("错误"));
    EXPECT_EQ(o.w.focusWidget(), o.name);
    EXPECT_EQ(o.w.mode(), TfrmUserClass::Mode::Adding);

    boxes.clear();
    o.name->insert(QStringLiteral("王五"));
    o.rights->setCurrentIndex(o.rights->findText(QStringLiteral("收银员")));
    // The leading space is deliberate; the hash check below proves the password is stored without
    // trimming.
    answerPasswordDialog(QStringLiteral(" 新pw"), &asked);
    o.action("save")->trigger();
    EXPECT_TRUE(asked);
    // The mismatch message from the dialog is the only box; the save then succeeds, returns to
    // Browse and selects the new second row.
    ASSERT_EQ(boxes.entries().size(), 1u);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("【密码】前后输入不一致，请您重新输入"));
    EXPECT_EQ(o.w.mode(), TfrmUserClass::Mode::Browse);
    EXPECT_EQ(o.grid->rowCount(), 2);
    EXPECT_EQ(o.grid->currentRow(), 1);
    EXPECT_EQ(o.status->text(), QStringLiteral("共有记录：2 条"));
    // Only a hash is stored, and it verifies against the exact entered text.
    const QString stored = m.db().scalar(QStringLiteral("SELECT 密码 FROM 管理员档案 WHERE 姓名='王五'")).toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral(" 新pw")));

    // Delete asks first; Cancel keeps the row.
    boxes.clear();
    // Cancel answers the delete confirmation, so the row stays.
    boxes.queue(ui::Answer::Cancel);
    o.action("delete")->trigger();
    EXPECT_EQ(boxes.entries().back().caption, QStringLiteral("删除"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("你确定要删除该记录么？(Y/N)"));
    EXPECT_EQ(o.grid->rowCount(), 2);
    boxes.queue(ui::Answer::Ok);
    o.action("delete")->trigger();
    // After clear(), the two entries are the cancelled and the accepted confirmations; no further
    // box follows the deletion.
    EXPECT_EQ(boxes.entries().size(), 2u);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("你确定要删除该记录么？(Y/N)"));
    EXPECT_EQ(o.grid->rowCount(), 1);
    EXPECT_EQ(OperatorNames(m.db()), QStringList{schema::kAdminName});
}
