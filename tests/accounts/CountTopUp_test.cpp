/*
 * Tests count top-ups on count cards. One posting writes a 会员充次 row, adds the credited uses and
 * the amount to the member's totals, awards points to the member and to the introducer, and logs
 * the event. The fixture turns gift uses on and sets the point and introducer parameters the
 * expected numbers follow from. post() fixes the date to 2024-03-05 so rows do not depend on
 * today. The refusal tests check the message and the field named for each bad input, and that
 * nothing was stored.
 */
#include "AccountFixture.h"
#include "accounts/CountTopUp.h"

using namespace vt;

namespace {

class CountTopUpDb : public test::AccountDb {
protected:
    void SetUp() override
    {
        AccountDb::SetUp();
        Parameters &p = dm().params;
        p.计次卡会员是否享受冲次增次优惠 = true;
        p.储值卡积分规则 = 1;   // stored-value top-ups earn nothing; count top-ups still do
        p.会员积分方式 = 0;
        p.会员积分_金额 = 10;
        p.是否给会员介绍人积分 = true;
        p.是否给会员介绍人积分_积分值 = 5;
    }
    CountTopUpResult post(const QString &no, const QString &counts, const QString &gift, const QString &credited,
                          const QString &amount, const QString &remark = QString())
    {
        return CountTopUp(dm(), {no, counts, gift, credited, amount, remark, QDate(2024, 3, 5)});
    }
};

} // namespace

TEST_P(CountTopUpDb, UsesTotalsPointsAndIntroducerInOnePosting)
{
    // C1 starts with 3 uses and I1 as introducer, and I1 must exist to receive points.
    member({.number = QStringLiteral("C1"), .type = kCardCount, .uses = 3, .introducer = QStringLiteral("I1")});
    member({.number = QStringLiteral("I1")});
    const CountTopUpResult r = post(QStringLiteral("C1"), QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("12"),
                                    QStringLiteral("100"), QStringLiteral("店长's 活动"));
    ASSERT_TRUE(r) << r.status.message.toStdString();

    const QVariantMap t = row(QStringLiteral("SELECT * FROM 会员充次"));
    EXPECT_EQ(t.value(QStringLiteral("会员卡号")).toString(), QStringLiteral("KC1"));
    // 卡内余次 records the uses before the top-up: 3.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("卡内余次")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("充次次数")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("赠送次数")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("实充次数")).toDouble(), 12);
    EXPECT_EQ(money(t.value(QStringLiteral("充次金额"))), QStringLiteral("100.00"));
    EXPECT_EQ(t.value(QStringLiteral("备注")).toString(), QStringLiteral("店长's 活动"));

    const QVariantMap m = memberRow(QStringLiteral("C1"));
    // 3 held + 12 credited = 15. The seeded 充次次数 1 and 充次总额 50 become 2 and 50 + 100 = 150.
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("卡内次数")).toDouble(), 15);
    EXPECT_EQ(m.value(QStringLiteral("充次次数")).toInt(), 2);
    EXPECT_EQ(money(m.value(QStringLiteral("充次总额"))), QStringLiteral("150.00"));
    // 100 paid at the 10 set in 会员积分_金额 gives 10 points, even though rule 1 stops points for
    // stored-value top-ups.
    EXPECT_DOUBLE_EQ(m.value(QStringLiteral("积分")).toDouble(), 10) << "points even with 储值卡积分规则 1";
    EXPECT_DOUBLE_EQ(memberRow(QStringLiteral("I1")).value(QStringLiteral("积分")).toDouble(), 2);
    EXPECT_EQ(lastLog(), QStringLiteral("[会员充次],编号：C1;卡号：KC1;姓名：会员C1;卡内余次：3;充次次数：10;赠送次数：2;"
                                        "实充次数：12;充次金额：100.00"));
    QStringList lines;
    const ReceiptBody body = CountTopUpReceiptBody(r.record);
    for (const auto &item : body.items())
        lines << item.text;
    // The receipt shows the new total of uses with two decimals.
    EXPECT_TRUE(lines.contains(QStringLiteral("现有总次:15.00"))) << lines.join(QLatin1Char('|')).toStdString();
}

// The credited field is what counts, whether the operator overrode it or left it empty.
TEST_P(CountTopUpDb, CreditedUses)
{
    struct Case {
        QString counts, gift, credited;
        double expected;
    };
    // The credited value overrides counts plus gift (15, not 12). When empty it becomes 10 + 2 =
    // 12, and " 4 " is trimmed to 4. The running total is 15, then 27, then 31.
    const Case cases[] = {{QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("15"), 15},
                          {QStringLiteral("10"), QStringLiteral("2"), QString(), 12},
                          {QStringLiteral("4"), QStringLiteral("0"), QStringLiteral(" 4 "), 4}};
    double expected = 0;
    member({.number = QStringLiteral("C1"), .type = kCardCount});
    for (const Case &c : cases) {
        ASSERT_TRUE(post(QStringLiteral("C1"), c.counts, c.gift, c.credited, QStringLiteral("1")));
        expected += c.expected;
        EXPECT_DOUBLE_EQ(memberRow(QStringLiteral("C1")).value(QStringLiteral("卡内次数")).toDouble(), expected);
    }
    // Without gift uses allowed a typed gift is not added to an empty credited field.
    dm().params.计次卡会员是否享受冲次增次优惠 = false;
    const CountTopUpResult r = post(QStringLiteral("C1"), QStringLiteral("5"), QStringLiteral("3"), QString(), QStringLiteral("1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.record.credited, 5);
    EXPECT_DOUBLE_EQ(r.record.gift, 0);
}

TEST_P(CountTopUpDb, RefusalsStoreNothing)
{
    member({.number = QStringLiteral("C1"), .type = kCardCount});
    member({.number = QStringLiteral("S1"), .type = kCardStored});
    member({.number = QStringLiteral("X1"), .type = kCardCount, .status = kStatusCancelled});
    member({.number = QStringLiteral("L1"), .type = kCardCount, .status = kStatusLost});
    member({.number = QStringLiteral("E1"), .type = kCardCount, .status = kStatusExpired});
    struct Case {
        QString no, counts, credited, amount, message, field;
    };
    const QString c1 = QStringLiteral("C1"), ten = QStringLiteral("10");
    // Each case pairs the message with the field the refusal points at. Member refusals cover
    // wrong card type, cancelled, lost, expired and unknown.
    const Case cases[] = {
        {c1, QString(), ten, ten, kMsgCountEmpty, kCountFieldCounts},
        {c1, QStringLiteral("0"), ten, ten, kMsgCountZero, kCountFieldCounts},
        {c1, QStringLiteral("abc"), ten, ten, QStringLiteral("充次次数必须是数字，请您重新输入"), kCountFieldCounts},
        {c1, ten, ten, QString(), kMsgCountAmountEmpty, kCountFieldAmount},
        {c1, ten, ten, QStringLiteral("1x"), QStringLiteral("充次金额必须是数字，请您重新输入"), kCountFieldAmount},
        // Refused before anything is stored, not after the record and the points.
        {c1, ten, QStringLiteral("12.5"), ten, kMsgCountCreditedNotWhole, kCountFieldCredited},
        {c1, ten, QStringLiteral("十二"), ten, QStringLiteral("实充次数必须是数字，请您重新输入"), kCountFieldCredited},
        {QStringLiteral("S1"), ten, ten, ten, kMsgCountNotCountCard, kCountFieldMember},
        {QStringLiteral("X1"), ten, ten, ten, kMsgCountCancelled, kCountFieldMember},
        {QStringLiteral("L1"), ten, ten, ten, kMsgCountLost, kCountFieldMember},
        {QStringLiteral("E1"), ten, ten, ten, kMsgCountExpired, kCountFieldMember},
        {QStringLiteral("NOBODY"), ten, ten, ten, kMsgMemberNotFound, kCountFieldMember},
    };
    for (const Case &c : cases) {
        // Every case posts a gift of "0", so only the varied field can cause the refusal.
        const CountTopUpResult r = post(c.no, c.counts, QStringLiteral("0"), c.credited, c.amount);
        EXPECT_FALSE(r) << c.no.toStdString() << " " << c.counts.toStdString();
        EXPECT_EQ(r.status.message, c.message);
        EXPECT_EQ(r.status.field, c.field);
    }
    // No top-up row and no points, even for the credited refusals that are checked after the
    // numbers are parsed.
    EXPECT_EQ(count(QStringLiteral("会员充次")), 0);
    EXPECT_DOUBLE_EQ(memberRow(QStringLiteral("C1")).value(QStringLiteral("积分")).toDouble(), 0);

    // Without the right the call is refused with kMsgNoRight even though the inputs are valid.
    dm().CurrentRights.flags[kCountTopUpRight] = false;
    EXPECT_EQ(post(QStringLiteral("C1"), ten, QString(), ten, ten).status.message, kMsgNoRight);
}

VT_INSTANTIATE_DB_TEST(CountTopUpDb);
