#include "framework/TextSearch.h"
#include "support/TestDb.h"
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }

const TextIndex kIndex{S("检索样本"), {S("编号"), S("名称")}};

class TextSearchTest : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        const bool lite = db().dialect().isSqlite();
        db().run(S("CREATE TABLE 检索样本 (ID %1, 编号 %2, 名称 %2)")
                     .arg(lite ? S("INTEGER PRIMARY KEY AUTOINCREMENT") : S("SERIAL PRIMARY KEY"),
                          lite ? S("TEXT") : S("VARCHAR(255)")));
        Transaction tx(db());
        textsearch::ensure(db(), kIndex);
        tx.commit();
    }

    qint64 add(const QVariant &no, const QVariant &name)
    {
        db().run(S("INSERT INTO 检索样本 (编号,名称) VALUES (?,?)"), {no, name});
        return db().scalar(S("SELECT max(ID) FROM 检索样本")).toLongLong();
    }

    QSet<qint64> ids(const SqlCondition &c)
    {
        QSet<qint64> out;
        QSqlQuery q = db().run(S("SELECT s.ID FROM 检索样本 s WHERE ") + c.sql, c.binds);
        while (q.next())
            out.insert(q.value(0).toLongLong());
        return out;
    }
    // Any column contains the term: through the index's candidates and the exact check, as
    // callers combine them, or by the scanning form alone.
    SqlCondition anyColumn(const QString &term, bool byScan)
    {
        SqlCondition c;
        QStringList parts;
        for (const QString &column : kIndex.columns) {
            const SqlCondition one = textsearch::containsCheck(db(), column, term, byScan);
            parts << one.sql;
            c.binds << one.binds;
        }
        c.sql = QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        return c;
    }
    QSet<qint64> found(const QString &term)
    {
        SqlCondition c = anyColumn(term, false);
        const SqlCondition in = textsearch::candidates(db(), kIndex, term);
        if (!in.sql.isEmpty()) {
            c.sql = in.sql + QStringLiteral(" AND ") + c.sql;
            c.binds = in.binds + c.binds;
        }
        return ids(c);
    }
    QSet<qint64> scanned(const QString &term) { return ids(anyColumn(term, true)); }
};

TEST_P(TextSearchTest, IndexIsBuiltWhereTheDatabaseOffersIt)
{
    // SQLite always has FTS5 trigram here; the test server has pg_trgm.
    EXPECT_TRUE(textsearch::indexed(db(), kIndex));
}

TEST_P(TextSearchTest, FindsTermsAnywhereLiterally)
{
    const qint64 a = add(S("000123456"), S("张三丰"));
    const qint64 b = add(S("K0098"), S("Smith & Co"));
    const qint64 c = add(S("100%_x"), S("O'Brien \"Bob\""));
    const qint64 d = add(QVariant(), S("李四"));
    const qint64 e = add(S("ab"), S("cd"));
    struct Case {
        const char *term;
        QSet<qint64> expected;
    } cases[] = {
        {"2345", {a}},             // inside a number, through the index
        {"张三", {a}},             // two characters: scanned
        {"三丰", {a}},
        {"smith", {b}},            // Latin letters in any case
        {"H & C", {b}},
        {"0%_", {c}},              // wildcards are plain characters
        {"%", {c}},
        {"_x", {c}},
        {"'Br", {c}},              // quotes are data
        {"\"Bob\"", {c}},
        {"李四", {d}},             // a row with a NULL column
        {"bc", {}},                // never across two columns
        {"00", {a, b, c}},
        {"没有的", {}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(found(S(k.term)), k.expected) << k.term;
    EXPECT_EQ(found(S("d")), (QSet<qint64>{e}));
}

// Whatever writes do, the indexed answer equals the scanning one, also after a rollback.
TEST_P(TextSearchTest, IndexKeepsInStepWithEveryWrite)
{
    for (int i = 0; i < 60; ++i)
        add(S("NO%1").arg(i * 37, 5, 10, QLatin1Char('0')), S("会员%1号").arg(i));
    const QStringList terms{S("NO0"), S("003"), S("员1号"), S("会员5"), S("新名字"), S("XYZ"), S("11")};
    auto check = [&](const char *when) {
        for (const QString &t : terms)
            EXPECT_EQ(found(t), scanned(t)) << when << " " << t.toStdString();
    };
    check("after inserts");

    db().run(S("UPDATE 检索样本 SET 名称='新名字' WHERE ID % 7 = 0"));
    db().run(S("UPDATE 检索样本 SET 编号=NULL WHERE ID % 5 = 0"));
    db().run(S("DELETE FROM 检索样本 WHERE ID % 4 = 0"));
    check("after updates and deletes");

    {
        Transaction tx(db());
        db().run(S("UPDATE 检索样本 SET 编号='XYZ'||ID"));
        db().run(S("DELETE FROM 检索样本 WHERE ID % 3 = 0"));
        add(S("XYZ"), S("新名字"));
        // dropped without commit
    }
    check("after a rollback");
    EXPECT_TRUE(found(S("XYZ")).isEmpty());
}

TEST_P(TextSearchTest, EnsureRepairsAnIndexThatFellOutOfStep)
{
    const qint64 before = add(S("A0001"), S("王五"));
    // An old program (or a table rebuilt by hand) wrote without keeping the index.
    if (db().dialect().isSqlite())
        db().run(S("DROP TRIGGER 检索样本_trgm_ai"));
    else
        textsearch::drop(db(), kIndex);
    const qint64 after = add(S("A0002"), S("王五六"));
    Transaction tx(db());
    textsearch::ensure(db(), kIndex);
    textsearch::ensure(db(), kIndex);   // a second start changes nothing
    tx.commit();
    EXPECT_EQ(found(S("A000")), (QSet<qint64>{before, after}));
    EXPECT_EQ(found(S("王五六")), (QSet<qint64>{after}));
}

// PostgreSQL: GIN's pending list of new entries is read through by every search; at the
// server's default size a bulk load left each search reading hundreds of pages. New indexes
// are made with a small list, and an index made without one (an older program) gets it and
// has its list emptied at the next start.
TEST_P(TextSearchTest, TrigramIndexesKeepTheirPendingListSmall)
{
    if (!db().dialect().isPostgres())
        GTEST_SKIP() << "FTS5 has no pending list";
    auto limited = [&] {
        // This test's schema only: tests running beside it have indexes of the same names.
        return db().scalar(S("SELECT count(*) FROM pg_class WHERE relname LIKE '%检索样本%trgm' "
                             "AND relnamespace=(SELECT oid FROM pg_namespace WHERE nspname=current_schema()) "
                             "AND 'gin_pending_list_limit=64'=ANY(reloptions)")).toInt();
    };
    EXPECT_EQ(limited(), 2);
    for (const QString &c : kIndex.columns)
        db().run(S("ALTER INDEX %1 RESET (gin_pending_list_limit)").arg(Dialect::ident(S("ix_检索样本_%1_trgm").arg(c))));
    const qint64 id = add(S("P0001"), S("待并入"));
    ASSERT_EQ(limited(), 0);
    EXPECT_FALSE(textsearch::current(db(), kIndex));   // the start-up takes the schema's write path
    Transaction tx(db());
    textsearch::ensure(db(), kIndex);
    tx.commit();
    EXPECT_EQ(limited(), 2);
    EXPECT_TRUE(textsearch::current(db(), kIndex));
    EXPECT_EQ(found(S("待并入")), (QSet<qint64>{id}));
}

TEST_P(TextSearchTest, CandidatesOnlyUpToTheCap)
{
    QSet<qint64> all;
    for (int i = 0; i < 30; ++i)
        all.insert(add(S("C%1").arg(i, 4, 10, QLatin1Char('0')), S("同名")));
    const qint64 c0029 = add(S("X"), S("c0029c"));
    auto ids = [&](const char *term, int cap) -> std::optional<QSet<qint64>> {
        const auto list = textsearch::candidateKeys(db(), kIndex, S(term), cap);
        if (!list)
            return std::nullopt;
        return QSet<qint64>(list->cbegin(), list->cend());
    };
    if (db().dialect().isPostgres()) {
        EXPECT_FALSE(ids("C00", 100));   // the planner chooses there
        return;
    }
    all.insert(c0029);                                         // "c0029c": the index folds case
    EXPECT_EQ(ids("C00", 100), all);
    EXPECT_EQ(ids("C00", 31), all);
    EXPECT_FALSE(ids("C00", 30));                              // too many
    EXPECT_EQ(ids("C0029", 5),
              (QSet<qint64>{c0029, db().scalar(S("SELECT ID FROM 检索样本 WHERE 编号='C0029'")).toLongLong()}));
    EXPECT_FALSE(ids("C9", 100));                              // too short for the index
}

VT_INSTANTIATE_DB_TEST(TextSearchTest);

TEST(SavepointTest, FailedStatementBehindASavepointLeavesTheTransactionUsable)
{
    for (DbKind kind : test::dialects()) {
        test::TestModule m(kind);
        Database &db = m.db();
        db.run(S("CREATE TABLE 样本 (v INTEGER)"));
        {
            Transaction tx(db);
            db.run(S("INSERT INTO 样本 VALUES (1)"));
            {
                Savepoint sp(db);
                db.run(S("INSERT INTO 样本 VALUES (2)"));
                EXPECT_FALSE(db.tryExec(S("INSERT INTO 没有这张表 VALUES (1)")));
            }   // undone: the 2 and the failure
            {
                Savepoint sp(db);
                db.run(S("INSERT INTO 样本 VALUES (3)"));
                sp.release();
            }
            tx.commit();
        }
        QStringList kept;
        QSqlQuery q = db.run(S("SELECT v FROM 样本 ORDER BY v"));
        while (q.next())
            kept << q.value(0).toString();
        EXPECT_EQ(kept.join(QLatin1Char(',')), S("1,3")) << (kind == DbKind::Sqlite ? "SQLite" : "PostgreSQL");
    }
}

} // namespace
