/*
 * Exercises member card operations on every database kind: reporting a loss and lifting it,
 * replacing a card, and changing a member's password. The fixture logs in as the administrator,
 * fixes the shop number, and inserts members with a chosen card, status and optional expiry. Each
 * test runs a table of cases and checks both the message returned and what the 会员档案 columns and
 * the copying tables hold afterwards. Refusals must leave the stored rows as they were.
 */
#include "members/CardStatus.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "framework/UpdateEverywhere.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class CardStatusDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // The replacement record later must carry this value as 店号 '0001'.
        dm().params.店铺编号 = QStringLiteral("0001");
    }
    // Each member is a 储值卡 member with balance 100 and deposit 50. An invalid expiry is stored as
    // NULL, otherwise it goes through dateText.
    void member(const QString &no, const QString &card, const QString &status, bool limited = false,
                const QDate &expiry = QDate())
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,办卡押金,是否有期限限制,到期日期) "
                                "VALUES (?,?,?,'储值卡','普通',?,100,50,?,?)"),
                 {no, card, QStringLiteral("会员") + no, status, limited,
                  expiry.isValid() ? QVariant(dateText(expiry)) : QVariant()});
    }
    QString field(const QString &no, const QString &column)
    {
        // A NULL column reads as an empty string, and the text is trimmed before any comparison.
        return db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE 编号=?").arg(column), {no}).toString().trimmed();
    }
    int count(const QString &sql, const QVariantList &binds = {}) { return db().scalar(sql, binds).toInt(); }
};

// Loss reports and their lifting over every status: the new status, or the refusal.
TEST_P(CardStatusDb, LossAndLiftFollowTheStatus)
{
    // An empty message means the case is expected to succeed; after is the status expected either
    // way.
    struct Case {
        QString status;
        bool lift;
        QString message;   // empty: allowed
        QString after;
    };
    // Losses go from active or expired to lost. Lifting goes only from lost back to active. A
    // cancelled card refuses both directions with kMsgLossCancelled.
    const QList<Case> cases{
        {kStatusActive, false, {}, kStatusLost},
        {kStatusExpired, false, {}, kStatusLost},
        {kStatusLost, false, kMsgLossAlready, kStatusLost},
        {kStatusCancelled, false, kMsgLossCancelled, kStatusCancelled},
        {kStatusLost, true, {}, kStatusActive},
        {kStatusActive, true, kMsgLiftNotLost, kStatusActive},
        {kStatusExpired, true, kMsgLiftNotLost, kStatusExpired},
        {kStatusCancelled, true, kMsgLossCancelled, kStatusCancelled},
    };
    int i = 0;
    for (const Case &c : cases) {
        // Each case gets its own member M1..M8 with card C plus the number, so the cases cannot
        // interfere.
        const QString no = QStringLiteral("M%1").arg(++i);
        member(no, QStringLiteral("C") + no, c.status);
        const OpResult r = ReportLoss(dm(), no, c.lift);
        EXPECT_EQ(r.ok, c.message.isEmpty()) << i;
        EXPECT_EQ(r.message, c.message) << i;
        EXPECT_EQ(field(no, QStringLiteral("状态")), c.after) << i;
    }
    // The loss of M1 is logged once with its number, card and name. Three prefixed rows are
    // expected, matching the three cases that succeed (M1, M2, M5).
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件=?"),
                    {QStringLiteral("[会员挂失],编号：M1卡号：CM1;姓名：会员M1")}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[会员挂失%'")), 3);
    EXPECT_EQ(ReportLoss(dm(), QStringLiteral("nobody"), false).message, kMsgLossNotFound);
    // The walk-in member has no card to lose, replace or cancel.
    const QString walkIn =
        db().scalar(QStringLiteral("SELECT 编号 FROM 会员档案 WHERE 类型=?"), {kCardWalkIn}).toString().trimmed();
    ASSERT_FALSE(walkIn.isEmpty());
    EXPECT_EQ(ReportLoss(dm(), walkIn, false).message, kMsgLossNotFound);
    EXPECT_EQ(ReplaceCard(dm(), {walkIn, QStringLiteral("W1"), QString()}).message, kMsgMemberNotFound);
}

// Lifting the loss report of a card that expired yesterday leaves it expired; one that
// expires today is still valid.
TEST_P(CardStatusDb, LiftingRestoresTheStatusByExpiry)
{
    // The expiry boundary: a card that expired yesterday comes back expired, while one expiring
    // today comes back active.
    const QDate today = QDate::currentDate();
    member(QStringLiteral("A"), QStringLiteral("CA"), kStatusLost, true, today.addDays(-1));
    member(QStringLiteral("B"), QStringLiteral("CB"), kStatusLost, true, today);
    ASSERT_TRUE(ReportLoss(dm(), QStringLiteral("A"), true).ok);
    ASSERT_TRUE(ReportLoss(dm(), QStringLiteral("B"), true).ok);
    EXPECT_EQ(field(QStringLiteral("A"), QStringLiteral("状态")), kStatusExpired);
    EXPECT_EQ(field(QStringLiteral("B"), QStringLiteral("状态")), kStatusActive);
}

TEST_P(CardStatusDb, ReplacementRefusals)
{
    member(QStringLiteral("M1"), QStringLiteral("C1"), kStatusActive);
    member(QStringLiteral("M2"), QStringLiteral("C2"), kStatusCancelled);
    member(QStringLiteral("M3"), QStringLiteral("C3"), kStatusExpired);
    struct Case {
        QString number, newCard;
        QString message;
    };
    // A blank new card counts as empty. A number already used as any member's card or member
    // number, including the member's own card, is refused as used.
    const QList<Case> cases{
        {QStringLiteral("M1"), QStringLiteral("  "), kMsgReplaceCardEmpty},
        {QStringLiteral("M1"), QStringLiteral("C2"), kMsgReplaceCardUsed},      // another member's card
        {QStringLiteral("M1"), QStringLiteral("M2"), kMsgReplaceCardUsed},      // another member's number
        {QStringLiteral("M1"), QStringLiteral("C1"), kMsgReplaceCardUsed},      // its own card
        {QStringLiteral("M2"), QStringLiteral("N1"), kMsgReplaceCancelled},
        {QStringLiteral("M3"), QStringLiteral("N1"), kMsgReplaceExpired},
        {QStringLiteral("nobody"), QStringLiteral("N1"), kMsgMemberNotFound},
    };
    for (const Case &c : cases) {
        const OpResult r = ReplaceCard(dm(), {c.number, c.newCard, QString()});
        EXPECT_EQ(r.message, c.message) << c.number.toStdString() << " " << c.newCard.toStdString();
    }
    // No refusal writes a replacement record or changes M1's card.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员换卡信息")), 0);
    EXPECT_EQ(field(QStringLiteral("M1"), QStringLiteral("卡号")), QStringLiteral("C1"));
}

// The new number reaches every table that copies the card, the member keeps its status,
// and the old number finds nobody any more.
TEST_P(CardStatusDb, ReplacementReachesEveryCopy)
{
    // M2 names M1 as introducer under the old card, so that copy must follow too. M3 has no card
    // at all.
    member(QStringLiteral("M1"), QStringLiteral("OLD"), kStatusLost);
    member(QStringLiteral("M2"), QStringLiteral("X2"), kStatusActive);
    member(QStringLiteral("M3"), QString(), kStatusActive);
    db().run(QStringLiteral("UPDATE 会员档案 SET 介绍人编号='M1', 介绍人卡号='OLD' WHERE 编号='M2'"));
    // Copies in other tables, and one row of another member without a card that must stay so.
    const QStringList copying = TablesWithColumn(db(), QStringLiteral("会员卡号")).split(QLatin1Char(','));
    ASSERT_GE(copying.size(), 5);
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号,会员卡号,会员姓名) VALUES ('M1','OLD','会员M1')"));
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号,会员卡号,会员姓名) VALUES ('M3','','会员M3')"));
    db().run(QStringLiteral("INSERT INTO 销售单 (单号,会员编号,会员卡号,会员姓名) VALUES ('S1','M1','OLD','会员M1')"));
    db().run(QStringLiteral("INSERT INTO 会员办卡押金处理 (会员编号,会员卡号,会员姓名) VALUES ('M1','OLD','会员M1')"));

    // The new card is trimmed to "NEW'1" while the note is kept exactly. The quotes check that
    // both values reach the database intact.
    const OpResult r = ReplaceCard(dm(), {QStringLiteral("M1"), QStringLiteral(" NEW'1 "), QStringLiteral("备'注 ")});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(field(QStringLiteral("M1"), QStringLiteral("卡号")), QStringLiteral("NEW'1"));
    // Replacement leaves the lost status as it was.
    EXPECT_EQ(field(QStringLiteral("M1"), QStringLiteral("状态")), kStatusLost);
    EXPECT_EQ(field(QStringLiteral("M2"), QStringLiteral("介绍人卡号")), QStringLiteral("NEW'1"));
    for (const QString &t : copying)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 会员卡号='OLD'").arg(t.trimmed())), 0) << t.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员充值 WHERE 会员卡号=?"), {QStringLiteral("NEW'1")}), 1);
    // The empty-card row belonging to M3 must not pick up M1's new number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员充值 WHERE 会员卡号=''")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 销售单 WHERE 会员卡号=?"), {QStringLiteral("NEW'1")}), 1);
    // The record keeps the old and new card, the member's card as it now is, the untrimmed note
    // and the shop number.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员换卡信息 WHERE 原卡号='OLD' AND 新卡号=? AND 会员卡号=? "
                                   "AND 备注=? AND 店号='0001'"),
                    {QStringLiteral("NEW'1"), QStringLiteral("NEW'1"), QStringLiteral("备'注 ")}),
              1);
    EXPECT_TRUE(FindMember(db(), QStringLiteral("OLD")).isEmpty());
    EXPECT_EQ(FindMember(db(), QStringLiteral("NEW'1")).value(QStringLiteral("编号")).toString().trimmed(),
              QStringLiteral("M1"));

    // A member without a card gets one; no row without a card changes hands.
    ASSERT_TRUE(ReplaceCard(dm(), {QStringLiteral("M3"), QStringLiteral("N3"), QString()}).ok);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员充值 WHERE 会员卡号=''")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 会员换卡信息")), 2);
}

TEST_P(CardStatusDb, PasswordChange)
{
    // The stored password "old " has a trailing space, and M1 is lost yet may still change it.
    member(QStringLiteral("M1"), QStringLiteral("C1"), kStatusLost);
    member(QStringLiteral("M2"), QStringLiteral("C2"), kStatusCancelled);
    db().run(QStringLiteral("UPDATE 会员档案 SET 密码=? WHERE 编号='M1'"), {HashPassword(QStringLiteral("old "))});
    struct Case {
        QString number, old, fresh, confirm, message;
    };
    // "old" without its space is refused as wrong, so passwords are compared untrimmed. Mismatched
    // confirmation, a cancelled card and an unknown member are refused too.
    const QList<Case> refused{
        {QStringLiteral("M1"), QStringLiteral("old"), QStringLiteral("n"), QStringLiteral("n"), kMsgPasswordOldWrong},
        {QStringLiteral("M1"), QStringLiteral("old "), QStringLiteral("n"), QStringLiteral("m"), kMsgPasswordMismatch},
        {QStringLiteral("M2"), QString(), QStringLiteral("n"), QStringLiteral("n"), kMsgPasswordCancelled},
        {QStringLiteral("x"), QString(), QStringLiteral("n"), QStringLiteral("n"), kMsgMemberNotFound},
    };
    for (const Case &c : refused)
        EXPECT_EQ(ChangeMemberPassword(dm(), {c.number, c.old, c.fresh, c.confirm}).message, c.message)
            << c.message.toStdString();
    // After every refusal the old hash still verifies.
    EXPECT_TRUE(VerifyPassword(field(QStringLiteral("M1"), QStringLiteral("密码")), QStringLiteral("old ")));

    // The leading space in " n1" survives into the stored hash.
    ASSERT_TRUE(ChangeMemberPassword(dm(), {QStringLiteral("M1"), QStringLiteral("old "), QStringLiteral(" n1"),
                                            QStringLiteral(" n1")})
                    .ok);
    const QString stored = field(QStringLiteral("M1"), QStringLiteral("密码"));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral(" n1")));
    // The empty password, once confirmed in the window, is stored as no password.
    ASSERT_TRUE(ChangeMemberPassword(dm(), {QStringLiteral("M1"), QStringLiteral(" n1"), QString(), QString()}).ok);
    EXPECT_EQ(field(QStringLiteral("M1"), QStringLiteral("密码")), QString());
    EXPECT_FALSE(MemberHasPassword(db().scalar(QStringLiteral("SELECT 密码 FROM 会员档案 WHERE 编号='M1'"))));
}

VT_INSTANTIATE_DB_TEST(CardStatusDb);

} // namespace
