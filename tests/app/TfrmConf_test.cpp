/*
 * Drives the password confirmation dialog behind ConfirmLoginPassword on a SQLite test module
 * whose administrator has just set a password and logged in with it. Each modal run is scripted by
 * a zero-delay timer, which fires once the dialog's own event loop is running. The script finds
 * the dialog as the active modal widget and clicks its buttons by object name. The return value of
 * ConfirmLoginPassword then shows whether the dialog confirmed or was cancelled.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmConf.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmConf, OnlyTheLoginPasswordConfirms)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // The first login with an empty password shows the admin starts without one; the second login
    // makes the new password the one the dialog compares against.
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    ASSERT_TRUE(SetOperatorPassword(dm, schema::kAdminName, QStringLiteral(" 登录")).ok);
    ASSERT_TRUE(Login(dm, schema::kAdminName, QStringLiteral(" 登录")).ok);
    ui::MessageRecorder boxes;

    // Wrong entry keeps the dialog; "改更(&R)" clears it; the right one confirms.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TfrmConf *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("确认密码"));
        auto *pw = dlg->findChild<QLineEdit *>(QStringLiteral("password"));
        // Lacks the leading space of the stored " 登录", so this entry must fail and leave the
        // dialog open.
        pw->insert(QStringLiteral("登录"));   // typed Chinese arrives through the input method
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
        EXPECT_EQ(boxes.lastText(), QStringLiteral("您所输入的确认密码有误，请您重新输入"));
        EXPECT_TRUE(dlg->isVisible());
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("retype")), Qt::LeftButton);
        EXPECT_TRUE(pw->text().isEmpty());
        pw->insert(QStringLiteral(" 登录"));
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
    });
    EXPECT_TRUE(ConfirmLoginPassword(dm));

    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<TfrmConf *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTest::mouseClick(dlg->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    });
    // Cancel must end the dialog with false even though the password is never checked.
    EXPECT_FALSE(ConfirmLoginPassword(dm));
}
