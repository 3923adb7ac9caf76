/*
 * Checks that Money amounts added into a database column with moneyAddSql and moneyParam stay
 * exact cent values on every dialect the test is instantiated for. The fixture keeps one row, ID
 * 1, whose 余额 starts at 0. add updates that row in SQL, stored reads it back, and count lets the
 * database itself compare the column with a bound Money. Drift from inexact arithmetic would
 * therefore show either in the read value or in the SQL comparison.
 */
#include "framework/MoneySql.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class MoneySqlDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The column type comes from schema::columnSql for ColType::Money, so each dialect stores
        // money in its own column type.
        db().run(QStringLiteral("CREATE TABLE 余额表 (ID INTEGER, 余额 %1)").arg(schema::columnSql(db().dialect(), ColType::Money)));
        db().run(QStringLiteral("INSERT INTO 余额表 (ID, 余额) VALUES (1, 0)"));
    }
    void add(Money delta)
    {
        // The addition happens inside SQL, so the value is read, added to and written back by the
        // database, not by C++.
        db().run(QStringLiteral("UPDATE 余额表 SET ") + moneyAddSql(db().dialect(), QStringLiteral("余额")) +
                     QStringLiteral(" WHERE ID=1"),
                 {moneyParam(delta)});
    }
    Money stored() { return Money::fromVariant(db().scalar(QStringLiteral("SELECT 余额 FROM 余额表"))); }
    // condition is pasted into the SQL as an operator, and the Money is bound as a parameter.
    int count(const char *condition, Money value)
    {
        return db().scalar(QStringLiteral("SELECT count(*) FROM 余额表 WHERE 余额 %1 ?").arg(QString::fromUtf8(condition)),
                           {value.toVariant()}).toInt();
    }
};

} // namespace

// What the shop sees must be what the database compares: after any postings the stored
// value equals the typed amount, is not below it, and a debt of 0.00 is no debt.
TEST_P(MoneySqlDb, SmallSequencesCompareAsShown)
{
    struct Case { std::vector<const char *> postings; const char *shown; };
    const Case cases[] = {
        {{"0.10", "0.10", "0.10"}, "0.30"},
        {{"-1.10", "1.00", "0.10"}, "0.00"},
        {{"0.30", "0.60"}, "0.90"},
        {{"0.70", "0.10", "0.10"}, "0.90"},
        {{"1234567.89", "-0.01", "0.03"}, "1234567.91"},
    };
    for (const Case &c : cases) {
        // The balance is reset before each case so the postings of one case do not carry into the
        // next.
        db().run(QStringLiteral("UPDATE 余额表 SET 余额=0"));
        for (const char *p : c.postings)
            add(*Money::parse(QString::fromUtf8(p)));
        const Money shown = *Money::parse(QString::fromUtf8(c.shown));
        EXPECT_EQ(stored(), shown) << c.shown;
        EXPECT_EQ(count("=", shown), 1) << c.shown;
        EXPECT_EQ(count("<", shown), 0) << c.shown;
        EXPECT_EQ(count(">", shown), 0) << c.shown;
    }
}

// bounded(-99999, 100000) gives deltas from -999.99 to 999.99. The C++ sum is checked against the
// database every 250 postings and again after the commit.
TEST_P(MoneySqlDb, ThousandsOfRandomCentsStayTheExactSum)
{
    QRandomGenerator rng(20240917);
    Money sum;
    Transaction tx(db());
    for (int i = 1; i <= 3000; ++i) {
        const Money delta = Money::fromCents(rng.bounded(-99999, 100000));
        add(delta);
        sum += delta;
        if (i % 250 == 0) {
            ASSERT_EQ(stored(), sum) << "after " << i;
            ASSERT_EQ(count("=", sum), 1) << "after " << i << ", sum " << sum.toString().toStdString();
        }
    }
    tx.commit();
    EXPECT_EQ(stored(), sum);
    EXPECT_EQ(count("=", sum), 1);
}

// A NULL balance behaves as 0 for the addition, so adding 5 cents leaves exactly 0.05.
TEST_P(MoneySqlDb, NullCountsAsZero)
{
    db().run(QStringLiteral("UPDATE 余额表 SET 余额=NULL"));
    add(Money::fromCents(5));
    EXPECT_EQ(count("=", Money::fromCents(5)), 1);
}

VT_INSTANTIATE_DB_TEST(MoneySqlDb);
