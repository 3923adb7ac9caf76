/*
 * Tests sale settlement and posting. The first test calls CheckSettlement, SettleDefaults and
 * PaymentKind on plain values. The PostSaleDb fixture then posts tickets into a real database. Its
 * helpers insert member and goods rows, build a SaleTicket from them, check the payment against
 * the ticket's total and member, and call PostSale at a fixed timestamp. The database tests read
 * back ticket, line, goods, member and log rows to check several things: amounts, points and
 * stock; the member rechecks made inside the posting; renumbering of a taken ticket number;
 * rollback when a statement fails; and two tills charging one card over separate connections.
 */
#include "sales/PostSale.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>

using namespace vt;

namespace {

// Dereferences the parse result without a check, so every text given here must be a valid amount.
// Inputs meant to be refused, such as "3O" or blanks, go to CheckSettlement as raw strings
// instead.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// ---- settlement (no database) ----

struct SettleCase {
    // Label for SCOPED_TRACE, so a failing row of the table can be told apart.
    const char *what;
    bool debtAllowed;
    // Parsed with yuan: the debt limit, the amount due, and the member's card balance before the
    // sale.
    const char *limit, *due, *balance;
    bool walkIn;
    // Raw texts as typed at the till; blank and malformed values are part of what is tested.
    const char *cash, *card;
    QString message;                 // empty: accepted
    // Expected OpResult::field on refusal, naming the input ("cash" or "card") the message points
    // at.
    const char *field;
    // Expected change text on acceptance, compared with Settlement::change.toString().
    const char *change;
};

} // namespace

TEST(Settlement, DefaultsAndChecks)
{
    // Walk-in of 30.00: cash takes it all; member with 50.00 for 30.00: the card does.
    EXPECT_EQ(SettleDefaults(yuan("30"), Money()).cash.toString(), QStringLiteral("30.00"));
    EXPECT_EQ(SettleDefaults(yuan("30"), Money()).card, Money());
    EXPECT_EQ(SettleDefaults(yuan("30"), yuan("50")).card.toString(), QStringLiteral("30.00"));
    EXPECT_EQ(SettleDefaults(yuan("30"), yuan("50")).cash, Money());
    // A 20.00 balance cannot cover 30.00, so neither field is prefilled; a negative balance
    // behaves the same.
    EXPECT_EQ(SettleDefaults(yuan("30"), yuan("20")).card, Money());
    EXPECT_EQ(SettleDefaults(yuan("30"), yuan("20")).cash, Money());
    EXPECT_EQ(SettleDefaults(yuan("30"), yuan("-5")).cash, Money());

    // Worked rows: "debt within the limit" charges 120.00 against 20.00, leaving -100.00, exactly
    // the 100.00 limit, so it passes; charging 130.00 would leave -110.00 and is refused.
    // "underpaid" offers 10.00 + 19.99 = 29.99 against 30.00. In "split", 20.00 cash plus 10.00
    // card meet 30.00 exactly, so the change is 0.00.
    const SettleCase cases[] = {
        {"cash pays, change", false, "0", "30", "0", true, "50", "", {}, "", "20.00"},
        {"blank fields are 0", false, "0", "0", "0", true, "", "", {}, "", "0.00"},
        {"card pays all", false, "0", "30", "50", false, "", "30", {}, "", "0.00"},
        {"split", false, "0", "30", "10", false, "20", "10", {}, "", "0.00"},
        {"underpaid", false, "0", "30", "50", false, "10", "19.99", kMsgSettleUnderpaid, "cash", ""},
        {"card above balance", false, "0", "30", "20", false, "0", "30", kMsgSettleOverBalance, "card", ""},
        {"debt within the limit", true, "100", "130", "20", false, "10", "120", {}, "", "0.00"},
        {"debt above the limit", true, "100", "130", "20", false, "", "130", SettleDebtLimitMessage(yuan("100")), "card", ""},
        {"card above the amount due", false, "0", "30", "50", false, "", "40", kMsgSettleCardOverDue, "card", ""},
        {"member in debt pays cash", false, "0", "30", "-150", false, "30", "0", {}, "", "0.00"},
        {"member in debt, debt allowed, pays cash", true, "100", "30", "-150", false, "30", "", {}, "", "0.00"},
        {"negative card", false, "0", "30", "50", false, "130", "-100", kMsgSettleNegative, "card", ""},
        {"negative cash", false, "0", "30", "50", false, "-1", "31", kMsgSettleNegative, "cash", ""},
        {"cash not a number", false, "0", "30", "50", false, "3O", "", kMsgSaleAmountFormat, "cash", ""},
        {"card too large", true, "99999999999", "30", "50", false, "", "100000000", kMsgSaleAmountFormat, "card", ""},
        {"walk-in card payment", false, "0", "30", "50", true, "", "30", kMsgSettleWalkInCard, "card", ""},
    };
    for (const SettleCase &c : cases) {
        SCOPED_TRACE(c.what);
        Parameters p;
        // Each case starts from a default-constructed Parameters with only the two debt settings
        // changed.
        p.会员是否允许欠款 = c.debtAllowed;
        p.会员卡内的最高欠款额 = yuan(c.limit);
        Settlement s;
        // The remark is padded with spaces; an accepted settlement must hold it trimmed.
        const OpResult r = CheckSettlement(p, yuan(c.due), yuan(c.balance), c.walkIn, QString::fromUtf8(c.cash),
                                           QString::fromUtf8(c.card), QStringLiteral(" 备注 "), &s);
        EXPECT_EQ(r.message, c.message);
        // ok and message move together: an empty message means acceptance.
        EXPECT_EQ(r.ok, c.message.isEmpty());
        if (r.ok) {
            // Change and remark are only meaningful when accepted; on refusal only the field name
            // is checked.
            EXPECT_EQ(s.change.toString(), QString::fromUtf8(c.change));
            EXPECT_EQ(s.remark, QStringLiteral("备注"));
        } else {
            EXPECT_EQ(r.field, QString::fromUtf8(c.field));
        }
    }
    EXPECT_EQ(PaymentKind(yuan("1"), yuan("1")), kPayBoth);
    EXPECT_EQ(PaymentKind(Money(), yuan("1")), kPayCard);
    EXPECT_EQ(PaymentKind(yuan("1"), Money()), kPayCash);
    // With neither amount above zero, the kind falls back to cash rather than a separate value.
    EXPECT_EQ(PaymentKind(Money(), Money()), kPayCash);
}

namespace {

// SetUp logs in as the admin and fixes the till, shop number and points rules from which each
// test's expected values are computed; tests may override dm().params afterwards.
class PostSaleDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // ASSERT stops the test if the admin cannot log in, since every posting below runs as this
        // operator.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // The till number feeds NewTicketNumber in ticket() and is stored with each ticket.
        dm().TillNo = QStringLiteral("003");
        Parameters &p = dm().params;
        p.店铺编号 = QStringLiteral("0008");
        // Method 0 earns points by amount: one point per 10.00 of eligible line amounts, with the
        // remainder carried to the next sale.
        p.会员积分方式 = 0;
        p.会员积分_金额 = 10;
        p.会员积分剩余金额累计到下次积分 = true;
        p.储值卡积分规则 = 1;
        // The introducer earns the member's new points divided by this value: 6 points at a sale
        // give the introducer 3.
        p.是否给会员介绍人积分 = true;
        p.是否给会员介绍人积分_积分值 = 2;
        p.是否允许会员多级积分 = false;
        // Level bands used by the tests: 0 to 9 points is 普通, 10 to 1000 is 银卡 with a rate of 90.
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES "
                                "('普通',0,9,100),('银卡',10,1000,90)"));
    }

    // Inserts a member at level 普通 with card number "K"+no, name "会员"+no and auto-upgrade on.
    // Purchase count 1 and total 5.00 are already recorded, so after a sale these columns read 1 +
    // quantity and 5.00 + amount.
    void member(const QString &no, const QString &type, const char *balance, int counts, double points,
                double remainder, const QString &introducer = QString(), const QString &status = kStatusActive)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号,"
                                "是否根据积分自动升级,购买数量,购买总额) VALUES (?,?,?,?,'普通',?,?,?,?,?,?,?,1,5)"),
                 {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, type, status, yuan(balance).toVariant(), counts,
                  points, remainder, introducer, true});
    }

    // Inserts goods with barcode "69"+no and cost 4.00, with prior sales of 2 pieces for 7.50.
    // Service rows get 服务类/洗车 and others 普通商品/食品. points and counts set the 是否参与积分 and 是否参与计次
    // flags.
    void goods(const QString &no, const char *retail, bool service = false, bool counts = false, bool points = true,
               double stock = 10)
    {
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) VALUES (?,?,?,NULL,?,?,?,?,?,0,?,?,?,2,7.5,?)"),
                 {no, QStringLiteral("品") + no, QStringLiteral("69") + no, service ? QStringLiteral("服务类") : QStringLiteral("普通商品"),
                  service ? QStringLiteral("洗车") : QStringLiteral("食品"), stock, yuan("4.00").toVariant(),
                  yuan(retail).toVariant(), points, true, counts, false});
    }

    // Builds an unposted ticket: a fresh number for the current operator and till, the member (or
    // the walk-in member) read now, then each line priced by addPriced. EXPECT is used instead of
    // ASSERT because ASSERT cannot be used in a function that returns a value.
    SaleTicket ticket(const QString &memberNo, const QList<std::pair<QString, const char *>> &lines, bool gift = false)
    {
        SaleTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo), QDateTime::currentDateTime(), dm().TillNo,
                dm().CurrentOperatorName);
        // The TicketMember is a value copied into the ticket here, so later edits to the member
        // row are not seen by the ticket.
        const TicketMember m = memberNo == kCardWalkIn ? WalkInMember(db())
                                                       : SaleMemberFromRow(db(), FindMember(db(), memberNo));
        EXPECT_TRUE(t.setMember(m));
        const TicketRules rules = TicketRules::from(dm().params);
        for (const auto &[no, qty] : lines) {
            const auto g = LoadGoods(db(), no);
            EXPECT_TRUE(g.has_value());
            // Quantities are parsed from text, so fractional amounts such as "1.5" are exact; gift
            // applies to every line of the ticket.
            const OpResult r = t.addPriced(rules, *g, *Quantity::parse(QString::fromUtf8(qty)), gift, 100);
            EXPECT_TRUE(r) << r.message.toStdString();
        }
        return t;
    }

    // Checks cash and card against the ticket's total and member snapshot, then posts at a fixed
    // timestamp so stored times compare exactly with a literal.
    PostSaleResult post(const SaleTicket &t, const char *cash, const char *card, const QString &remark = QString())
    {
        Settlement s;
        const OpResult ok = CheckSettlement(dm().params, t.total(), t.member().balance, t.member().isWalkIn(),
                                            QString::fromUtf8(cash), QString::fromUtf8(card), remark, &s);
        EXPECT_TRUE(ok) << ok.message.toStdString();
        return PostSale(dm(), t, s, QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
    }

    // Returns the first row of a query as column name to value, or an empty map when nothing
    // matches, in which case value() yields an invalid QVariant.
    QVariantMap row(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = db().run(sql, binds);
        QVariantMap m;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i), q.value(i));
        return m;
    }
    QVariantMap memberRow(const QString &no) { return row(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?"), {no}); }
    QVariantMap goodsRow(const QString &no) { return row(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {no}); }
    int count(const QString &table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Amounts are compared as Money text rather than as raw variants.
    static QString money(const QVariant &v) { return Money::fromVariant(v).toString(); }
    static double num(const QVariant &v) { return v.toDouble(); }
};

} // namespace

// A member sale of three lines (normal goods, a counted service, a decimal quantity)
// paid by card and cash, every stored column checked.
TEST_P(PostSaleDb, PostingColumnByColumn)
{
    // M1 is a count card with 50.00, one count, 3 points and a 0.5 remainder, introduced by I1. G2
    // earns no points, so only the G1 and S1 lines count towards points.
    member(QStringLiteral("M1"), kCardCount, "50", 1, 3, 0.5, QStringLiteral("I1"));
    member(QStringLiteral("I1"), kCardStored, "0", 0, 0, 0.75);
    goods(QStringLiteral("G1"), "12.50");
    goods(QStringLiteral("S1"), "30.00", true, true);
    goods(QStringLiteral("G2"), "3.99", false, false, false);

    // G2 gives 1.5 × 3.99 = 5.985, stored as 5.99; 25.00 + 30.00 + 5.99 = 60.99.
    const SaleTicket t = ticket(QStringLiteral("M1"), {{QStringLiteral("G1"), "2"}, {QStringLiteral("S1"), "2"},
                                                      {QStringLiteral("G2"), "1.5"}});
    // S1: one count on the card, so one of the two is paid.
    ASSERT_EQ(t.total().toString(), QStringLiteral("60.99"));
    // 20.00 cash and 45.00 card make 65.00 against 60.99. The card stays below the amount due, so
    // the 4.01 surplus is change and the balance drops from 50.00 to 5.00. The remark, apostrophe
    // included, must come back unchanged.
    const PostSaleResult r = post(t, "20", "45", QStringLiteral("O'Brien 的单"));
    ASSERT_TRUE(r) << r.status.message.toStdString();
    const QString no = t.number;
    EXPECT_EQ(r.record.number, no);

    // Lines are read back in insertion order (ID), matching the ticket's line order.
    QSqlQuery q = db().run(QStringLiteral("SELECT * FROM 销售单信息 ORDER BY ID"));
    // Profit is amount less cost × quantity: G1 25.00 − 8.00 = 17.00, S1 30.00 − 8.00 = 22.00, G2
    // 5.99 − 6.00 = −0.01. The S1 row keeps 60.00 as its original amount and shows the counted
    // piece as a 30.00 discount.
    struct LineRow {
        const char *goods, *barcode, *name, *attribute, *category, *price, *amount, *retail, *retailAmount, *discount,
            *cost, *profit;
        double quantity, rate;
        int counts;
    } expected[] = {
        {"G1", "69G1", "品G1", "普通商品", "食品", "12.50", "25.00", "12.50", "25.00", "0.00", "4.00", "17.00", 2, 100, 0},
        {"S1", "69S1", "品S1", "服务类", "洗车", "30.00", "30.00", "30.00", "60.00", "30.00", "4.00", "22.00", 2, 100, 1},
        {"G2", "69G2", "品G2", "普通商品", "食品", "3.99", "5.99", "3.99", "5.99", "0.00", "4.00", "-0.01", 1.5, 100, 0},
    };
    for (const LineRow &e : expected) {
        SCOPED_TRACE(e.goods);
        ASSERT_TRUE(q.next());
        const QSqlRecord rec = q.record();
        // Columns are fetched by name, so the check does not depend on the table's column order.
        auto v = [&](const char *c) { return q.value(rec.indexOf(QString::fromUtf8(c))); };
        EXPECT_EQ(v("销售单号").toString(), no);
        EXPECT_EQ(variantToDateTime(v("销售时间")), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
        EXPECT_EQ(v("商品编号").toString(), QString::fromUtf8(e.goods));
        EXPECT_EQ(v("商品条形码").toString(), QString::fromUtf8(e.barcode));
        // The NULL extra barcode of the goods row reads back as empty.
        EXPECT_EQ(v("商品辅助条码").toString(), QString());
        EXPECT_EQ(v("商品名称").toString(), QString::fromUtf8(e.name));
        EXPECT_EQ(v("商品属性").toString(), QString::fromUtf8(e.attribute));
        EXPECT_EQ(v("商品类型").toString(), QString::fromUtf8(e.category));
        EXPECT_EQ(money(v("单价")), QString::fromUtf8(e.price));
        EXPECT_DOUBLE_EQ(num(v("数量")), e.quantity);
        EXPECT_EQ(money(v("合计金额")), QString::fromUtf8(e.amount));
        EXPECT_EQ(money(v("原零售价")), QString::fromUtf8(e.retail));
        EXPECT_EQ(money(v("原合计金额")), QString::fromUtf8(e.retailAmount));
        EXPECT_DOUBLE_EQ(num(v("打折率")), e.rate);
        EXPECT_EQ(money(v("折让金额")), QString::fromUtf8(e.discount));
        EXPECT_EQ(money(v("进货单价")), QString::fromUtf8(e.cost));
        EXPECT_EQ(money(v("合计利润")), QString::fromUtf8(e.profit));
        EXPECT_EQ(v("扣计次数").toInt(), e.counts);
        EXPECT_FALSE(v("是否赠送").toBool());
    }
    // Exactly three lines: nothing extra was written.
    EXPECT_FALSE(q.next());

    // Only one ticket exists in this test, so the unfiltered query reads it.
    const QVariantMap s = row(QStringLiteral("SELECT * FROM 销售单"));
    auto sv = [&](const char *c) { return s.value(QString::fromUtf8(c)); };
    EXPECT_EQ(sv("单号").toString(), no);
    EXPECT_EQ(variantToDateTime(sv("开单时间")), QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
    EXPECT_EQ(sv("店号").toString(), QStringLiteral("0008"));
    EXPECT_EQ(sv("操作员").toString(), schema::kAdminName);
    EXPECT_EQ(sv("付款方式").toString(), kPayBoth);
    EXPECT_EQ(sv("会员编号").toString(), QStringLiteral("M1"));
    EXPECT_EQ(sv("会员卡号").toString(), QStringLiteral("KM1"));
    EXPECT_EQ(sv("会员姓名").toString(), QStringLiteral("会员M1"));
    EXPECT_EQ(sv("会员类型").toString(), kCardCount);
    EXPECT_EQ(money(sv("原卡内金额")), QStringLiteral("50.00"));
    EXPECT_DOUBLE_EQ(num(sv("原卡内次数")), 1);
    // Header totals: quantity 2 + 2 + 1.5 = 5.5; original 25.00 + 60.00 + 5.99 = 90.99; discount
    // 30.00; profit 17.00 + 22.00 − 0.01 = 38.99. The whole-ticket rate is 60.99 / 90.99 as a
    // percentage.
    EXPECT_DOUBLE_EQ(num(sv("数量")), 5.5);
    EXPECT_DOUBLE_EQ(num(sv("扣计次总数")), 1);
    EXPECT_EQ(money(sv("总金额")), QStringLiteral("60.99"));
    EXPECT_EQ(money(sv("原总金额")), QStringLiteral("90.99"));
    EXPECT_EQ(money(sv("折让金额")), QStringLiteral("30.00"));
    EXPECT_NEAR(num(sv("整单打折率")), 6099.0 / 9099.0 * 100.0, 1e-9);
    EXPECT_EQ(money(sv("总利润")), QStringLiteral("38.99"));
    EXPECT_EQ(money(sv("应收金额")), QStringLiteral("60.99"));
    EXPECT_EQ(money(sv("现金支付")), QStringLiteral("20.00"));
    EXPECT_EQ(money(sv("卡内支付")), QStringLiteral("45.00"));
    EXPECT_EQ(money(sv("找零金额")), QStringLiteral("4.01"));
    EXPECT_EQ(money(sv("现卡内余额")), QStringLiteral("5.00"));
    EXPECT_DOUBLE_EQ(num(sv("现卡内余次")), 0);
    EXPECT_EQ(sv("备注").toString(), QStringLiteral("O'Brien 的单"));

    // Goods: stock down, sales up; the service keeps its stock.
    QVariantMap g = goodsRow(QStringLiteral("G1"));
    // G1: stock 10 − 2 = 8, sales 2 + 2 = 4 pieces, 7.50 + 25.00 = 32.50. S1 adds 30.00 and 2
    // pieces but keeps its stock; G2 drops by the fractional 1.5.
    EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("库存数量"))), 8);
    EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("销售数量"))), 4);
    EXPECT_EQ(money(g.value(QStringLiteral("销售总额"))), QStringLiteral("32.50"));
    g = goodsRow(QStringLiteral("S1"));
    EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("库存数量"))), 10);
    EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("销售数量"))), 4);
    EXPECT_EQ(money(g.value(QStringLiteral("销售总额"))), QStringLiteral("37.50"));
    EXPECT_DOUBLE_EQ(num(goodsRow(QStringLiteral("G2")).value(QStringLiteral("库存数量"))), 8.5);

    // Member: points of the G1 and S1 lines only (55.00 at 10 a point): 5.5 + 0.5 = 6.0;
    // 3 + 6 = 9 points keep the level "普通".
    const QVariantMap m = memberRow(QStringLiteral("M1"));
    // Purchase count 1 + 5.5 = 6.5 and total 5.00 + 60.99 = 65.99 include G2 even though it earns
    // no points; the card's one count is used up by S1.
    EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("购买数量"))), 6.5);
    EXPECT_EQ(money(m.value(QStringLiteral("购买总额"))), QStringLiteral("65.99"));
    EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))), QStringLiteral("5.00"));
    EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("卡内次数"))), 0);
    EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("积分"))), 9);
    EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("积分余数"))), 0);
    EXPECT_EQ(m.value(QStringLiteral("级别")).toString(), QStringLiteral("普通"));
    // The introducer: (6 + 0) / 2 = 3 plus its own 0.75 remainder: 3 points, 0.75 kept.
    const QVariantMap i = memberRow(QStringLiteral("I1"));
    EXPECT_DOUBLE_EQ(num(i.value(QStringLiteral("积分"))), 3);
    EXPECT_DOUBLE_EQ(num(i.value(QStringLiteral("积分余数"))), 0.75);

    // The newest log entry, by highest ID, records the ticket number, member and totals in one
    // line.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID DESC")).toString(),
              QStringLiteral("[商品销售],单号:") + no +
                  QStringLiteral(";会员编号:M1;会员卡号:KM1;会员姓名:会员M1;总数量:5.5;扣次数:1;总额:60.99"));
    // The returned record reports the same balance as the stored row.
    EXPECT_EQ(r.record.balanceAfter().toString(), QStringLiteral("5.00"));
}

TEST_P(PostSaleDb, WalkInAndGiftLines)
{
    goods(QStringLiteral("G1"), "10.00");
    const SaleTicket t = ticket(kCardWalkIn, {{QStringLiteral("G1"), "3"}});
    // A walk-in pays cash only; a card amount would be refused by CheckSettlement, as the "walk-in
    // card payment" case shows.
    const PostSaleResult r = post(t, "30", "");
    ASSERT_TRUE(r) << r.status.message.toStdString();
    const QVariantMap s = row(QStringLiteral("SELECT * FROM 销售单"));
    EXPECT_EQ(s.value(QStringLiteral("付款方式")).toString(), kPayCash);
    // The walk-in member is stored under number "00000" with kCardWalkIn as its name, and its row
    // still accumulates the purchase total.
    EXPECT_EQ(s.value(QStringLiteral("会员编号")).toString(), QStringLiteral("00000"));
    EXPECT_EQ(s.value(QStringLiteral("会员姓名")).toString(), kCardWalkIn);
    EXPECT_EQ(money(memberRow(QStringLiteral("00000")).value(QStringLiteral("购买总额"))), QStringLiteral("30.00"));

    member(QStringLiteral("M2"), kCardDiscount, "0", 0, 0, 0);
    // Every line is a gift, so the ticket posts with both payment fields blank.
    const SaleTicket gift = ticket(QStringLiteral("M2"), {{QStringLiteral("G1"), "1"}}, true);
    ASSERT_TRUE(post(gift, "", ""));
    EXPECT_TRUE(row(QStringLiteral("SELECT 是否赠送 FROM 销售单信息 WHERE 合计金额=0")).value(QStringLiteral("是否赠送")).toBool());
    // Gifts still take stock: 10 − 3 − 1 = 6.
    EXPECT_DOUBLE_EQ(num(goodsRow(QStringLiteral("G1")).value(QStringLiteral("库存数量"))), 6);
    EXPECT_EQ(count(QStringLiteral("销售单")), 2);
}

// Points by amount and by quantity, with the remainder carried or lost, over two sales.
TEST_P(PostSaleDb, PointsByAmountAndQuantityWithRemainders)
{
    // In "quantity, lost", 10 pieces give 3 whole points and 2 pieces give 0, 3 in all, and the
    // starting remainder of 0.5 stays as it was.
    struct Case {
        const char *what;
        int method;
        bool keep;
        double startRemainder;
        const char *qty1, *qty2;         // of goods at 4.70
        double points, remainder;        // after both sales
    } cases[] = {
        // 47.00 at 10 a point: 0.5 + 4.7 = 5.2 → 5, 0.2; then 9.40: 0.2 + 0.94 = 1.14 → 1, 0.14
        {"amount, carried", 0, true, 0.5, "10", "2", 6, 0.14},
        // Without carrying: 4.7 → 4, 0.94 → 0; the stored remainder stays as it was.
        {"amount, lost", 0, false, 0.5, "10", "2", 4, 0.5},
        // 3 pieces a point: 10 → 3.33 (+0.5) = 3.83 → 3, 0.83; then 2 → 0.67 + 0.83 = 1.5 → 1, 0.5
        {"quantity, carried", 1, true, 0.5, "10", "2", 4, 0.5},
        {"quantity, lost", 1, false, 0.5, "10", "2", 3, 0.5},
    };
    // Each case gets its own member and goods numbers (P1/G1, P2/G2, …) so results do not mix;
    // parameters are set again each round because the previous case changed them.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dm().params.会员积分方式 = c.method;
        dm().params.会员积分_数量 = 3;
        dm().params.会员积分剩余金额累计到下次积分 = c.keep;
        // Introducer points are off, so only the member's own points are measured.
        dm().params.是否给会员介绍人积分 = false;
        const QString no = QStringLiteral("P%1").arg(++n);
        const QString g = QStringLiteral("G%1").arg(n);
        member(no, kCardDiscount, "0", 0, 0, c.startRemainder);
        goods(g, "4.70", false, false, true, 100);
        // 100.00 cash covers both sales (47.00 and 9.40), keeping payment out of the check.
        ASSERT_TRUE(post(ticket(no, {{g, c.qty1}}), "100", ""));
        ASSERT_TRUE(post(ticket(no, {{g, c.qty2}}), "100", ""));
        const QVariantMap m = memberRow(no);
        EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("积分"))), c.points);
        // EXPECT_NEAR because the remainder is a fractional double such as 0.14.
        EXPECT_NEAR(num(m.value(QStringLiteral("积分余数"))), c.remainder, 1e-9);
    }

    // Stored-value cards earn at a sale only when points are given at consumption.
    dm().params.储值卡积分规则 = 0;
    dm().params.会员积分方式 = 0;
    member(QStringLiteral("SV"), kCardStored, "100", 0, 0, 0);
    // G1 is the goods from the first case, at 4.70: ten pieces cost 47.00, paid entirely by card.
    ASSERT_TRUE(post(ticket(QStringLiteral("SV"), {{QStringLiteral("G1"), "10"}}), "", "47"));
    EXPECT_DOUBLE_EQ(num(memberRow(QStringLiteral("SV")).value(QStringLiteral("积分"))), 0);
}

// Refusals at posting leave no trace and the ticket as it was: the card cancelled at
// another till after it was entered, a balance or counts another till used up, no right.
TEST_P(PostSaleDb, MemberCheckedAgainInsideThePosting)
{
    // Stored card with 50.00 and two counts. Both tickets take their member snapshot before any of
    // the changes below.
    member(QStringLiteral("M1"), kCardStored, "50", 2, 0, 0);
    goods(QStringLiteral("G1"), "10.00");
    goods(QStringLiteral("S1"), "10.00", true, true);
    const SaleTicket cardPaid = ticket(QStringLiteral("M1"), {{QStringLiteral("G1"), "3"}});
    const SaleTicket counted = ticket(QStringLiteral("M1"), {{QStringLiteral("S1"), "2"}});
    // byCard pays 30.00 by card and is valid against the snapshot. With two counts on the card,
    // both S1 pieces are counted, so that ticket's total is 0.00 and an empty Settlement pays it.
    Settlement byCard;
    ASSERT_TRUE(CheckSettlement(dm().params, cardPaid.total(), cardPaid.member().balance, false, QString(),
                                QStringLiteral("30"), QString(), &byCard));
    Settlement free;

    struct Case {
        const char *what;
        const char *change;
        const SaleTicket *ticket;
        const Settlement *payment;
        QString message;
    } cases[] = {
        {"cancelled", "UPDATE 会员档案 SET 状态='已注销'", &cardPaid, &byCard, kMsgSaleMemberCancelled},
        {"lost", "UPDATE 会员档案 SET 状态='已挂失'", &cardPaid, &byCard, kMsgSaleMemberLost},
        {"expired", "UPDATE 会员档案 SET 状态='已到期'", &cardPaid, &byCard, kMsgSaleMemberExpired},
        {"deleted", "UPDATE 会员档案 SET 编号='M1x'", &cardPaid, &byCard, kMsgMemberNotFound},
        {"balance used up", "UPDATE 会员档案 SET 卡内金额=29.99", &cardPaid, &byCard, kMsgSettleOverBalance},
        {"counts used up", "UPDATE 会员档案 SET 卡内次数=1", &counted, &free, kMsgSettleCountsShort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round restores number, status, balance and counts by card number, which the
        // "deleted" case does not change, then applies that round's change.
        db().run(QStringLiteral("UPDATE 会员档案 SET 编号='M1',状态='生效中',卡内金额=50,卡内次数=2 WHERE 卡号='KM1'"));
        db().run(QString::fromUtf8(c.change) + QStringLiteral(" WHERE 卡号='KM1'"));
        // Called without a timestamp. The tickets still carry the old snapshot, so each refusal
        // must come from the member row read inside the posting.
        const PostSaleResult r = PostSale(dm(), *c.ticket, *c.payment);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.status.message, c.message);
    }
    // Without the right, nothing either.
    db().run(QStringLiteral("UPDATE 会员档案 SET 编号='M1',状态='生效中',卡内金额=50,卡内次数=2 WHERE 卡号='KM1'"));
    // The right is removed only after the member row is valid again, so this refusal can only come
    // from the missing right.
    dm().CurrentRights.flags[kSaleRight] = false;
    EXPECT_EQ(PostSale(dm(), cardPaid, byCard).status.message, kMsgNoRight);

    // None of the refused attempts left anything: no ticket, lines or log entry, and stock, sales
    // count and balance keep the values the helpers inserted.
    EXPECT_EQ(count(QStringLiteral("销售单")), 0);
    EXPECT_EQ(count(QStringLiteral("销售单信息")), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[商品销售]%'")).toInt(), 0);
    EXPECT_DOUBLE_EQ(num(goodsRow(QStringLiteral("G1")).value(QStringLiteral("库存数量"))), 10);
    EXPECT_DOUBLE_EQ(num(goodsRow(QStringLiteral("G1")).value(QStringLiteral("销售数量"))), 2);
    EXPECT_EQ(money(memberRow(QStringLiteral("M1")).value(QStringLiteral("卡内金额"))), QStringLiteral("50.00"));
    // The ticket object itself is unchanged after the refusals.
    EXPECT_EQ(cardPaid.lines().size(), 1);
}

// A ticket whose number another workstation stored meanwhile (same operator and till
// number) is posted under a fresh number instead of a second row with the same one.
TEST_P(PostSaleDb, NumberStoredMeanwhileIsReplaced)
{
    goods(QStringLiteral("G1"), "10.00");
    const SaleTicket t = ticket(kCardWalkIn, {{QStringLiteral("G1"), "1"}});
    // Takes the ticket's number with a bare row, as another workstation with the same operator and
    // till would.
    db().run(QStringLiteral("INSERT INTO 销售单 (单号) VALUES (?)"), {t.number});
    const PostSaleResult r = post(t, "10", "");
    ASSERT_TRUE(r) << r.status.message.toStdString();
    EXPECT_NE(r.record.number, t.number);
    EXPECT_TRUE(r.record.number.startsWith(QStringLiteral("NO.0001003")));
    // The bare row keeps the old number alone, and the posted line follows the ticket to its new
    // number.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单 WHERE 单号=?"), {t.number}).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单信息 WHERE 销售单号=?"), {r.record.number}).toInt(), 1);
}

// A statement that fails part-way rolls back everything written before it: stock, lines,
// ticket, balance, points and log.
TEST_P(PostSaleDb, FailingStatementLeavesNothing)
{
    // An introducer is set, so a completed posting would also change I1's points; the checks below
    // show it did not.
    member(QStringLiteral("M1"), kCardDiscount, "50", 0, 0, 0, QStringLiteral("I1"));
    member(QStringLiteral("I1"), kCardDiscount, "0", 0, 0, 0);
    goods(QStringLiteral("G1"), "20.00");
    const SaleTicket t = ticket(QStringLiteral("M1"), {{QStringLiteral("G1"), "1"}});
    // Trigger syntax differs: PostgreSQL needs a trigger function, created once here, while SQLite
    // raises in the trigger body.
    const bool pg = GetParam() == DbKind::Postgres;
    if (pg)
        db().run(QStringLiteral("CREATE FUNCTION vt_fail() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'boom'; END $$ LANGUAGE plpgsql"));

    // The third statement is the first line's insert (after the goods update and the
    // member's locking read); the later ones fail after more has been written.
    const char *failing[][2] = {{"销售单信息", "INSERT"}, {"销售单", "INSERT"}, {"会员档案", "UPDATE"}};
    // One trigger at a time, dropped after each attempt so the next round can create its own under
    // the same name.
    for (const auto &f : failing) {
        SCOPED_TRACE(f[0]);
        const QString table = QString::fromUtf8(f[0]);
        const QString event = QString::fromUtf8(f[1]);
        if (pg)
            db().run(QStringLiteral("CREATE TRIGGER vt_fail BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION vt_fail()").arg(event, table));
        else
            db().run(QStringLiteral("CREATE TRIGGER vt_fail BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'boom'); END").arg(event, table));
        const PostSaleResult r = post(t, "", "20");
        EXPECT_FALSE(r);
        // The database's error text reaches the result message.
        EXPECT_TRUE(r.status.message.contains(QStringLiteral("boom"))) << r.status.message.toStdString();
        db().run(pg ? QStringLiteral("DROP TRIGGER vt_fail ON %1").arg(table) : QStringLiteral("DROP TRIGGER vt_fail"));

        EXPECT_EQ(count(QStringLiteral("销售单")), 0);
        EXPECT_EQ(count(QStringLiteral("销售单信息")), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE '[商品销售]%'")).toInt(), 0);
        const QVariantMap g = goodsRow(QStringLiteral("G1"));
        EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("库存数量"))), 10);
        // 7.50 and 5.00 are the values the helpers inserted, so neither the goods update nor the
        // member update survived.
        EXPECT_EQ(money(g.value(QStringLiteral("销售总额"))), QStringLiteral("7.50"));
        const QVariantMap m = memberRow(QStringLiteral("M1"));
        EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))), QStringLiteral("50.00"));
        EXPECT_DOUBLE_EQ(num(m.value(QStringLiteral("积分"))), 0);
        EXPECT_EQ(money(m.value(QStringLiteral("购买总额"))), QStringLiteral("5.00"));
        EXPECT_DOUBLE_EQ(num(memberRow(QStringLiteral("I1")).value(QStringLiteral("积分"))), 0);
    }
    // The same ticket posts once nothing fails any more.
    ASSERT_TRUE(post(t, "", "20"));
    EXPECT_EQ(count(QStringLiteral("销售单")), 1);

    // A log insert that fails does not undo the posting.
    if (pg)
        db().run(QStringLiteral("CREATE TRIGGER vt_fail BEFORE INSERT ON 操作日志 FOR EACH ROW EXECUTE FUNCTION vt_fail()"));
    else
        db().run(QStringLiteral("CREATE TRIGGER vt_fail BEFORE INSERT ON 操作日志 BEGIN SELECT RAISE(ABORT, 'boom'); END"));
    // The log trigger stays in place, yet this sale still posts and takes one more piece from
    // stock (10 − 1 − 1 = 8).
    ASSERT_TRUE(post(ticket(QStringLiteral("M1"), {{QStringLiteral("G1"), "1"}}), "20", ""));
    EXPECT_EQ(count(QStringLiteral("销售单")), 2);
    EXPECT_DOUBLE_EQ(num(goodsRow(QStringLiteral("G1")).value(QStringLiteral("库存数量"))), 8);
}

// Two tills charge one card at once, each on its own connection: the card never goes
// below what the rules allow and every posted sale is counted. First both sell one goods
// item, then each its own (so only the member row stands between them).
TEST_P(PostSaleDb, TwoTillsChargeOneCard)
{
    member(QStringLiteral("M1"), kCardStored, "100", 0, 0, 0);
    goods(QStringLiteral("G1"), "3.00", false, false, true, 1000);
    goods(QStringLiteral("G2"), "3.00", false, false, true, 1000);
    goods(QStringLiteral("G3"), "3.00", false, false, true, 1000);
    // Each till posts 12 tickets of 3 pieces at 3.00, so 24 tickets of 9.00 compete for a 100.00
    // balance.
    constexpr int kEach = 12;
    // Both tills connect with the scratch database's settings, apart from the fixture's own
    // connection.
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    const Parameters params = dm().params;
    // Atomic because both threads update them; other counts failed opens and any refusal other
    // than over-balance.
    std::atomic<int> posted{0}, refusedBalance{0}, other{0};
    std::mutex errorLock;
    std::string firstError;
    std::mutex openLock;
    // Each till owns its TDM and connection; the shared counters and mutexes are captured by
    // reference.
    auto till = [&](const QString &tillNo, const QString &goodsNo, std::latch *ready) {
        TDM t(dataDir);
        QString err;
        bool opened = false;
        {
            // Opening checks the schema, which locks tables: the tills open one at a time.
            std::lock_guard<std::mutex> lock(openLock);
            opened = t.openWith(settings, &err);
        }
        // Both threads arrive even when the open failed, so neither waits forever; after the latch
        // they post at the same time.
        ready->arrive_and_wait();
        if (!opened) {
            ++other;
            return;
        }
        // Parameters are copied from the fixture, so both tills use the same points and debt
        // rules.
        t.params = params;
        t.CurrentOperatorName = QStringLiteral("收银员");
        t.CurrentOperatorNo = QStringLiteral("0001");
        t.TillNo = tillNo;
        t.CurrentRights.flags[kSaleRight] = true;
        // Every ticket was started with the balance of 100.00 in view and pays 9.00 by card.
        const TicketMember m = SaleMemberFromRow(t.db(), FindMember(t.db(), QStringLiteral("M1")));
        const GoodsItem g = *LoadGoods(t.db(), goodsNo);
        for (int i = 0; i < kEach; ++i) {
            SaleTicket ticket;
            ticket.start(NewTicketNumber(t.db(), t.CurrentOperatorNo, tillNo), QDateTime::currentDateTime(), tillNo,
                         t.CurrentOperatorName);
            ticket.setMember(m);
            ticket.addPriced(TicketRules::from(params), g, Quantity::whole(3), false, 100);
            // Filled directly, skipping CheckSettlement, so the balance rule is enforced only
            // inside PostSale.
            Settlement s;
            s.due = ticket.total();
            s.card = ticket.total();
            const PostSaleResult r = PostSale(t, ticket, s);
            if (r)
                ++posted;
            else if (r.status.message == kMsgSettleOverBalance)
                ++refusedBalance;
            else {
                ++other;
                std::lock_guard<std::mutex> lock(errorLock);
                if (firstError.empty())
                    firstError = r.status.message.toStdString();
            }
        }
        t.db().close();
    };
    // Starts both tills and waits for both; the latch inside makes them sell concurrently.
    auto run = [&](const QString &goodsA, const QString &goodsB) {
        std::latch ready(2);
        std::thread a(till, QStringLiteral("001"), goodsA, &ready);
        std::thread b(till, QStringLiteral("002"), goodsB, &ready);
        a.join();
        b.join();
    };
    auto checkCard = [&](const char *purchases) {
        // 11 × 9.00 = 99.00 fits in 100.00, a twelfth would need 108.00, so 1.00 is left and 24 −
        // 11 = 13 tickets are refused.
        const int sales = 11;
        EXPECT_EQ(other.load(), 0) << firstError;
        // 100.00 pays eleven tickets of 9.00; the rest are refused, whichever till tried.
        EXPECT_EQ(posted.load(), 11);
        EXPECT_EQ(refusedBalance.load(), 2 * kEach - 11);
        const QVariantMap m = memberRow(QStringLiteral("M1"));
        EXPECT_EQ(money(m.value(QStringLiteral("卡内金额"))), QStringLiteral("1.00"));
        // The purchase total runs on across both runs, since only the balance is reset: 5.00 +
        // 99.00 = 104.00, then 104.00 + 99.00 = 203.00.
        EXPECT_EQ(money(m.value(QStringLiteral("购买总额"))), QString::fromUtf8(purchases));
        EXPECT_EQ(count(QStringLiteral("销售单")), sales);
        // The distinct count equals the row count, so no number was stored twice.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(DISTINCT 单号) FROM 销售单")).toInt(), sales);
        // Each ticket's balance before is what the previous one left.
        QSqlQuery q = db().run(QStringLiteral("SELECT 原卡内金额, 现卡内余额 FROM 销售单 ORDER BY 原卡内金额 DESC"));
        Money expected = yuan("100");
        int n = 0;
        while (q.next()) {
            EXPECT_EQ(Money::fromVariant(q.value(0)), expected);
            expected -= yuan("9");
            EXPECT_EQ(Money::fromVariant(q.value(1)), expected);
            ++n;
        }
        EXPECT_EQ(n, sales);
    };

    run(QStringLiteral("G1"), QStringLiteral("G1"));
    checkCard("104.00");
    EXPECT_DOUBLE_EQ(num(memberRow(QStringLiteral("M1")).value(QStringLiteral("积分"))), 9);   // 99.00 by 9.00, remainder carried
    QVariantMap g = goodsRow(QStringLiteral("G1"));
    // 33 pieces = 11 posted tickets × 3; refused tickets took no stock, and the sales total is
    // 7.50 + 99.00 = 106.50.
    EXPECT_DOUBLE_EQ(num(g.value(QStringLiteral("库存数量"))), 1000 - 33);
    EXPECT_EQ(money(g.value(QStringLiteral("销售总额"))), QStringLiteral("106.50"));

    // The balance goes back to 100.00 and old tickets are deleted, so the chain and count checks
    // see only the new run; other is not reset and must still be 0.
    db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=100 WHERE 编号='M1'"));
    db().run(QStringLiteral("DELETE FROM 销售单"));
    posted = 0;
    refusedBalance = 0;
    // Different goods per till, so the member row is the only row both tills write.
    run(QStringLiteral("G2"), QStringLiteral("G3"));
    checkCard("203.00");
    const double sold = 1000 * 2 - num(goodsRow(QStringLiteral("G2")).value(QStringLiteral("库存数量"))) -
                        num(goodsRow(QStringLiteral("G3")).value(QStringLiteral("库存数量")));
    // The stock taken from G2 and G3 together equals the pieces of the eleven posted tickets.
    EXPECT_DOUBLE_EQ(sold, 33);
}

// Instantiates the parameterized fixture; GetParam() gives each run's DbKind, Postgres among them.
VT_INSTANTIATE_DB_TEST(PostSaleDb);
