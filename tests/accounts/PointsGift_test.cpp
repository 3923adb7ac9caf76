/*
 * Exercises GivePointsGift on a live database. A successful gift lowers the member's points, moves
 * an article's stock and writes one row to 会员积分送礼信息. Every refusal leaves points, stock and that
 * table as they were. The PointsGiftDb fixture adds articles and wraps the call with a fixed
 * remark and date, so the cases differ only in member, points and article. The last test runs two
 * threads, each on its own connection, against one member to check that deductions made at the
 * same time never overspend.
 */
#include "AccountFixture.h"
#include "accounts/PointsGift.h"
#include "stock/Goods.h"
#include <atomic>
#include <thread>

using namespace vt;

namespace {

class PointsGiftDb : public test::AccountDb {
protected:
    // Adds one article whose barcode is "69" plus its number and whose auxiliary barcode is empty.
    // The price defaults to 12.5, and a null QVariant stores no price, which the service case
    // relies on for a gift value of 0.00.
    void goods(const QString &no, const QString &attribute, double stock, const QVariant &price = 12.5)
    {
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,条形码,辅助条码,名称,属性,零售价,库存数量) VALUES (?,?,?,?,?,?,?)"),
                 {no, QStringLiteral("69") + no, QString(), QStringLiteral("礼品") + no, attribute, price, stock});
    }
    double stock(const QString &no)
    {
        return db().scalar(QStringLiteral("SELECT 库存数量 FROM 商品档案 WHERE 编号=?"), {no}).toDouble();
    }
    double points(const QString &no) { return memberRow(no).value(QStringLiteral("积分")).toDouble(); }
    // The remark holds an apostrophe so that its quoting on insert is exercised, and each case
    // reads it back from the stored gift row.
    PointsGiftResult give(const QString &no, const QString &pts, const QString &goods = QString())
    {
        return GivePointsGift(dm(), {no, pts, goods, QStringLiteral("生日's 礼物"), QDate(2024, 3, 5)});
    }
};

} // namespace

TEST_P(PointsGiftDb, PointsAndStockMoveTogether)
{
    member({.number = QStringLiteral("M1"), .points = 100});
    goods(QStringLiteral("G1"), QStringLiteral("普通商品"), 5);
    goods(QStringLiteral("S1"), kAttrService, 0, QVariant());

    struct Case {
        QString goods, points;
        double pointsAfter, stockAfter;
        QString value;
    };
    // The cases run in order on the same member, so each balance builds on the one before: 100 −
    // 30 = 70, 70 − 20 = 50, then 50 − 50 = 0. The last case shows that a gift may take exactly
    // every remaining point.
    const Case cases[] = {
        {QStringLiteral("G1"), QStringLiteral("30"), 70, 4, QStringLiteral("12.50")},
        {QStringLiteral("S1"), QStringLiteral("20"), 50, 0, QStringLiteral("0.00")},   // a service: no stock needed or moved
        {QString(), QStringLiteral("50"), 0, 0, QStringLiteral("0.00")},              // exactly all points, no article
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.goods.toStdString());
        const PointsGiftResult r = give(QStringLiteral("M1"), c.points, c.goods);
        ASSERT_TRUE(r) << r.status.message.toStdString();
        EXPECT_DOUBLE_EQ(points(QStringLiteral("M1")), c.pointsAfter);
        if (!c.goods.isEmpty())
            EXPECT_DOUBLE_EQ(stock(c.goods), c.stockAfter);
        // The gift row with the highest ID is the one this case has just written.
        const QVariantMap t = row(QStringLiteral("SELECT * FROM 会员积分送礼信息 ORDER BY ID DESC"));
        EXPECT_EQ(t.value(QStringLiteral("商品编号")).toString(), c.goods);
        EXPECT_EQ(money(t.value(QStringLiteral("商品价值"))), c.value);
        // 原积分 holds the balance before the deduction, for example 70 + 30 = 100 in the first case.
        EXPECT_DOUBLE_EQ(t.value(QStringLiteral("原积分")).toDouble(), c.pointsAfter + c.points.toDouble());
        EXPECT_EQ(t.value(QStringLiteral("备注")).toString(), QStringLiteral("生日's 礼物"));
    }
    // Only the first case used G1, so its stock stays at 4 through the service gift and the gift
    // with no article.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("G1")), 4);
    // The log describes only the last gift, which had no article, so every article field after its
    // label is empty.
    EXPECT_EQ(lastLog(), QStringLiteral("[会员积分],编号：M1;卡号：KM1;姓名：会员M1;减少积分：50;赠送商品编号：;"
                                        "赠送商品条形码：;赠送商品辅助条码：;赠送商品名称："));
}

TEST_P(PointsGiftDb, RefusalsChangeNothing)
{
    member({.number = QStringLiteral("M1"), .points = 10});
    member({.number = QStringLiteral("X1"), .status = kStatusCancelled, .points = 10});
    member({.number = QStringLiteral("L1"), .status = kStatusLost, .points = 10});
    member({.number = QStringLiteral("E1"), .status = kStatusExpired, .points = 10});
    goods(QStringLiteral("G0"), QStringLiteral("普通商品"), 0);
    struct Case {
        QString member, points, goods, message;
    };
    const QString m1 = QStringLiteral("M1");
    // Each case is one refusal for its own reason: empty, non-numeric, zero or negative points,
    // more than the balance of 10, an article with no stock, an unknown article, and members whose
    // status is cancelled, lost or expired.
    const Case cases[] = {
        {m1, QString(), QString(), kMsgGiftPointsEmpty},
        {m1, QStringLiteral("十"), QString(), kMsgGiftPointsNotNumber},
        {m1, QStringLiteral("0"), QString(), kMsgGiftPointsZero},
        {m1, QStringLiteral("-5"), QString(), kMsgGiftPointsNegative},
        {m1, QStringLiteral("11"), QString(), kMsgGiftPointsTooMany},
        {m1, QStringLiteral("1"), QStringLiteral("G0"), kMsgGiftNoStock},
        {m1, QStringLiteral("1"), QStringLiteral("NONE"), kMsgGiftGoodsNotFound},
        {QStringLiteral("X1"), QStringLiteral("1"), QString(), kMsgGiftCancelled},
        {QStringLiteral("L1"), QStringLiteral("1"), QString(), kMsgGiftLost},
        {QStringLiteral("E1"), QStringLiteral("1"), QString(), kMsgGiftExpired},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.member + QLatin1Char('/') + c.points + QLatin1Char('/') + c.goods).toStdString());
        const PointsGiftResult r = give(c.member, c.points, c.goods);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.status.message, c.message);
    }
    // No refused case may leave behind a gift row, a changed balance or a changed stock.
    EXPECT_EQ(count(QStringLiteral("会员积分送礼信息")), 0);
    EXPECT_DOUBLE_EQ(points(QStringLiteral("M1")), 10);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("G0")), 0);
}

// Two tills spend the same member's points at once, each on its own connection: the
// member never goes below zero and every accepted deduction is recorded.
TEST_P(PointsGiftDb, TwoTillsCannotSpendMoreThanThePoints)
{
    member({.number = QStringLiteral("M1"), .points = 100});
    goods(QStringLiteral("G1"), QStringLiteral("普通商品"), 1000);
    // Both threads connect with the scratch database's settings and copy the fixture's data folder
    // and parameters, so they reach the same rows the fixture seeded.
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    const Parameters params = dm().params;
    std::atomic<int> accepted{0}, refusedForPoints{0}, otherFailures{0};
    auto till = [&] {
        TDM other(dataDir);
        QString err;
        if (!other.openWith(settings, &err)) {
            ++otherFailures;
            return;
        }
        other.params = params;
        // The right is granted on each new connection, because the gifts are attempted through
        // `other`. A refusal for lack of the right would count as an other failure.
        other.CurrentRights.flags[kPointsGiftRight] = true;
        // Two threads × 12 attempts of 7 points give 24 tries against 100 points. Fourteen can
        // succeed (98 points), and the remaining 10 find only 2 points left.
        for (int i = 0; i < 12; ++i) {
            const PointsGiftResult r = GivePointsGift(other, {QStringLiteral("M1"), QStringLiteral("7"), QStringLiteral("G1"), QString()});
            if (r)
                ++accepted;
            else if (r.status.message == kMsgGiftPointsTooMany)
                ++refusedForPoints;
            else
                ++otherFailures;
        }
        // The connection is closed inside the thread that opened and used it.
        other.db().close();
    };
    std::thread a(till), b(till);
    a.join();
    b.join();
    // Every refusal must be for too few points. A failed open or any other message counts here.
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_EQ(accepted.load(), 14);   // 14 × 7 = 98 of 100 points
    EXPECT_EQ(refusedForPoints.load(), 10);
    EXPECT_DOUBLE_EQ(points(QStringLiteral("M1")), 2);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("G1")), 1000 - 14);
    EXPECT_EQ(count(QStringLiteral("会员积分送礼信息")), 14);
}

VT_INSTANTIATE_DB_TEST(PointsGiftDb);
