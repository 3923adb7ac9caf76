/*
 * Runs once per database dialect through the parameterised DbTest fixture. It checks that
 * schema::ensure creates every declared table and column, and that it seeds one parameter row, the
 * walk-in level and member, and an administrator whose rights type can set administrators and
 * parameters. Further tests check that ensure is idempotent, restores dropped columns, and on
 * upgrade rounds stored money to whole cents and gives locale-collated numbered columns a
 * byte-order index. They also check that a Transaction left without commit undoes its writes when
 * a statement throws.
 */
#include "framework/RecordNumber.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vt;

class SchemaDb : public test::DbTest {};

TEST_P(SchemaDb, FreshDatabaseHasEveryTableColumnAndSeedRow)
{
    for (const auto &t : schema::tables()) {
        ASSERT_TRUE(db().tableExists(t.name)) << t.name.toStdString();
        // Names are compared without case, so a server that reports identifiers in another case
        // still passes.
        const QStringList cols = db().columns(t.name);
        for (const auto &c : t.columns)
            EXPECT_TRUE(cols.contains(c.name, Qt::CaseInsensitive)) << t.name.toStdString() << "." << c.name.toStdString();
    }
    // A rights column added to or removed from the schema must change this count.
    EXPECT_EQ(schema::rightColumns().size(), 58);
    EXPECT_EQ(schema::version(db()), schema::kCurrentVersion);

    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 系统参数")).toInt(), 1);
    // Every parameter column except the free texts holds a value.
    QSqlQuery q = db().run(QStringLiteral("SELECT * FROM 系统参数"));
    ASSERT_TRUE(q.next());
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        EXPECT_FALSE(rec.isNull(i)) << rec.fieldName(i).toStdString();

    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 级别名称 FROM 会员级别")).toString(), schema::kWalkInName);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 姓名 FROM 会员档案 WHERE 类型=?"), {schema::kWalkInName}).toString(), schema::kWalkInName);
    // The seeded administrator's rights type must match exactly one 操作权限 row that allows both
    // administrator and parameter settings, and its password starts out NULL.
    const QString type = db().scalar(QStringLiteral("SELECT 权限类型 FROM 管理员档案")).toString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 操作权限 WHERE 类型名称=? AND 管理员设置=? AND 系统参数设置=?"),
                          {type, true, true}).toInt(), 1);
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 密码 FROM 管理员档案")).isNull());

    // Record numbers compare in byte order on the server whatever its locale.
    if (db().dialect().isPostgres())
        for (const char *col : {"编号", "单号"})
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE column_name=? "
                                                 "AND (collation_name IS NULL OR collation_name<>'C') AND table_schema=current_schema()"),
                                  {QString::fromUtf8(col)}).toInt(), 0) << col;
}

TEST_P(SchemaDb, EnsureIsIdempotentAndAddsMissingColumns)
{
    // Dropping a column and resetting the version to 0 makes the database look old. ensure must
    // then restore the column without seeding a second administrator or member level.
    db().run(QStringLiteral("ALTER TABLE 收款机 DROP COLUMN 备注"));
    db().run(QStringLiteral("UPDATE vt_schema SET version=0"));
    schema::ensure(db());
    EXPECT_TRUE(db().columnExists(QStringLiteral("收款机"), QStringLiteral("备注")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 管理员档案")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员级别")).toInt(), 1);
}

// Databases written before every money write was rounded are repaired once on upgrade.
TEST_P(SchemaDb, UpgradeRoundsStoredMoneyToCents)
{
    // The additions build values whose exact sums are 0.30 and 0 (0.1+0.1+0.1, and -1.1+1.0+0.1)
    // and 0.90 (0.7+0.1+0.1). The checks below need them stored as exactly 30 cents and zero, with
    // nothing left below zero or under 90 cents.
    db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=0.1, 充值总额=-1.1"));
    db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=卡内金额+0.1+0.1, 充值总额=充值总额+1.0+0.1"));
    db().run(QStringLiteral("INSERT INTO 日常收支信息 (收支金额) VALUES (0.7)"));
    db().run(QStringLiteral("UPDATE 日常收支信息 SET 收支金额=收支金额+0.1+0.1"));
    // Version 1 makes ensure run the money repair, and it must finish at kCurrentVersion.
    db().run(QStringLiteral("UPDATE vt_schema SET version=1"));
    schema::ensure(db());
    EXPECT_EQ(schema::version(db()), schema::kCurrentVersion);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 卡内金额=? AND 充值总额=?"),
                          {Money::fromCents(30).toVariant(), Money().toVariant()}).toInt(),
              1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 充值总额<0")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 日常收支信息 WHERE 收支金额<?"), {Money::fromCents(90).toVariant()}).toInt(), 0);
}

TEST_P(SchemaDb, TransactionRollsBackEverything)
{
    try {
        Transaction tx(db());
        db().run(QStringLiteral("INSERT INTO 产地类型 (类型名称) VALUES ('甲')"));
        // This insert into a missing table throws DbError, so commit and FAIL are never reached.
        // The Transaction is destroyed uncommitted, and the count below proves the first insert
        // was undone too.
        db().run(QStringLiteral("INSERT INTO 没有的表 (x) VALUES (1)"));
        tx.commit();
        FAIL();
    } catch (const DbError &) {
    }
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 产地类型")).toInt(), 0);
}

// A numbered column left in a locale's collation (a database made before numbered columns
// got byte order) gets an index in byte order at the next start, which numbering uses.
TEST_P(SchemaDb, NumberedColumnInALocaleGetsAByteOrderIndex)
{
    if (!db().dialect().isPostgres())
        GTEST_SKIP() << "SQLite compares in byte order anyway";
    // Three numbers of different lengths are inserted before the column is moved to an ICU
    // collation.
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名) VALUES ('000100009','甲'),('0001000010','乙'),('000100010','丙')"));
    db().run(QStringLiteral("ALTER TABLE 会员档案 ALTER COLUMN 编号 TYPE VARCHAR(255) COLLATE \"und-x-icu\""));
    // A second connection opened with the same settings plays the next start, when ensure looks
    // for numbered columns outside byte order.
    Database restarted;   // the program's next start
    ASSERT_TRUE(restarted.open(db().settings()));
    schema::ensure(restarted);
    EXPECT_TRUE(restarted.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() "
                                                "AND indexname='ix_会员档案_编号_c'")).isValid());
    EXPECT_FALSE(restarted.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() "
                                                 "AND indexname='ix_商品档案_编号_c'")).isValid());   // already byte order
    // In byte order the largest of the three numbers is 000100010, because at the eighth character
    // its 1 passes the 0 of 0001000010. The next number is therefore 000100011.
    EXPECT_EQ(NextRecordNumber(restarted, QStringLiteral("会员档案"), QStringLiteral("编号"), QStringLiteral("00001"), 5,
                               QStringLiteral("0001"), QString()),
              QStringLiteral("000100011"));
}

// Instantiates the parameterised suite, and each test branches on db().dialect() where the servers
// differ.
VT_INSTANTIATE_DB_TEST(SchemaDb);
