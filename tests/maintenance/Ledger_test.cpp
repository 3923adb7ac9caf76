/*
 * Checks CheckLedger against a database filled only through the real posting operations, on each
 * database kind that VT_INSTANTIATE_DB_TEST sets up. SetUp logs in, seeds parameters, members and
 * goods, then posts purchases, a supplier return, top-ups, member, walk-in and count sales, a
 * member return, damage, a stocktake and a points gift, so every total the check cross-checks has
 * moved. The first test expects the fixed all-balanced text. The other two each corrupt one stored
 * value inside a Transaction and expect a finding that names its kind, key and field. The last one
 * also lets the corruptions stay and expects RebuildDayTotals to recompute the day and month
 * totals until the books balance.
 */
#include "maintenance/Ledger.h"
#include "LedgerPostings.h"
#include "app/Operators.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Real postings through the operations on the seeded members and goods, and a walk-in.
class LedgerDb : public test::DbTest {
protected:
    // The order of postings matters, because each one builds on stock and member balances left by
    // the ones before it. For example, B is topped up before B's sale, and C gets counts before
    // C's sale.
    void SetUp() override
    {
        test::DbTest::SetUp();
        // Login uses the admin name with an empty password. If it fails, ASSERT_TRUE ends SetUp
        // before any posting is attempted.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        test::ledgerParameters(dm());
        test::seedLedger(dm());
        const QString g1 = QStringLiteral("G1"), s1 = QStringLiteral("S1");
        // The supplier purchase of 5 G1 and the return of 1 give G1 purchase and stock figures
        // before any sale touches them.
        ok(PostInOutLine(dm(), {InOut::Purchase, QStringLiteral("J1"), QStringLiteral("供应商"), g1, QStringLiteral("5"),
                                QStringLiteral("4.10"), {}}));
        ok(PostInOutLine(dm(), {InOut::Return, QStringLiteral("T1"), QStringLiteral("供应商"), g1, QStringLiteral("1"),
                                QStringLiteral("4.10"), {}}));
        // B gets money and C gets counts, so later sales can pay by card and deduct counts.
        // RealPostingsBalance asserts that both of these sums end up above zero.
        ok(TopUp(dm(), {QStringLiteral("B"), QStringLiteral("200.10"), {}, {}}).status);
        ok(CountTopUp(dm(), {QStringLiteral("C"), QStringLiteral("10"), {}, {}, QStringLiteral("30"), {}}).status);
        ok(test::postLedgerSale(dm(), QStringLiteral("B"), {{g1, QStringLiteral("2")}, {s1, QStringLiteral("1")}},
                                QStringLiteral("30.30")));
        ok(test::postLedgerSale(dm(), QStringLiteral("A"), {{g1, QStringLiteral("1")}}, QStringLiteral("5")));
        ok(test::postLedgerSale(dm(), QStringLiteral("C"), {{s1, QStringLiteral("3")}, {g1, QStringLiteral("1")}},
                                QStringLiteral("0")));
        // The walk-in sale puts a ticket on the books that belongs to no seeded member.
        ok(test::postLedgerSale(dm(), kCardWalkIn, {{g1, QStringLiteral("1")}}, QStringLiteral("0")));
        ok(test::postLedgerReturn(dm(), QStringLiteral("B"), g1, QStringLiteral("1"), QStringLiteral("0"),
                                  QStringLiteral("10.10")));
        ok(PostDamage(dm(), {g1, QStringLiteral("1"), {}}));
        ok(PostCount(dm(), {g1, QStringLiteral("7"), {}}));
        // The points are set directly in SQL, not posted, so that GivePointsGift has points on B
        // to spend.
        db().run(QStringLiteral("UPDATE 会员档案 SET 积分=100 WHERE 编号='B'"));
        ok(GivePointsGift(dm(), {QStringLiteral("B"), QStringLiteral("20"), g1, {}}).status);
    }

    // ASSERT_TRUE inside this helper only returns from the helper, not from SetUp. A failed
    // posting marks the test failed, prints the operation's message, and lets SetUp carry on with
    // the next posting.
    static void ok(const OpResult &r) { ASSERT_TRUE(r.ok) << r.message.toStdString(); }

    // MIN of 单号 picks the lowest ticket number in the table. The table name is pasted into the
    // SQL, so callers pass only fixed literal names.
    QString firstTicket(const char *table)
    {
        return db().scalar(QStringLiteral("SELECT MIN(单号) FROM ") + QString::fromUtf8(table)).toString();
    }
};

TEST_P(LedgerDb, RealPostingsBalance)
{
    // The fixture moves every column the check compares.
    EXPECT_GT(db().scalar(QStringLiteral("SELECT SUM(扣计次总数) FROM 销售单")).toInt(), 0);
    EXPECT_GT(db().scalar(QStringLiteral("SELECT SUM(卡内支付) FROM 销售单")).toDouble(), 0);
    const LedgerReport r = CheckLedger(db());
    EXPECT_TRUE(r.balanced()) << r.text().toStdString();
    // The whole report text is compared, not just balanced(), so any extra line in the report,
    // even a harmless one, fails the test.
    EXPECT_EQ(r.text(), QStringLiteral("账目检查完毕，全部账目相符。\n"));
}

// One planted fault holds: a label for SCOPED_TRACE, the SQL that plants it, and the kind, key and
// field that the matching finding must carry. The key may hold the same placeholders as the SQL.
struct Planted {
    const char *what;
    const char *sql; // :SALE and :RETURN stand for the first sale and return ticket numbers
    LedgerFinding::Kind kind;
    const char *key;
    const char *field;
};

TEST_P(LedgerDb, EachPlantedFaultIsReported)
{
    using K = LedgerFinding::Kind;
    const Planted cases[] = {
        {"sold count", "UPDATE 商品档案 SET 销售数量=销售数量+1 WHERE 编号='G1'", K::Goods, "G1", "销售数量"},
        {"one cent on purchases", "UPDATE 商品档案 SET 进货总额=进货总额+0.01 WHERE 编号='G1'", K::Goods, "G1", "进货总额"},
        {"write-off total", "UPDATE 商品档案 SET 报损总额=0 WHERE 编号='G1'", K::Goods, "G1", "报损总额"},
        {"stocktaking loss", "UPDATE 商品档案 SET 盘亏数量=盘亏数量+2 WHERE 编号='G1'", K::Goods, "G1", "盘亏数量"},
        {"stock below the documents", "UPDATE 商品档案 SET 库存数量=库存数量-11 WHERE 编号='G1'", K::Goods, "G1", "库存数量"},
        {"balance of a member registered empty", "UPDATE 会员档案 SET 卡内金额=卡内金额+0.01 WHERE 编号='B'", K::Member, "B", "卡内金额"},
        {"balance of an imported member", "UPDATE 会员档案 SET 卡内金额=卡内金额-1 WHERE 编号='A'", K::Member, "A", "卡内金额"},
        {"counts", "UPDATE 会员档案 SET 卡内次数=卡内次数+1 WHERE 编号='C'", K::Member, "C", "卡内次数"},
        {"purchase total", "UPDATE 会员档案 SET 购买总额=购买总额+5 WHERE 编号='C'", K::Member, "C", "购买总额"},
        {"purchase count above what returns allow", "UPDATE 会员档案 SET 购买数量=购买数量+2 WHERE 编号='B'", K::Member, "B", "购买数量"},
        {"top-up count", "UPDATE 会员档案 SET 充值次数=充值次数+1 WHERE 编号='B'", K::Member, "B", "充值次数"},
        {"count top-up total", "UPDATE 会员档案 SET 充次总额=0 WHERE 编号='C'", K::Member, "C", "充次总额"},
        {"sale header total", "UPDATE 销售单 SET 总金额=总金额+1 WHERE 单号=':SALE'", K::Ticket, ":SALE", "总金额"},
        {"sale line counts", "UPDATE 销售单信息 SET 扣计次数=扣计次数+1 WHERE 销售单号=':SALE'", K::Ticket, ":SALE", "扣计次总数"},
        {"return header quantity", "UPDATE 退货单 SET 数量=数量+1 WHERE 单号=':RETURN'", K::Ticket, ":RETURN", "数量"},
        {"sale lines without header", "DELETE FROM 销售单 WHERE 单号=':SALE'", K::OrphanLine, ":SALE", "销售单号"},
        {"return lines without header", "DELETE FROM 退货单 WHERE 单号=':RETURN'", K::OrphanLine, ":RETURN", "退货单号"},
    };
    // The placeholders are replaced in both the SQL and the expected key, so the key matches the
    // ticket number that the finding reports.
    const QString sale = firstTicket("销售单"), ret = firstTicket("退货单");
    auto fill = [&](const char *t) {
        return QString::fromUtf8(t).replace(QStringLiteral(":SALE"), sale).replace(QStringLiteral(":RETURN"), ret);
    };
    for (const Planted &c : cases) {
        SCOPED_TRACE(c.what);
        // The guard lives in the loop body and is never committed. Each CheckLedger therefore sees
        // exactly one planted fault on top of the fixture.
        Transaction tx(db());
        db().run(fill(c.sql));
        const LedgerReport r = CheckLedger(db());
        bool found = false;
        for (const LedgerFinding &f : r.findings)
            found = found || (f.kind == c.kind && f.key == fill(c.key) && f.field == QString::fromUtf8(c.field));
        EXPECT_TRUE(found) << r.text().toStdString();
        EXPECT_FALSE(r.balanced());
        // Rolled back: the next case starts from balanced books.
    }
    // A balanced report after the loop shows that every planted change was really undone.
    EXPECT_TRUE(CheckLedger(db()).balanced());
}

TEST_P(LedgerDb, DayTotalsThatDisagreeAreReportedAndRebuilt)
{
    struct Case {
        const char *what, *sql, *source, *field;
    };
    // Each case names the source whose day or month row it disturbs, and the field that the
    // finding must report. The finding key must start with the source followed by a slash.
    const Case cases[] = {
        {"one cent on sales", "UPDATE 资金日汇总 SET 金额1=金额1+0.01 WHERE 来源='销售单'", "销售单", "总金额"},
        {"a lost day", "DELETE FROM 资金日汇总 WHERE 来源='会员充值'", "会员充值", "笔数"},
        {"a day without documents", "INSERT INTO 资金日汇总 VALUES ('商品报损','2020-01-01','01','某人',1,1,0,5,0,0,0)", "商品报损", "笔数"},
        {"half a piece on purchases", "UPDATE 资金日汇总 SET 数量1=数量1+0.5 WHERE 来源='商品进货信息'", "商品进货信息", "进货数"},
        {"one cent on a month of top-ups", "UPDATE 资金月汇总 SET 金额1=金额1+0.01 WHERE 来源='会员充值'", "会员充值", "充值金额"},
        {"a month without documents", "INSERT INTO 资金月汇总 VALUES ('商品盘点','2020-01-01','01','某人',1,1,0,5,0,0,0)", "商品盘点", "笔数"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Transaction tx(db());
        db().run(QString::fromUtf8(c.sql));
        const LedgerReport r = CheckLedger(db());
        bool found = false;
        for (const LedgerFinding &f : r.findings)
            found = found || (f.kind == LedgerFinding::Kind::DayTotal && f.key.startsWith(QString::fromUtf8(c.source) + QLatin1Char('/')) &&
                              f.field == QString::fromUtf8(c.field));
        EXPECT_TRUE(found) << r.text().toStdString();
        EXPECT_TRUE(hasDayTotalFindings(r));
    }
    // This time there is no Transaction, so all six faults persist together. A single
    // RebuildDayTotals call, whose empty string result means no error, must then repair every one
    // of them.
    for (const Case &c : cases)
        db().run(QString::fromUtf8(c.sql));
    ASSERT_TRUE(hasDayTotalFindings(CheckLedger(db())));
    EXPECT_EQ(RebuildDayTotals(dm()), QString());
    const LedgerReport r = CheckLedger(db());
    EXPECT_TRUE(r.balanced()) << r.text().toStdString();
}

VT_INSTANTIATE_DB_TEST(LedgerDb);

} // namespace
