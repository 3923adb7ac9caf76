#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "members/Levels.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

class LevelsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm().CurrentRights = *LoadRights(db(), schema::kAdminRightsType);
    }
    void addLevel(const QString &name, int lower, int upper, int rate = 100)
    {
        // The bound columns contain parentheses in their names, so they are double-quoted; the
        // rate defaults to 100.
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,?,?,?)"),
                 {name, lower, upper, rate});
    }
    void addMember(const QString &no, double points, bool autoUp, const QVariant &level,
                   double qty = 0, double total = 0)
    {
        // Every member is an active 储值卡 with an empty card number; a null level lets a test start
        // a member with no level.
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,积分,是否根据积分自动升级,购买数量,购买总额,状态) "
                                "VALUES (?,'',?,'储值卡',?,?,?,?,?,'生效中')"),
                 {no, QStringLiteral("会员") + no, level, points, autoUp, qty, total});
    }
    QVariant col(const QString &no, const QString &column)
    {
        // The column name is spliced into the SQL, so only the fixed column names used by these
        // tests go here.
        return db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE 编号=?").arg(column), {no});
    }
    int logCount(const QString &like)
    {
        // Appends % so that a test can match a log event by its opening text alone.
        return db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件 LIKE ?"), {like + QLatin1Char('%')}).toInt();
    }
};

TEST_P(LevelsDb, FixUpClampsTotalsAndMovesAutoMembersToTheirBand)
{
    addLevel(QStringLiteral("A"), 0, 999, 95);
    addLevel(QStringLiteral("B"), 1000, 4999, 90);
    addLevel(QStringLiteral("C"), 5000, 99999, 80);
    addLevel(QStringLiteral("D"), 4000, 6000, 85);   // overlaps B and C, created last
    // Each case is a starting row and the row expected after the fix-up. Band edges are inclusive:
    // m2 at 999 stays in A. m3's 120000 lies above every upper bound, so it keeps A. m6's -5 is
    // first clamped to 0, which then falls in A.
    struct Case {
        const char *no;
        double points;
        bool autoUp;
        QVariant level;
        double qty, total;
        // X is not a defined band; members with upgrade off keep whatever level they hold.
        const char *wantLevel;
        // A negative quantity resets both quantity and total (m9: -2 and 50 become 0 and 0); a
        // negative total resets only itself (m10 keeps its quantity of 3).
        double wantPoints, wantQty, wantTotal;
    } cases[] = {
        {"m1", 1200, true, QStringLiteral("A"), 0, 0, "B", 1200, 0, 0},          // upgrade
        {"m2", 999, true, QStringLiteral("A"), 0, 0, "A", 999, 0, 0},            // top of A stays A
        {"m3", 120000, true, QStringLiteral("A"), 0, 0, "A", 120000, 0, 0},      // in no band
        {"m4", 1200, false, QStringLiteral("A"), 0, 0, "A", 1200, 0, 0},         // upgrade off
        {"m5", 10, true, QStringLiteral("C"), 0, 0, "A", 10, 0, 0},              // moves down
        {"m6", -5, true, QStringLiteral("B"), 0, 0, "A", 0, 0, 0},               // clamped, then A
        {"m7", 1000, true, QVariant(), 0, 0, "B", 1000, 0, 0},                   // no level yet
        {"m8", 4500, true, QStringLiteral("A"), 0, 0, "D", 4500, 0, 0},          // overlap: highest ID
        {"m9", 0, false, QStringLiteral("X"), -2, 50, "X", 0, 0, 0},             // negative qty resets both
        {"m10", 0, false, QStringLiteral("X"), 3, -7.5, "X", 0, 3, 0},           // negative total alone
        {"m11", -3, false, QStringLiteral("X"), 3, 7.5, "X", 0, 3, 7.5},         // upgrade off: points still clamped
    };
    // The pass over every member and the one statement for named members (a posting's)
    // give the same rows.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named members" : "every member");
        // Only the case rows are removed, so each pass starts from the same rows while the seeded
        // members stay.
        db().run(QStringLiteral("DELETE FROM 会员档案 WHERE 编号 LIKE 'm%'"));
        QStringList numbers;
        for (const Case &c : cases) {
            addMember(QString::fromUtf8(c.no), c.points, c.autoUp, c.level, c.qty, c.total);
            numbers << QString::fromUtf8(c.no);
        }

        // Both overloads get the same rows and must give the same result.
        if (named)
            FixMemberPointsAndLevels(db(), numbers);
        else
            FixMemberPointsAndLevels(db());

        for (const Case &c : cases) {
            const QString no = QString::fromUtf8(c.no);
            SCOPED_TRACE(c.no);
            EXPECT_EQ(col(no, QStringLiteral("级别")).toString(), QString::fromUtf8(c.wantLevel));
            EXPECT_DOUBLE_EQ(col(no, QStringLiteral("积分")).toDouble(), c.wantPoints);
            EXPECT_DOUBLE_EQ(col(no, QStringLiteral("购买数量")).toDouble(), c.wantQty);
            EXPECT_DOUBLE_EQ(col(no, QStringLiteral("购买总额")).toDouble(), c.wantTotal);
        }
    }
    // The walk-in member (upgrade off in the seed) keeps its level.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 级别 FROM 会员档案 WHERE 类型='无卡会员'")).toString(), schema::kWalkInName);
}

TEST_P(LevelsDb, FixUpOfNamedMembersLeavesTheOthers)
{
    addLevel(QStringLiteral("A"), 0, 999);
    addLevel(QStringLiteral("B"), 1000, 4999);
    addMember(QStringLiteral("m1"), 1500, true, QStringLiteral("A"), -1, 5);
    addMember(QStringLiteral("m2"), 1500, true, QStringLiteral("A"), -1, 5);
    addMember(QStringLiteral("m3"), -4, true, QStringLiteral("B"));
    // The numbers are trimmed (" m1 " finds m1) and the empty entry is ignored. m2 is not named,
    // so it keeps its negative quantity and level A despite its 1500 points.
    FixMemberPointsAndLevels(db(), {QStringLiteral(" m1 "), QStringLiteral("m3"), QString()});
    EXPECT_EQ(col(QStringLiteral("m1"), QStringLiteral("级别")).toString(), QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(col(QStringLiteral("m1"), QStringLiteral("购买总额")).toDouble(), 0.0);
    EXPECT_EQ(col(QStringLiteral("m3"), QStringLiteral("级别")).toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(col(QStringLiteral("m3"), QStringLiteral("积分")).toDouble(), 0.0);
    EXPECT_EQ(col(QStringLiteral("m2"), QStringLiteral("级别")).toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(col(QStringLiteral("m2"), QStringLiteral("购买数量")).toDouble(), -1.0);
}

TEST_P(LevelsDb, FixUpJoinsTheCallersTransaction)
{
    addLevel(QStringLiteral("A"), 0, 999);
    addLevel(QStringLiteral("B"), 1000, 4999);
    addMember(QStringLiteral("m1"), 1500, true, QStringLiteral("A"));
    {
        // The transaction goes out of scope without commit. m1 returning to A shows that the
        // fix-up ran inside the open transaction and did not commit on its own.
        Transaction tx(db());
        FixMemberPointsAndLevels(db());
        // the posting fails after the fix-up: nothing of it stays
    }
    EXPECT_EQ(col(QStringLiteral("m1"), QStringLiteral("级别")).toString(), QStringLiteral("A"));
}

TEST_P(LevelsDb, NewLevelStartsAtThePreviousUpperBound)
{
    // This also removes the walk-in level. With no bands, NewLevelBounds gives no lower bound and
    // an upper bound of 0.
    db().run(QStringLiteral("DELETE FROM 会员级别"));
    LevelBounds b = NewLevelBounds(db());
    EXPECT_FALSE(b.lower.has_value());
    EXPECT_EQ(b.upper, 0);

    qint64 id = 0;
    // The fields are ID (0 for new), name, lower, upper, rate as text, and the previous name,
    // which is empty for a new level.
    ASSERT_TRUE(SaveLevel(dm(), {0, QStringLiteral("普通"), QStringLiteral("0"), QStringLiteral("999"), QStringLiteral("100"), {}}, &id).ok);
    EXPECT_GT(id, 0);
    // A new band applies at once to the auto-upgrading members whose points it holds.
    addMember(QStringLiteral("m1"), 1500, true, QStringLiteral("普通"));
    addMember(QStringLiteral("m2"), 1500, false, QStringLiteral("普通"));
    // Saving 银卡 at 1000–4999 moves m1 (1500 points, upgrade on) out of 普通 at once; m2, with
    // upgrade off, stays.
    ASSERT_TRUE(SaveLevel(dm(), {0, QStringLiteral("银卡"), QStringLiteral("1000"), QStringLiteral("4999"), QStringLiteral("95"), {}}).ok);
    EXPECT_EQ(col(QStringLiteral("m1"), QStringLiteral("级别")).toString(), QStringLiteral("银卡"));
    EXPECT_EQ(col(QStringLiteral("m2"), QStringLiteral("级别")).toString(), QStringLiteral("普通"));
    // After bands 0–999 and 1000–4999, the suggestion starts at the highest upper bound, 4999, and
    // leaves the upper bound open.
    b = NewLevelBounds(db());
    EXPECT_EQ(b.lower, 4999);
    EXPECT_FALSE(b.upper.has_value());
    EXPECT_EQ(LevelNames(db()), (QStringList{QStringLiteral("普通"), QStringLiteral("银卡")}));
    EXPECT_EQ(LevelRate(db(), QStringLiteral("银卡")), 95);
    // An unknown level name gives the full rate of 100.
    EXPECT_EQ(LevelRate(db(), QStringLiteral("没有")), 100);
    // The add log holds only the bounds and rate, not the level name.
    EXPECT_EQ(logCount(QStringLiteral("添加新的[积分兑打折率],，积分下限：1000；积分上限：4999；打折率：95")), 1);
}

TEST_P(LevelsDb, SaveChecksInOrder)
{
    struct Case {
        const char *name, *lower, *upper, *rate;
        QString message, field;
    } cases[] = {
        {" ", "", "", "", kMsgLevelNameEmpty, kLevelName},
        {"A", " ", "", "", kMsgLevelLowerEmpty, kLevelLower},
        {"A", "0", "", "", kMsgLevelUpperEmpty, kLevelUpper},
        {"A", "0", "10", "", kMsgLevelRateEmpty, kLevelRate},
        {"A", "x", "10", "90", kLevelLower + kMsgLevelNotWholeSuffix, kLevelLower},
        {"A", "0", "1.5", "90", kLevelUpper + kMsgLevelNotWholeSuffix, kLevelUpper},
        {"A", "10", "9", "900", kMsgLevelUpperBelowLower, kLevelUpper},
        {"A", "10", "10", "101", kMsgLevelRateRange, kLevelRate},
        {"A", "10", "10", "-1", kMsgLevelRateRange, kLevelRate},
    };
    // The count before and after shows that none of the refused cases wrote a row.
    const int before = db().scalar(QStringLiteral("SELECT count(*) FROM 会员级别")).toInt();
    for (const Case &c : cases) {
        // Each case fails only at the check listed. 10/9/900 breaks both the bound order and the
        // rate range but gets the bound message, so bounds are checked before the rate; " " counts
        // as empty, and x or 1.5 gets the not-whole message prefixed by its field name.
        SCOPED_TRACE(c.name + std::string("/") + c.lower + "/" + c.upper + "/" + c.rate);
        const OpResult r = SaveLevel(dm(), {0, QString::fromUtf8(c.name), QString::fromUtf8(c.lower),
                                            QString::fromUtf8(c.upper), QString::fromUtf8(c.rate), {}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.field, c.field);
    }
    // Boundaries are accepted: equal bounds, rates 0 and 100.
    EXPECT_TRUE(SaveLevel(dm(), {0, QStringLiteral("零"), QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("0"), {}}).ok);
    EXPECT_TRUE(SaveLevel(dm(), {0, QStringLiteral("满"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("100"), {}}).ok);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员级别")).toInt(), before + 2);
    // The prefix matches the add logs of both accepted levels.
    EXPECT_EQ(logCount(QStringLiteral("添加新的[积分兑打折率]")), 2);
}

TEST_P(LevelsDb, RenameIsCarriedToMembersInOneStep)
{
    addLevel(QStringLiteral("银卡"), 0, 999);
    addLevel(QStringLiteral("金卡"), 1000, 4999);
    const qint64 id = db().scalar(QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称='银卡'")).toLongLong();
    addMember(QStringLiteral("m1"), 10, true, QStringLiteral("银卡"));
    addMember(QStringLiteral("m2"), 10, false, QStringLiteral("银卡"));
    addMember(QStringLiteral("m3"), 2000, true, QStringLiteral("金卡"));

    const QString quoted = QStringLiteral("银'卡\"V");
    // The last field, 银卡, is the old name. Every member holding it is renamed whatever its upgrade
    // flag, while m3 in 金卡 is untouched.
    ASSERT_TRUE(SaveLevel(dm(), {id, quoted, QStringLiteral("0"), QStringLiteral("999"), QStringLiteral("90"), QStringLiteral("银卡")}).ok);
    EXPECT_EQ(col(QStringLiteral("m1"), QStringLiteral("级别")).toString(), quoted);
    EXPECT_EQ(col(QStringLiteral("m2"), QStringLiteral("级别")).toString(), quoted);
    EXPECT_EQ(col(QStringLiteral("m3"), QStringLiteral("级别")).toString(), QStringLiteral("金卡"));
    EXPECT_EQ(logCount(QStringLiteral("修改[积分兑打折率]信息,，积分下限：0；积分上限：999；打折率：90")), 1);

    // The walk-in level keeps its name; its rate may change.
    const qint64 walkIn = db().scalar(QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称=?"), {schema::kWalkInName}).toLongLong();
    // Any other name for the walk-in level is refused, while resaving it under its own name with
    // rate 98 succeeds.
    OpResult r = SaveLevel(dm(), {walkIn, QStringLiteral("散客"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("100"), schema::kWalkInName});
    EXPECT_EQ(r.message, kMsgLevelWalkInNoRename);
    EXPECT_TRUE(SaveLevel(dm(), {walkIn, schema::kWalkInName, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("98"), schema::kWalkInName}).ok);
    EXPECT_EQ(LevelRate(db(), schema::kWalkInName), 98);
}

TEST_P(LevelsDb, DeleteRefusesTheWalkInLevelAndNeedsTheRight)
{
    addLevel(QStringLiteral("银卡"), 0, 999, 90);
    addMember(QStringLiteral("m1"), 10, true, QStringLiteral("银卡"));
    const qint64 walkIn = db().scalar(QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称=?"), {schema::kWalkInName}).toLongLong();
    const qint64 silver = db().scalar(QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称='银卡'")).toLongLong();

    // The walk-in level cannot be deleted, so both levels remain.
    EXPECT_EQ(DeleteLevel(dm(), walkIn).message, kMsgLevelWalkInNoDelete);
    EXPECT_EQ(LevelNames(db()).size(), 2);

    // The same right gates both delete and save; it is set back before the delete below.
    dm().CurrentRights.flags[QStringLiteral("会员级别设置")] = false;
    EXPECT_EQ(DeleteLevel(dm(), silver).message, QStringLiteral("您没有这个权限!"));
    EXPECT_EQ(SaveLevel(dm(), {0, QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"), {}}).message,
              QStringLiteral("您没有这个权限!"));
    dm().CurrentRights.flags[QStringLiteral("会员级别设置")] = true;

    ASSERT_TRUE(DeleteLevel(dm(), silver).ok);
    EXPECT_EQ(LevelNames(db()), QStringList{schema::kWalkInName});
    // Deleting a level leaves members' 级别 holding its name.
    EXPECT_EQ(col(QStringLiteral("m1"), QStringLiteral("级别")).toString(), QStringLiteral("银卡"));
    // The delete log uses its own wording and lists the bounds and rate of the removed level.
    EXPECT_EQ(logCount(QStringLiteral("删除该[会员级别]，积分区间(下限)：0；积分区间(上限)：999；折扣率：90")), 1);
}

VT_INSTANTIATE_DB_TEST(LevelsDb);
