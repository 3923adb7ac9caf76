/*
 * Checks that each form saving a text column refuses text longer than schema::kTextLength, with
 * the same message and field name on every database. It also checks that text of exactly the limit
 * is kept. Each lambda saves one kind of record and gives it a new serial, so only the text length
 * can make the save fail. The refused and kept saves alternate for every case.
 */
#include "app/Operators.h"
#include "app/ParameterStore.h"
#include "framework/Schema.h"
#include "members/Dictionaries.h"
#include "members/Levels.h"
#include "members/Members.h"
#include "support/TestDb.h"
#include <functional>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class TextLimitsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The saves below run as the administrator logged in with an empty password.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
    }
};

QString repeated(const QString &piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// Text columns are VARCHAR(255) on the server and unlimited in SQLite: every form checks the
// length itself, so both databases keep and refuse the same texts, naming the field.
TEST_P(TextLimitsDb, TooLongTextIsRefusedAlikeNamingTheField)
{
    int serial = 0;
    auto member = [&](const QString &name) {
        MemberEdit e;
        e.values = NewMemberDefaults(dm(), kCardStored);
        // The serial keeps every member number unique, so the duplicate-number check never fires
        // instead of the length check.
        e.values.insert(QStringLiteral("编号"), QStringLiteral("T%1").arg(++serial));
        e.values.insert(QStringLiteral("级别"), schema::kWalkInName);
        e.values.insert(QStringLiteral("姓名"), name);
        return SaveMember(dm(), e);
    };
    auto address = [&](const QString &text) {
        MemberEdit e;
        e.values = NewMemberDefaults(dm(), kCardStored);
        e.values.insert(QStringLiteral("编号"), QStringLiteral("A%1").arg(++serial));
        e.values.insert(QStringLiteral("级别"), schema::kWalkInName);
        e.values.insert(QStringLiteral("住址"), text);
        return SaveMember(dm(), e);
    };
    auto level = [&](const QString &name) {
        // Each level gets its own pair of thresholds, 1000·n and 1000·n+1, so two levels never
        // share the same values.
        return SaveLevel(dm(), {0, name, QStringLiteral("%1").arg(1000 * ++serial), QStringLiteral("%1").arg(1000 * serial + 1),
                                QStringLiteral("90"), QString()});
    };
    auto paper = [&](const QString &name) { return SaveDictionaryEntry(dm(), PaperClassDictionary(), 0, name); };
    auto rights = [&](const QString &name) { return SaveRightsType(dm(), 0, name, {}, true); };
    auto operatorName = [&](const QString &name) {
        return SaveOperator(dm(), {0, QString(), name, schema::kAdminRightsType}, true, QStringLiteral("pw"));
    };
    auto shop = [&](const QString &name) {
        ShopInfo s = LoadShopInfo(dm());
        s.店铺名称 = name;
        return SaveShopInfo(dm(), s);
    };
    struct Case {
        const char *label;
        const char *field;
        std::function<OpResult(const QString &)> save;
    };
    const Case cases[] = {
        {"姓名", "姓名", member},
        {"住址", "住址", address},
        {"级别名称", "级别名称", level},
        {"证件类型", "类型名称", paper},
        {"类型名称", "name", rights},
        {"姓名", "name", operatorName},
        {"店铺名称", "店铺名称", shop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // 256 characters: one over the limit.
        const OpResult refused = c.save(repeated(QStringLiteral("长"), schema::kTextLength + 1));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message,
                  QStringLiteral("[%1]的内容太长，最多只能输入255个字，请您重新输入").arg(QString::fromUtf8(c.label)));
        EXPECT_EQ(refused.field, QString::fromUtf8(c.field));
        // The longest allowed text fits on both databases, characters beyond the BMP included.
        const OpResult kept = c.save(repeated(QStringLiteral("长"), schema::kTextLength - 1) + QStringLiteral("𠀀"));
        EXPECT_TRUE(kept.ok) << kept.message.toStdString();
    }
    // One kept member and one kept address row. None of the refused saves wrote a row.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号 LIKE 'T%' OR 编号 LIKE 'A%'")).toInt(), 2);
}

VT_INSTANTIATE_DB_TEST(TextLimitsDb);
