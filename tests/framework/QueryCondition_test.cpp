/*
 * Tests the code that turns query-dialog condition rows and a bracketed row expression into SQL
 * condition text. It also covers the helpers that edit that expression, the joining of a result
 * with a base condition, the standard field look-up table, field discovery and value-list queries.
 * The first tests need no database. The QueryConditionDb fixture seeds ten members numbered 1001
 * to 1010 and four log times, then runs every built condition through a real SELECT. The expected
 * member numbers therefore check the SQL on each database kind, and the hostile-value cases show
 * that typed text only ever matches as data.
 */
#include "framework/FieldLookup.h"
#include "framework/QueryCondition.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Builds a text-kind row with the default date format. The connector defaults to empty, as the
// first row of an expression carries none.
ConditionRow textRow(const QString &field, const QString &op, const QString &value, const QString &connector = {})
{
    return ConditionRow{connector, field, kinds::Text, op, value, kDefaultDateFormat};
}

} // namespace

TEST(QueryCondition, ExpressionErrorsAreReportedAndNothingIsBuilt)
{
    // Built from a dialect alone; this test opens no database, so every check here is on messages
    // and generated text only.
    const QueryCondition qc{Dialect(DbKind::Sqlite)};
    // Two rows for the expression to reference as [1] and [2]; the second carries the And
    // connector that would join it to the first.
    const QList<ConditionRow> rows{textRow(QStringLiteral("姓名"), QStringLiteral("包含"), QStringLiteral("张")),
                                   textRow(QStringLiteral("类型"), QStringLiteral("="), QStringLiteral("储值卡"), connectors::And)};
    struct Case { const char *expr; QString message; };
    // Each case must fail with focus on the expression field and no SQL. A plain AND is rejected
    // because only the bracketed connector tokens count. [3] points past the two rows, so
    // UnknownRow is filled with 3.
    const Case cases[] = {
        {"([1] <并且> [2]", queryMessages::Parentheses},
        {"[1] <并且> [2])", queryMessages::Parentheses},
        {")[1] <并且> [2](", queryMessages::Parentheses},
        {"[1] <并且>", queryMessages::BadExpression},
        {"[1] [2]", queryMessages::BadExpression},
        {"[1] AND [2]", queryMessages::BadExpression},
        {"[1] <并且> () ", queryMessages::BadExpression},
        {"", queryMessages::NoExpression},
        {"[1] <或者> [3]", queryMessages::UnknownRow.arg(3)},
    };
    for (const auto &c : cases) {
        const ConditionResult r = qc.multi(rows, QString::fromUtf8(c.expr));
        EXPECT_FALSE(r.ok) << c.expr;
        EXPECT_EQ(r.message, c.message) << c.expr;
        EXPECT_EQ(r.focus, QStringLiteral("expression")) << c.expr;
        EXPECT_TRUE(r.sql.isEmpty()) << c.expr;
    }
    // full-width brackets typed through an input method count as brackets
    EXPECT_TRUE(qc.multi(rows, QStringLiteral("（[1] <并且> [2]）")).ok);

    // bad values name the row
    QList<ConditionRow> bad = rows;
    // The third row is Number-kind with "12a". The expected row of 2 for this third row shows that
    // ConditionResult::row is a zero-based index.
    bad << ConditionRow{connectors::Or, QStringLiteral("积分"), kinds::Number, QStringLiteral(">"), QStringLiteral("12a")};
    ConditionResult r = qc.multi(bad, QStringLiteral("[1] <并且> [2] <或者> [3]"));
    EXPECT_EQ(r.message, queryMessages::NotNumber);
    EXPECT_EQ(r.row, 2);
    // The expression references only row 3, yet that row is still validated. Under MM-dd, "13-01"
    // has no month 13, so NotDate.
    bad[2] = ConditionRow{connectors::Or, QStringLiteral("出生日期"), kinds::Time, QStringLiteral("="), QStringLiteral("13-01"),
                          QStringLiteral("MM-dd")};
    EXPECT_EQ(qc.multi(bad, QStringLiteral("[3]")).message, queryMessages::NotDate);
    // With the default format the shape is valid, but February has no 30th, so the value is still
    // rejected as NotDate.
    bad[2].dateFormat = kDefaultDateFormat;
    bad[2].value = QStringLiteral("2024-02-30");
    EXPECT_EQ(qc.multi(bad, QStringLiteral("[3]")).message, queryMessages::NotDate);
}

TEST(QueryCondition, ExpressionEditing)
{
    // The first reference gets no connector even though And is passed.
    QString e = appendRowReference({}, 1, connectors::And);
    EXPECT_EQ(e, QStringLiteral("[1]"));
    e = appendRowReference(e, 2, connectors::And);
    e = appendRowReference(e, 3, connectors::Or);
    EXPECT_EQ(e, QStringLiteral("[1] <并且> [2] <或者> [3]"));
    e = QStringLiteral("([1] <并且> [2]) <或者> [3]");
    // Replaces only the connector in front of the given row's reference and leaves the brackets as
    // they were.
    EXPECT_EQ(setRowConnector(e, 2, connectors::Or), QStringLiteral("([1] <或者> [2]) <或者> [3]"));
    EXPECT_EQ(setRowConnector(e, 3, connectors::And), QStringLiteral("([1] <并且> [2]) <并且> [3]"));
    EXPECT_EQ(setRowConnector(e, 1, connectors::Or), e);   // the first row has no connector
    // deleting a row: its reference and connector go, the rows below move up
    EXPECT_EQ(removeRowReference(e, 2), QStringLiteral("([1]) <或者> [2]"));
    // Row 1 has no connector of its own, so the connector after it goes instead. The old [2]
    // becomes [1], which gives the same text as the case above.
    EXPECT_EQ(removeRowReference(e, 1), QStringLiteral("([1]) <或者> [2]"));
    // A bracket group emptied by the removal disappears together with the connector before it, and
    // [3] moves up to [2].
    EXPECT_EQ(removeRowReference(QStringLiteral("[1] <并且> ([2]) <或者> [3]"), 2), QStringLiteral("[1] <或者> [2]"));
    // Removing the only reference leaves an empty expression, not stray brackets.
    EXPECT_EQ(removeRowReference(QStringLiteral("[1]"), 1), QString());
}

TEST(QueryCondition, SingleDialogChecks)
{
    const QueryCondition qc{Dialect(DbKind::Sqlite)};
    const QList<QueryField> fields{{QStringLiteral("姓名"), kinds::Text}, {QStringLiteral("积分"), kinds::Number},
                                   {QStringLiteral("出生日期"), kinds::Time}, {QStringLiteral("是否有期限限制"), kinds::Boolean}};
    SingleInput in;
    // An empty SingleInput names no field; a field missing from the list gives UnknownField
    // instead.
    EXPECT_EQ(qc.single(fields, in).message, queryMessages::NoField);
    in.field = QStringLiteral("卡号");
    EXPECT_EQ(qc.single(fields, in).message, queryMessages::UnknownField);

    in.field = QStringLiteral("积分");
    // A number range needs both ends. With only the lower end set, the message asks for the upper
    // one and focus goes to "to".
    in.numberFrom = QStringLiteral("10");
    ConditionResult r = qc.single(fields, in);
    EXPECT_EQ(r.message, queryMessages::NumberRange);
    EXPECT_EQ(r.focus, QStringLiteral("to"));
    in.numberTo = QStringLiteral("x");
    EXPECT_EQ(qc.single(fields, in).message, queryMessages::NotNumber);
    in.numberTo = QStringLiteral("20.5");
    // Both ends present give an inclusive range with the values inlined as typed.
    EXPECT_EQ(qc.single(fields, in).sql, QStringLiteral("积分>=10 and 积分<=20.5"));

    in.field = QStringLiteral("出生日期");
    // The mirror of the number case: only dateTo is set, so focus goes to "from".
    in.dateTo = QDate(2024, 5, 20);
    r = qc.single(fields, in);
    EXPECT_EQ(r.message, queryMessages::DateRange);
    EXPECT_EQ(r.focus, QStringLiteral("from"));

    in.field = QStringLiteral("是否有期限限制");
    in.yes = false;
    // The same false flag renders as 0 on SQLite and as false on PostgreSQL, so the dialect
    // decides the literal.
    EXPECT_EQ(qc.single(fields, in).sql, QStringLiteral("是否有期限限制=0"));
    EXPECT_EQ(QueryCondition{Dialect(DbKind::Postgres)}.single(fields, in).sql, QStringLiteral("是否有期限限制=false"));
}

TEST(QueryCondition, ResultWithBaseCondition)
{
    QueryDialogOptions o;
    // "<NONE>" acts as no base condition: the built condition passes through unchanged and further
    // filtering is still reported.
    o.baseCondition = QStringLiteral("<NONE>");
    QueryDialogResult r = composeQueryResult(QStringLiteral("a=1"), o, true);
    EXPECT_EQ(r.condition, QStringLiteral("a=1"));
    EXPECT_TRUE(r.furtherFilter);
    o.baseCondition = QStringLiteral("b=2 or c=3");
    // With a real base, both sides are bracketed before joining with And, so the base's OR cannot
    // widen the result. Passing false as the third argument skips the base entirely.
    EXPECT_EQ(composeQueryResult(QStringLiteral("a=1"), o, true).condition, QStringLiteral("(a=1) And (b=2 or c=3)"));
    EXPECT_EQ(composeQueryResult(QStringLiteral("a=1"), o, false).condition, QStringLiteral("a=1"));
}

TEST(FieldLookup, RowServesItsTables)
{
    // The look-up is keyed by field name and the table the field appears in. 编号 resolves
    // differently per table, and a null lookup in a case means no entry is expected. With an empty
    // table, 会员卡号 still resolves but 姓名 does not.
    const FieldLookup &l = FieldLookup::standard();
    struct Case { const char *field, *table, *lookup, *returned; };
    const Case cases[] = {
        {"编号", "会员档案", "会员档案", "编号"},
        {"编号", "商品档案", "商品档案", "编号"},
        {"编号", "管理员档案", nullptr, nullptr},
        {"姓名", "", nullptr, nullptr},
        {"供应商", "商品档案", "供应商档案", "名称"},
        {"会员卡号", "会员充值", "会员档案", "卡号"},
        {"会员卡号", "", "会员档案", "卡号"},
        {"商品拼音简码", "销售单信息", "商品档案", "拼音简码"},
        {"级别", "会员档案", "会员级别", "级别名称"},
    };
    for (const auto &c : cases) {
        const LookupEntry *e = l.find(QString::fromUtf8(c.field), QString::fromUtf8(c.table));
        if (!c.lookup) {
            EXPECT_EQ(e, nullptr) << c.field << " " << c.table;
            continue;
        }
        // ASSERT stops the case before e is dereferenced when no entry was found.
        ASSERT_NE(e, nullptr) << c.field << " " << c.table;
        EXPECT_EQ(e->table, QString::fromUtf8(c.lookup));
        EXPECT_EQ(e->returned, QString::fromUtf8(c.returned));
    }
}

// Each test starts from the seeded database and adds ten members and four operation-log rows in
// SetUp.
class QueryConditionDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        struct M { const char *no, *name, *type, *birth; QVariant points; };
        // 1005 has NULL name, birth and points, while 1006 has an empty name, so the empty-value
        // cases can tell the two apart. 1007 to 1010 carry a quote, %, _, -- and a backslash. 1008
        // puts XY where 1007 has %_, 1009 wraps the text in x…y, and 1010 is upper case, which
        // separates literal matching, wildcard matching and case handling.
        const M members[] = {
            {"1001", "张三", "储值卡", "1990-05-20", 10},   {"1002", "张四", "打折卡", "1985-05-20", 20},
            {"1003", "李张", "储值卡", "1990-06-20", 88888}, {"1004", "王五", "储值卡", "2001-05-21", 30},
            {"1005", nullptr, "计次卡", nullptr, QVariant()}, {"1006", "", "计次卡", "1990-12-05", 40},
            {"1007", "a'b%_--c\\", "储值卡", nullptr, 50},    {"1008", "a'bXY--c\\", "储值卡", nullptr, 60},
            {"1009", "xa'b%_--c\\y", "储值卡", nullptr, 70},  {"1010", "A'B%_--C\\", "储值卡", nullptr, 80},
        };
        Transaction tx(db());
        for (const auto &m : members) {
            // The flag is a string comparison of the number, so only 1001, 1002 and 1003 are
            // stored as true.
            db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,出生日期,积分,是否有期限限制) VALUES (?,?,?,?,?,?)"),
                     {QString::fromUtf8(m.no), m.name ? QVariant(QString::fromUtf8(m.name)) : QVariant(),
                      QString::fromUtf8(m.type), m.birth ? QVariant(QDate::fromString(QString::fromUtf8(m.birth), Qt::ISODate)) : QVariant(),
                      m.points, QString::fromUtf8(m.no) < QStringLiteral("1004")});
        }
        // Times straddle the midnights around 2024-05-20, so day-based comparisons can be checked
        // at both edges.
        const char *times[] = {"2024-05-19 23:59:59", "2024-05-20 00:00:00", "2024-05-20 18:30:00", "2024-05-21 00:00:00"};
        for (const char *t : times)
            db().run(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,事件) VALUES (?,?,?)"),
                     {QString::fromUtf8(t), QStringLiteral("x"), QString::fromUtf8(t)});
        tx.commit();
    }

    QStringList members(const QString &condition)
    {
        QStringList out;
        // The LIKE '10%' filter keeps out seed rows whose numbers do not start with 10. The
        // condition is spliced inside parentheses so an OR in it cannot escape that filter.
        QSqlQuery q = db().run(QStringLiteral("SELECT 编号 FROM 会员档案 WHERE 编号 LIKE '10%' AND (%1) ORDER BY 编号").arg(condition));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList logs(const QString &condition)
    {
        QStringList out;
        // Rows come back in insertion order, and 事件 holds the same text as the time, so results
        // read as the inserted times.
        QSqlQuery q = db().run(QStringLiteral("SELECT 事件 FROM 操作日志 WHERE %1 ORDER BY ID").arg(condition));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString build(const QList<ConditionRow> &rows, const QString &expression)
    {
        // Uses the fixture database's own dialect. A failure is recorded as a test error, but the
        // empty SQL is still returned to the caller.
        const ConditionResult r = QueryCondition(db().dialect()).multi(rows, expression);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return r.sql;
    }
    QString one(const ConditionRow &row) { return build({row}, QStringLiteral("[1]")); }
    // A Time-kind row with no connector. The format decides which date parts the value holds and
    // which of them are compared.
    static ConditionRow dateRow(const QString &field, const QString &op, const QString &value, const QString &format = kDefaultDateFormat)
    {
        return ConditionRow{{}, field, kinds::Time, op, value, format};
    }
};

TEST_P(QueryConditionDb, TwoRowsWithBrackets)
{
    // The second row has no operator and is still built as an equality, as the expected SQL shows.
    const QString sql = build({textRow(QStringLiteral("姓名"), QStringLiteral("包含"), QStringLiteral("张")),
                               textRow(QStringLiteral("类型"), QString(), QStringLiteral("储值卡"), connectors::And)},
                              QStringLiteral("([1] <并且> [2])"));
    const QString like = db().kind() == DbKind::Sqlite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
    EXPECT_EQ(sql, QStringLiteral("(姓名 %1 '%张%' AND 类型='储值卡')").arg(like));
    // 1001 and 1003 contain 张 and are 储值卡; 1002 contains 张 but is 打折卡.
    EXPECT_EQ(members(sql), (QStringList{"1001", "1003"}));

    // OR binds as written; a compound row condition stays whole
    const QString orSql = build({textRow(QStringLiteral("类型"), QStringLiteral("="), QStringLiteral("打折卡")),
                                 textRow(QStringLiteral("姓名"), QStringLiteral("="), QString(), connectors::Or),
                                 textRow(QStringLiteral("类型"), QStringLiteral("="), QStringLiteral("计次卡"), connectors::And)},
                                QStringLiteral("[1] <或者> [2] <并且> [3]"));
    // Standard precedence applies, with AND before OR. 1002 comes from [1]; 1005 and 1006 have
    // NULL or empty names and are 计次卡. Reading the expression left to right would have dropped
    // 1002.
    EXPECT_EQ(members(orSql), (QStringList{"1002", "1005", "1006"}));
    const QString grouped = build({textRow(QStringLiteral("类型"), QStringLiteral("="), QStringLiteral("打折卡")),
                                   textRow(QStringLiteral("姓名"), QStringLiteral("="), QString(), connectors::Or),
                                   textRow(QStringLiteral("姓名"), QStringLiteral("右等于"), QStringLiteral("四"), connectors::And)},
                                  QStringLiteral("([1] <或者> [2]) <并且> [3]"));
    // ([1] or [2]) gives 1002, 1005 and 1006. Of these, only 1002's name (张四) ends in 四.
    EXPECT_EQ(members(grouped), (QStringList{"1002"}));
}

TEST_P(QueryConditionDb, TextOperatorsAndEmptyValue)
{
    struct Case { const char *op, *value; QStringList expected; };
    // Negative operators such as 不包含 never match the NULL name of 1005. An empty or blank value
    // turns any operator into a NULL-or-empty test, which gives 1005 and 1006.
    const Case cases[] = {
        {"包含", "张", {"1001", "1002", "1003"}},
        {"不包含", "张", {"1004", "1006", "1007", "1008", "1009", "1010"}},
        {"左等于", "张", {"1001", "1002"}},
        {"右等于", "张", {"1003"}},
        {"左不等于", "张", {"1003", "1004", "1006", "1007", "1008", "1009", "1010"}},
        {"右不等于", "张", {"1001", "1002", "1004", "1006", "1007", "1008", "1009", "1010"}},
        {"=", "王五", {"1004"}},
        {"<>", "王五", {"1001", "1002", "1003", "1006", "1007", "1008", "1009", "1010"}},
        {">=", "王", {"1004"}},
        // empty value: NULL or empty, whatever the operator
        {"=", "", {"1005", "1006"}},
        {"包含", "  ", {"1005", "1006"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(members(one(textRow(QStringLiteral("姓名"), QString::fromUtf8(c.op), QString::fromUtf8(c.value)))), c.expected)
            << c.op << " " << c.value;
}

TEST_P(QueryConditionDb, HostileValueOnlyMatchesAsData)
{
    const QString hostile = QStringLiteral("a'b%_--c\\");
    struct Case { const char *op; QStringList expected; };
    // "=" is exact; the pattern operators ignore case like SQLite's LIKE does
    const Case cases[] = {
        {"=", {"1007"}},
        {"包含", {"1007", "1009", "1010"}},
        {"左等于", {"1007", "1010"}},
        {"右等于", {"1007", "1010"}},
        {"不包含", {"1001", "1002", "1003", "1004", "1006", "1008"}},
        {"<>", {"1001", "1002", "1003", "1004", "1006", "1008", "1009", "1010"}},
    };
    for (const auto &c : cases) {
        const QString sql = one(textRow(QStringLiteral("姓名"), QString::fromUtf8(c.op), hostile));
        EXPECT_EQ(members(sql), c.expected) << c.op << ": " << sql.toStdString();
    }
    // The same value through the single dialog, fuzzy and exact.
    const QueryCondition qc(db().dialect());
    SingleInput in;
    in.field = QStringLiteral("姓名");
    in.text = hostile;
    const QList<QueryField> fields{{QStringLiteral("姓名"), kinds::Text}};
    // The single dialog searches fuzzily by default, which gives the same set as 包含. With fuzzy
    // off it matches exactly.
    EXPECT_EQ(members(qc.single(fields, in).sql), (QStringList{"1007", "1009", "1010"}));
    in.fuzzy = false;
    EXPECT_EQ(members(qc.single(fields, in).sql), (QStringList{"1007"}));
    // a statement-ending value stays a value
    EXPECT_TRUE(members(one(textRow(QStringLiteral("姓名"), QStringLiteral("="), QStringLiteral("x'; DELETE FROM 会员档案; --")))).isEmpty());
    // The count of ten after the statement-like value shows no DELETE ran.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号 LIKE '10%'")).toInt(), 10);
}

TEST_P(QueryConditionDb, NumbersAndBooleans)
{
    const auto num = [](const char *op, const char *v) {
        return ConditionRow{{}, QStringLiteral("积分"), kinds::Number, QString::fromUtf8(op), QString::fromUtf8(v)};
    };
    // 1003's 88888 counts as a real value above 30, while 1005's NULL is never compared.
    EXPECT_EQ(members(one(num(">", "30"))), (QStringList{"1003", "1006", "1007", "1008", "1009", "1010"}));
    EXPECT_EQ(members(one(num("<=", "20.5"))), (QStringList{"1001", "1002"}));
    // Nine of ten: every member except 1005, whose NULL points match no comparison.
    EXPECT_EQ(members(one(num("<>", "-1"))).size(), 9);
    // no value: NULL only; a real 88888 is not "empty"
    EXPECT_EQ(members(one(num("=", ""))), (QStringList{"1005"}));
    // row() checks a single row on its own. Text that is not a number is refused before any SQL is
    // made.
    const ConditionResult bad = QueryCondition(db().dialect()).row(num("=", "1 or 1=1"));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, queryMessages::NotNumber);
    EXPECT_TRUE(bad.sql.isEmpty());

    const auto flag = [](const char *v) {
        return ConditionRow{{}, QStringLiteral("是否有期限限制"), kinds::Boolean, QStringLiteral("="), QString::fromUtf8(v)};
    };
    // 是 matches the three true flags and 否 the other seven.
    EXPECT_EQ(members(one(flag("是"))), (QStringList{"1001", "1002", "1003"}));
    EXPECT_EQ(members(one(flag("否"))).size(), 7);
    db().run(QStringLiteral("UPDATE 会员档案 SET 是否有期限限制=NULL WHERE 编号='1010'"));
    // Once 1010 is NULL, an empty value matches false or NULL, so the count stays 7 while 否 drops
    // to 6.
    EXPECT_EQ(members(one(flag(""))).size(), 7);   // false or NULL
    EXPECT_EQ(members(one(flag("否"))).size(), 6);
}

TEST_P(QueryConditionDb, DatesByFormat)
{
    const QString f = QStringLiteral("出生日期");
    struct Case { const char *format, *op, *value; QStringList expected; };
    // The format picks the compared parts. MM-dd "05-20" matches births in 1990 and 1985; yyyy-dd
    // "1990-20" matches 20 May and 20 June of 1990; MM >= 6 gives June (1003) and December (1006).
    // NULL births match only the empty-value case.
    const Case cases[] = {
        {"MM-dd", "=", "05-20", {"1001", "1002"}},
        {"yyyy-MM-dd", "=", "1990-05-20", {"1001"}},
        {"yyyy-MM-dd", ">", "1990-05-20", {"1003", "1004", "1006"}},
        {"yyyy-MM-dd", "<=", "1990-05-20", {"1001", "1002"}},
        {"yyyy-MM-dd", "<>", "1990-05-20", {"1002", "1003", "1004", "1006"}},
        {"yyyy", "=", "1990", {"1001", "1003", "1006"}},
        {"MM", ">=", "6", {"1003", "1006"}},
        {"dd", "<", "20", {"1006"}},
        {"yyyy-MM", "=", "1990-05", {"1001"}},
        {"yyyy-dd", "=", "1990-20", {"1001", "1003"}},
        // no value: NULL dates
        {"yyyy-MM-dd", "=", "", {"1005", "1007", "1008", "1009", "1010"}},
        {"yyyy-MM-dd", "<>", "", {"1001", "1002", "1003", "1004", "1006"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(members(one(dateRow(f, QString::fromUtf8(c.op), QString::fromUtf8(c.value), QString::fromUtf8(c.format)))),
                  c.expected)
            << c.format << " " << c.op << " " << c.value;

    // date-times compare by their day
    const QString t = QStringLiteral("操作时间");
    // Date-times are compared by their day: 23:59:59 on the 19th is excluded and 00:00:00 on the
    // 21st falls under ">".
    EXPECT_EQ(logs(one(dateRow(t, QStringLiteral("="), QStringLiteral("2024-05-20")))),
              (QStringList{"2024-05-20 00:00:00", "2024-05-20 18:30:00"}));
    EXPECT_EQ(logs(one(dateRow(t, QStringLiteral(">"), QStringLiteral("2024-05-20")))), (QStringList{"2024-05-21 00:00:00"}));
    EXPECT_EQ(logs(one(dateRow(t, QStringLiteral("<="), QStringLiteral("2024-05-20")))).size(), 3);
    // Pattern operators are refused for Time fields.
    EXPECT_EQ(QueryCondition(db().dialect()).row(dateRow(t, QStringLiteral("包含"), QStringLiteral("2024"))).message,
              queryMessages::BadOperator);
    SingleInput in;
    in.field = t;
    in.dateFrom = QDate(2024, 5, 20);
    in.dateTo = QDate(2024, 5, 20);
    // A from-to range of a single day gives the two log rows on 2024-05-20.
    EXPECT_EQ(logs(QueryCondition(db().dialect()).single({{t, kinds::Time}}, in).sql).size(), 2);
}

TEST_P(QueryConditionDb, FieldsOfTableAndStatement)
{
    // In table mode, the excluded ID is dropped whatever its case, and each column type maps to a
    // kind, including Ole for the IMAGE column.
    const QList<QueryField> fields = queryFields(db(), QStringLiteral("会员档案"), false, {QStringLiteral("ID")});
    QMap<QString, QString> kinds;
    for (const auto &f : fields)
        kinds[f.name] = f.kind;
    EXPECT_FALSE(kinds.contains(QStringLiteral("ID")));
    EXPECT_FALSE(kinds.contains(QStringLiteral("id")));
    EXPECT_EQ(kinds.value(QStringLiteral("姓名")), kinds::Text);
    EXPECT_EQ(kinds.value(QStringLiteral("出生日期")), kinds::Time);
    EXPECT_EQ(kinds.value(QStringLiteral("卡内金额")), kinds::Number);
    EXPECT_EQ(kinds.value(QStringLiteral("是否有期限限制")), kinds::Boolean);
    EXPECT_EQ(kinds.value(QStringLiteral("IMAGE")), kinds::Ole);
    EXPECT_EQ(fields.first().name, QStringLiteral("编号"));

    // With true the source is read as a statement. ID is excluded, leaving three fields, and the
    // computed 积分*2 column is Number-kind.
    const QList<QueryField> derived = queryFields(
        db(), QStringLiteral("select ID, 编号, 出生日期, 积分*2 as 双倍积分 from 会员档案"), true, {QStringLiteral("ID")});
    ASSERT_EQ(derived.size(), 3);
    EXPECT_EQ(derived[1].name, QStringLiteral("出生日期"));
    EXPECT_EQ(derived[1].kind, kinds::Time);
    EXPECT_EQ(derived[2].kind, kinds::Number);
}

TEST_P(QueryConditionDb, ValueLists)
{
    // Runs the query with its own binds and reads the column the query says to return.
    const auto rows = [&](const ValueListQuery &q) {
        QStringList out;
        QSqlQuery r = db().run(q.sql, q.binds);
        while (r.next())
            out << r.value(q.returnColumn).toString();
        return out;
    };
    db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('金卡',1000,5000,90)"));
    // 级别 on 会员档案 is served from 会员级别, so the seeded 无卡会员 level and the new 金卡 are listed.
    ValueListQuery q = valueListQuery(db(), QStringLiteral("级别"), QStringLiteral("会员档案"), false);
    EXPECT_TRUE(q.fromLookup);
    EXPECT_EQ(q.columns, (QStringList{"级别名称", "积分区间(下限)", "积分区间(上限)"}));
    EXPECT_EQ(rows(q), (QStringList{"无卡会员", "金卡"}));
    EXPECT_EQ(rows(valueListQuery(db(), QStringLiteral("级别"), QStringLiteral("会员档案"), false, QStringLiteral("500"))),
              (QStringList{"金卡"}));

    // member numbers from the member table itself; a filter with wildcards is data
    q = valueListQuery(db(), QStringLiteral("姓名"), QStringLiteral("会员档案"), false, QStringLiteral("%_"));
    EXPECT_EQ(q.columns, (QStringList{"编号", "卡号", "姓名", "类型"}));
    EXPECT_EQ(rows(q), (QStringList{"A'B%_--C\\", "a'b%_--c\\", "xa'b%_--c\\y"}));

    // no look-up (or its table missing): the distinct values of the column
    q = valueListQuery(db(), QStringLiteral("类型"), QStringLiteral("会员档案"), false);
    EXPECT_FALSE(q.fromLookup);
    EXPECT_EQ(rows(q), (QStringList{"储值卡", "打折卡", "无卡会员", "计次卡"}));
    // In statement mode the aliased column has no look-up either. The filter 卡 keeps the four
    // distinct types that contain it.
    q = valueListQuery(db(), QStringLiteral("会员类型"), QStringLiteral("select 类型 as 会员类型 from 会员档案"), true, QStringLiteral("卡"));
    EXPECT_FALSE(q.fromLookup);
    EXPECT_EQ(rows(q).size(), 4);
}

// Each TEST_P above runs once per instantiation. The LIKE/ILIKE and 0/false expectations branch on
// the database kind each one opens.
VT_INSTANTIATE_DB_TEST(QueryConditionDb);
