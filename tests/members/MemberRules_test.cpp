/*
 * Checks that the defaults for an imported member match a new member's defaults, except that no
 * number is given. They set a stored-value card, the active status and the shop number from the
 * parameters, and every money total starts at zero. The shop number is set first because the
 * defaults read it.
 */
#include "app/TDM.h"
#include "framework/Money.h"
#include "members/MemberRules.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

class MemberRulesDb : public test::DbTest {};

TEST_P(MemberRulesDb, ImportedMembersGetNewMemberDefaultsWithoutNumber)
{
    dm().params.店铺编号 = QStringLiteral("0001");
    const MemberRow d = ImportedMemberDefaults(dm());
    // The import issues numbers itself; a default one would give every row the same.
    EXPECT_FALSE(d.contains(QStringLiteral("编号")));
    EXPECT_EQ(d.value(QStringLiteral("类型")).toString(), kCardStored);
    EXPECT_EQ(d.value(QStringLiteral("状态")).toString(), kStatusActive);
    EXPECT_EQ(d.value(QStringLiteral("店号")).toString(), QStringLiteral("0001"));
    for (const char *c : {"卡内金额", "购买总额", "充值总额", "充次总额", "办卡押金"}) {
        const QVariant v = d.value(QString::fromUtf8(c));
        ASSERT_TRUE(v.isValid()) << c;
        // Comparing with Money().toVariant() ties the expected zero to the form Money stores, not
        // to a bare literal 0.
        EXPECT_EQ(v, Money().toVariant()) << c;
    }
}

VT_INSTANTIATE_DB_TEST(MemberRulesDb);
