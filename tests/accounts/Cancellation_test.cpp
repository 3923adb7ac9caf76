/*
 * Tests cancelling a member, undoing the cancellation and moving the card deposit, each test run
 * for every database set up by VT_INSTANTIATE_DB_TEST. The fixture logs in as the administrator,
 * sets the shop number and seeds stored-value members with a chosen status, balance and deposit,
 * always with 3 uses and 7 points. The refusal tests then check that no row or log entry was
 * written. The two-till tests run two threads, each opening its own TDM on the same scratch
 * settings, to show that a card is cancelled once and a deposit leaves once.
 */
#include "accounts/Cancellation.h"
#include "accounts/Deposits.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "members/CardStatus.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vt;

namespace {

class CancellationDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().params.店铺编号 = QStringLiteral("0001");
    }
    // The defaults of 100 balance and 50 deposit are the limits the refusal cases go one cent
    // past.
    void member(const QString &no, const QString &status, const QString &balance = QStringLiteral("100"),
                const QString &deposit = QStringLiteral("50"))
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,办卡押金,卡内次数,积分) "
                                "VALUES (?,?,?,'储值卡','普通',?,?,?,3,7)"),
                 {no, QStringLiteral("C") + no, QStringLiteral("会员") + no, status, Money::parse(balance)->toVariant(),
                  Money::parse(deposit)->toVariant()});
    }
    QString text(const QString &no, const QString &column)
    {
        // The column name is spliced into the SQL, so only literal column names may be passed. The
        // value is trimmed so padded stored text compares equal.
        return db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE 编号=?").arg(column), {no}).toString().trimmed();
    }
    Money money(const QString &no, const QString &column)
    {
        return Money::fromVariant(db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE 编号=?").arg(column), {no}));
    }
    int count(const QString &sql, const QVariantList &binds = {}) { return db().scalar(sql, binds).toInt(); }
};

// Cancellation and its undoing over every status, and the amounts refused before anything
// is written.
TEST_P(CancellationDb, RefusalsChangeNothing)
{
    // One member per status, so each refusal can target the status it is about.
    member(QStringLiteral("A"), kStatusActive);
    member(QStringLiteral("X"), kStatusCancelled);
    member(QStringLiteral("E"), kStatusExpired);
    member(QStringLiteral("L"), kStatusLost);
    struct Case {
        bool recover;
        QString number, deposit, balance, message;
        // Today by default; cases that pass QDate() check the empty-date refusal.
        QDate date = QDate::currentDate();
    };
    // Each case breaks one rule. A blank deposit " " counts as empty. 50.01 and 100.01 exceed the
    // seeded 50 and 100 by one cent. Recovery refuses both an active card and a lost one, since
    // only cancelled cards can be recovered.
    const QList<Case> cases{
        {false, QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("0"), kMsgCancelAlready},
        {false, QStringLiteral("E"), QStringLiteral("0"), QStringLiteral("0"), kMsgCancelExpired},
        {false, QStringLiteral("nobody"), QStringLiteral("0"), QStringLiteral("0"), kMsgMemberNotFound},
        {false, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("0"), kMsgCancelDateEmpty, QDate()},
        {false, QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("0"), kMsgCancelDepositEmpty},
        {false, QStringLiteral("A"), QStringLiteral("0"), QString(), kMsgCancelBalanceEmpty},
        {false, QStringLiteral("A"), QStringLiteral("50.01"), QStringLiteral("0"), kMsgCancelDepositTooMuch},
        {false, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("100.01"), kMsgCancelBalanceTooMuch},
        {false, QStringLiteral("A"), QStringLiteral("-1"), QStringLiteral("0"),
         QStringLiteral("返还办卡押金") + kMsgAmountNegativeSuffix},
        {false, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("1x"),
         QStringLiteral("返还卡内余额") + kMsgAmountNotNumberSuffix},
        {true, QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("0"), kMsgRecoverNotCancelled},
        {true, QStringLiteral("L"), QStringLiteral("0"), QStringLiteral("0"), kMsgRecoverNotCancelled},
        {true, QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("0"), kMsgRecoverDateEmpty, QDate()},
        {true, QStringLiteral("X"), QStringLiteral("-5"), QStringLiteral("0"),
         QStringLiteral("收取办卡押金") + kMsgAmountNegativeSuffix},
    };
    // All cases run against the same rows, so a refusal that wrote anything would show in the
    // checks after the loop.
    for (const Case &c : cases) {
        const CancelRequest req{c.number, c.deposit, c.balance, c.date};
        const OpResult r = c.recover ? RecoverMember(dm(), req) : CancelMember(dm(), req);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message) << c.message.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员注销信息")), 0);
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("状态")), kStatusActive);
    EXPECT_EQ(text(QStringLiteral("X"), QStringLiteral("状态")), kStatusCancelled);
    EXPECT_EQ(money(QStringLiteral("A"), QStringLiteral("卡内金额")).toString(), QStringLiteral("100.00"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[会员注销%'")), 0);
}

// A lost card is cancelled paying back part of what it holds: the rest is forfeited, uses
// and points stay. Undoing it with what was paid back leaves the card as before.
TEST_P(CancellationDb, CancelAndRecoverLeaveTheBalanceAsBefore)
{
    // Lost card with 100.10 on it and a 100 deposit. Paying back 50 of the deposit and all of the
    // balance still zeroes both columns, so the other 50 of deposit is forfeited.
    member(QStringLiteral("M"), kStatusLost, QStringLiteral("100.10"), QStringLiteral("100"));
    ASSERT_TRUE(CancelMember(dm(), {QStringLiteral("M"), QStringLiteral("50"), QStringLiteral("100.10")}).ok);
    EXPECT_EQ(text(QStringLiteral("M"), QStringLiteral("状态")), kStatusCancelled);
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("办卡押金")).isZero());
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("卡内金额")).isZero());
    EXPECT_EQ(text(QStringLiteral("M"), QStringLiteral("卡内次数")).toDouble(), 3);
    EXPECT_EQ(text(QStringLiteral("M"), QStringLiteral("积分")).toDouble(), 7);
    // The cancellation record keeps the amounts paid back, the trimmed card number and 是否恢复 false
    // until recovery.
    QSqlQuery q = db().run(QStringLiteral("SELECT 店号,会员卡号,返还办卡押金,返还卡内余额,是否恢复 FROM 会员注销信息"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), QStringLiteral("0001"));
    EXPECT_EQ(q.value(1).toString().trimmed(), QStringLiteral("CM"));
    EXPECT_EQ(Money::fromVariant(q.value(2)).toString(), QStringLiteral("50.00"));
    EXPECT_EQ(Money::fromVariant(q.value(3)).toString(), QStringLiteral("100.10"));
    EXPECT_FALSE(q.value(4).toBool());
    // Cards cancelled stay cancelled for the other operations.
    EXPECT_EQ(ReportLoss(dm(), QStringLiteral("M"), false).message, kMsgLossCancelled);
    EXPECT_EQ(ReplaceCard(dm(), {QStringLiteral("M"), QStringLiteral("NEW"), QString()}).message, kMsgReplaceCancelled);

    // Recovery takes back the full 100 deposit and 100.10 balance. The card returns as active, not
    // lost, and the same record is marked recovered with 收取充值金额 100.1.
    ASSERT_TRUE(RecoverMember(dm(), {QStringLiteral("M"), QStringLiteral("100"), QStringLiteral("100.10")}).ok);
    EXPECT_EQ(text(QStringLiteral("M"), QStringLiteral("状态")), kStatusActive);
    EXPECT_EQ(money(QStringLiteral("M"), QStringLiteral("办卡押金")).toString(), QStringLiteral("100.00"));
    EXPECT_EQ(money(QStringLiteral("M"), QStringLiteral("卡内金额")).toString(), QStringLiteral("100.10"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员注销信息 WHERE 是否恢复=? AND 收取充值金额=100.1"), {true}), 1);
    // The cancellation log names number and name only; the recovery log also carries the card
    // number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件=?"),
                    {QStringLiteral("[会员注销],编号：M;姓名：会员M")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件=?"),
                    {QStringLiteral("[会员注销恢复],编号：M;卡号：CM;姓名：会员M")}),
              1);
    // A second undoing finds the card no longer cancelled.
    EXPECT_EQ(RecoverMember(dm(), {QStringLiteral("M"), QString(), QString()}).message, kMsgRecoverNotCancelled);
}

// Undoing with nothing taken leaves no deposit and no balance; a card past its expiry comes
// back expired; an old database without the cancellation record still restores the member.
TEST_P(CancellationDb, RecoveryWithoutAmountsOrRecord)
{
    // Cancelled with nothing held and an expiry of yesterday, and no 会员注销信息 row was ever written.
    member(QStringLiteral("M"), kStatusCancelled, QStringLiteral("0"), QStringLiteral("0"));
    db().run(QStringLiteral("UPDATE 会员档案 SET 是否有期限限制=?, 到期日期=? WHERE 编号='M'"),
             {true, dateText(QDate::currentDate().addDays(-1))});
    // Empty amounts are accepted on recovery and taken as zero.
    ASSERT_TRUE(RecoverMember(dm(), {QStringLiteral("M"), QString(), QString()}).ok);
    EXPECT_EQ(text(QStringLiteral("M"), QStringLiteral("状态")), kStatusExpired);
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("办卡押金")).isZero());
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("卡内金额")).isZero());
}

// Two tills cancel the same card at once, each on its own connection: one refund only.
TEST_P(CancellationDb, TwoTillsCancelOneCard)
{
    member(QStringLiteral("M"), kStatusActive);
    // Both threads connect to the same scratch database as the fixture, so they race on one row.
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    std::atomic<int> done{0}, refusedAsCancelled{0};
    // Each thread builds its own TDM, because a connection belongs to one thread.
    auto till = [&] {
        TDM other(dataDir);
        // If a connection fails, neither counter moves and the expectations below fail rather than
        // pass by accident.
        if (!other.openWith(settings))
            return;
        other.CurrentOperatorName = QStringLiteral("收银员");
        // The right is set on the thread's own TDM, since the fixture's login applies only to
        // dm().
        other.CurrentRights.flags[kCancelRight] = true;
        const OpResult r = CancelMember(other, {QStringLiteral("M"), QStringLiteral("50"), QStringLiteral("100")});
        if (r.ok)
            ++done;
        else if (r.message == kMsgCancelAlready)
            ++refusedAsCancelled;
        // Closed explicitly before the TDM is destroyed at the end of the lambda.
        other.db().close();
    };
    std::thread a(till), b(till);
    a.join();
    b.join();
    // Exactly one till succeeds, and the loser is refused as already cancelled rather than with
    // some other error.
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(refusedAsCancelled.load(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员注销信息")), 1);
}

TEST_P(CancellationDb, DepositsPaidAndGivenBackOnce)
{
    member(QStringLiteral("M"), kStatusCancelled, QStringLiteral("0"), QStringLiteral("0"));
    // Typing −100 while paying records +100; a cancelled card may still move its deposit.
    DepositResult r = MoveDeposit(dm(), {QStringLiteral("M"), false, QStringLiteral("-100"), QStringLiteral("押'金")});
    ASSERT_TRUE(r) << r.status.message.toStdString();
    EXPECT_EQ(r.record.amount.toString(), QStringLiteral("100.00"));
    EXPECT_EQ(money(QStringLiteral("M"), QStringLiteral("办卡押金")).toString(), QStringLiteral("100.00"));
    // Returning stores the amount as negative, whatever sign was typed.
    r = MoveDeposit(dm(), {QStringLiteral("M"), true, QStringLiteral("100"), QString()});
    ASSERT_TRUE(r);
    EXPECT_EQ(r.record.amount.toString(), QStringLiteral("-100.00"));
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("办卡押金")).isZero());
    // Given back once: a second return finds nothing held.
    EXPECT_EQ(MoveDeposit(dm(), {QStringLiteral("M"), true, QStringLiteral("100"), QString()}).status.message,
              kMsgDepositReturnTooMuch);

    struct Case {
        QString amount, message;
    };
    // Each entry fails a different amount check: empty, zero, not a number, too large.
    for (const Case &c : QList<Case>{{QString(), kMsgDepositAmountEmpty},
                                     {QStringLiteral("0.00"), kMsgDepositAmountZero},
                                     {QStringLiteral("abc"), kMsgDepositAmountNotNumber},
                                     {QStringLiteral("100000000"), kMsgDepositAmountTooLarge}})
        EXPECT_EQ(MoveDeposit(dm(), {QStringLiteral("M"), false, c.amount, QString()}).status.message, c.message);
    EXPECT_EQ(MoveDeposit(dm(), {QStringLiteral("nobody"), false, QStringLiteral("1"), QString()}).status.message,
              kMsgMemberNotFound);

    // Only the pay and the return were stored, in that order; none of the refusals added a row.
    QSqlQuery q = db().run(QStringLiteral("SELECT 操作属性,金额,备注 FROM 会员办卡押金处理 ORDER BY ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), kDepositPay);
    EXPECT_EQ(Money::fromVariant(q.value(1)).toString(), QStringLiteral("100.00"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("押'金"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), kDepositReturn);
    EXPECT_EQ(Money::fromVariant(q.value(1)).toString(), QStringLiteral("-100.00"));
    EXPECT_FALSE(q.next());
    // The return log shows the signed amount, -100.00.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件=?"),
                  {QStringLiteral("[会员押金处理-退还押金],编号：M;卡号：CM;姓名：会员M;退还押金：-100.00")}),
              1);
}

// Two tills give back the same deposit at once: it leaves the shop once.
TEST_P(CancellationDb, TwoTillsGiveBackOneDeposit)
{
    // An 80 deposit that both tills try to return in full at the same moment.
    member(QStringLiteral("M"), kStatusActive, QStringLiteral("0"), QStringLiteral("80"));
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    std::atomic<int> done{0};
    auto till = [&] {
        TDM other(dataDir);
        if (!other.openWith(settings))
            return;
        other.CurrentRights.flags[kDepositRight] = true;
        if (MoveDeposit(other, {QStringLiteral("M"), true, QStringLiteral("80"), QString()}))
            ++done;
        other.db().close();
    };
    std::thread a(till), b(till);
    a.join();
    b.join();
    // One success only, the deposit at zero and a single movement row.
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(money(QStringLiteral("M"), QStringLiteral("办卡押金")).isZero());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员办卡押金处理")), 1);
}

VT_INSTANTIATE_DB_TEST(CancellationDb);

} // namespace
