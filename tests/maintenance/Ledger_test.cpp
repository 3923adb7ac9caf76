#include "maintenance/Ledger.h"
#include "accounts/CountTopUp.h"
#include "accounts/PointsGift.h"
#include "accounts/TopUp.h"
#include "app/Operators.h"
#include "framework/Schema.h"
#include "sales/PostReturn.h"
#include "sales/PostSale.h"
#include "stock/StockDocuments.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// Real postings through the operations on an imported member (opening balance, counts and
// totals), a member registered empty, a walk-in, goods with an opening stock and a service.
class LedgerDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().TillNo = QStringLiteral("001");
        dm().params.店铺编号 = QStringLiteral("0001");
        dm().params.会员积分方式 = 0;
        dm().params.会员积分_金额 = 10;
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('普通',0,100000,100)"));
        member(QStringLiteral("A"), kCardStored, "50", 3, 7, "500");
        member(QStringLiteral("B"), kCardStored, "0", 0, 0, "0");
        member(QStringLiteral("C"), kCardCount, "0", 0, 0, "0");
        goods(QStringLiteral("G1"), false);
        goods(QStringLiteral("S1"), true);

        ok(PostInOutLine(dm(), {InOut::Purchase, QStringLiteral("J1"), QStringLiteral("供应商"), QStringLiteral("G1"),
                                QStringLiteral("5"), QStringLiteral("4.10"), {}}));
        ok(PostInOutLine(dm(), {InOut::Return, QStringLiteral("T1"), QStringLiteral("供应商"), QStringLiteral("G1"),
                                QStringLiteral("1"), QStringLiteral("4.10"), {}}));
        ok(TopUp(dm(), {QStringLiteral("B"), QStringLiteral("200.10"), {}, {}}).status);
        ok(CountTopUp(dm(), {QStringLiteral("C"), QStringLiteral("10"), {}, {}, QStringLiteral("30"), {}}).status);
        sale(QStringLiteral("B"), {{QStringLiteral("G1"), "2"}, {QStringLiteral("S1"), "1"}}, "30.30");
        sale(QStringLiteral("A"), {{QStringLiteral("G1"), "1"}}, "5");
        sale(QStringLiteral("C"), {{QStringLiteral("S1"), "3"}, {QStringLiteral("G1"), "1"}}, "0");
        sale(kCardWalkIn, {{QStringLiteral("G1"), "1"}}, "0");
        refund(QStringLiteral("B"), QStringLiteral("G1"), "1", "0", "10.10");
        ok(PostDamage(dm(), {QStringLiteral("G1"), QStringLiteral("1"), {}}));
        ok(PostCount(dm(), {QStringLiteral("G1"), QStringLiteral("7"), {}}));
        db().run(QStringLiteral("UPDATE 会员档案 SET 积分=100 WHERE 编号='B'"));
        ok(GivePointsGift(dm(), {QStringLiteral("B"), QStringLiteral("20"), QStringLiteral("G1"), {}}).status);
    }

    static void ok(const OpResult &r) { ASSERT_TRUE(r.ok) << r.message.toStdString(); }

    void member(const QString &no, const QString &type, const char *balance, double counts, double bought, const char *boughtTotal)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额,"
                                "充值次数,充值总额,充次次数,充次总额,是否根据积分自动升级) VALUES (?,?,?,?,'普通',?,?,?,0,0,?,?,0,0,0,0,?)"),
                 {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, type, kStatusActive, yuan(balance).toVariant(),
                  counts, bought, yuan(boughtTotal).toVariant(), false});
    }

    void goods(const QString &no, bool service)
    {
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                "是否参与打折,是否参与计次,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,盘盈数量,盘盈总额,"
                                "盘亏数量,盘亏总额,是否注销) VALUES (?,?,?,?,'食品',?,4,10.10,0,?,?,?,0,0,0,0,0,0,0,0,0,0,?)"),
                 {no, QStringLiteral("品") + no, QStringLiteral("69") + no,
                  service ? QStringLiteral("服务类") : QStringLiteral("普通商品"), service ? 0 : 10, true, true, service, false});
    }

    TicketMember ticketMember(const QString &no)
    {
        return no == kCardWalkIn ? WalkInMember(db()) : SaleMemberFromRow(db(), FindMember(db(), no));
    }

    // The card pays `card`, cash the rest.
    void sale(const QString &memberNo, const QList<std::pair<QString, const char *>> &lines, const char *card)
    {
        SaleTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo), QDateTime::currentDateTime(), dm().TillNo,
                dm().CurrentOperatorName);
        ASSERT_TRUE(t.setMember(ticketMember(memberNo)));
        for (const auto &[no, qty] : lines)
            ok(t.addPriced(TicketRules::from(dm().params), *LoadGoods(db(), no), *Quantity::parse(QString::fromUtf8(qty)),
                           false, 100));
        Settlement s;
        ok(CheckSettlement(dm().params, t.total(), t.member().balance, t.member().isWalkIn(), (t.total() - yuan(card)).toString(),
                           QString::fromUtf8(card), QString(), &s));
        ok(PostSale(dm(), t, s).status);
    }

    void refund(const QString &memberNo, const QString &goodsNo, const char *qty, const char *cash, const char *card)
    {
        ReturnTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo, QDateTime::currentDateTime(),
                                QStringLiteral("退货单")),
                QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
        ASSERT_TRUE(t.setMember(ticketMember(memberNo)));
        ok(t.addPriced(PricingRules::from(dm().params), *LoadGoods(db(), goodsNo), *Quantity::parse(QString::fromUtf8(qty)), 100));
        ReturnSettlement s;
        s.due = t.total();
        s.cash = yuan(cash);
        s.card = yuan(card);
        ok(PostReturn(dm(), t, s).status);
    }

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
    EXPECT_EQ(r.text(), QStringLiteral("账目检查完毕，全部账目相符。\n"));
}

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
        {"purchase total", "UPDATE 会员档案 SET 购买总额=购买总额+5 WHERE 编号='B'", K::Member, "B", "购买总额"},
        {"top-up count", "UPDATE 会员档案 SET 充值次数=充值次数+1 WHERE 编号='B'", K::Member, "B", "充值次数"},
        {"count top-up total", "UPDATE 会员档案 SET 充次总额=0 WHERE 编号='C'", K::Member, "C", "充次总额"},
        {"sale header total", "UPDATE 销售单 SET 总金额=总金额+1 WHERE 单号=':SALE'", K::Ticket, ":SALE", "总金额"},
        {"sale line counts", "UPDATE 销售单信息 SET 扣计次数=扣计次数+1 WHERE 销售单号=':SALE'", K::Ticket, ":SALE", "扣计次总数"},
        {"return header quantity", "UPDATE 退货单 SET 数量=数量+1 WHERE 单号=':RETURN'", K::Ticket, ":RETURN", "数量"},
        {"sale lines without header", "DELETE FROM 销售单 WHERE 单号=':SALE'", K::OrphanLine, ":SALE", "销售单号"},
        {"return lines without header", "DELETE FROM 退货单 WHERE 单号=':RETURN'", K::OrphanLine, ":RETURN", "退货单号"},
    };
    const QString sale = firstTicket("销售单"), ret = firstTicket("退货单");
    auto fill = [&](const char *t) {
        return QString::fromUtf8(t).replace(QStringLiteral(":SALE"), sale).replace(QStringLiteral(":RETURN"), ret);
    };
    for (const Planted &c : cases) {
        SCOPED_TRACE(c.what);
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
    EXPECT_TRUE(CheckLedger(db()).balanced());
}

VT_INSTANTIATE_DB_TEST(LedgerDb);

} // namespace
