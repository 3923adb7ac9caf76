/*
 * Checks the points arithmetic in two layers. Table cases test the pure functions ComputeAccrual,
 * IntroducerShare and ApplyIntroducerShare, and database cases test AccrueMemberPoints and
 * CreditIntroducerPoints on 会员档案. Remainders are PointHundredths, hundredths of a point, so 50
 * stands for 0.50 and 305 for 3.05. byAmount and byQuantity build rules that earn per yuan (method
 * 0) or per piece (method 1), and keepRemainder chooses whether fractions carry over.
 */
#include "accounts/Points.h"
#include "framework/Database.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

PointRules byAmount(double yuan, bool keep)
{
    PointRules r;
    r.method = 0;
    r.yuanPerPoint = yuan;
    r.keepRemainder = keep;
    return r;
}

PointRules byQuantity(double pieces, bool keep)
{
    PointRules r;
    r.method = 1;
    r.piecesPerPoint = pieces;
    r.keepRemainder = keep;
    return r;
}

} // namespace

TEST(Points, AccrualTable)
{
    // Each case gives ComputeAccrual the stored balance (points and remainder), a quantity and an
    // amount in cents. With remainders kept, the new units are added to the stored remainder, the
    // sum is rounded half away from zero to hundredths, and its whole part is taken: 3.333 + 0.66
    // = 3.993 → 3.99, so 3 points and 0.99 kept, and 0.50 − 0.125 = 0.375 → 0.38. With remainders
    // lost, the units are cut toward zero and the stored remainder is left alone.
    struct Case {
        const char *what;
        PointRules rules;
        double points;
        PointHundredths remainder;
        double quantity;
        std::int64_t cents;
        std::int64_t earned;
        PointHundredths newRemainder;   // R handed to the introducer credit
        double pointsAfter;
        PointHundredths storedAfter;    // 积分余数 stored afterwards
    } cases[] = {
        {"0.50 kept + 25 yuan at 10", byAmount(10, true), 7, 50, 1, 2500, 3, 0, 10, 0},
        {"15 yuan at 10, remainder lost", byAmount(10, false), 0, 0, 1, 1500, 1, 0, 1, 0},
        {"lost remainder leaves the stored one", byAmount(10, false), 2, 40, 1, 1500, 1, 0, 3, 40},
        {"0.70 + 0.30 is exactly one point", byAmount(10, true), 0, 70, 1, 300, 1, 0, 1, 0},
        {"thirds round to two decimals, kept", byAmount(3, true), 0, 66, 1, 1000, 3, 99, 3, 99},
        {"thirds round to two decimals, lost", byAmount(3, false), 0, 0, 1, 1000, 3, 0, 3, 0},
        {"half a hundredth rounds away from zero", byAmount(2, true), 0, 0, 1, 5, 0, 3, 0, 3},
        {"below one point is kept", byAmount(10, true), 5, 20, 1, 500, 0, 70, 5, 70},
        {"negative amount, kept", byAmount(10, true), 10, 50, 1, -2500, -2, 0, 8, 0},
        {"negative amount, lost truncates toward zero", byAmount(10, false), 10, 0, 1, -1500, -1, 0, 9, 0},
        {"negative amount rounds with the remainder", byAmount(10, true), 0, 50, 1, -125, 0, 38, 0, 38},
        {"positive amount on a negative remainder", byAmount(10, true), 0, -50, 1, 125, 0, -38, 0, -38},
        {"by quantity, 10 pieces at 3, lost", byQuantity(3, false), 0, 0, 10, 99900, 3, 0, 3, 0},
        {"by quantity, 10 pieces at 3, kept", byQuantity(3, true), 0, 67, 10, 0, 4, 0, 4, 0},
        {"by quantity ignores the amount", byQuantity(1, true), 0, 0, 2, 123456, 2, 0, 2, 0},
        {"a zero divisor gives nothing", byAmount(0, true), 4, 10, 1, 5000, 0, 10, 4, 10},
        // Remainders lost: the units are cut, never rounded up first.
        {"49.95 at 10, lost: 4.995 units are 4 points", byAmount(10, false), 0, 0, 1, 4995, 4, 0, 4, 0},
        {"50.05 at 10, lost", byAmount(10, false), 0, 0, 1, 5005, 5, 0, 5, 0},
        {"a return of 49.95, lost, takes back 4", byAmount(10, false), 10, 0, 1, -4995, -4, 0, 6, 0},
        {"2.95 at 0.1 yuan a point, lost", byAmount(0.1, false), 0, 0, 1, 295, 29, 0, 29, 0},
        // Remainders kept: the sum is rounded to two decimals, then cut.
        {"49.95 at 10, kept: 4.995 rounds to 5.00", byAmount(10, true), 0, 0, 1, 4995, 5, 0, 5, 0},
        {"50.05 at 10, kept: 5.005 rounds to 5.01", byAmount(10, true), 0, 0, 1, 5005, 5, 1, 5, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Money::fromCents turns the case's integer cents into the amount. In the per-piece cases
        // the amount plays no part.
        const PointAccrual a = ComputeAccrual(c.rules, {c.points, c.remainder}, c.quantity, Money::fromCents(c.cents));
        EXPECT_EQ(a.earned, c.earned);
        EXPECT_EQ(a.remainder, c.newRemainder);
        EXPECT_DOUBLE_EQ(a.after.points, c.pointsAfter);
        EXPECT_EQ(a.after.remainder, c.storedAfter);
    }
}

TEST(Points, IntroducerArithmetic)
{
    // IntroducerShare adds the earned points and the kept remainder, both in hundredths, divides
    // the sum by introducerDivisor and rounds to hundredths. A divisor of zero or below yields no
    // share at all, which is not the same as a share of zero.
    PointRules kept = byAmount(10, true);
    kept.introducerDivisor = 10;
    PointRules lost = byAmount(10, false);
    lost.introducerDivisor = 10;

    EXPECT_EQ(IntroducerShare(kept, 300, 50), 35);        // (3 + 0.50) / 10
    EXPECT_EQ(IntroducerShare(kept, 1000, 5), 101);       // 10.05 / 10 = 1.005 -> 1.01
    PointRules three = kept;
    three.introducerDivisor = 3;
    // 1.00 / 3 = 0.333, which rounds to 0.33.
    EXPECT_EQ(IntroducerShare(three, 100, 0), 33);
    PointRules none = kept;
    none.introducerDivisor = 0;
    EXPECT_FALSE(IntroducerShare(none, 300, 0).has_value());
    none.introducerDivisor = -5;
    EXPECT_FALSE(IntroducerShare(none, 300, 0).has_value());

    // ApplyIntroducerShare adds a share to an introducer's balance. With remainders kept, the
    // share joins the remainder and whole points move out, so 0.70 + 0.35 = 1.05 gives one point
    // and 0.05 left. With remainders lost, only the share's whole part, cut toward zero, is added
    // and the stored remainder is untouched, so 1.50 adds one point and −0.35 changes nothing.
    struct Case {
        const char *what;
        // A reference to the local rules kept and lost, which outlive the array.
        const PointRules &rules;
        PointBalance before;
        PointHundredths share;
        PointBalance after;
    } cases[] = {
        {"kept: remainder and share make whole points", kept, {5, 70}, 35, {6, 5}},
        {"kept: below one stays as remainder", kept, {5, 10}, 35, {5, 45}},
        {"kept: exact sum", kept, {0, 65}, 35, {1, 0}},
        {"lost: whole part of the share", lost, {5, 70}, 150, {6, 70}},
        {"lost: a fraction gives nothing", lost, {5, 70}, 35, {5, 70}},
        {"kept: a negative share takes points back", kept, {5, 10}, -35, {4, 75}},
        // A share taken back by a return mirrors the credit: the whole part of the share.
        {"lost: a negative share takes its whole part", lost, {5, 0}, -150, {4, 0}},
        {"lost: a negative fraction takes nothing", lost, {5, 0}, -35, {5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PointBalance after = ApplyIntroducerShare(c.rules, c.before, c.share);
        EXPECT_DOUBLE_EQ(after.points, c.after.points);
        EXPECT_EQ(after.remainder, c.after.remainder);
    }
}

namespace {

// Seeds members directly into 会员档案 and reads their balances back, with rules that credit
// introducers at 10 yuan a point and keep remainders.
class PointsDb : public test::DbTest {
protected:
    // Each seeded member is a 储值卡 with status 生效中 and card number C plus its number. The
    // introducer number is stored exactly as given, spaces included.
    void member(const QString &no, const QString &introducer, double points, double remainder)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,状态,介绍人编号,积分,积分余数) "
                                "VALUES (?,?,?,'储值卡','生效中',?,?,?)"),
                 {no, QStringLiteral("C") + no, QStringLiteral("会员") + no, introducer, points, remainder});
    }
    PointBalance balance(const QString &no)
    {
        QSqlQuery q = db().run(QStringLiteral("SELECT 积分,积分余数 FROM 会员档案 WHERE 编号=?"), {no});
        EXPECT_TRUE(q.next()) << no.toStdString();
        // 积分余数 is stored as a decimal and converted to hundredths, so 0.5 reads back as 50.
        return {q.value(0).toDouble(), toPointHundredths(q.value(1).toDouble())};
    }
    // divisor becomes the introducerDivisor, and multi decides whether the credit climbs past the
    // direct introducer.
    PointRules rules(bool multi, double divisor = 10)
    {
        PointRules r = byAmount(10, true);
        r.creditIntroducer = true;
        r.introducerDivisor = divisor;
        r.multiLevel = multi;
        return r;
    }
    // Earned 30 points and keeps 0.50: the direct introducer's share is 3.05.
    static PointAccrual earned() { return {30, 50, {}}; }
};

} // namespace

TEST_P(PointsDb, AccrueStoresPointsAndRemainder)
{
    member(QStringLiteral("A"), QString(), 7, 0.5);
    Transaction tx(db());
    // 25.20 yuan at 10 is 2.52 units. With A's kept 0.50 that makes 3.02, so 3 points are earned,
    // 2 hundredths are kept, and A goes from 7 to 10 points.
    const PointAccrual a = AccrueMemberPoints(db(), byAmount(10, true), QStringLiteral("A"), 1, Money::fromCents(2520));
    tx.commit();
    EXPECT_EQ(a.earned, 3);
    EXPECT_EQ(a.remainder, 2);
    EXPECT_EQ(balance(QStringLiteral("A")), (PointBalance{10, 2}));
    // An unknown member number earns nothing.
    EXPECT_EQ(AccrueMemberPoints(db(), byAmount(10, true), QStringLiteral("nobody"), 1, Money::fromCents(2500)).earned, 0);
}

TEST_P(PointsDb, IntroducerChains)
{
    // A introduced B, B introduced C; C earns.
    member(QStringLiteral("A"), QString(), 0, 0.80);
    member(QStringLiteral("B"), QStringLiteral("A"), 0, 0.20);
    // C's introducer number is stored with spaces around it and is also passed that way. The
    // credited list still reports the trimmed B.
    member(QStringLiteral("C"), QStringLiteral(" B "), 0, 0);

    // One level: B gets 3.05 on top of 0.20 -> 3 points, 0.25 left; A untouched.
    EXPECT_EQ(CreditIntroducerPoints(db(), rules(false), QStringLiteral("C"), QStringLiteral(" B "), earned()),
              QStringList{QStringLiteral("B")});
    EXPECT_EQ(balance(QStringLiteral("B")), (PointBalance{3, 25}));
    // Without multiLevel the credit stops at the direct introducer.
    EXPECT_EQ(balance(QStringLiteral("A")), (PointBalance{0, 80}));

    // Two levels: B again (0.25 + 3.05 = 3.30 -> 3 points, 0.30), then A gets
    // (3.05 + 0.30) / 10 = 0.34 on top of 0.80 -> 1 point, 0.14.
    EXPECT_EQ(CreditIntroducerPoints(db(), rules(true), QStringLiteral("C"), QStringLiteral("B"), earned()),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(balance(QStringLiteral("B")), (PointBalance{6, 30}));
    EXPECT_EQ(balance(QStringLiteral("A")), (PointBalance{1, 14}));
    // The earner's own balance is never touched by the introducer credit.
    EXPECT_EQ(balance(QStringLiteral("C")), (PointBalance{0, 0}));

    // No introducer, an unknown introducer, introducer credit off, a zero divisor: nothing.
    EXPECT_TRUE(CreditIntroducerPoints(db(), rules(true), QStringLiteral("A"), QStringLiteral("  "), earned()).isEmpty());
    EXPECT_TRUE(CreditIntroducerPoints(db(), rules(true), QStringLiteral("A"), QStringLiteral("X"), earned()).isEmpty());
    PointRules off = rules(true);
    off.creditIntroducer = false;
    EXPECT_TRUE(CreditIntroducerPoints(db(), off, QStringLiteral("C"), QStringLiteral("B"), earned()).isEmpty());
    // A zero divisor gives no share, so nobody is credited even with credit switched on.
    EXPECT_TRUE(CreditIntroducerPoints(db(), rules(true, 0), QStringLiteral("C"), QStringLiteral("B"), earned()).isEmpty());
    EXPECT_EQ(balance(QStringLiteral("B")), (PointBalance{6, 30}));
    EXPECT_EQ(balance(QStringLiteral("A")), (PointBalance{1, 14}));
}

TEST_P(PointsDb, CycleOfThreeEnds)
{
    // A introduced B, B introduced C, C introduced A.
    member(QStringLiteral("A"), QStringLiteral("C"), 0, 0);
    member(QStringLiteral("B"), QStringLiteral("A"), 0, 0);
    member(QStringLiteral("C"), QStringLiteral("B"), 0, 0);
    // D stands outside the cycle, introduced by A.
    member(QStringLiteral("D"), QStringLiteral("A"), 0, 0);

    // C earns: B, then A; the walk does not come back to C itself.
    EXPECT_EQ(CreditIntroducerPoints(db(), rules(true), QStringLiteral("C"), QStringLiteral("B"), earned()),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // D, outside the cycle, earns: A, C, B each once, then B's introducer A was credited.
    EXPECT_EQ(CreditIntroducerPoints(db(), rules(true, 1), QStringLiteral("D"), QStringLiteral("A"), {1, 0, {}}),
              (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_EQ(balance(QStringLiteral("D")), (PointBalance{0, 0}));
}

TEST_P(PointsDb, LongChainIsCreditedToItsEnd)
{
    // M1 <- M2 <- ... <- M20 <- E: longer than one read of the chain goes. M1's introducer is
    // gone, and one stored number has spaces around it.
    QStringList expected;
    // M1's introducer GONE matches no member, so the chain ends at M1. M10's introducer " M9 "
    // must still resolve to M9 after trimming.
    for (int i = 1; i <= 20; ++i) {
        const QString intro = i == 1 ? QStringLiteral("GONE")
                              : i == 10 ? QStringLiteral(" M9 ")
                                        : QStringLiteral("M%1").arg(i - 1);
        member(QStringLiteral("M%1").arg(i), intro, 2, 0);
        // Prepending builds the credit order, from the nearest introducer M20 down to M1.
        expected.prepend(QStringLiteral("M%1").arg(i));
    }
    member(QStringLiteral("E"), QStringLiteral("M20"), 0, 0);
    // A share of one point, divisor 1: every level gets one point.
    Transaction tx(db());
    // Divisor 1 and one earned point pass a share of exactly 1.00 up every level, so each of the
    // 20 members goes from 2 to 3 points with no remainder.
    EXPECT_EQ(CreditIntroducerPoints(db(), rules(true, 1), QStringLiteral("E"), QStringLiteral("M20"), {1, 0, {}}),
              expected);
    tx.commit();
    for (const QString &no : expected)
        EXPECT_EQ(balance(no), (PointBalance{3, 0})) << no.toStdString();
    EXPECT_EQ(balance(QStringLiteral("E")), (PointBalance{0, 0}));
}

VT_INSTANTIATE_DB_TEST(PointsDb);
