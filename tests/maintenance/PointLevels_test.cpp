// A member's level follows his points after every operation that moves them, and the
// walk-in member's level (0 to 0 points) is never given to a card member.
#include "LedgerPostings.h"
#include "app/Rights.h"
#include "members/Levels.h"
#include "sales/ReturnTicket.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

class PointLevels : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().CurrentOperatorNo = QStringLiteral("0001");
        dm().TillNo = QStringLiteral("001");
        test::ledgerParameters(dm());   // one point per 10 yuan, remainders lost
        db().run(QStringLiteral("UPDATE 会员级别 SET 折扣率=98 WHERE 级别名称=?"), {schema::kWalkInName});
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES "
                                "('普通',1,999,95),('银卡',1000,4999,90)"));
        member("A", kCardStored, 1005, "银卡");
        member("B", kCardDiscount, 0, "普通");
        member("C", kCardStored, 0, "普通");
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,是否参与打折,"
                                "是否参与计次,销售数量,销售总额,是否注销) VALUES ('G1','品G1','普通商品','食品',100,4,20,0,?,?,?,0,0,?)"),
                 {true, false, false, false});
    }
    void member(const char *no, const QString &type, double points, const char *level)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额,"
                                "充值次数,充值总额,充次次数,充次总额,是否根据积分自动升级) VALUES (?,?,?,?,?,?,0,0,?,0,0,0,0,0,0,0,?)"),
                 {QString::fromUtf8(no), QStringLiteral("K") + QString::fromUtf8(no), QStringLiteral("会员") + QString::fromUtf8(no),
                  type, QString::fromUtf8(level), kStatusActive, points, true});
    }
    QString level(const char *no)
    {
        return db().scalar(QStringLiteral("SELECT 级别 FROM 会员档案 WHERE 编号=?"), {QString::fromUtf8(no)}).toString();
    }
    double points(const char *no)
    {
        return db().scalar(QStringLiteral("SELECT 积分 FROM 会员档案 WHERE 编号=?"), {QString::fromUtf8(no)}).toDouble();
    }
};

} // namespace

TEST_P(PointLevels, EveryPointMoveSetsTheLevel)
{
    // A points gift: 1005 -> 995 leaves 银卡.
    ASSERT_TRUE(GivePointsGift(dm(), {QStringLiteral("A"), QStringLiteral("10"), {}, {}}).status.ok);
    EXPECT_EQ(points("A"), 995);
    EXPECT_EQ(level("A"), QStringLiteral("普通"));

    // A top-up earning points (stored-value cards earn at top-up): back to 1000, 银卡.
    ASSERT_TRUE(TopUp(dm(), {QStringLiteral("A"), QStringLiteral("50"), {}, {}}).status.ok);
    EXPECT_EQ(points("A"), 1000);
    EXPECT_EQ(level("A"), QStringLiteral("银卡"));

    // A sale of 20.00 gives B 2 points; its return takes them back to 0. With 0 points B
    // is in the walk-in level's band only, and keeps 普通 (95) instead of 无卡会员 (98).
    PostSaleResult sold;
    ASSERT_TRUE(test::postLedgerSale(dm(), QStringLiteral("B"), {{QStringLiteral("G1"), QStringLiteral("1")}}, QStringLiteral("0"), &sold).ok);
    EXPECT_EQ(points("B"), 2);
    ReturnTicket back;
    back.start(QStringLiteral("NO.R"), QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
    ASSERT_TRUE(back.setMember(test::ledgerMember(dm(), QStringLiteral("B"))).ok);
    bool found = false;
    back.addLines(LoadReturnableLines(db(), sold.record.number, &found, nullptr));
    const PostReturnResult returned = PostReturn(dm(), back, {back.total(), back.total(), Money(), QString()});
    ASSERT_TRUE(returned.status.ok) << returned.status.message.toStdString();
    EXPECT_EQ(points("B"), 0);
    EXPECT_EQ(level("B"), QStringLiteral("普通"));
    EXPECT_EQ(LevelRate(db(), level("B")), 95);

    // The fix-ups over every member and over named ones alike.
    FixMemberPointsAndLevels(db());
    FixMemberPointsAndLevels(db(), {QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(level("B"), QStringLiteral("普通"));
    EXPECT_EQ(level("C"), QStringLiteral("普通"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 级别 FROM 会员档案 WHERE 类型=?"), {schema::kWalkInName}).toString(),
              schema::kWalkInName);

    // A level edit refits every member whose points another band now holds.
    db().run(QStringLiteral("UPDATE 会员档案 SET 积分=1200 WHERE 编号='C'"));
    dm().CurrentRights = *LoadRights(db(), schema::kAdminRightsType);
    const qint64 silver = db().scalar(QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称='银卡'")).toLongLong();
    ASSERT_TRUE(SaveLevel(dm(), {silver, QStringLiteral("银卡"), QStringLiteral("1000"), QStringLiteral("4999"),
                                 QStringLiteral("90"), QStringLiteral("银卡")})
                    .ok);
    EXPECT_EQ(level("C"), QStringLiteral("银卡"));
    EXPECT_EQ(level("A"), QStringLiteral("银卡"));
}

VT_INSTANTIATE_DB_TEST(PointLevels);
