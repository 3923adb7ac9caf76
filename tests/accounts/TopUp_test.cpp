/*
 * Tests the TopUp posting against each database kind the test harness provides. TopUpDb logs in,
 * sets the shop number and the gift, points and introducer parameters, and adds one member level,
 * 银卡, that covers 5 to 1000 points. Each member is stored with 2 earlier top-ups totalling 300, a
 * points remainder of 0.4, and padded card and name fields. The tests check the written 会员充值 row,
 * the member's counters and points, the introducer, the log line, every refusal leaving the data
 * unchanged, two threads topping up one card on separate connections, a locked database, and exact
 * decimal balances.
 */
#include "accounts/TopUp.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

using namespace vt;

namespace {

class TopUpDb : public test::DbTest {
protected:
    // The base SetUp runs first because db() and dm() depend on it.
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        Parameters &p = dm().params;
        p.店铺编号 = QStringLiteral("0001");
        p.储值卡会员是否享受冲值增值优惠 = true;
        p.储值卡积分规则 = 0;
        p.会员积分方式 = 0;
        p.会员积分_金额 = 10;
        p.会员积分剩余金额累计到下次积分 = false;
        p.是否给会员介绍人积分 = true;
        p.是否给会员介绍人积分_积分值 = 5;
        p.是否允许会员多级积分 = false;
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) "
                                "VALUES ('银卡',5,1000,95)"));
    }

    // Card numbers and names are stored with surrounding spaces, so the top-up row must show them
    // trimmed, for example KM1. The balance passes through Money::parse and so must be a valid
    // number.
    void member(const QString &no, const QString &type, const QString &status, const QString &balance,
                const QString &introducer = QString())
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,充值次数,充值总额,积分,积分余数,"
                                "介绍人编号,是否根据积分自动升级) VALUES (?,?,?,?,'普通',?,?,2,300,0,0.4,?,?)"),
                 {no, QStringLiteral(" K") + no + QLatin1Char(' '), QStringLiteral(" 会员") + no + QLatin1Char(' '), type,
                  status, Money::parse(balance)->toVariant(), introducer, true});
    }

    // Returns the first row only, keyed by column name, or an empty map when the query returns no
    // row.
    QVariantMap row(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = db().run(sql, binds);
        QVariantMap m;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i), q.value(i));
        return m;
    }
    QVariantMap memberRow(const QString &no) { return row(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?"), {no}); }
    int topUpCount() { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员充值")).toInt(); }
    static Money money(const QVariant &v) { return Money::fromVariant(v); }

    // The date is fixed at 2024-03-05 so the stored 充值日期 can be compared exactly.
    TopUpResult topUp(const QString &no, const QString &amount, const QString &gift = QString(),
                      const QString &remark = QString())
    {
        return TopUp(dm(), {no, amount, gift, remark, QDate(2024, 3, 5)});
    }
};

} // namespace

TEST_P(TopUpDb, AmountAndGiftChangeEveryColumn)
{
    member(QStringLiteral("M1"), kCardStored, kStatusActive, QStringLiteral("50"), QStringLiteral("I1"));
    member(QStringLiteral("I1"), kCardStored, kStatusActive, QStringLiteral("0"));

    // The amount has spaces around it and must still be read as 100.
    const TopUpResult r = topUp(QStringLiteral("M1"), QStringLiteral(" 100 "), QStringLiteral("20"), QStringLiteral("店长's 活动"));
    ASSERT_TRUE(r) << r.status.message.toStdString();

    const QVariantMap t = row(QStringLiteral("SELECT * FROM 会员充值"));
    EXPECT_EQ(t.value(QStringLiteral("店号")).toString(), QStringLiteral("0001"));
    EXPECT_EQ(t.value(QStringLiteral("会员编号")).toString(), QStringLiteral("M1"));
    EXPECT_EQ(t.value(QStringLiteral("会员卡号")).toString(), QStringLiteral("KM1"));
    EXPECT_EQ(t.value(QStringLiteral("会员姓名")).toString(), QStringLiteral("会员M1"));
    EXPECT_EQ(money(t.value(QStringLiteral("卡内余额"))).toString(), QStringLiteral("50.00"));
    EXPECT_EQ(money(t.value(QStringLiteral("充值金额"))).toString(), QStringLiteral("100.00"));
    EXPECT_EQ(money(t.value(QStringLiteral("赠送金额"))).toString(), QStringLiteral("20.00"));
    EXPECT_EQ(money(t.value(QStringLiteral("实充总额"))).toString(), QStringLiteral("120.00"));
    EXPECT_EQ(variantToDate(t.value(QStringLiteral("充值日期"))), QDate(2024, 3, 5));
    EXPECT_EQ(t.value(QStringLiteral("操作员")).toString(), schema::kAdminName);
    EXPECT_EQ(t.value(QStringLiteral("备注")).toString(), QStringLiteral("店长's 活动"));

    // The balance is 50 + 100 + 20 = 170. The count goes from 2 to 3, and 充值总额 from 300 to 400,
    // because the gift is not added to it.
    const QVariantMap m = memberRow(QStringLiteral("M1"));
    EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))).toString(), QStringLiteral("170.00"));
    EXPECT_EQ(m.value(QStringLiteral("充值次数")).toInt(), 3);
    EXPECT_EQ(money(m.value(QStringLiteral("充值总额"))).toString(), QStringLiteral("400.00"));
    // 100 yuan at 10 per point; the remainder is not kept, so the stored 0.40 stays.
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分余数")).toDouble(), 0.4);
    // Ten points fall inside the 5–1000 range of 银卡, and the member allows automatic upgrade, so
    // the level moves up from 普通.
    EXPECT_EQ(m.value(QStringLiteral("级别")).toString(), QStringLiteral("银卡"));
    // The introducer gets 10 / 5 = 2 points.
    EXPECT_DOUBLE_EQ(memberRow(QStringLiteral("I1")).value(QStringLiteral("积分")).toDouble(), 2);

    EXPECT_EQ(r.record.balanceAfter().toString(), QStringLiteral("170.00"));
    const QString log = db().scalar(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID DESC")).toString();
    EXPECT_EQ(log, QStringLiteral("[会员充值],编号：M1;卡号：KM1;姓名：会员M1;卡内余额：50.00;充值金额：100.00;"
                                  "赠送金额：20.00;实充总额：120.00"));
}

TEST_P(TopUpDb, ParameterVariants)
{
    member(QStringLiteral("M1"), kCardStored, kStatusActive, QStringLiteral("-30"));

    // Gift off: whatever the gift field holds, nothing is given.
    dm().params.储值卡会员是否享受冲值增值优惠 = false;
    // With the gift off, even an unreadable gift text is ignored instead of refused. The −30
    // balance plus 50 gives 20, and 50 at 10 per point gives 5 points.
    ASSERT_TRUE(topUp(QStringLiteral("M1"), QStringLiteral("50"), QStringLiteral("abc")));
    QVariantMap m = memberRow(QStringLiteral("M1"));
    EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))).toString(), QStringLiteral("20.00"));   // the debt is paid
    EXPECT_EQ(money(row(QStringLiteral("SELECT 赠送金额 FROM 会员充值")).value(QStringLiteral("赠送金额"))), Money());
    EXPECT_EQ(money(row(QStringLiteral("SELECT 卡内余额 FROM 会员充值")).value(QStringLiteral("卡内余额"))).toString(),
              QStringLiteral("-30.00"));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分")).toDouble(), 5);

    // Two top-ups of 15 with the remainder lost give one point each.
    ASSERT_TRUE(topUp(QStringLiteral("M1"), QStringLiteral("15")));
    ASSERT_TRUE(topUp(QStringLiteral("M1"), QStringLiteral("15")));
    EXPECT_DOUBLE_EQ(memberRow(QStringLiteral("M1")).value(QStringLiteral("积分")).toDouble(), 7);

    // Points at consumption: top-ups give no points and change no level.
    dm().params.储值卡积分规则 = 1;
    db().run(QStringLiteral("UPDATE 会员档案 SET 级别='普通' WHERE 编号='M1'"));
    ASSERT_TRUE(topUp(QStringLiteral("M1"), QStringLiteral("500")));
    m = memberRow(QStringLiteral("M1"));
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分")).toDouble(), 7);
    EXPECT_EQ(m.value(QStringLiteral("级别")).toString(), QStringLiteral("普通"));
    EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))).toString(), QStringLiteral("550.00"));
    EXPECT_EQ(m.value(QStringLiteral("充值次数")).toInt(), 6);
    // A positive balance gives no notice, while a negative one is shown with two decimals.
    EXPECT_EQ(TopUpDebtNotice(m), QString());
    EXPECT_EQ(TopUpDebtNotice({{QStringLiteral("卡内金额"), -30.5}}), QStringLiteral("【注意】该会员卡内已欠款金额达：￥-30.50 元"));
}

TEST_P(TopUpDb, RefusalsChangeNothing)
{
    member(QStringLiteral("OK"), kCardStored, kStatusActive, QStringLiteral("10"));
    member(QStringLiteral("X1"), kCardStored, kStatusCancelled, QStringLiteral("10"));
    member(QStringLiteral("X2"), kCardCount, kStatusCancelled, QStringLiteral("10"));
    member(QStringLiteral("L1"), kCardStored, kStatusLost, QStringLiteral("10"));
    member(QStringLiteral("E1"), kCardStored, kStatusExpired, QStringLiteral("10"));
    member(QStringLiteral("C1"), kCardCount, kStatusActive, QStringLiteral("10"));
    member(QStringLiteral("D1"), kCardDiscount, kStatusActive, QStringLiteral("10"));

    // Each case names the message and the field the refusal points at, so a window can send focus
    // back to that field.
    struct Case {
        QString member, amount, gift, message, field;
    } cases[] = {
        {QStringLiteral("X1"), QStringLiteral("10"), {}, kMsgTopUpCancelled, kTopUpFieldMember},
        {QStringLiteral("X2"), QStringLiteral("10"), {}, kMsgTopUpCancelled, kTopUpFieldMember},
        {QStringLiteral("L1"), QStringLiteral("10"), {}, kMsgTopUpLost, kTopUpFieldMember},
        {QStringLiteral("E1"), QStringLiteral("10"), {}, kMsgTopUpExpired, kTopUpFieldMember},
        {QStringLiteral("C1"), QStringLiteral("10"), {}, kMsgTopUpNotStored, kTopUpFieldMember},
        {QStringLiteral("D1"), QStringLiteral("10"), {}, kMsgTopUpNotStored, kTopUpFieldMember},
        {QStringLiteral("00000"), QStringLiteral("10"), {}, kMsgTopUpNotStored, kTopUpFieldMember},
        {QStringLiteral("nobody"), QStringLiteral("10"), {}, kMsgMemberNotFound, kTopUpFieldMember},
        {QStringLiteral("OK"), QStringLiteral("  "), {}, kMsgTopUpAmountEmpty, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("0"), {}, kMsgTopUpAmountZero, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("-0.00"), {}, kMsgTopUpAmountZero, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("1-2"), {}, kMsgTopUpAmountNotNumber, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("."), {}, kMsgTopUpAmountNotNumber, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("10' OR 1=1"), {}, kMsgTopUpAmountNotNumber, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("100000000"), {}, kMsgTopUpAmountTooLarge, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("9999999999999999999"), {}, kMsgTopUpAmountNotNumber, kTopUpFieldAmount},
        {QStringLiteral("OK"), QStringLiteral("10"), QStringLiteral("2..0"), kMsgTopUpGiftNotNumber, kTopUpFieldGift},
        {QStringLiteral("OK"), QStringLiteral("10"), QStringLiteral("-100000000"), kMsgTopUpGiftTooLarge, kTopUpFieldGift},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.member + QLatin1Char('/') + c.amount + QLatin1Char('/') + c.gift).toStdString());
        const TopUpResult r = topUp(c.member, c.amount, c.gift);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.status.message, c.message);
        EXPECT_EQ(r.status.field, c.field);
    }
    // Without the right, nothing either.
    dm().CurrentRights.flags[kTopUpRight] = false;
    EXPECT_EQ(topUp(QStringLiteral("OK"), QStringLiteral("10")).status.message, kMsgTopUpNoRight);

    // None of the refusals above wrote a top-up row or a log line, or changed the member's
    // balance, count or points.
    EXPECT_EQ(topUpCount(), 0);
    const QVariantMap ok = memberRow(QStringLiteral("OK"));
    EXPECT_EQ(money(ok.value(QStringLiteral("卡内金额"))).toString(), QStringLiteral("10.00"));
    EXPECT_EQ(ok.value(QStringLiteral("充值次数")).toInt(), 2);
    EXPECT_DOUBLE_EQ(ok.value(QStringLiteral("积分")).toDouble(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[会员充值]%'")).toInt(), 0);
}

// Two tills top up the same card at once, each on its own connection: every amount arrives.
TEST_P(TopUpDb, ConcurrentTopUpsOfOneCard)
{
    // Each thread opens its own TDM on the same database settings with copied parameters. A
    // failure to open counts as a failure but records no message.
    member(QStringLiteral("M1"), kCardStored, kStatusActive, QStringLiteral("0"), QStringLiteral("I1"));
    member(QStringLiteral("I1"), kCardStored, kStatusActive, QStringLiteral("0"));
    constexpr int kEach = 15;
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    const Parameters params = dm().params;
    std::atomic<int> failures{0};
    std::string firstError;
    std::mutex errorLock;
    // Failures are counted atomically, and the first error text is kept under the mutex so both
    // threads can report safely.
    auto till = [&](const QString &amount) {
        TDM other(dataDir);
        QString err;
        if (!other.openWith(settings, &err)) {
            ++failures;
            return;
        }
        other.params = params;
        other.CurrentOperatorName = QStringLiteral("收银员");
        other.CurrentRights.flags[kTopUpRight] = true;
        for (int i = 0; i < kEach; ++i) {
            const TopUpResult r = TopUp(other, {QStringLiteral("M1"), amount, QStringLiteral("1"), QString()});
            if (!r) {
                ++failures;
                std::lock_guard<std::mutex> g(errorLock);
                if (firstError.empty())
                    firstError = r.status.message.toStdString();
            }
        }
        other.db().close();
    };
    std::thread a(till, QStringLiteral("10"));
    std::thread b(till, QStringLiteral("20"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0) << firstError;

    const QVariantMap m = memberRow(QStringLiteral("M1"));
    // Each top-up adds its amount plus the gift of 1.
    EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))).toString(), Money::fromCents(kEach * (1100 + 2100)).toString());
    EXPECT_EQ(m.value(QStringLiteral("充值次数")).toInt(), 2 + 2 * kEach);
    EXPECT_EQ(money(m.value(QStringLiteral("充值总额"))).toString(), Money::fromCents(30000 + kEach * 3000).toString());
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分")).toDouble(), kEach * (1 + 2));
    EXPECT_EQ(topUpCount(), 2 * kEach);
    // Each row's balance before is what the previous top-up left: the balances chain.
    QSqlQuery q = db().run(QStringLiteral("SELECT 卡内余额, 实充总额 FROM 会员充值 ORDER BY 卡内余额"));
    Money expected;
    while (q.next()) {
        EXPECT_EQ(money(q.value(0)), expected);
        expected += money(q.value(1));
    }
}

// Another till holds the lock longer than this one waits: the top-up fails with the
// database's reason, in Chinese first, and nothing of it is stored.
TEST_P(TopUpDb, BusyDatabaseSaysSo)
{
    member(QStringLiteral("M1"), kCardStored, kStatusActive, QStringLiteral("5"));
    ConnectionSettings settings = m_module->scratch.settings();
    // Waiting at most 200 ms makes the blocked top-up fail quickly instead of hanging the test.
    settings.busyTimeoutMs = 200;
    TDM till(dm().folder().root());
    QString err;
    ASSERT_TRUE(till.openWith(settings, &err)) << err.toStdString();
    till.params = dm().params;
    till.CurrentRights.flags[kTopUpRight] = true;

    Database other;
    ASSERT_TRUE(other.open(settings));
    {
        // The open transaction on the other connection holds a write on M1 while the top-up runs
        // on its own connection.
        Transaction hold(other);
        other.run(QStringLiteral("UPDATE 会员档案 SET 备注='另一台收银机' WHERE 编号='M1'"));
        const TopUpResult r = TopUp(till, {QStringLiteral("M1"), QStringLiteral("10"), QString(), QString()});
        EXPECT_FALSE(r);
        EXPECT_TRUE(r.status.message.startsWith(kMsgDatabaseBusy)) << r.status.message.toStdString();
        // The message must be longer than the prefix plus one character, so text from the database
        // follows the busy message.
        EXPECT_GT(r.status.message.size(), kMsgDatabaseBusy.size() + 1) << "the database's own text follows";
    }
    // Once the holding transaction's scope has ended, the member still shows 5.00 and no top-up
    // row exists.
    EXPECT_EQ(topUpCount(), 0);
    EXPECT_EQ(money(memberRow(QStringLiteral("M1")).value(QStringLiteral("卡内金额"))).toString(), QStringLiteral("5.00"));
}

// Three top-ups of 0.10 leave a balance the database finds as 0.30, not 0.30000000000000004.
TEST_P(TopUpDb, BalanceComparesAsShown)
{
    member(QStringLiteral("M1"), kCardStored, kStatusActive, QStringLiteral("0"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(topUp(QStringLiteral("M1"), QStringLiteral("0.10")));
    // The comparison binds exact cent values: three × 0.10 = 0.30 for the balance, and 300 + 0.30
    // = 300.30 for 充值总额. Exactly one row must match.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 卡内金额=? AND 充值总额=?"),
                          {Money::fromCents(30).toVariant(), Money::fromCents(30030).toVariant()}).toInt(),
              1);
}

VT_INSTANTIATE_DB_TEST(TopUpDb);
