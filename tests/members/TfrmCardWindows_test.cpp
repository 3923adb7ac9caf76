// The member card windows driven as a cashier does: lookup, password, action, messages.
#include "accounts/TfrmMemYa.h"
#include "accounts/Cancellation.h"
#include "accounts/TfrmZMem.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/GbkText.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include "members/TfrmHyUp.h"
#include "members/TfrmInput.h"
#include "members/TfrmMemReCard.h"
#include "members/TfrmMemRePwd.h"
#include "members/widgets/MemberFrame.h"
#include "support/TestDb.h"
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "widgets/OnModal.h"

using namespace vt;

namespace {

// Uses its own SQLite module instead of DbTest, so these window tests run on SQLite only.
class CardWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // M1 is active, M2 cancelled, and P1 active with the password "123" stored as a hash.
        member(QStringLiteral("M1"), kStatusActive, QString());
        member(QStringLiteral("M2"), kStatusCancelled, QString());
        member(QStringLiteral("P1"), kStatusActive, HashPassword(QStringLiteral("123")));
    }
    TDM &dm() { return *module.dm; }
    void member(const QString &no, const QString &status, const QString &password)
    {
        // Each card is "K" plus the number, with a balance of 80 and a deposit of 30, which the
        // windows below show and act on.
        module.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,卡内金额,办卡押金,密码) "
                                       "VALUES (?,?,?,'储值卡',?,80,30,?)"),
                        {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, status, password});
    }
    QString column(const QString &no, const QString &col)
    {
        // The value is trimmed before the tests compare it.
        return module.db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE 编号=?").arg(col), {no}).toString().trimmed();
    }
    static void enter(MemberFrame *f, const QString &text)
    {
        // Return in the member field starts the lookup, as at the till.
        f->memberEdit()->setText(text);
        QTest::keyClick(f->memberEdit(), Qt::Key_Return);
    }
    // Answers the member password dialog with each text in turn, then gives up.
    static void answerPassword(const QStringList &typed)
    {
        // The handler must be in place before the lookup that opens the password dialog.
        test::onModal<TfrmInput>([typed](TfrmInput *d) {
            auto *e = d->findChild<QLineEdit *>(QStringLiteral("password"));
            auto *ok = d->findChild<QPushButton *>(QStringLiteral("ok"));
            for (const QString &t : typed) {
                e->setText(t);
                ok->click();
                // The dialog closes once a password is accepted, so no further texts are typed.
                if (!d->isVisible())
                    return;
            }
            // When every text has failed, the dialog is dismissed, as a cashier giving up would.
            d->reject();
        });
    }
    static bool fits(QWidget &w)
    {
        // The larger of the size hint and the minimum size hint must fit on a 1366×768 screen.
        const QSize s = w.sizeHint().expandedTo(w.minimumSizeHint());
        return s.width() <= 1366 && s.height() <= 768 - 150;   // below the menu, tool bar and status bar
    }

    test::TestModule module{DbKind::Sqlite};
};

TEST_F(CardWindows, LossWindowAsksThePasswordAndSwitchesModes)
{
    // Every question is answered Yes, including the "next loss" prompt below.
    ui::MessageRecorder messages(ui::Answer::Yes);
    TfrmHyUp w(dm(), TfrmHyUp::Mode::Loss);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(fits(w));
    EXPECT_EQ(w.actionButton()->text(), QStringLiteral("挂失(&U)"));

    // KM2 is M2's card, and M2 is cancelled, so no loss can be reported for it.
    enter(w.memberFrame(), QStringLiteral("KM2"));
    EXPECT_EQ(messages.lastText(), kMsgLossCancelled);
    EXPECT_FALSE(w.actionButton()->isEnabled());

    // A wrong password is asked again; giving up releases the member.
    answerPassword({QStringLiteral("12")});
    enter(w.memberFrame(), QStringLiteral("P1"));
    // One wrong password, then giving up, leaves this message as the last one shown.
    EXPECT_EQ(messages.lastText(), QStringLiteral("您所输入的密码有误,请您重新输入"));
    EXPECT_FALSE(w.memberFrame()->hasMember());
    EXPECT_FALSE(w.actionButton()->isEnabled());

    answerPassword({QStringLiteral("123")});
    enter(w.memberFrame(), QStringLiteral("P1"));
    ASSERT_TRUE(w.actionButton()->isEnabled());
    // Opening the window in the other mode keeps the member shown.
    w.setMode(TfrmHyUp::Mode::Lift);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("会员挂失恢复"));
    EXPECT_TRUE(w.memberFrame()->hasMember());
    w.setMode(TfrmHyUp::Mode::Loss);
    // Back in Loss mode, the action reports P1's card lost.
    w.actionButton()->click();
    EXPECT_EQ(column(QStringLiteral("P1"), QStringLiteral("状态")), kStatusLost);
    EXPECT_EQ(messages.lastText(), QStringLiteral("挂失操作完毕，您是否进行下一个挂失操作(Y/N)"));
    EXPECT_FALSE(w.actionButton()->isEnabled());
    // The Yes answer keeps the window open for the next loss.
    EXPECT_TRUE(w.isVisible());

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Escape in the member field closes the window.
    QTest::keyClick(w.memberFrame()->memberEdit(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CardWindows, CancellationWindowFillsWhatIsHeldAndCancels)
{
    ui::MessageRecorder messages;
    TfrmZMem w(dm(), TfrmZMem::Mode::Cancel);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(fits(w));
    enter(w.memberFrame(), QStringLiteral("M1"));
    ASSERT_TRUE(w.actionButton()->isEnabled());
    // Deposit and balance are filled from M1's row as 30.00 and 80.00.
    EXPECT_EQ(w.depositEdit()->text(), QStringLiteral("30.00"));
    EXPECT_EQ(w.balanceEdit()->text(), QStringLiteral("80.00"));
    // One cent more than the 80 held is refused.
    w.balanceEdit()->setText(QStringLiteral("80.01"));
    w.actionButton()->click();
    EXPECT_EQ(messages.lastText(), kMsgCancelBalanceTooMuch);
    // Focus goes back to the wrong field.
    EXPECT_TRUE(w.balanceEdit()->hasFocus());
    w.balanceEdit()->setText(QStringLiteral("80"));
    w.actionButton()->click();
    EXPECT_EQ(messages.lastText(), kMsgCancelDone);
    EXPECT_EQ(column(QStringLiteral("M1"), QStringLiteral("状态")), kStatusCancelled);
    EXPECT_FALSE(w.actionButton()->isEnabled());

    // The same window in Recover mode makes the cancelled card active again.
    w.setMode(TfrmZMem::Mode::Recover);
    enter(w.memberFrame(), QStringLiteral("M1"));
    ASSERT_TRUE(w.actionButton()->isEnabled());
    w.actionButton()->click();
    EXPECT_EQ(column(QStringLiteral("M1"), QStringLiteral("状态")), kStatusActive);
}

TEST_F(CardWindows, ReplacementWindow)
{
    ui::MessageRecorder messages;
    TfrmMemReCard w(dm());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(fits(w));
    // The new card field stays read-only until a member has been found.
    EXPECT_TRUE(w.newCardEdit()->isReadOnly());
    enter(w.memberFrame(), QStringLiteral("M1"));
    ASSERT_FALSE(w.newCardEdit()->isReadOnly());
    // KM2 is already M2's card.
    w.newCardEdit()->setText(QStringLiteral("KM2"));
    w.actionButton()->click();
    EXPECT_EQ(messages.lastText(), kMsgReplaceCardUsed);
    w.newCardEdit()->setText(QStringLiteral("NEW1"));
    w.actionButton()->click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("操作完成"));
    EXPECT_EQ(column(QStringLiteral("M1"), QStringLiteral("卡号")), QStringLiteral("NEW1"));
    // After the replacement the field is cleared and locked again.
    EXPECT_TRUE(w.newCardEdit()->isReadOnly());
    EXPECT_TRUE(w.newCardEdit()->text().isEmpty());
}

TEST_F(CardWindows, PasswordWindowAsksBeforeAnEmptyPassword)
{
    // The first question is answered No.
    ui::MessageRecorder messages(ui::Answer::No);
    TfrmMemRePwd w(dm());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(fits(w));
    enter(w.memberFrame(), QStringLiteral("P1"));
    ASSERT_TRUE(w.okButton()->isEnabled());
    // The old password is right and the new one is left empty, which brings up the question
    // instead of saving.
    w.oldEdit()->setText(QStringLiteral("123"));
    w.okButton()->click();
    EXPECT_EQ(messages.lastText(), kMsgPasswordEmptyAsk);
    // After the No, the stored hash still verifies "123".
    EXPECT_TRUE(VerifyPassword(column(QStringLiteral("P1"), QStringLiteral("密码")), QStringLiteral("123")));
    // The second click gets Yes, and the empty password is saved.
    messages.queue(ui::Answer::Yes);
    w.okButton()->click();
    EXPECT_EQ(messages.lastText(), kMsgPasswordDone);
    EXPECT_EQ(column(QStringLiteral("P1"), QStringLiteral("密码")), QString());
    EXPECT_FALSE(w.okButton()->isEnabled());
}

TEST_F(CardWindows, DepositWindowPrintsItsReceipt)
{
    QTemporaryDir dir;
    Parameters &p = dm().params;
    // The receipt printer is a file in a temporary directory, so the bytes printed can be read
    // back.
    p.是否有小票机 = true;
    p.小票机类型 = QStringLiteral("POS小票机");
    p.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
    p.小票机走纸行数 = 0;
    p.小票打印份数 = 1;
    ui::MessageRecorder messages;
    TfrmMemYa w(dm());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(fits(w));
    enter(w.memberFrame(), QStringLiteral("M1"));
    ASSERT_TRUE(w.okButton()->isEnabled());
    // A deposit held starts as a return of all of it.
    EXPECT_TRUE(w.returnButton()->isChecked());
    EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("30.00"));
    w.okButton()->click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("操作完成"));
    EXPECT_EQ(Money::fromVariant(column(QStringLiteral("M1"), QStringLiteral("办卡押金"))).toString(),
              QStringLiteral("0.00"));
    QFile f(p.小票打印机端口);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The receipt text is encoded in GBK, so the expected text is encoded the same way before
    // searching.
    EXPECT_TRUE(bytes.contains(ToGbk(QStringLiteral("押金处理:退回押金"))));
    // A returned deposit is printed as a negative amount.
    EXPECT_TRUE(bytes.contains("-30.00"));
    // After the return the amount is reset to 0 and the action is disabled until the next lookup.
    EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(w.okButton()->isEnabled());

    // Nothing held: paying is offered with 0.
    enter(w.memberFrame(), QStringLiteral("M1"));
    EXPECT_TRUE(w.payButton()->isChecked());
    EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("0"));
}

} // namespace
