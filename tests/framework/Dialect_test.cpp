/*
 * Checks the SQL dialect helpers and the money type. It covers choosing SQLite or Postgres from a
 * database class name, quoting identifiers and text for each kind, and NULL-safe aggregates. It
 * also covers parsing, rounding and formatting amounts held as whole cents. DialectDb then runs
 * the date, aggregate and quoting expressions against the database that the parameterised fixture
 * opens.
 */
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(Dialect, ClassNameChoosesKind)
{
    // The access and SQLite spellings shown map to Sqlite; the empty name, sqlserver and
    // postgresql all fall to Postgres.
    struct Case { const char *cls; DbKind kind; };
    const Case cases[] = {
        {"access", DbKind::Sqlite}, {"MS ACCESS 2000", DbKind::Sqlite}, {"SQLite", DbKind::Sqlite},
        {"", DbKind::Postgres}, {"sqlserver", DbKind::Postgres}, {"postgresql", DbKind::Postgres},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Dialect::kindFromClass(QString::fromUtf8(c.cls)), c.kind) << c.cls;
}

TEST(Dialect, IdentifiersAndLiterals)
{
    // A plain name stays bare; a name with parentheses is double-quoted, and an embedded quote is
    // doubled, so a"b becomes "a""b".
    EXPECT_EQ(Dialect::ident(QStringLiteral("会员档案")), QStringLiteral("会员档案"));
    EXPECT_EQ(Dialect::ident(QStringLiteral("积分区间(下限)")), QStringLiteral("\"积分区间(下限)\""));
    EXPECT_EQ(Dialect::ident(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    const Dialect lite(DbKind::Sqlite), pg(DbKind::Postgres);
    EXPECT_EQ(lite.quoteText(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    // Postgres text uses the E'' form, so a backslash is doubled as well as the quote: a\b'
    // becomes E'a\\b'''.
    EXPECT_EQ(pg.quoteText(QStringLiteral("a\\b'")), QStringLiteral("E'a\\\\b'''"));
    // SUM is matched regardless of case and written in lower case inside COALESCE(...,0); an
    // unknown function name gives an empty expression.
    EXPECT_EQ(lite.nullSafeExpr(QStringLiteral("金额"), QStringLiteral("SUM")), QStringLiteral("COALESCE(sum(金额),0)"));
    EXPECT_TRUE(lite.nullSafeExpr(QStringLiteral("x"), QStringLiteral("other")).isEmpty());
}

TEST(Money, ParseRoundFormat)
{
    struct Case { const char *in; bool ok; qint64 cents; const char *text; };
    // Halves round away from zero: 2.675 gives 268 cents and -2.675 gives -268, while 0.004 rounds
    // to 0. Empty text, letters, two points and exponents are refused.
    const Case cases[] = {
        {"12", true, 1200, "12.00"}, {" 12.5 ", true, 1250, "12.50"}, {"2.675", true, 268, "2.68"},
        {"-2.675", true, -268, "-2.68"}, {".5", true, 50, "0.50"}, {"0.004", true, 0, "0.00"},
        {"", false, 0, ""}, {"abc", false, 0, ""}, {"1.2.3", false, 0, ""}, {"1e5", false, 0, ""},
    };
    for (const auto &c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.in));
        ASSERT_EQ(m.has_value(), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(m->cents(), c.cents) << c.in;
            EXPECT_EQ(m->toString(), QString::fromUtf8(c.text)) << c.in;
        }
    }
    // As a double, 1.005 lies just below 1.005, yet it still rounds up to 101 cents; -0.125 goes
    // to -13.
    EXPECT_EQ(Money::fromDouble(1.005).cents(), 101);
    EXPECT_EQ(Money::fromDouble(-0.125).cents(), -13);
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("12345678901234.56"))).cents(), 1234567890123456LL);
}

class DialectDb : public test::DbTest {};

// The date expressions must treat NULL as 1988-08-08 and compare by day on both databases.
TEST_P(DialectDb, DateExpressionsCompareByDay)
{
    const Dialect &d = db().dialect();
    // Row a has a late-evening time and row b a NULL time, which the date text expression must
    // read as 1988-08-08.
    db().run(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,事件) VALUES (?,?,?)"),
             {QStringLiteral("2024-01-31 23:59:59"), QStringLiteral("a"), QStringLiteral("x")});
    db().run(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,事件) VALUES (NULL,?,?)"),
             {QStringLiteral("b"), QStringLiteral("y")});
    auto who = [&](const QString &expr, const QString &lit) {
        return db().scalar(QStringLiteral("SELECT 操作员 FROM 操作日志 WHERE %1=%2").arg(expr, lit)).toString();
    };
    // A time of 23:59:59 still equals the plain date literal, because only the day is compared.
    EXPECT_EQ(who(d.dateOnlyExpr(QStringLiteral("操作时间")), d.dateLiteral(QDate(2024, 1, 31))), QStringLiteral("a"));
    EXPECT_EQ(who(d.dateTextExpr(QStringLiteral("操作时间")), d.quoteText(QStringLiteral("1988-08-08"))), QStringLiteral("b"));
    // Summing ID over the two rows gives 3; for the string kind, b's NULL 收银机 comes back as empty
    // text.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 FROM 操作日志").arg(d.nullSafeExpr(QStringLiteral("ID"), QStringLiteral("sum")))).toInt(), 3);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 FROM 操作日志 WHERE 操作员='b'").arg(d.nullSafeExpr(QStringLiteral("收银机"), QStringLiteral("string")))).toString(), QString());
    // A quoted hostile value is data, never SQL.
    const QString hostile = QStringLiteral("x' OR '1'='1");
    // The quoted value matches no event, so the scalar is invalid instead of returning every row.
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT ID FROM 操作日志 WHERE 事件=%1").arg(d.quoteText(hostile))).isValid());
    EXPECT_TRUE(db().tableExists(QStringLiteral("操作日志")));
    EXPECT_TRUE(db().columnExists(QStringLiteral("操作日志"), QStringLiteral("id")));
    EXPECT_FALSE(db().columnExists(QStringLiteral("操作日志"), QStringLiteral("没有")));
    EXPECT_FALSE(db().tableExists(QStringLiteral("没有")));
}

VT_INSTANTIATE_DB_TEST(DialectDb);
