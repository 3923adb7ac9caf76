/*
 * Tests helpers that locate tables having a given column and run one UPDATE over a list of tables.
 * Each test runs against every database kind that DbTest instantiates. Updates are driven by a set
 * clause and bound values, with table-wide or per-table conditions and include and exclude lists.
 * makeTables builds three small tables. updated() reports, per table, which rows got a nonzero 值
 * and then resets them, so the table-driven cases can run one after another. Other tests check
 * renames across tables, all-or-nothing failure, skipping a failing table inside a caller's
 * transaction, and restarting an auto-number at one.
 */
#include "framework/UpdateEverywhere.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

class UpdateEverywhereDb : public test::DbTest {
protected:
    // Three small tables, each with the rows x and y at 值 0.
    void makeTables()
    {
        for (const QString t : {QStringLiteral("甲表"), QStringLiteral("乙表"), QStringLiteral("丙表")}) {
            // The table name is formatted into the SQL text, because identifiers cannot be bound
            // as parameters.
            db().run(QStringLiteral("CREATE TABLE %1 (名称 VARCHAR(20), 值 INTEGER)").arg(t));
            db().run(QStringLiteral("INSERT INTO %1 (名称, 值) VALUES ('x', 0)").arg(t));
            db().run(QStringLiteral("INSERT INTO %1 (名称, 值) VALUES ('y', 0)").arg(t));
        }
    }
    // The names of the rows that were updated, per table: "x", "xy" or "".
    QStringList updated()
    {
        QStringList out;
        for (const QString t : {QStringLiteral("甲表"), QStringLiteral("乙表"), QStringLiteral("丙表")}) {
            QString names;
            // Ordering by 名称 makes a table whose rows were both updated read as "xy" and never
            // "yx".
            QSqlQuery q = db().run(QStringLiteral("SELECT 名称 FROM %1 WHERE 值<>0 ORDER BY 名称").arg(t));
            while (q.next())
                names += q.value(0).toString();
            out << names;
            // Zeroing after the read is what lets the next case start from a clean state.
            db().run(QStringLiteral("UPDATE %1 SET 值=0").arg(t));
        }
        return out;
    }
};

TEST_P(UpdateEverywhereDb, TablesWithColumnListsTablesInCreationOrder)
{
    EXPECT_EQ(TablesWithColumn(db(), QStringLiteral("收支类型")), QStringLiteral("日常收支信息"));
    // Spaces around the column name are ignored.
    EXPECT_EQ(TablesWithColumn(db(), QStringLiteral(" 收支类型 ")), QStringLiteral("日常收支信息"));

    // The helper returns one comma-joined string, and an empty QString when nothing matches.
    const QStringList members = TablesWithColumn(db(), QStringLiteral("会员编号")).split(QLatin1Char(','));
    // Member history tables come in the order they were created, and tables without the
    // column (会员档案 uses 编号) are left out.
    ASSERT_GE(members.size(), 10);
    EXPECT_EQ(members.mid(0, 3), (QStringList{QStringLiteral("会员充值"), QStringLiteral("会员充次"), QStringLiteral("会员包月")}));
    EXPECT_TRUE(members.contains(QStringLiteral("销售单")));
    EXPECT_FALSE(members.contains(QStringLiteral("会员档案")));
    // Each consecutive pair is compared by position in db().tables(), which proves the whole list
    // keeps that order.
    const QStringList all = db().tables();
    for (int i = 1; i < members.size(); ++i)
        EXPECT_LT(all.indexOf(members[i - 1]), all.indexOf(members[i]));

    EXPECT_EQ(TablesWithColumn(db(), QStringLiteral("没有的列")), QString());
    EXPECT_EQ(TablesWithColumn(db(), QStringLiteral("version")), QString());   // only vt_schema has it
}

TEST_P(UpdateEverywhereDb, UpdateTablesSelectsTablesAndConditions)
{
    makeTables();
    // The fields follow UpdateTables' parameters in order. binds[0] is the value for the set
    // clause's placeholder.
    struct Case {
        const char *name;
        QString tables, set, include, exclude;
        QStringList conditions, conditionTables;
        QVariantList binds;
        QStringList expected;   // updated rows of 甲表, 乙表, 丙表
    };
    const QString all = QStringLiteral("甲表,乙表,丙表");
    const QString one = QStringLiteral("值=?");
    // For "exclude wins over include", the include list names only 乙表, yet 丙表 is updated too. A
    // given exclude list makes the include list ignored. For the bound-condition case, 甲表 uses
    // 名称=? with "x" as its second value, while 乙表 and 丙表 get no condition and only the leading
    // value. For the set clause that already contains a mixed-case WHERE, the condition is added
    // as And (名称='y'), so only y changes.
    const std::vector<Case> cases = {
        {"every table, no condition", all, one, {}, {}, {}, {}, {1}, {"xy", "xy", "xy"}},
        {"exclude drops", all, one, {}, QStringLiteral(" 乙表 "), {}, {}, {1}, {"xy", "", "xy"}},
        {"include keeps only", all, one, QStringLiteral("乙表,丙表"), {}, {}, {}, {1}, {"", "xy", "xy"}},
        {"exclude wins over include", all, one, QStringLiteral("乙表"), QStringLiteral("甲表"), {}, {}, {1}, {"", "xy", "xy"}},
        {"spaces in the table list", QStringLiteral(" 甲表 , 丙表 "), one, {}, {}, {}, {}, {1}, {"xy", "", "xy"}},
        {"one condition for every table", all, one, {}, {}, {QStringLiteral("名称='x'")}, {}, {1}, {"x", "x", "x"}},
        {"conditions per table; empty entry means none", all, one, {}, {},
         {QStringLiteral("名称='x'"), QString(), QStringLiteral("名称='y'")},
         {QStringLiteral("甲表"), QStringLiteral("乙表"), QStringLiteral("丙表")}, {1}, {"x", "xy", "y"}},
        {"one condition with condition tables applies only to those", all, one, {}, {},
         {QStringLiteral("名称='y'")}, {QStringLiteral("乙表")}, {1}, {"xy", "y", "xy"}},
        {"set clause with a where gets And (...)", all, QStringLiteral("值=? wHeRe 名称 IN ('x','y')"), {}, {},
         {QStringLiteral("名称='y'")}, {}, {1}, {"y", "y", "y"}},
        {"bound condition on one table, the others take the leading value", all, one, {}, {},
         {QStringLiteral("名称=?")}, {QStringLiteral("甲表")}, {1, QStringLiteral("x")}, {"x", "xy", "xy"}},
        {"a failing table is skipped", QStringLiteral("甲表,没有的表,丙表"), one, {}, {}, {}, {}, {1}, {"xy", "", "xy"}},
    };
    for (const Case &c : cases) {
        // Each case is a separate call; updated() then reads and clears the effect before the next
        // one.
        UpdateTables(db(), c.tables, c.set, c.include, c.exclude, c.conditions, c.conditionTables, c.binds);
        EXPECT_EQ(updated(), c.expected) << c.name;
    }
}

// PostgreSQL aborts a whole transaction on a failed statement; the skipped table must not
// take the caller's other writes with it.
TEST_P(UpdateEverywhereDb, FailingTableInsideTransactionKeepsTheRest)
{
    makeTables();
    Transaction tx(db());
    // 没有的表 fails and is skipped. 甲表 and 丙表 become 7+7=14 each. The later direct write to 乙表 still
    // commits, which shows the failure did not spoil the transaction on PostgreSQL.
    UpdateTables(db(), QStringLiteral("甲表,没有的表,丙表"), QStringLiteral("值=?"), {}, {}, {}, {}, {7});
    ResetAutoNumber(db(), QStringLiteral("没有的表"), QStringLiteral("ID"));
    db().run(QStringLiteral("UPDATE 乙表 SET 值=8 WHERE 名称='x'"));
    tx.commit();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sum(值) FROM 甲表")).toInt(), 14);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sum(值) FROM 乙表")).toInt(), 8);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT sum(值) FROM 丙表")).toInt(), 14);
}

TEST_P(UpdateEverywhereDb, UpdateColumnEverywhereCarriesARename)
{
    db().run(QStringLiteral("INSERT INTO 日常收支信息 (收支类型) VALUES (?)"), {QStringLiteral("房租")});
    db().run(QStringLiteral("INSERT INTO 日常收支信息 (收支类型) VALUES (?)"), {QStringLiteral("水电")});
    // The set clause carries its own WHERE, with binds 租金 then 房租. So 房租 becomes 租金, and 水电 is
    // left alone.
    UpdateColumnEverywhere(db(), QStringLiteral("收支类型"), QStringLiteral("收支类型=? WHERE 收支类型=?"),
                           {}, {}, {}, {}, {QStringLiteral("租金"), QStringLiteral("房租")});
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 日常收支信息 WHERE 收支类型=?"), {QStringLiteral("租金")}).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 日常收支信息 WHERE 收支类型=?"), {QStringLiteral("水电")}).toInt(), 1);
}

TEST_P(UpdateEverywhereDb, RenameValueEverywhereWithQuotes)
{
    // Single and double quotes in both values check that the rename binds values rather than
    // splicing them into SQL.
    const QString oldNo = QStringLiteral("M'01");
    const QString newNo = QStringLiteral("N'01 \"x\"");
    const QString other = QStringLiteral("M02");
    for (const QString t : {QStringLiteral("会员充值"), QStringLiteral("会员充次"), QStringLiteral("销售单")}) {
        db().run(QStringLiteral("INSERT INTO %1 (会员编号) VALUES (?)").arg(t), {oldNo});
        db().run(QStringLiteral("INSERT INTO %1 (会员编号) VALUES (?)").arg(t), {other});
    }
    auto count = [&](const QString &table, const QString &no) {
        return db().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE 会员编号=?").arg(table), {no}).toInt();
    };

    // The fifth argument is an exclusion list, and its padded entry still matches 会员充次 after
    // trimming.
    RenameValueEverywhere(db(), QStringLiteral("会员编号"), oldNo, newNo, {QStringLiteral(" 会员充次 ")});
    EXPECT_EQ(count(QStringLiteral("会员充值"), newNo), 1);
    EXPECT_EQ(count(QStringLiteral("销售单"), newNo), 1);
    EXPECT_EQ(count(QStringLiteral("会员充次"), oldNo), 1);   // excluded
    EXPECT_EQ(count(QStringLiteral("会员充值"), other), 1);
    EXPECT_EQ(count(QStringLiteral("销售单"), oldNo), 0);
}

// One table refusing the new value (a unique index) leaves every table as it was.
TEST_P(UpdateEverywhereDb, RenameValueEverywhereIsAllOrNothing)
{
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号) VALUES (?)"), {QStringLiteral("A")});
    // 唯一表 has a 会员编号 column, so it is among the tables the rename reaches. Its existing 'B' makes
    // renaming A to B violate the unique index.
    db().run(QStringLiteral("CREATE TABLE 唯一表 (会员编号 VARCHAR(20) UNIQUE)"));
    db().run(QStringLiteral("INSERT INTO 唯一表 (会员编号) VALUES ('A')"));
    db().run(QStringLiteral("INSERT INTO 唯一表 (会员编号) VALUES ('B')"));

    // The failure surfaces as DbError. No transaction is left open, and 会员充值 keeps its 'A'.
    EXPECT_THROW(RenameValueEverywhere(db(), QStringLiteral("会员编号"), QStringLiteral("A"), QStringLiteral("B")), DbError);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 会员编号 FROM 会员充值")).toString(), QStringLiteral("A"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 唯一表 WHERE 会员编号='A'")).toInt(), 1);
}

TEST_P(UpdateEverywhereDb, ResetAutoNumberStartsAgainAtOne)
{
    auto insert = [&] {
        db().run(QStringLiteral("INSERT INTO 日常收支类型 (类型名称) VALUES ('t')"));
        // Reading max(ID) right after each insert gives the number that insert received.
        return db().scalar(QStringLiteral("SELECT max(ID) FROM 日常收支类型")).toInt();
    };
    insert();
    insert();
    insert();
    db().run(QStringLiteral("DELETE FROM 日常收支类型"));
    // Three inserts used IDs 1 to 3. Deleting the rows alone does not reset the counter, so the
    // next insert gets 4.
    EXPECT_EQ(insert(), 4);   // without a reset the numbering goes on
    db().run(QStringLiteral("DELETE FROM 日常收支类型"));
    ResetAutoNumber(db(), QStringLiteral("日常收支类型"), QStringLiteral("ID"));
    EXPECT_EQ(insert(), 1);
    EXPECT_EQ(insert(), 2);

    // A table that does not exist is ignored rather than raising.
    EXPECT_NO_THROW(ResetAutoNumber(db(), QStringLiteral("没有的表"), QStringLiteral("ID")));
}

VT_INSTANTIATE_DB_TEST(UpdateEverywhereDb);
