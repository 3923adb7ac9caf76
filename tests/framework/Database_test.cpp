#include "framework/Database.h"
#include "framework/InsertRows.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class KeptStatementsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        db().run(QStringLiteral("CREATE TABLE kept_t (k INTEGER PRIMARY KEY, v VARCHAR(20))"));
        for (int k = 1; k <= 5; ++k)
            db().run(QStringLiteral("INSERT INTO kept_t (k, v) VALUES (?, ?)"), {k, QStringLiteral("v%1").arg(k)});
    }

    QStringList values(QSqlQuery q)
    {
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

// Statements kept prepared inside a transaction give the same results as fresh ones,
// also when a caller still reads an earlier result of the same statement, and when it
// reads only a first row.
TEST_P(KeptStatementsDb, SameStatementNestedAndRepeatedInsideATransaction)
{
    const QString below = QStringLiteral("SELECT v FROM kept_t WHERE k<? ORDER BY k");
    Transaction tx(db());
    QSqlQuery outer = db().run(below, {4});
    QStringList pairs;
    while (outer.next()) {
        // The same text again while the outer result is being read, several levels deep.
        const QStringList inner = values(db().run(below, {2}));
        QSqlQuery deeper = db().run(below, {3});
        ASSERT_TRUE(deeper.next());
        pairs << outer.value(0).toString() + QLatin1Char(':') + inner.join(QLatin1Char(',')) + QLatin1Char('/') +
                     deeper.value(0).toString();
    }
    EXPECT_EQ(pairs, QStringList({QStringLiteral("v1:v1/v1"), QStringLiteral("v2:v1/v1"), QStringLiteral("v3:v1/v1")}));
    // A write kept prepared reports its own rows, and a read after it sees them.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(db().run(QStringLiteral("UPDATE kept_t SET v=? WHERE k>=?"), {QStringLiteral("w"), k}).numRowsAffected(), 6 - k);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM kept_t WHERE v=?"), {QStringLiteral("w")}).toInt(), 5);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM kept_t WHERE v=?"), {QStringLiteral("v1")}).toInt(), 0);
    tx.commit();
    // A failed kept statement leaves the connection usable for the next transaction.
    {
        Transaction failing(db());
        EXPECT_THROW(db().run(QStringLiteral("INSERT INTO kept_t (k, v) VALUES (?, ?)"), {1, QStringLiteral("dup")}), DbError);
    }
    Transaction again(db());
    EXPECT_EQ(values(db().run(below, {3})), QStringList({QStringLiteral("w"), QStringLiteral("w")}));
    again.commit();
}

// A kept SELECT * follows a change of its table's columns.
TEST_P(KeptStatementsDb, KeptStatementFollowsASchemaChange)
{
    const QString all = QStringLiteral("SELECT * FROM kept_t WHERE k=?");
    {
        Transaction tx(db());
        EXPECT_EQ(db().run(all, {1}).record().count(), 2);
        tx.commit();
    }
    db().run(QStringLiteral("ALTER TABLE kept_t ADD COLUMN extra INTEGER"));
    Transaction tx(db());
    QSqlQuery q = db().run(all, {1});
    EXPECT_EQ(q.record().count(), 3);
    EXPECT_TRUE(q.next());
    tx.commit();
}

// Many rows in one statement per 64, in order, the values bound as they are.
TEST_P(KeptStatementsDb, InsertRowsWritesEveryRowExactly)
{
    for (int n : {1, 64, 130}) {
        SCOPED_TRACE(n);
        db().run(QStringLiteral("DELETE FROM kept_t"));
        QList<QVariantList> rows;
        for (int i = 0; i < n; ++i)
            rows.append({i, i % 7 == 0 ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("'%1\\").arg(i))});
        Transaction tx(db());
        insertRows(db(), QStringLiteral("kept_t"), {QStringLiteral("k"), QStringLiteral("v")}, rows);
        tx.commit();
        QSqlQuery q = db().run(QStringLiteral("SELECT k, v FROM kept_t ORDER BY k"));
        int i = 0;
        for (; q.next(); ++i) {
            EXPECT_EQ(q.value(0).toInt(), i);
            EXPECT_EQ(q.value(1).isNull(), i % 7 == 0);
            if (i % 7)
                EXPECT_EQ(q.value(1).toString(), QStringLiteral("'%1\\").arg(i));
        }
        EXPECT_EQ(i, n);
    }
}

VT_INSTANTIATE_DB_TEST(KeptStatementsDb);

} // namespace
