// A database written before document numbers were unique may hold one number on several
// tickets (tills that shared a number). The upgrade tells them apart without losing or
// merging any ticket; the ledger check reports such numbers while they exist.
#include "maintenance/Ledger.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "sales/ReturnTicket.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class DuplicateNumbers : public test::DbTest {
protected:
    // The state an older program left: no unique index, version 3.
    void makeOld()
    {
        for (const char *t : {"销售单", "退货单", "销售挂单", "退货挂单"})
            db().run(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Dialect::ident(QStringLiteral("ux_%1_单号").arg(QString::fromUtf8(t)))));
        db().run(QStringLiteral("UPDATE vt_schema SET version=3"));
    }
    void header(const QString &no, const char *member, const char *time, const char *total, double qty)
    {
        db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,会员编号,总金额,总利润,数量,扣计次总数) VALUES (?,?,?,?,0,?,0)"),
                 {no, QString::fromUtf8(time), QString::fromUtf8(member), Money::parse(QString::fromUtf8(total))->toVariant(), qty});
    }
    void line(const QString &no, const char *goods, const char *time, const char *amount, double qty)
    {
        db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,合计金额,合计利润,数量,扣计次数) VALUES (?,?,?,?,0,?,0)"),
                 {no, QString::fromUtf8(time), QString::fromUtf8(goods), Money::parse(QString::fromUtf8(amount))->toVariant(), qty});
    }
    QStringList goodsOf(const QString &no)
    {
        QStringList out;
        QSqlQuery q = db().run(QStringLiteral("SELECT 商品编号 FROM 销售单信息 WHERE 销售单号=? ORDER BY 商品编号"), {no});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QString numberOf(const char *member)
    {
        return db().scalar(QStringLiteral("SELECT 单号 FROM 销售单 WHERE 会员编号=?"), {QString::fromUtf8(member)}).toString();
    }
};

} // namespace

TEST_P(DuplicateNumbers, UpgradeSeparatesTicketsThatShareANumber)
{
    makeOld();
    const QString n = QStringLiteral("NO.0001001240305100000");
    // Four tills' tickets under one number, their lines interleaved as they were written:
    // A and B posted in different seconds, C and D in the same one (told apart by their sums).
    line(n, "GA", "2024-03-05 10:00:05", "10.00", 1);
    line(n, "GC", "2024-03-05 10:00:09", "30.00", 3);
    line(n, "GB", "2024-03-05 10:00:07", "20.00", 2);
    header(n, "A", "2024-03-05 10:00:05", "10.00", 1);
    line(n, "GD", "2024-03-05 10:00:09", "7.00", 1);
    line(n, "GD", "2024-03-05 10:00:09", "7.00", 1);
    header(n, "B", "2024-03-05 10:00:07", "20.00", 2);
    header(n, "C", "2024-03-05 10:00:09", "30.00", 3);
    header(n, "D", "2024-03-05 10:00:09", "14.00", 2);
    // A return names the number; only B's ticket sold its goods.
    db().run(QStringLiteral("INSERT INTO 退货单 (单号,总金额,总减少利润,数量) VALUES ('NO.R1',10,0,1)"));
    db().run(QStringLiteral("INSERT INTO 退货单信息 (退货单号,商品编号,数量,合计金额,减少利润,原销售单号) VALUES ('NO.R1','GB',1,10,0,?)"), {n});

    const LedgerReport before = CheckLedger(db());
    bool reported = false;
    for (const LedgerFinding &f : before.findings)
        reported = reported || (f.kind == LedgerFinding::Kind::DuplicateNumber && f.key == n);
    EXPECT_TRUE(reported) << before.text().toStdString();

    schema::ensure(db());
    EXPECT_EQ(schema::version(db()), schema::kCurrentVersion);
    // The first posted keeps the number; the others follow in posting order with "-2" ...
    EXPECT_EQ(numberOf("A"), n);
    EXPECT_EQ(numberOf("B"), n + QStringLiteral("-2"));
    EXPECT_EQ(numberOf("C"), n + QStringLiteral("-3"));
    EXPECT_EQ(numberOf("D"), n + QStringLiteral("-4"));
    EXPECT_EQ(goodsOf(numberOf("A")), QStringList{QStringLiteral("GA")});
    EXPECT_EQ(goodsOf(numberOf("B")), QStringList{QStringLiteral("GB")});
    EXPECT_EQ(goodsOf(numberOf("C")), QStringList{QStringLiteral("GC")});
    EXPECT_EQ(goodsOf(numberOf("D")), (QStringList{QStringLiteral("GD"), QStringLiteral("GD")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 原销售单号 FROM 退货单信息 WHERE 退货单号='NO.R1'")).toString(), n + QStringLiteral("-2"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[单号重复]%'")).toInt(), 3);
    // Nothing lost: every line and header is still there, each ticket adds up alone.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单信息")).toInt(), 5);
    for (const LedgerFinding &f : CheckLedger(db()).findings)
        EXPECT_NE(f.kind, LedgerFinding::Kind::DuplicateNumber) << f.text.toStdString();
    const LedgerReport after = CheckLedger(db());
    for (const LedgerFinding &f : after.findings)
        EXPECT_FALSE(f.kind == LedgerFinding::Kind::Ticket || f.kind == LedgerFinding::Kind::OrphanLine) << f.text.toStdString();

    // From now on the database itself refuses a second ticket under a number.
    EXPECT_FALSE(db().tryExec(QStringLiteral("INSERT INTO 销售单 (单号) VALUES (?)"), {n}));
    EXPECT_EQ(InsertNumberedRow(db(), QStringLiteral("INSERT INTO 销售单 (单号,会员编号) VALUES (?,'E')"), {n}),
              QStringLiteral("NO.0001001240305100001"));
}

// The ledger finds a return that paid back more than its sale line charged.
TEST_P(DuplicateNumbers, LedgerFindsARefundAboveTheCharge)
{
    line(QStringLiteral("NO.S1"), "G1", "2024-03-05 10:00:00", "40.00", 4);
    header(QStringLiteral("NO.S1"), "A", "2024-03-05 10:00:00", "40.00", 4);
    db().run(QStringLiteral("INSERT INTO 退货单 (单号,总金额,总减少利润,数量) VALUES ('NO.R1',60,0,3)"));
    db().run(QStringLiteral("INSERT INTO 退货单信息 (退货单号,商品编号,数量,合计金额,减少利润,原销售单号) VALUES ('NO.R1','G1',3,60,0,'NO.S1')"));
    const LedgerReport r = CheckLedger(db());
    int found = 0;
    for (const LedgerFinding &f : r.findings)
        found += f.kind == LedgerFinding::Kind::Refund && f.key == QStringLiteral("NO.S1/G1");
    EXPECT_EQ(found, 1) << r.text().toStdString();
}

VT_INSTANTIATE_DB_TEST(DuplicateNumbers);
