/*
 * Checks the three member dictionaries: their fixed captions, messages, log prefixes and copy
 * columns; how SaveDictionaryEntry trims names, refuses empty or duplicate ones and checks the
 * current right; and how a rename is written into every table holding the dictionary's copy column
 * while a delete leaves member rows alone. The fixture loads the admin rights before each test, so
 * right checks pass until a test clears a flag.
 */
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "members/Dictionaries.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

class DictionariesDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm().CurrentRights = *LoadRights(db(), schema::kAdminRightsType);
    }
    int logCount(const QString &text)
    {
        // Exact equality, so a count of 1 proves that one log row with the whole prefix-plus-name
        // text was written.
        return db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"), {text}).toInt();
    }
};

TEST_P(DictionariesDb, TheThreeDictionaries)
{
    const QList<DictionaryKind> &all = MemberDictionaries();
    // Order matters: index 0 is 证件类型, 1 is 会员单位类型 and 2 is 会员部门类型, each with its own right and
    // copy column.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].table, QStringLiteral("证件类型"));
    EXPECT_EQ(all[0].fieldLabel, QStringLiteral("证件类型："));
    EXPECT_EQ(all[0].emptyMessage, QStringLiteral("证件类型名称不能为空，请你重新输入"));
    EXPECT_EQ(all[0].duplicateMessage, QStringLiteral("该证件类型名称已经存在，请你重新输入"));
    EXPECT_EQ(all[0].copyColumn, QStringLiteral("有效证件"));
    EXPECT_EQ(all[0].logAdd, QStringLiteral("添加新的[证件类型],类型名称："));
    EXPECT_EQ(all[0].logEdit, QStringLiteral("修改[证件类型]信息,类型名称："));
    EXPECT_EQ(all[0].logDelete, QStringLiteral("删除[证件类型]，类型名称："));
    EXPECT_EQ(all[1].caption, QStringLiteral("会员单位类型"));
    EXPECT_EQ(all[1].fieldLabel, QStringLiteral("单位类型："));
    EXPECT_EQ(all[1].emptyMessage, QStringLiteral("单位类型名称不能为空，请你重新输入"));
    EXPECT_EQ(all[1].copyColumn, QStringLiteral("所在单位"));
    EXPECT_EQ(all[1].logDelete, QStringLiteral("删除[单位类型]，类型名称："));
    EXPECT_EQ(all[2].caption, QStringLiteral("会员部门类型"));
    EXPECT_EQ(all[2].duplicateMessage, QStringLiteral("该部门类型名称已经存在，请你重新输入"));
    EXPECT_EQ(all[2].copyColumn, QStringLiteral("所在部门"));
    EXPECT_EQ(all[2].right, QStringLiteral("会员部门类型设置"));
    for (const DictionaryKind &k : all)
        EXPECT_TRUE(db().tableExists(k.table)) << k.table.toStdString();
}

TEST_P(DictionariesDb, SaveRefusesEmptyAndDuplicateNames)
{
    for (const DictionaryKind &k : MemberDictionaries()) {
        SCOPED_TRACE(k.table.toStdString());
        qint64 id = 0;
        // The padded name is stored trimmed, so the bare 身份证 below is a duplicate and the log and
        // name list show it without spaces; the same name is accepted once in each dictionary, so
        // duplicates are judged per table.
        ASSERT_TRUE(SaveDictionaryEntry(dm(), k, 0, QStringLiteral(" 身份证 "), &id).ok);
        EXPECT_GT(id, 0);
        // Whitespace alone counts as empty once trimmed; both refusals name kDictionaryNameColumn
        // as the failing field.
        OpResult r = SaveDictionaryEntry(dm(), k, 0, QStringLiteral("  "));
        EXPECT_EQ(r.message, k.emptyMessage);
        EXPECT_EQ(r.field, kDictionaryNameColumn);
        r = SaveDictionaryEntry(dm(), k, 0, QStringLiteral("身份证"));
        EXPECT_EQ(r.message, k.duplicateMessage);
        EXPECT_EQ(r.field, kDictionaryNameColumn);
        // Quotes are data.
        qint64 other = 0;
        // The apostrophe and double quotes are stored and logged as typed.
        ASSERT_TRUE(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("O'Neil \"X\""), &other).ok);
        // A rename onto another entry's name would merge them; keeping its own name is fine.
        EXPECT_EQ(SaveDictionaryEntry(dm(), k, other, QStringLiteral("身份证")).message, k.duplicateMessage);
        // Saving an entry under its current name passes, so the duplicate check leaves out the
        // entry's own ID.
        EXPECT_TRUE(SaveDictionaryEntry(dm(), k, id, QStringLiteral("身份证")).ok);
        EXPECT_EQ(DictionaryNames(db(), k), (QStringList{QStringLiteral("身份证"), QStringLiteral("O'Neil \"X\"")}));
        EXPECT_EQ(logCount(k.logAdd + QStringLiteral("身份证")), 1);
        EXPECT_EQ(logCount(k.logAdd + QStringLiteral("O'Neil \"X\"")), 1);

        // Clearing only this dictionary's right makes both save and delete answer with the fixed
        // refusal; the flag is set back before the next dictionary.
        dm().CurrentRights.flags[k.right] = false;
        EXPECT_EQ(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("护照")).message, QStringLiteral("您没有这个权限!"));
        EXPECT_EQ(DeleteDictionaryEntry(dm(), k, id).message, QStringLiteral("您没有这个权限!"));
        dm().CurrentRights.flags[k.right] = true;
    }
}

TEST_P(DictionariesDb, RenameIsCarriedIntoEveryTableWithTheMemberColumn)
{
    const DictionaryKind &k = PaperClassDictionary();
    // A table other than 会员档案 with the same 有效证件 column shows that the rename reaches every such
    // table.
    db().run(QStringLiteral("CREATE TABLE 证件登记 (ID INTEGER, 有效证件 VARCHAR(40))"));
    db().run(QStringLiteral("INSERT INTO 证件登记 (ID, 有效证件) VALUES (1, '军官证'), (2, '护照')"));
    // m1 also holds 军官证 in 所在单位, another dictionary's column, to prove that column is left alone;
    // m2 holds a different name.
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,有效证件,所在单位) VALUES ('m1','甲','储值卡','军官证','军官证'),"
                            "('m2','乙','储值卡','护照','')"));
    qint64 id = 0;
    ASSERT_TRUE(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("军官证"), &id).ok);

    // The apostrophe in the new name must reach both tables as data.
    const QString renamed = QStringLiteral("军官'证");
    ASSERT_TRUE(SaveDictionaryEntry(dm(), k, id, renamed).ok);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效证件 FROM 会员档案 WHERE 编号='m1'")).toString(), renamed);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效证件 FROM 会员档案 WHERE 编号='m2'")).toString(), QStringLiteral("护照"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效证件 FROM 证件登记 WHERE ID=1")).toString(), renamed);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效证件 FROM 证件登记 WHERE ID=2")).toString(), QStringLiteral("护照"));
    // Only the dictionary's own column changes.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 所在单位 FROM 会员档案 WHERE 编号='m1'")).toString(), QStringLiteral("军官证"));
    EXPECT_EQ(logCount(k.logEdit + renamed), 1);

    // Deleting the entry keeps the renamed value in 会员档案, and the delete log names the entry by
    // its current name.
    ASSERT_TRUE(DeleteDictionaryEntry(dm(), k, id).ok);
    EXPECT_TRUE(DictionaryNames(db(), k).isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效证件 FROM 会员档案 WHERE 编号='m1'")).toString(), renamed);
    EXPECT_EQ(logCount(k.logDelete + renamed), 1);
}

TEST_P(DictionariesDb, AFailedRenameChangesNothingAndLogsNothing)
{
    const DictionaryKind &k = CompanyClassDictionary();
    qint64 id = 0;
    ASSERT_TRUE(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("一厂"), &id).ok);
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,所在单位) VALUES ('m1','甲','储值卡','一厂')"));
    // A table whose column cannot take the new name makes the rename fail as a whole.
    db().run(QStringLiteral("CREATE TABLE 单位登记 (ID INTEGER, 所在单位 VARCHAR(4) CHECK (length(所在单位) <= 4))"));
    db().run(QStringLiteral("INSERT INTO 单位登记 (ID, 所在单位) VALUES (1, '一厂')"));

    // 第一机械制造厂 is seven characters, over the CHECK's limit of four, so rewriting 单位登记 fails; the
    // checks below expect the dictionary row, the matching 会员档案 row and the log all unchanged.
    const QString longName = QStringLiteral("第一机械制造厂");
    EXPECT_FALSE(SaveDictionaryEntry(dm(), k, id, longName).ok);
    EXPECT_EQ(DictionaryNames(db(), k), QStringList{QStringLiteral("一厂")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 所在单位 FROM 会员档案 WHERE 编号='m1'")).toString(), QStringLiteral("一厂"));
    EXPECT_EQ(logCount(k.logEdit + longName), 0);
}

VT_INSTANTIATE_DB_TEST(DictionariesDb);
