/*
 * Tests NextRecordNumber, which reads the existing values of a column and returns the next number
 * in a shape. The shape is a trimmed prefix, an optional date stem built from a bracketed pattern,
 * and a zero-padded counter whose width is only a minimum. A case table runs against the database
 * fixture: each case deletes rows added after the seed rows, inserts its own, then expects either
 * a number or a Conversion error. Further tests cover the database error message, byte-wise
 * comparison whatever the column collation, the stem of each pattern, and the candidate tried
 * after a taken number.
 */
#include "framework/RecordNumber.h"
#include "support/TestDb.h"
#include <QDateTime>
#include <QMap>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// 20:09:05 on 31 January shows up in the time patterns, for example as 20240131200905. kFeb1 is
// the next day, so a stem can restart.
const QDateTime kJan31(QDate(2024, 1, 31), QTime(20, 9, 5));
const QDateTime kFeb1(QDate(2024, 2, 1), QTime(8, 0, 0));
const QString kNull = QStringLiteral("<NULL>");

// The fields after the name follow NextRecordNumber's argument order.
struct NumberCase {
    const char *name;
    QString table;
    QString column;
    // Rows to add before asking; "value|tag" also fills tagColumn, kNull inserts NULL.
    QStringList rows;
    QString start;
    int width;
    QString prefix;
    QString pattern;
    QString extra;
    QDateTime now;
    QString expected;      // ignored when conversionError is set
    bool conversionError = false;
    QString tagColumn = QStringLiteral("店号");
};

// 0005 is the highest numeric value. The 140 rows above it have non-numeric tails, and the
// expected "0006" shows they are all skipped, however many there are.
QStringList manyNonNumericAbove()
{
    // More rejected rows above the highest number than one batch holds, with duplicates
    // across the batch boundaries.
    QStringList r{QStringLiteral("0005")};
    for (int i = 0; i < 120; ++i)
        r << QStringLiteral("0006A%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = 0; i < 20; ++i)
        r << QStringLiteral("0006B");
    return r;
}

QString S(const char *s) { return QString::fromUtf8(s); }

// Worked examples. In ShopPrefixFollowsHighest the prefix " 0001 " is trimmed; "000200099" has
// another prefix and the bare "0001" has no counter, so 41+1 gives "000100042". In StemOfToday
// only the 20240131 stem counts, so 7+1 gives 00008. WidthIsAMinimum grows 9999 to 10000, and a
// 23-digit counter still adds one.
std::vector<NumberCase> numberCases()
{
    const QString ops = S("管理员档案"), shops = S("店面信息"), members = S("会员档案"), goods = S("商品档案"),
                  stockIn = S("商品进货信息"), no = S("编号"), bill = S("单号");
    // In ExtraConditionAndedInParentheses only rows tagged A or B count, so 000100050 (C) is
    // ignored and 9+1 gives 000100010. The prefix cases show that %, _, a quote and a backslash
    // are matched as literal characters.
    return {
        // Seeds: operator "0001", walk-in member "00000".
        {"EmptyTableGivesStart", shops, no, {}, "0001", 4, "", "NO", "", kJan31, "0001"},
        {"EmptyStartCountsFromOne", shops, no, {}, "", 3, "", "", "", kJan31, "001"},
        {"NullAndEmptyValuesIgnored", shops, no, {kNull, ""}, "0001", 4, "", "", "", kJan31, "0001"},
        // Null texts for prefix, pattern and condition, as callers without them pass.
        {"SeedOperatorFollowed", ops, no, {}, "0001", 4, {}, {}, {}, kJan31, "0002"},
        {"ShopPrefixOnWalkInOnly", members, no, {}, "00001", 5, "0001", "", "", kJan31, "000100001"},
        {"ShopPrefixFollowsHighest", members, no, {"000100007", "000100041", "000200099", "0001"}, "00001", 5,
         " 0001 ", "", "", kJan31, "000100042"},
        {"StemOfToday", stockIn, bill, {"NO.2024013100007", "NO.2024013000099", "NO.2024020100000X"}, "00001", 5,
         "NO.", "[yyyyMMdd]", "", kJan31, "NO.2024013100008"},
        {"StemRestartsNextDay", stockIn, bill, {"NO.2024013100007", "NO.2024013000099"}, "00001", 5, "NO.",
         "[yyyyMMdd]", "", kFeb1, "NO.2024020100001"},
        {"StemIsCaseSensitive", stockIn, bill, {"NO.2024013100007", "no.2024013100050"}, "00001", 5, "NO.",
         "[yyyyMMdd]", "", kJan31, "NO.2024013100008"},
        {"NoStemPartBeforeDash", goods, no, {"0000123-2", "0000100"}, "0000001", 7, "", "", "", kJan31, "0000124"},
        {"NoStemWholeDecimalReadAsNumber", goods, no, {"0000123.00"}, "0000001", 7, "", "", "", kJan31, "0000124"},
        {"WidthIsAMinimum", ops, no, {"9999"}, "0001", 4, "", "", "", kJan31, "10000"},
        {"LongCountersDoNotOverflow", ops, no, {"99999999999999999999999"}, "0001", 4, "", "", "", kJan31,
         "100000000000000000000000"},
        {"NonNumericTailIgnored", ops, no, {"0003", "0003A", "ABC"}, "0001", 4, "", "", "", kJan31, "0004"},
        {"NonNumericTailAfterPrefixIgnored", members, no, {"000100005", "0001000A", "0001A", "0001"}, "00001", 5,
         "0001", "", "", kJan31, "000100006"},
        {"ManyRejectedRowsAboveHighest", ops, no, manyNonNumericAbove(), "0001", 4, "", "", "", kJan31, "0006"},
        {"ExtraConditionAndedInParentheses", members, no,
         {"000100003|A", "000100009|B", "000100050|C", "000200070|A", "ZZZ|B"}, "00001", 5, "0001", "",
         S("店号='A' OR 店号='B'"), kJan31, "000100010"},
        {"PercentInPrefixIsLiteral", members, no, {"5%00003", "5A00009", "5%0000X"}, "00001", 5, "5%", "", "",
         kJan31, "5%00004"},
        {"UnderscoreInPrefixIsLiteral", members, no, {"N_00002", "NX00008"}, "00001", 5, "N_", "", "", kJan31,
         "N_00003"},
        {"QuoteInPrefixIsLiteral", members, no, {"O'00005", "O'00004"}, "00001", 5, "O'", "", "", kJan31, "O'00006"},
        {"BackslashInPrefixIsLiteral", members, no, {"\\00005", "\\X0009"}, "00001", 5, "\\", "", "", kJan31,
         "\\00006"},
        {"ChinesePrefix", members, no, {S("分店00012"), S("分店00011")}, "00001", 5, S("分店"), "", "", kJan31,
         S("分店00013")},
        // The highest value of the shape has no integer counter: no number.
        {"DashAfterStemFails", stockIn, bill, {"NO.2024013100007", "NO.2024013199-1"}, "00001", 5, "NO.",
         "[yyyyMMdd]", "", kJan31, "", true},
        {"DecimalTailAfterStemFails", members, no, {"000100005", "00019.5"}, "00001", 5, "0001", "", "", kJan31, "",
         true},
        {"DecimalValueWithoutStemFails", ops, no, {"12.5"}, "0001", 4, "", "", "", kJan31, "", true},
        {"NonNumberBeforeDashFails", ops, no, {"X-1"}, "0001", 4, "", "", "", kJan31, "", true},
    };
}

class RecordNumberDb : public test::DbTest {};

TEST_P(RecordNumberDb, CasesOfTheNumberShape)
{
    const auto cases = numberCases();
    // Each case sees the seed rows and its own rows only.
    QMap<QString, int> seedMaxId;
    for (const NumberCase &c : cases)
        seedMaxId[c.table] = db().scalar(QStringLiteral("SELECT COALESCE(max(ID),0) FROM %1").arg(c.table)).toInt();
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Transaction tx(db());
            // Removes the previous case's rows; the seed rows stay.
            db().run(QStringLiteral("DELETE FROM %1 WHERE ID > ?").arg(c.table), {seedMaxId[c.table]});
            for (const QString &r : c.rows) {
                const QString value = r.section(QLatin1Char('|'), 0, 0);
                const QVariant v = value == kNull ? QVariant() : QVariant(value);
                // "value|tag" also fills the tag column, which the extra-condition case filters
                // on.
                if (r.contains(QLatin1Char('|')))
                    db().run(QStringLiteral("INSERT INTO %1 (%2,%3) VALUES (?,?)").arg(c.table, c.column, c.tagColumn),
                             {v, r.section(QLatin1Char('|'), 1)});
                else
                    db().run(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(c.table, c.column), {v});
            }
            tx.commit();
        }
        // A success must not be a case that expects an error. Any exception other than
        // RecordNumberError propagates and fails the test.
        try {
            const QString got = NextRecordNumber(db(), c.table, c.column, c.start, c.width, c.prefix, c.pattern,
                                                 c.extra, c.now);
            EXPECT_FALSE(c.conversionError) << "got " << got.toStdString();
            EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        } catch (const RecordNumberError &e) {
            EXPECT_TRUE(c.conversionError) << e.message().toStdString();
            EXPECT_EQ(e.kind(), RecordNumberError::Kind::Conversion);
        }
    }
}

TEST_P(RecordNumberDb, BadTableGivesStatementInMessage)
{
    try {
        // A missing table is a Database error, not a Conversion one. It carries the failing
        // statement, which the message wraps in fixed text.
        NextRecordNumber(db(), QStringLiteral("没有的表"), QStringLiteral("编号"), QStringLiteral("0001"), 4, {}, {});
        FAIL() << "no error";
    } catch (const RecordNumberError &e) {
        EXPECT_EQ(e.kind(), RecordNumberError::Kind::Database);
        EXPECT_FALSE(e.sql().isEmpty());
        EXPECT_TRUE(e.sql().contains(QStringLiteral("没有的表")));
        EXPECT_EQ(e.message(), QStringLiteral("SQL内容:\"") + e.sql() + QStringLiteral("\"参数有误"));
    }
}

TEST_P(RecordNumberDb, ByteOrderWhateverTheColumnCollation)
{
    // A column that ignores case (SQLite) or punctuation (PostgreSQL ICU, "shifted"): under
    // the latter "NO.00007" sorts above "NO/" and a range on the column's own order misses it.
    if (db().dialect().isSqlite()) {
        db().run(QStringLiteral("CREATE TABLE 编号测试 (编号 TEXT COLLATE NOCASE)"));
    } else {
        if (!db().tryExec(QStringLiteral("CREATE COLLATION ign (provider = icu, locale = 'und-u-ka-shifted')")))
            GTEST_SKIP() << "no ICU collations on this server";
        db().run(QStringLiteral("CREATE TABLE 编号测试 (编号 VARCHAR(255) COLLATE ign)"));
    }
    db().run(QStringLiteral("CREATE INDEX ix_编号测试 ON 编号测试 (编号)"));
    // "no.00050" differs from the prefix only in case, and "NO-00090" and "NO00070" differ only in
    // punctuation. The expected NO.00008 shows only an exact "NO." prefix counts.
    for (const char *v : {"NO.00007", "no.00050", "NO-00090", "NO00070"})
        db().run(QStringLiteral("INSERT INTO 编号测试 (编号) VALUES (?)"), {QString::fromUtf8(v)});
    EXPECT_EQ(NextRecordNumber(db(), QStringLiteral("编号测试"), QStringLiteral("编号"), QStringLiteral("00001"), 5,
                               QStringLiteral("NO."), {}, {}, kJan31).toStdString(),
              "NO.00008");
}

VT_INSTANTIATE_DB_TEST(RecordNumberDb);

TEST(RecordNumberStem, DatePartOfEachPattern)
{
    // Prefix and pattern are both trimmed. DATE and datesign give yyyyMMdd, and bracketed patterns
    // work in either case. Without brackets yyyyMMdd adds nothing, and [hhmm] adds nothing either.
    const struct {
        const char *pattern;
        const char *stem;
    } cases[] = {
        {"", "NO."},
        {"NO", "NO."},
        {"DATE", "NO.20240131"},
        {"datesign", "NO.20240131"},
        {" [yyyyMMdd] ", "NO.20240131"},
        {"[YYMMDD]", "NO.240131"},
        {"[yyyyMM]", "NO.202401"},
        {"[yymm]", "NO.2401"},
        {"[YYYY]", "NO.2024"},
        {"[yy]", "NO.24"},
        {"[yyyyMMddhhmmss]", "NO.20240131200905"},
        {"[YYMMDDHHMMSS]", "NO.240131200905"},
        {"yyyyMMdd", "NO."},
        {"[hhmm]", "NO."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(RecordNumberStem(QStringLiteral(" NO. "), QString::fromUtf8(c.pattern), kJan31), QString::fromUtf8(c.stem));
    }
}

} // namespace

// What a posting tries after a taken number.
TEST(NextCandidateNumber, Shapes)
{
    // A trailing timestamp moves on one second, across a year end or on 29 February. A counter
    // keeps its width and grows only when all nines. Text without a counter gets "-2", and a "-N"
    // suffix counts up.
    const std::pair<const char *, const char *> cases[] = {
        {"NO.0001001241231235959", "NO.0001001250101000000"},   // a ticket's time moves on a second
        {"NO.0001001240229120000", "NO.0001001240229120001"},
        {"NO.2024013100007", "NO.2024013100008"},               // a counter keeps its width
        {"NO.2024013199999", "NO.2024013200000"},
        {"A99", "A100"},
        {"进货单", "进货单-2"},
        {"进货单-2", "进货单-3"},
        {"", "-2"},
    };
    for (const auto &[taken, next] : cases)
        EXPECT_EQ(NextCandidateNumber(QString::fromUtf8(taken)), QString::fromUtf8(next)) << taken;
}
