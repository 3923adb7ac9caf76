/*
 * Tests the lock dialog. Mismatched lock passwords are refused. A matching pair locks the dialog,
 * which turns the action into unlock, disables the confirmation and cancel, clears the password,
 * and keeps the dialog open against close, Escape and reject. Only the lock password unlocks it,
 * and unlocking accepts the dialog.
 */
#include "app/TDM.h"
#include "app/TfrmSysHandup.h"
#include "app/WorkstationLock.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmSysHandup, RefusesToCloseWhileLocked)
{
    test::TestModule m(DbKind::Sqlite);
    ui::MessageRecorder boxes;
    TfrmSysHandup w(*m.dm);
    w.show();
    auto *pw = w.findChild<QLineEdit *>(QStringLiteral("password"));
    auto *confirm = w.findChild<QLineEdit *>(QStringLiteral("confirmPassword"));
    auto *action = w.findChild<QPushButton *>(QStringLiteral("lock"));
    auto *cancel = w.findChild<QPushButton *>(QStringLiteral("cancel"));

    QTest::keyClicks(pw, QStringLiteral("abc"));
    QTest::keyClicks(confirm, QStringLiteral("abd"));
    QTest::mouseClick(action, Qt::LeftButton);
    // A differing confirmation leaves the dialog unlocked.
    EXPECT_EQ(boxes.lastText(), kMsgLockPasswordsDiffer);
    EXPECT_FALSE(w.locked());

    confirm->setText(QStringLiteral("abc"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgLocked);
    EXPECT_TRUE(w.locked());
    EXPECT_EQ(action->text(), QStringLiteral("解锁(&D)"));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(pw->text().isEmpty());

    // close() returns false while the dialog refuses to close.
    EXPECT_FALSE(w.close());
    // Neither Escape nor a direct reject() hides the locked dialog.
    QTest::keyClick(pw, Qt::Key_Escape);
    w.reject();
    EXPECT_TRUE(w.isVisible());

    boxes.clear();
    // Locking emptied the password box, so "ab" is the whole wrong entry.
    QTest::keyClicks(pw, QStringLiteral("ab"));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgUnlockWrong);
    EXPECT_TRUE(w.isVisible());
    pw->setText(QStringLiteral("abc"));
    // The lock password "abc" unlocks, and the dialog closes as Accepted.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(TfrmSysHandup, CancelBeforeLockingCloses)
{
    test::TestModule m(DbKind::Sqlite);
    TfrmSysHandup w(*m.dm);
    w.show();
    // Before locking, cancel behaves like a normal rejection.
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}
