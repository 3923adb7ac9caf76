/*
 * Tests how member records are saved, found, checked and deleted through SaveMember, FindMember,
 * LoadMember and DeleteMember. The fixture grants the member write right in SetUp. Its helpers
 * copy the two ways the editor builds a MemberEdit: fresh defaults for a new row, or a loaded row
 * with its old number, card and name remembered. Each save is then checked against the stored
 * columns and the exact text written to the operation log. Some tests change rows directly with
 * SQL between loading and saving to act as another till working at the same time.
 */
#include "app/TDM.h"
#include "framework/Money.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "members/Members.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

// Each test starts from the database DbTest prepares. The walk-in test later reads a walk-in
// member from it without inserting one.
class MembersDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Without this right every save and delete is refused with kMsgNoRight, as the walk-in
        // test shows.
        dm().CurrentRights.flags[kMemberWriteRight] = true;
    }
    // A new member as the editor would save it.
    MemberEdit fresh(const QString &number, const QString &card, const QString &name)
    {
        MemberEdit e;
        e.values = NewMemberDefaults(dm(), kCardStored);
        e.values[QStringLiteral("编号")] = number;
        e.values[QStringLiteral("卡号")] = card;
        e.values[QStringLiteral("姓名")] = name;
        e.values[QStringLiteral("级别")] = QStringLiteral("普通");
        return e;
    }
    // Saves a new member and returns its row ID through SaveMember's out parameter. A failed save
    // is reported as a test failure but still returns 0.
    qint64 add(const QString &number, const QString &card, const QString &name, const QString &introducer = {})
    {
        MemberEdit e = fresh(number, card, name);
        e.values[QStringLiteral("介绍人编号")] = introducer;
        qint64 id = 0;
        const OpResult r = SaveMember(dm(), e, &id);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return id;
    }
    // The editor opened on a stored row.
    MemberEdit editing(qint64 id)
    {
        MemberEdit e;
        e.id = id;
        e.values = LoadMember(db(), id);
        // The row's key travels in e.id, so ID is taken out of the column values the save writes.
        e.values.remove(QStringLiteral("ID"));
        // SaveMember uses the old number, card and name to tell an unchanged identity from a
        // duplicate, and to find the rows that still name the old identity.
        e.oldNumber = e.values.value(QStringLiteral("编号")).toString();
        e.oldCard = e.values.value(QStringLiteral("卡号")).toString();
        e.oldName = e.values.value(QStringLiteral("姓名")).toString();
        return e;
    }
    QVariant col(qint64 id, const QString &column)
    {
        // The column name is pasted into the SQL. Only the tests' own column names are passed
        // here, and the ID is bound.
        return db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE ID=?").arg(column), {id});
    }
    int logCount(const QString &text)
    {
        // Counts log rows whose event text matches exactly, so a test pins the full message
        // format.
        return db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"), {text}).toInt();
    }
};

TEST_P(MembersDb, NewMemberDefaultsAndNumbers)
{
    dm().params.店铺编号 = QStringLiteral("0001");
    const MemberRow d = NewMemberDefaults(dm(), kCardCount);
    // The number is the shop number "0001" followed by a five-digit sequence that starts at 00001.
    EXPECT_EQ(d.value(QStringLiteral("编号")).toString(), QStringLiteral("000100001"));
    EXPECT_EQ(d.value(QStringLiteral("类型")).toString(), kCardCount);
    EXPECT_EQ(d.value(QStringLiteral("状态")).toString(), kStatusActive);
    EXPECT_EQ(d.value(QStringLiteral("店号")).toString(), QStringLiteral("0001"));
    EXPECT_EQ(d.value(QStringLiteral("操作员")).toString(), schema::kAdminName);
    EXPECT_EQ(d.value(QStringLiteral("登记日期")).toString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_TRUE(d.value(QStringLiteral("是否根据积分自动升级")).toBool());
    EXPECT_FALSE(d.value(QStringLiteral("是否有期限限制")).toBool());
    EXPECT_EQ(d.value(QStringLiteral("卡号")).toString(), QString());

    const qint64 id = add(d.value(QStringLiteral("编号")).toString(), {}, QStringLiteral("张三"));
    // Once 000100001 is stored, the next number issued is 000100002.
    EXPECT_EQ(NewMemberNumber(dm()), QStringLiteral("000100002"));
    // Stored as a new member: zero balances and totals, active.
    EXPECT_EQ(Money::fromVariant(col(id, QStringLiteral("卡内金额"))), Money());
    EXPECT_EQ(col(id, QStringLiteral("积分")).toDouble(), 0.0);
    EXPECT_EQ(col(id, QStringLiteral("状态")).toString(), kStatusActive);
    // The log text joins number, card and name with no space between them. An empty card leaves
    // "卡号：" followed directly by ";".
    EXPECT_EQ(logCount(QStringLiteral("添加新的[会员信息],编号：000100001卡号：;姓名：张三")), 1);
    // A successful save sets PostFlag to "P" on the module.
    EXPECT_EQ(dm().PostFlag, QStringLiteral("P"));
}

TEST_P(MembersDb, FindMemberByNumberOrCardTrimmed)
{
    const qint64 a = add(QStringLiteral("000100001"), QStringLiteral("C-77"), QStringLiteral("甲"));
    const qint64 b = add(QStringLiteral("000100002"), QString(), QStringLiteral("乙"));
    // A card number that is also another member's number: the earlier row is the first.
    const qint64 c = add(QStringLiteral("000100003"), QStringLiteral("000100002"), QStringLiteral("丙"));

    // Spaces and tabs around the typed text are trimmed before the lookup.
    EXPECT_EQ(FindMember(db(), QStringLiteral(" 000100001\t")).value(QStringLiteral("ID")).toLongLong(), a);
    EXPECT_EQ(FindMember(db(), QStringLiteral("C-77 ")).value(QStringLiteral("姓名")).toString(), QStringLiteral("甲"));
    // "000100002" is b's number and c's card. The lookup returns b, the row stored earlier.
    EXPECT_EQ(FindMember(db(), QStringLiteral("000100002")).value(QStringLiteral("ID")).toLongLong(), b);
    EXPECT_EQ(FindMember(db(), QStringLiteral("000100003")).value(QStringLiteral("ID")).toLongLong(), c);
    // Only whole values match: "C-7" does not find "C-77".
    EXPECT_TRUE(FindMember(db(), QStringLiteral("C-7")).isEmpty());
    // Quotes in the text are matched literally and find no row.
    EXPECT_TRUE(FindMember(db(), QStringLiteral("x' OR '1'='1")).isEmpty());
    // An empty text finds nobody, though members without a card have an empty 卡号.
    EXPECT_TRUE(FindMember(db(), QStringLiteral("  ")).isEmpty());
    // The row carries every column.
    const MemberRow row = FindMember(db(), QStringLiteral("000100001"));
    EXPECT_TRUE(row.contains(QStringLiteral("积分余数")));
    EXPECT_TRUE(row.contains(QStringLiteral("介绍人编号")));
}

TEST_P(MembersDb, SaveChecksInOrder)
{
    const qint64 first = add(QStringLiteral("N1"), QStringLiteral("K1"), QStringLiteral("甲"));
    // Each case breaks one rule. The cases are listed in the order the checks run, so the message
    // must be the first failing check's. field names the editor field the message belongs to.
    struct Case {
        const char *column;
        QVariant value;
        QString message;
        QString field;
    } cases[] = {
        {"编号", QStringLiteral("  "), kMsgMemberNumberEmpty, QStringLiteral("编号")},
        {"类型", QString(), kMsgMemberTypeEmpty, QStringLiteral("类型")},
        {"级别", QStringLiteral(" "), kMsgMemberLevelEmpty, QStringLiteral("级别")},
        {"是否有期限限制", true, kMsgMemberExpiryEmpty, QStringLiteral("到期日期")},
        {"办卡押金", QStringLiteral("十元"), QStringLiteral("办卡押金") + kMsgNotANumberSuffix, QStringLiteral("办卡押金")},
        {"卡内次数", QStringLiteral("1x"), QStringLiteral("卡内次数") + kMsgNotANumberSuffix, QStringLiteral("卡内次数")},
        {"编号", QStringLiteral(" N1 "), kMsgMemberNumberExists, QStringLiteral("编号")},
        {"卡号", QStringLiteral("K1"), kMsgMemberCardExists, QStringLiteral("卡号")},
        {"介绍人编号", QStringLiteral("N2"), kMsgIntroducerLoop, QStringLiteral("介绍人编号")},   // itself
    };
    for (const Case &c : cases) {
        // Each case starts again from a valid edit N2/K2, so only the broken column can cause the
        // failure.
        SCOPED_TRACE(c.column);
        MemberEdit e = fresh(QStringLiteral("N2"), QStringLiteral("K2"), QStringLiteral("乙"));
        e.values[QString::fromUtf8(c.column)] = c.value;
        const OpResult r = SaveMember(dm(), e);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.field, c.field);
    }
    // Two rows: the walk-in member the test database holds and "first". No refused save left a row
    // behind.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案")).toInt(), 2);
    // Refused saves write nothing to the log either.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件 LIKE '%乙%'")).toInt(), 0);
    // The numbering that follows an empty number has no shop prefix.
    EXPECT_EQ(NewMemberNumberWithoutPrefix(dm()), QStringLiteral("00001"));

    // Empty amounts become 0; an expiry date with the limit on is accepted.
    MemberEdit ok = fresh(QStringLiteral("N2"), QString(), QStringLiteral("乙"));
    ok.values[QStringLiteral("卡内金额")] = QString();
    ok.values[QStringLiteral("卡内次数")] = QString();
    // Amounts are rounded to cents: 12.345 becomes 12.35, stored as 1235 cents.
    ok.values[QStringLiteral("办卡押金")] = QStringLiteral("12.345");
    ok.values[QStringLiteral("是否有期限限制")] = true;
    ok.values[QStringLiteral("到期日期")] = QDate(2030, 1, 31);
    qint64 id = 0;
    ASSERT_TRUE(SaveMember(dm(), ok, &id).ok);
    EXPECT_EQ(Money::fromVariant(col(id, QStringLiteral("办卡押金"))), Money::fromCents(1235));
    // The empty count text was stored as 0.
    EXPECT_EQ(col(id, QStringLiteral("卡内次数")).toDouble(), 0.0);
    EXPECT_EQ(variantToDate(col(id, QStringLiteral("到期日期"))), QDate(2030, 1, 31));
    EXPECT_NE(first, id);
}

TEST_P(MembersDb, DuplicatesExcludeTheRowItselfAndEmptyCards)
{
    const qint64 a = add(QStringLiteral("N1"), QString(), QStringLiteral("甲"));
    // A blank card is trimmed to empty. Two members without a card are not duplicates, because
    // empty cards are left out of the duplicate check.
    const qint64 b = add(QStringLiteral("N2"), QStringLiteral(" "), QStringLiteral("乙"));   // two empty cards
    ASSERT_GT(b, 0);
    EXPECT_EQ(col(b, QStringLiteral("卡号")).toString(), QString());

    MemberEdit e = editing(a);
    e.values[QStringLiteral("联系电话")] = QStringLiteral("123");
    EXPECT_TRUE(SaveMember(dm(), e).ok);   // own number and card are no duplicates
    EXPECT_EQ(logCount(QStringLiteral("修改[会员信息],编号：N1卡号：;姓名：甲")), 1);

    e = editing(b);
    e.values[QStringLiteral("编号")] = QStringLiteral("N1");
    // b taking a's number is refused.
    EXPECT_EQ(SaveMember(dm(), e).message, kMsgMemberNumberExists);
    e = editing(b);
    e.values[QStringLiteral("卡号")] = QStringLiteral("K9");
    // The card change on b must be saved first, so the next step has a real duplicate to find.
    ASSERT_TRUE(SaveMember(dm(), e).ok);
    e = editing(a);
    e.values[QStringLiteral("卡号")] = QStringLiteral("K9");
    // a cannot take the card b now holds.
    EXPECT_EQ(SaveMember(dm(), e).message, kMsgMemberCardExists);
}

TEST_P(MembersDb, IntroducersMayNotNameEachOtherAndAreRewardedOnce)
{
    dm().params.是否每推荐会员一名一次性奖励积分 = true;
    // The reward is on and worth 2.5 points per member introduced.
    dm().params.每推荐会员一名一次性奖励积分 = 2.5;
    const qint64 a = add(QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("甲"));
    const qint64 b = add(QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("乙"), QStringLiteral("A"));
    // Saving B with introducer A adds 2.5 to A's points. B itself gets none.
    EXPECT_DOUBLE_EQ(col(a, QStringLiteral("积分")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(col(b, QStringLiteral("积分")).toDouble(), 0.0);

    // The first argument is the proposed introducer and the second the member's own number: A
    // naming B would loop, because B was introduced by A.
    EXPECT_TRUE(IntroducerLoop(db(), QStringLiteral("B"), QStringLiteral("A")));
    EXPECT_FALSE(IntroducerLoop(db(), QStringLiteral("A"), QStringLiteral("B")));
    // The introducer is trimmed before comparing, and a member naming itself counts as a loop.
    EXPECT_TRUE(IntroducerLoop(db(), QStringLiteral(" A "), QStringLiteral("A")));
    // An empty introducer never loops.
    EXPECT_FALSE(IntroducerLoop(db(), QString(), QStringLiteral("A")));

    // The loop check also runs on edits: a cannot take b as its introducer.
    MemberEdit e = editing(a);
    e.values[QStringLiteral("介绍人编号")] = QStringLiteral("B");
    const OpResult r = SaveMember(dm(), e);
    EXPECT_EQ(r.message, kMsgIntroducerLoop);
    EXPECT_EQ(r.field, QStringLiteral("介绍人编号"));

    // Editing the introduced member again gives no second reward.
    e = editing(b);
    e.values[QStringLiteral("备注")] = QStringLiteral("再存一次");
    ASSERT_TRUE(SaveMember(dm(), e).ok);
    EXPECT_DOUBLE_EQ(col(a, QStringLiteral("积分")).toDouble(), 2.5);
    // Switched off: nothing.
    dm().params.是否每推荐会员一名一次性奖励积分 = false;
    // With the switch off, a new introduced member adds no points to A.
    add(QStringLiteral("C"), QString(), QStringLiteral("丙"), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(col(a, QStringLiteral("积分")).toDouble(), 2.5);
}

TEST_P(MembersDb, IdentityChangesReachOnlyRowsWithOldNumberAndOldName)
{
    // The apostrophe in the name checks that the names used to update related rows are not broken
    // by quoting.
    const qint64 a = add(QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("O'Brien"));
    const qint64 c = add(QStringLiteral("C"), QString(), QStringLiteral("丙"), QStringLiteral("A"));
    // Gives c a's card and name as its introducer details, so the update of introducer columns can
    // be seen.
    db().run(QStringLiteral("UPDATE 会员档案 SET 介绍人卡号='KA', 介绍人姓名=? WHERE ID=?"), {QStringLiteral("O'Brien"), c});
    const QString ins = QStringLiteral("INSERT INTO 会员充值 (会员编号,会员卡号,会员姓名,充值金额) VALUES (?,?,?,?)");
    // Only this top-up matches both a's old number and old name. The next two rows each share only
    // one of them and must stay unchanged.
    db().run(ins, {QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("O'Brien"), 1});
    db().run(ins, {QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("别人"), 2});    // same number, other name
    db().run(ins, {QStringLiteral("X"), QStringLiteral("KA"), QStringLiteral("O'Brien"), 3}); // same name, other number
    // A sale row for a, to check that sales follow the new identity.
    db().run(QStringLiteral("INSERT INTO 销售单 (单号,会员编号,会员卡号,会员姓名) VALUES ('S1','A','KA',?)"), {QStringLiteral("O'Brien")});

    MemberEdit e = editing(a);
    e.values[QStringLiteral("编号")] = QStringLiteral("A2");
    e.values[QStringLiteral("卡号")] = QStringLiteral("KA2");
    e.values[QStringLiteral("姓名")] = QStringLiteral("O'Brien \"Jr\"");
    ASSERT_TRUE(SaveMember(dm(), e).ok);

    // Finds a top-up row by its amount and joins number, card and name with '|' for a single
    // comparison.
    auto topUp = [&](int amount) {
        QSqlQuery q = db().run(QStringLiteral("SELECT 会员编号,会员卡号,会员姓名 FROM 会员充值 WHERE 充值金额=?"), {amount});
        EXPECT_TRUE(q.next());
        return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
    };
    EXPECT_EQ(topUp(1), QStringLiteral("A2|KA2|O'Brien \"Jr\""));
    EXPECT_EQ(topUp(2), QStringLiteral("A|KA|别人"));
    EXPECT_EQ(topUp(3), QStringLiteral("X|KA|O'Brien"));
    // The sale now names A2.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 会员编号 FROM 销售单 WHERE 单号='S1'")).toString(), QStringLiteral("A2"));
    // c's introducer number, card and name follow a's new identity.
    EXPECT_EQ(col(c, QStringLiteral("介绍人编号")).toString(), QStringLiteral("A2"));
    EXPECT_EQ(col(c, QStringLiteral("介绍人卡号")).toString(), QStringLiteral("KA2"));
    EXPECT_EQ(col(c, QStringLiteral("介绍人姓名")).toString(), QStringLiteral("O'Brien \"Jr\""));
    EXPECT_EQ(FindMember(db(), QStringLiteral("KA2")).value(QStringLiteral("姓名")).toString(), QStringLiteral("O'Brien \"Jr\""));
    // The log of an edit shows the new identity, not the old one.
    EXPECT_EQ(logCount(QStringLiteral("修改[会员信息],编号：A2卡号：KA2;姓名：O'Brien \"Jr\"")), 1);
}

TEST_P(MembersDb, AnEditKeepsBalancesAndCardStatusChangedMeanwhile)
{
    const qint64 a = add(QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("甲"));
    MemberEdit e = editing(a);
    // While the editor is open another till tops up and the card is reported lost.
    db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=100, 积分=7, 充值次数=1, 状态='已挂失' WHERE ID=?"), {a});
    e.values[QStringLiteral("联系手机")] = QStringLiteral("139");
    // The editor still holds the active status it loaded. The stored lost status must win over it.
    e.values[QStringLiteral("状态")] = kStatusActive;
    ASSERT_TRUE(SaveMember(dm(), e).ok);
    // 10000 cents is the 100 written meanwhile, not the zero the editor loaded.
    EXPECT_EQ(Money::fromVariant(col(a, QStringLiteral("卡内金额"))), Money::fromCents(10000));
    EXPECT_EQ(col(a, QStringLiteral("积分")).toDouble(), 7.0);
    EXPECT_EQ(col(a, QStringLiteral("状态")).toString(), kStatusLost);
    // The field the editor actually changed is saved.
    EXPECT_EQ(col(a, QStringLiteral("联系手机")).toString(), QStringLiteral("139"));

    // The expiry rule moves an active card to expired.
    db().run(QStringLiteral("UPDATE 会员档案 SET 状态='生效中' WHERE ID=?"), {a});
    e = editing(a);
    e.values[QStringLiteral("是否有期限限制")] = true;
    e.values[QStringLiteral("到期日期")] = QDate::currentDate().addDays(-1);
    // The expiry was yesterday, so the rule gives the expired status. Unlike the stale status
    // above, this change is kept.
    e.values[QStringLiteral("状态")] = MemberExpiryStatus(kStatusActive, true, QDate::currentDate().addDays(-1), QDate::currentDate());
    ASSERT_TRUE(SaveMember(dm(), e).ok);
    EXPECT_EQ(col(a, QStringLiteral("状态")).toString(), kStatusExpired);

    // A row deleted meanwhile is reported, not silently "saved".
    e = editing(a);
    db().run(QStringLiteral("DELETE FROM 会员档案 WHERE ID=?"), {a});
    // The save finds no row to update and returns kMsgMemberGone instead of reporting success.
    EXPECT_EQ(SaveMember(dm(), e).message, kMsgMemberGone);
}

TEST(MemberExpiryStatus, Rule)
{
    // A fixed "today" keeps the cases independent of the clock.
    const QDate today(2024, 3, 10);
    struct Case {
        QString status;
        bool limited;
        QDate expiry;
        QString want;
    } cases[] = {
        {kStatusActive, true, QDate(2024, 3, 9), kStatusExpired},
        {kStatusActive, true, QDate(2024, 3, 10), kStatusActive},   // the expiry day itself
        {kStatusExpired, true, QDate(2024, 3, 11), kStatusActive},
        {kStatusExpired, false, QDate(2024, 3, 1), kStatusActive},
        {kStatusExpired, true, QDate(), kStatusActive},
        {kStatusLost, true, QDate(2024, 3, 1), kStatusLost},
        {kStatusCancelled, false, QDate(), kStatusCancelled},
    };
    // An active card with a limit expires only after its expiry day. An expired card returns to
    // active when the date is later, the limit is off, or no date is set. Lost and cancelled cards
    // stay as they are.
    for (const Case &c : cases)
        EXPECT_EQ(MemberExpiryStatus(c.status, c.limited, c.expiry, today), c.want)
            << c.status.toStdString() << " " << c.expiry.toString().toStdString();
}

TEST_P(MembersDb, WalkInMemberCannotBeEditedOrDeleted)
{
    // The walk-in member already exists in the test database and is found by its card type.
    const qint64 walkIn = db().scalar(QStringLiteral("SELECT ID FROM 会员档案 WHERE 类型=?"), {kCardWalkIn}).toLongLong();
    MemberEdit e = editing(walkIn);
    e.values[QStringLiteral("备注")] = QStringLiteral("x");
    EXPECT_EQ(SaveMember(dm(), e).message, kMsgWalkInNoEdit);
    EXPECT_EQ(DeleteMember(dm(), walkIn).message, kMsgWalkInNoDelete);
    // The refused edit left 备注 null.
    EXPECT_TRUE(LoadMember(db(), walkIn).value(QStringLiteral("备注")).isNull());

    const qint64 a = add(QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("甲"));
    // A top-up for A, used below to show that deleting a member keeps its history.
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号,会员姓名,充值金额) VALUES ('A','甲',5)"));
    // Without the write right nothing is saved or deleted, whichever window asks.
    dm().CurrentRights.flags[kMemberWriteRight] = false;
    EXPECT_EQ(SaveMember(dm(), fresh(QStringLiteral("B"), {}, QStringLiteral("乙"))).message, kMsgNoRight);
    EXPECT_EQ(DeleteMember(dm(), a).message, kMsgNoRight);
    // The refused delete left the row in place.
    EXPECT_FALSE(LoadMember(db(), a).isEmpty());
    dm().CurrentRights.flags[kMemberWriteRight] = true;
    ASSERT_TRUE(DeleteMember(dm(), a).ok);
    EXPECT_TRUE(LoadMember(db(), a).isEmpty());
    // The top-up row still names A after the member is gone.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员充值 WHERE 会员编号='A'")).toInt(), 1);
    // The delete log gives number and name, without the card.
    EXPECT_EQ(logCount(QStringLiteral("删除[会员信息],编号：A;姓名：甲")), 1);
    // A second delete finds no row and reports kMsgMemberGone.
    EXPECT_EQ(DeleteMember(dm(), a).message, kMsgMemberGone);
}

TEST_P(MembersDb, PasswordsAreStoredHashedAndPlainOnesUpgraded)
{
    MemberEdit e = fresh(QStringLiteral("A"), QStringLiteral("KA"), QStringLiteral("甲"));
    // The spaces around the password are part of it. Only the exact text " 密1 " verifies, not the
    // trimmed one.
    e.values[QStringLiteral("密码")] = QStringLiteral(" 密1 ");
    // Without this flag, the value in 密码 is not treated as a new password.
    e.passwordChanged = true;
    qint64 a = 0;
    ASSERT_TRUE(SaveMember(dm(), e, &a).ok);
    QVariant stored = col(a, QStringLiteral("密码"));
    EXPECT_TRUE(IsPasswordHash(stored.toString()));
    EXPECT_TRUE(MemberHasPassword(stored));
    EXPECT_TRUE(CheckMemberPassword(&db(), QStringLiteral("A"), stored, QStringLiteral(" 密1 ")));
    EXPECT_FALSE(CheckMemberPassword(&db(), QStringLiteral("A"), stored, QStringLiteral("密1")));

    // An edit without a new password keeps the stored hash.
    MemberEdit ed = editing(a);
    ed.values[QStringLiteral("备注")] = QStringLiteral("r");
    ASSERT_TRUE(SaveMember(dm(), ed).ok);
    // The stored hash is written back unchanged, not hashed a second time.
    EXPECT_EQ(col(a, QStringLiteral("密码")), stored);
    // A blank new password means none.
    ed = editing(a);
    ed.values[QStringLiteral("密码")] = QStringLiteral("  ");
    ed.passwordChanged = true;
    ASSERT_TRUE(SaveMember(dm(), ed).ok);
    EXPECT_FALSE(MemberHasPassword(col(a, QStringLiteral("密码"))));
    // A member without a password passes any check.
    EXPECT_TRUE(CheckMemberPassword(&db(), QStringLiteral("A"), col(a, QStringLiteral("密码")), QStringLiteral("any")));
    EXPECT_FALSE(MemberHasPassword(QVariant()));
    EXPECT_EQ(StoredMemberPassword(QString()), QString());

    // Older data: plain text is accepted once and replaced by its hash.
    db().run(QStringLiteral("UPDATE 会员档案 SET 密码='abc' WHERE ID=?"), {a});
    stored = col(a, QStringLiteral("密码"));
    // A wrong plain password fails and leaves the plain text as it was.
    EXPECT_FALSE(CheckMemberPassword(&db(), QStringLiteral("A"), stored, QStringLiteral("abd")));
    EXPECT_EQ(col(a, QStringLiteral("密码")).toString(), QStringLiteral("abc"));
    // stored still holds the plain "abc". A match replaces the column with a hash of the same
    // text.
    EXPECT_TRUE(CheckMemberPassword(&db(), QStringLiteral("A"), stored, QStringLiteral("abc")));
    const QString upgraded = col(a, QStringLiteral("密码")).toString();
    EXPECT_TRUE(IsPasswordHash(upgraded));
    EXPECT_TRUE(VerifyPassword(upgraded, QStringLiteral("abc")));
    // Without a database nothing is written.
    db().run(QStringLiteral("UPDATE 会员档案 SET 密码='abc' WHERE ID=?"), {a});
    // With no database the plain text still verifies, but nothing can be rewritten.
    EXPECT_TRUE(CheckMemberPassword(nullptr, QStringLiteral("A"), QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_EQ(col(a, QStringLiteral("密码")).toString(), QStringLiteral("abc"));
}

// TEST_P tests only run once instantiated; this macro does so for MembersDb.
VT_INSTANTIATE_DB_TEST(MembersDb);
