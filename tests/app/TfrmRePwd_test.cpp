/*
 * Tests the change-password window for the admin, who logs in with an empty password. A blank new
 * password asks a question, and answering No returns focus to the field. Entries that differ are
 * refused with focus on the confirmation box. Matching entries store the new password, after which
 * only that password logs in.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/TfrmRePwd.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmRePwd, BlankQuestionThenChange)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    // Ok answers any box that has no answer queued.
    ui::MessageRecorder boxes(ui::Answer::Ok);
    TfrmRePwd w(dm);
    w.show();
    auto *oldPw = w.findChild<QLineEdit *>(opfield::OldPassword);
    auto *newPw = w.findChild<QLineEdit *>(opfield::NewPassword);
    auto *confirm = w.findChild<QLineEdit *>(opfield::ConfirmPassword);
    auto *change = w.findChild<QPushButton *>(QStringLiteral("change"));
    EXPECT_EQ(w.findChild<QLineEdit *>(QStringLiteral("operator"))->text(), schema::kAdminName);

    // Blank new password: "No" returns to the field and stores nothing.
    boxes.queue(ui::Answer::No);
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgAskEmptyPassword);
    EXPECT_EQ(w.focusWidget(), newPw);
    EXPECT_TRUE(w.isVisible());

    QTest::keyClicks(newPw, QStringLiteral("n1"));
    QTest::keyClicks(confirm, QStringLiteral("n2"));
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgPasswordsDiffer);
    EXPECT_EQ(w.focusWidget(), confirm);

    // setText replaces the mismatched "n2" outright, so both boxes now hold "n1".
    confirm->setText(QStringLiteral("n1"));
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgPasswordChanged);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(Login(dm, schema::kAdminName, QStringLiteral("n1")).ok);
    // The old empty password no longer logs in.
    EXPECT_FALSE(Login(dm, schema::kAdminName, QString()).ok);
    (void)oldPw;
}
