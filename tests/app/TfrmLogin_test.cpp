/*
 * Exercises the login dialog on a SQLite test module. It covers the list of operator names, the
 * password field and the default login button. It also covers what a failed, a successful, a
 * rights-less and an escaped attempt leave in the dialog's result and in the TDM's current
 * operator and rights. LoginWindow shows the dialog and finds its three widgets by object name, so
 * those names are part of what the tests rely on.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmLogin.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Shows the dialog on construction so focus and visibility checks work; the widget pointers belong
// to dlg and are valid only while it lives.
struct LoginWindow {
    explicit LoginWindow(TDM &dm) : dlg(dm)
    {
        dlg.show();
        name = dlg.findChild<QComboBox *>(QStringLiteral("name"));
        password = dlg.findChild<QLineEdit *>(QStringLiteral("password"));
        login = dlg.findChild<QPushButton *>(QStringLiteral("login"));
    }
    // Clearing first makes each attempt type into an empty field instead of appending to the
    // previous text.
    void attempt(const QString &pw)
    {
        password->clear();
        QTest::keyClicks(password, pw);
        QTest::mouseClick(login, Qt::LeftButton);
    }
    TfrmLogin dlg;
    QComboBox *name;
    QLineEdit *password;
    QPushButton *login;
};

} // namespace

TEST(TfrmLogin, WrongThenRightPassword)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    m.db().run(QStringLiteral("INSERT INTO 管理员档案 (编号,姓名,密码,权限类型) VALUES ('0002','收银甲','',?)"),
               {schema::kAdminRightsType});
    // Grants 管理员设置 to the current rights before another operator's password is changed, as an
    // administrator session would hold it.
    dm.CurrentRights.flags[QStringLiteral("管理员设置")] = true;   // set up as an administrator would
    ASSERT_TRUE(SetOperatorPassword(dm, QStringLiteral("收银甲"), QStringLiteral("pw 1")).ok);
    // With no current operator, the later checks show that only the successful login sets one.
    dm.CurrentOperatorName.clear();
    ui::MessageRecorder boxes;

    LoginWindow w(dm);
    EXPECT_EQ(w.dlg.windowTitle(), QStringLiteral("系统登录"));
    // Two names: the built-in administrator of the test module and the inserted 收银甲 at index 1.
    ASSERT_EQ(w.name->count(), 2);
    EXPECT_EQ(w.name->itemText(1), QStringLiteral("收银甲"));
    EXPECT_TRUE(w.login->isDefault());
    EXPECT_EQ(w.password->echoMode(), QLineEdit::Password);

    // Choosing a name moves to the password with its text selected.
    w.password->setText(QStringLiteral("old"));
    w.name->setFocus();
    QTest::keyClick(w.name, Qt::Key_Down);
    EXPECT_EQ(w.name->currentText(), QStringLiteral("收银甲"));
    EXPECT_EQ(w.dlg.focusWidget(), w.password);
    EXPECT_EQ(w.password->selectedText(), QStringLiteral("old"));

    // "pw1" differs from the stored "pw 1" only by the space, so it fails; the dialog stays open
    // with the typed text selected for retyping.
    w.attempt(QStringLiteral("pw1"));
    ASSERT_EQ(boxes.entries().size(), 1u);
    EXPECT_EQ(boxes.lastText(), kMsgLoginFailed);
    EXPECT_EQ(boxes.entries()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(w.dlg.isVisible());
    EXPECT_EQ(w.dlg.focusWidget(), w.password);
    EXPECT_EQ(w.password->selectedText(), QStringLiteral("pw1"));
    EXPECT_TRUE(dm.CurrentOperatorName.isEmpty());

    w.attempt(QStringLiteral("pw 1"));
    EXPECT_EQ(boxes.entries().size(), 1u);
    EXPECT_EQ(w.dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(w.dlg.isVisible());
    EXPECT_EQ(dm.CurrentOperatorName, QStringLiteral("收银甲"));
    // After login the rights come from 收银甲's rights type kAdminRightsType, which includes 系统参数设置.
    EXPECT_TRUE(dm.HasRight(QStringLiteral("系统参数设置")));
}

TEST(TfrmLogin, MissingRightsAndEscapeEndWithoutLogin)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // With no WHERE, every operator gets a rights type that has no record, so even the admin's
    // right empty password ends in the rights-missing message and a rejected dialog.
    m.db().run(QStringLiteral("UPDATE 管理员档案 SET 权限类型='没有的类型'"));
    ui::MessageRecorder boxes;
    {
        LoginWindow w(dm);
        w.attempt(QString());
        EXPECT_EQ(boxes.lastText(), kMsgRightsMissing);
        EXPECT_EQ(w.dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(w.dlg.isVisible());
        EXPECT_TRUE(w.dlg.rightsMissing());
    }
    {
        LoginWindow w(dm);
        // Escape rejects without any rights lookup, so rightsMissing stays false.
        QTest::keyClick(w.password, Qt::Key_Escape);
        EXPECT_FALSE(w.dlg.isVisible());
        EXPECT_EQ(w.dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(w.dlg.rightsMissing());
    }
}
