/*
 * Tests return settlement and posting. CheckReturnSettlement is driven from a table of refund
 * splits. PostReturnDb seeds the parameters: store 0008, points per 10 of amount with remainders
 * carried, and the introducer credited with points divided by 2. It also seeds two levels, with 银卡
 * from 10 points. Its helpers insert members and goods, build return tickets, post sales and
 * returns at a fixed time, and read member and goods columns as text. The tests check what a
 * return writes, that a sale plus its full return restores everything, that refusals write
 * nothing, and that no line refunds more than its sale charged less earlier refunds.
 */
#include "sales/PostReturn.h"
#include "sales/PostSale.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// The parse result is dereferenced unchecked, so only well-formed literals may be passed.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// One CheckReturnSettlement input: the amount due, the walk-in flag, and the typed cash and card
// texts. It also holds either an expected message plus the field blamed, or an empty message for
// acceptance.
struct RefundCase {
    const char *what;
    const char *due;
    bool walkIn;
    const char *cash, *card;
    QString message;                 // empty: accepted
    const char *field;
};

} // namespace

TEST(ReturnSettlement, Checks)
{
    // Accepted cases split 20 exactly. Card 20.01 is blamed on card even though 0 + 20.01 also
    // exceeds the due; cash 6 + card 15 = 21 is blamed on cash; text 2O fails the amount format.
    const RefundCase cases[] = {
        {"all cash", "20", true, "20", "", {}, ""},
        {"split", "20", false, "5", "15", {}, ""},
        {"all to the card", "20", false, "", "20", {}, ""},
        {"too little", "20", false, "5", "14.99", kMsgReturnUnderpaid, "cash"},
        {"card above due", "20", false, "0", "20.01", kMsgReturnCardOverDue, "card"},
        {"too much", "20", false, "6", "15", kMsgReturnOverpaid, "cash"},
        {"walk-in to the card", "20", true, "", "20", kMsgReturnWalkInCard, "card"},
        {"negative", "20", false, "25", "-5", kMsgReturnNegative, "card"},
        {"not a number", "20", false, "2O", "", kMsgSaleAmountFormat, "cash"},
    };
    for (const RefundCase &c : cases) {
        SCOPED_TRACE(c.what);
        ReturnSettlement s;
        const OpResult r = CheckReturnSettlement(yuan(c.due), c.walkIn, QString::fromUtf8(c.cash),
                                                 QString::fromUtf8(c.card), QStringLiteral(" 退 "), &s);
        EXPECT_EQ(r.message, c.message);
        // Only accepted cases have a settlement to total; refused ones check the blamed field
        // instead.
        if (r.ok)
            EXPECT_EQ((s.cash + s.card).toString(), QStringLiteral("20.00"));
        else
            EXPECT_EQ(r.field, QString::fromUtf8(c.field));
    }
    // RefundKind takes cash first, then card; a zero side drops out of the kind.
    EXPECT_EQ(RefundKind(yuan("1"), yuan("1")), kRefundBoth);
    EXPECT_EQ(RefundKind(Money(), yuan("1")), kRefundCard);
    EXPECT_EQ(RefundKind(yuan("1"), Money()), kRefundCash);
}

namespace {

class PostReturnDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().TillNo = QStringLiteral("003");
        Parameters &p = dm().params;
        p.店铺编号 = QStringLiteral("0008");
        p.会员积分方式 = 0;
        p.会员积分_金额 = 10;
        p.会员积分剩余金额累计到下次积分 = true;
        p.储值卡积分规则 = 1;
        p.是否给会员介绍人积分 = true;
        p.是否给会员介绍人积分_积分值 = 2;
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES "
                                "('普通',0,9,100),('银卡',10,1000,100)"));
    }

    // Level follows points, 10 and above being 银卡. 购买数量 starts at 10 and 购买总额 at 500, so a
    // return's effect on these totals can be checked. Status defaults to active.
    void member(const QString &no, const QString &type, const char *balance, double points, double remainder,
                const QString &introducer = QString(), const QString &status = kStatusActive)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号,"
                                "是否根据积分自动升级,购买数量,购买总额) VALUES (?,?,?,?,?,?,?,0,?,?,?,?,10,500)"),
                 {no, QStringLiteral("K") + no, QStringLiteral("会员") + no, type,
                  points >= 10 ? QStringLiteral("银卡") : QStringLiteral("普通"), status, yuan(balance).toVariant(), points,
                  remainder, introducer, true});
    }

    // Cost is 4.00, stock 10, 销售数量 20 and 销售总额 200. Service goods get the 服务类 attribute, which
    // LoadReturnableLines reports instead of returning.
    void goods(const QString &no, const char *retail, bool service = false)
    {
        db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                "是否参与打折,是否参与计次,销售数量,销售总额,是否注销) VALUES (?,?,?,?,?,10,?,?,0,?,?,?,20,200,?)"),
                 {no, QStringLiteral("品") + no, QStringLiteral("69") + no, service ? QStringLiteral("服务类") : QStringLiteral("普通商品"),
                  QStringLiteral("食品"), yuan("4.00").toVariant(), yuan(retail).toVariant(), true, true, false, false});
    }

    TicketMember ticketMember(const QString &no)
    {
        // The walk-in card is built by WalkInMember; any other number is read from 会员档案.
        return no == kCardWalkIn ? WalkInMember(db()) : SaleMemberFromRow(db(), FindMember(db(), no));
    }

    // Numbers the return through NewTicketNumber for 退货单 and prices each (goods, quantity) pair at
    // rate 100 with the current parameters.
    ReturnTicket returnTicket(const QString &memberNo, const QList<std::pair<QString, const char *>> &lines)
    {
        ReturnTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo, QDateTime::currentDateTime(),
                                QStringLiteral("退货单")),
                QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
        EXPECT_TRUE(t.setMember(ticketMember(memberNo)));
        for (const auto &[no, qty] : lines) {
            const auto g = LoadGoods(db(), no);
            EXPECT_TRUE(g.has_value());
            EXPECT_TRUE(t.addPriced(PricingRules::from(dm().params), *g, *Quantity::parse(QString::fromUtf8(qty)), 100));
        }
        return t;
    }

    PostReturnResult post(const ReturnTicket &t, const char *cash, const char *card)
    {
        ReturnSettlement s;
        s.due = t.total();
        s.cash = yuan(cash);
        s.card = yuan(card);
        s.remark = QStringLiteral("退");
        // Due always equals the ticket total, and the posting time is fixed so results do not
        // depend on the clock.
        return PostReturn(dm(), t, s, QDateTime(QDate(2024, 3, 6), QTime(9, 0, 1)));
    }

    // Returns the first row as a map from column name to value, or an empty map when nothing
    // matches.
    QVariantMap row(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = db().run(sql, binds);
        QVariantMap m;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i), q.value(i));
        return m;
    }
    // The columns a sale and its return move, as text.
    QStringList memberState(const QString &no)
    {
        const QVariantMap m = row(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?"), {no});
        return {Money::fromVariant(m.value(QStringLiteral("卡内金额"))).toString(), QString::number(m.value(QStringLiteral("积分")).toDouble()),
                QString::number(m.value(QStringLiteral("积分余数")).toDouble()), QString::number(m.value(QStringLiteral("购买数量")).toDouble()),
                Money::fromVariant(m.value(QStringLiteral("购买总额"))).toString(), m.value(QStringLiteral("级别")).toString()};
    }
    // The order is stock, sold quantity, sold total.
    QStringList goodsState(const QString &no)
    {
        const QVariantMap g = row(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {no});
        return {QString::number(g.value(QStringLiteral("库存数量")).toDouble()), QString::number(g.value(QStringLiteral("销售数量")).toDouble()),
                Money::fromVariant(g.value(QStringLiteral("销售总额"))).toString()};
    }
    int count(const QString &table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Pays the given card amount and the rest in cash, and returns the posted ticket's number.
    QString sale(const QString &memberNo, const QList<std::pair<QString, const char *>> &lines, const char *card)
    {
        SaleTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo), QDateTime::currentDateTime(), dm().TillNo,
                dm().CurrentOperatorName);
        EXPECT_TRUE(t.setMember(ticketMember(memberNo)));
        for (const auto &[no, qty] : lines)
            EXPECT_TRUE(t.addPriced(TicketRules::from(dm().params), *LoadGoods(db(), no),
                                    *Quantity::parse(QString::fromUtf8(qty)), false, 100));
        Settlement s;
        s.due = t.total();
        s.card = yuan(card);
        s.cash = s.due - s.card;
        const PostSaleResult r = PostSale(dm(), t, s);
        EXPECT_TRUE(r) << r.status.message.toStdString();
        return r.record.number;
    }
};

} // namespace

// The return cases: a refund onto the card against a kept remainder that turns negative,
// the introducer's share taken back; a walk-in cash refund; a stored-value card without
// points at sale loses none.
TEST_P(PostReturnDb, ReturnCases)
{
    // Each case returns G1 × 2 = 47.00 with a given cash and card split, and states the member and
    // introducer afterwards.
    struct Case {
        const char *what;
        QString member, type;
        double remainder;
        const char *cash, *card;
        QString kind;
        const char *balanceAfter;
        double points, remainderAfter;   // member after
        double introPoints, introRemainder;
    } cases[] = {
        // 47.00 is 4.7 units: 0.3 - 4.7 = -4.4, so 积分 20 → 16 and 积分余数 -0.4; the
        // introducer's share is -4.4 / 2 = -2.2 against 10 and 0.75: 8 and 0.55.
        {"negative remainder", QStringLiteral("M1"), kCardDiscount, 0.3, "0", "47", kRefundCard, "97.00", 16, -0.4, 8, 0.55},
        {"walk-in refund", kCardWalkIn, kCardWalkIn, 0, "47", "0", kRefundCash, "", -1, 0, 10, 0.75},
        {"split refund", QStringLiteral("M3"), kCardCount, 0, "7", "40", kRefundBoth, "90.00", 16, -0.7, 8, 0.4},
    };
    // Split case traced: remainder 0 - 4.7 = -4.7, so points go 20 → 16 with -0.7 left. The
    // introducer gets -4.7 / 2 = -2.35 on 10.75, giving 8 and 0.4. The card balance becomes 50 +
    // 40 = 90.00. A walk-in has no introducer, so I1 keeps 10 and 0.75.
    member(QStringLiteral("I1"), kCardStored, "0", 10, 0.75);
    goods(QStringLiteral("G1"), "23.50");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // I1 is reset every round so each case starts from 10 and 0.75.
        db().run(QStringLiteral("UPDATE 会员档案 SET 积分=10,积分余数=0.75 WHERE 编号='I1'"));
        // Each non-walk-in case inserts its own member, introduced by I1.
        if (c.member != kCardWalkIn)
            member(c.member, c.type, "50", 20, c.remainder, QStringLiteral("I1"));
        const QStringList goodsBefore = goodsState(QStringLiteral("G1"));
        const ReturnTicket t = returnTicket(c.member, {{QStringLiteral("G1"), "2"}});
        ASSERT_EQ(t.total().toString(), QStringLiteral("47.00"));
        const PostReturnResult r = post(t, c.cash, c.card);
        ASSERT_TRUE(r) << r.status.message.toStdString();

        const QVariantMap h = row(QStringLiteral("SELECT * FROM 退货单 WHERE 单号=?"), {r.record.number});
        EXPECT_EQ(h.value(QStringLiteral("付款方式")).toString(), c.kind);
        EXPECT_EQ(h.value(QStringLiteral("店号")).toString(), QStringLiteral("0008"));
        EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("总金额"))).toString(), QStringLiteral("47.00"));
        EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("应退金额"))).toString(), QStringLiteral("47.00"));
        // The reduced profit is 47.00 less the cost of 2 × 4.00, which is 39.00.
        EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("总减少利润"))).toString(), QStringLiteral("39.00"));
        EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("退付现金"))).toString(), yuan(c.cash).toString());
        EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("退回卡内"))).toString(), yuan(c.card).toString());
        const QVariantMap l = row(QStringLiteral("SELECT * FROM 退货单信息 WHERE 退货单号=?"), {r.record.number});
        EXPECT_EQ(Money::fromVariant(l.value(QStringLiteral("合计金额"))).toString(), QStringLiteral("47.00"));
        EXPECT_EQ(Money::fromVariant(l.value(QStringLiteral("减少利润"))).toString(), QStringLiteral("39.00"));
        EXPECT_EQ(Money::fromVariant(l.value(QStringLiteral("进货单价"))).toString(), QStringLiteral("4.00"));
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("数量")).toDouble(), 2);

        // Stock back up, sales totals down.
        EXPECT_EQ(goodsState(QStringLiteral("G1")),
                  (QStringList{QString::number(goodsBefore[0].toDouble() + 2), QString::number(goodsBefore[1].toDouble() - 2),
                               (yuan(goodsBefore[2].toUtf8().constData()) - yuan("47")).toString()}));
        if (c.member != kCardWalkIn) {
            const QStringList m = memberState(c.member);
            EXPECT_EQ(Money::fromVariant(h.value(QStringLiteral("现卡内余额"))).toString(), QString::fromUtf8(c.balanceAfter));
            EXPECT_EQ(m[0], QString::fromUtf8(c.balanceAfter));
            EXPECT_DOUBLE_EQ(m[1].toDouble(), c.points);
            EXPECT_DOUBLE_EQ(m[2].toDouble(), c.remainderAfter);
            // The buying totals fall by the return: 10 - 2 = 8 pieces and 500 - 47 = 453.00.
            EXPECT_EQ(m[3].toDouble(), 8);
            EXPECT_EQ(m[4], QStringLiteral("453.00"));
        }
        const QStringList intro = memberState(QStringLiteral("I1"));
        EXPECT_DOUBLE_EQ(intro[1].toDouble(), c.introPoints);
        EXPECT_DOUBLE_EQ(intro[2].toDouble(), c.introRemainder);
        // The newest log entry by ID must name this return's number.
        const QString log = db().scalar(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID DESC")).toString();
        EXPECT_TRUE(log.startsWith(QStringLiteral("[商品销售退货],单号:") + r.record.number)) << log.toStdString();
    }
}

// A sale and the return of the whole ticket, typed without its "NO.", leave the member,
// its introducer and the goods as they were; a ticket of services only offers nothing.
TEST_P(PostReturnDb, SaleAndFullReturnLeaveAllAsBefore)
{
    // I1 starts with 3 points and a 0.5 remainder; M1 starts with 8 points at 普通 and 100 on the
    // card.
    member(QStringLiteral("I1"), kCardStored, "0", 3, 0.5);
    member(QStringLiteral("M1"), kCardStored, "100", 8, 0, QStringLiteral("I1"));
    goods(QStringLiteral("G1"), "20.00");
    goods(QStringLiteral("G2"), "5.00");
    goods(QStringLiteral("S1"), "30.00", true);
    const QStringList m0 = memberState(QStringLiteral("M1")), i0 = memberState(QStringLiteral("I1"));
    const QStringList g0 = goodsState(QStringLiteral("G1")), h0 = goodsState(QStringLiteral("G2"));

    // 3 × 20 + 2 × 5 = 70, paid 60 from the card and 10 in cash. The 7 points lift M1 from 8 to
    // 15, which is 银卡.
    const QString no = sale(QStringLiteral("M1"), {{QStringLiteral("G1"), "3"}, {QStringLiteral("G2"), "2"}}, "60");
    ASSERT_EQ(memberState(QStringLiteral("M1"))[5], QStringLiteral("银卡"));   // 积分 8 → 15
    ASSERT_TRUE(no.startsWith(QStringLiteral("NO.")));

    bool found = false;
    QStringList services;
    // The number is passed without its NO. prefix and is still found. Each line keeps the full
    // number as its source.
    const QList<ReturnLine> lines = LoadReturnableLines(db(), no.mid(3), &found, &services);
    EXPECT_TRUE(found);
    EXPECT_TRUE(services.isEmpty());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].sourceTicket, no);
    ReturnTicket t = returnTicket(QStringLiteral("M1"), {});
    t.addLines(lines);
    ASSERT_EQ(t.total().toString(), QStringLiteral("70.00"));
    // Refunding the same 10 cash and 60 card reverses every column, so all states match the
    // snapshots taken before the sale.
    const PostReturnResult r = post(t, "10", "60");
    ASSERT_TRUE(r) << r.status.message.toStdString();

    EXPECT_EQ(memberState(QStringLiteral("M1")), m0);
    EXPECT_EQ(memberState(QStringLiteral("I1")), i0);
    EXPECT_EQ(goodsState(QStringLiteral("G1")), g0);
    EXPECT_EQ(goodsState(QStringLiteral("G2")), h0);

    // Taken back in full: typing the number again offers nothing.
    EXPECT_TRUE(LoadReturnableLines(db(), no, &found, nullptr).isEmpty());
    EXPECT_TRUE(found);

    const QString services1 = sale(QStringLiteral("M1"), {{QStringLiteral("S1"), "1"}}, "0");
    EXPECT_TRUE(LoadReturnableLines(db(), services1, &found, &services).isEmpty());
    EXPECT_TRUE(found);
    // A ticket of services only yields no lines. Each service is listed as number | name after
    // full-width spaces.
    EXPECT_EQ(services, QStringList{QStringLiteral("　　S1 | 品S1")});
}

// Refusals leave nothing written: more than the ticket has left, a card refund to a
// cancelled or lost card, a walk-in card refund, a member deleted meanwhile.
TEST_P(PostReturnDb, RefusalsWriteNothing)
{
    member(QStringLiteral("M1"), kCardDiscount, "50", 0, 0);
    goods(QStringLiteral("G1"), "10.00");
    const QString no = sale(QStringLiteral("M1"), {{QStringLiteral("G1"), "2"}}, "0");

    // One piece back now; then a ticket that still holds both pieces is refused.
    bool found = false;
    // The one loaded line holds both pieces. Cutting it to 1 and posting leaves one returnable
    // piece.
    const QList<ReturnLine> lines = LoadReturnableLines(db(), no, &found, nullptr);
    ASSERT_EQ(lines.size(), 1);
    ReturnTicket one = returnTicket(QStringLiteral("M1"), {});
    one.addLines(lines);
    ASSERT_TRUE(one.changeLastQuantity(QStringLiteral("1")));
    ASSERT_TRUE(post(one, "10", "0"));
    ReturnTicket both = returnTicket(QStringLiteral("M1"), {});
    // both still holds 2 pieces from the earlier load, so posting it must be refused with 1 left.
    both.addLines(lines);

    const int returns = count(QStringLiteral("退货单")), returnLines = count(QStringLiteral("退货单信息"));
    const QStringList m0 = memberState(QStringLiteral("M1")), g0 = goodsState(QStringLiteral("G1"));
    const PostReturnResult over = post(both, "20", "0");
    EXPECT_EQ(over.status.message, ReturnOverSoldMessage(QStringLiteral("品G1"), no, QStringLiteral("1")));

    ReturnTicket typed = returnTicket(QStringLiteral("M1"), {{QStringLiteral("G1"), "1"}});
    // The same card refund is refused for each blocked status, with a message specific to the
    // status.
    for (const auto &[status, message] : {std::pair{kStatusCancelled, kMsgReturnCardCancelled}, std::pair{kStatusLost, kMsgReturnCardLost}}) {
        db().run(QStringLiteral("UPDATE 会员档案 SET 状态=? WHERE 编号='M1'"), {status});
        EXPECT_EQ(post(typed, "0", "10").status.message, message);
    }
    ReturnTicket walkIn = returnTicket(kCardWalkIn, {{QStringLiteral("G1"), "1"}});
    EXPECT_EQ(post(walkIn, "0", "10").status.message, kMsgReturnWalkInCard);
    // None of the four refusals changed the member, the goods or the row counts.
    EXPECT_EQ(memberState(QStringLiteral("M1")), m0);
    EXPECT_EQ(goodsState(QStringLiteral("G1")), g0);
    EXPECT_EQ(count(QStringLiteral("退货单")), returns);
    EXPECT_EQ(count(QStringLiteral("退货单信息")), returnLines);

    // A cancelled card still takes a cash refund; a member deleted meanwhile takes none.
    EXPECT_TRUE(post(typed, "10", "0"));
    db().run(QStringLiteral("DELETE FROM 会员档案 WHERE 编号='M1'"));
    // A deleted member refuses even a cash refund. The count shows only the one accepted post.
    EXPECT_EQ(post(typed, "10", "0").status.message, kMsgMemberNotFound);
    EXPECT_EQ(count(QStringLiteral("退货单")), returns + 1);
    // An unknown number gives no lines and found false, unlike a ticket that was fully returned.
    EXPECT_TRUE(LoadReturnableLines(db(), QStringLiteral("NO.0000"), &found, nullptr).isEmpty());
    EXPECT_FALSE(found);
}

VT_INSTANTIATE_DB_TEST(PostReturnDb);

namespace {

// A sale line as the till stored it: 单价 × 数量 is not what it charged when counts paid
// for some pieces or it was a gift.
struct ChargedLine {
    const char *quantity, *price, *amount;
    int counts;
    bool gift;
};

struct RefundLimitCase {
    const char *what;
    ChargedLine sold;
    const char *entry;      // "q:3" quantity, "p:10" price, "r:100" rate typed on the loaded line
    const char *refund;     // what the line refunds
};

} // namespace

// Whatever is typed on a line loaded from a ticket, it refunds at most what the ticket
// charged for it less earlier refunds; the posting holds to it as well.
TEST_P(PostReturnDb, RefundNeverAboveWhatWasCharged)
{
    // A count card with no balance; every refund in this test is paid in cash.
    member(QStringLiteral("M1"), kCardCount, "0", 0, 0);
    goods(QStringLiteral("G1"), "10.00");
    // 4 pieces charged 40.00, 2 of them paid by counts: typing 1 refunds 1 × 20 = 20.00, and 3 or
    // 4 hit the 40.00 cap. 3 at 8.50 = 25.50: typing price 10 or rate 100 stays at 25.50, and
    // typing 2 gives 17.00. A gift charged 0 refunds 0.00 whatever is typed.
    const RefundLimitCase cases[] = {
        {"count-paid: 4 pieces, 2 by counts, 40.00; 3 typed", {"4", "20", "40", 2, false}, "q:3", "40.00"},
        {"count-paid: 4 typed", {"4", "20", "40", 2, false}, "q:4", "40.00"},
        {"count-paid: 1 typed", {"4", "20", "40", 2, false}, "q:1", "20.00"},
        {"discounted: 3 at 8.50; price 10 typed", {"3", "8.50", "25.50", 0, false}, "p:10", "25.50"},
        {"discounted: rate 100 typed", {"3", "8.50", "25.50", 0, false}, "r:100", "25.50"},
        {"discounted: 2 typed", {"3", "8.50", "25.50", 0, false}, "q:2", "17.00"},
        {"gift: price 5 typed", {"2", "0", "0", 0, true}, "p:5", "0.00"},
        {"gift: 2 typed", {"2", "0", "0", 0, true}, "q:2", "0.00"},
    };
    int n = 0;
    for (const RefundLimitCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own ticket number, so refunds from earlier cases do not limit it.
        const QString no = QStringLiteral("NO.LIMIT%1").arg(++n);
        // 原合计金额 is the retail 10 × quantity, while 合计金额 holds what was charged; the cap follows
        // the charged amount.
        db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品名称,商品属性,数量,单价,合计金额,原零售价,"
                                "原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送) "
                                "VALUES (?,'2024-03-05 10:00:00','G1','品G1','普通商品',?,?,?,10,?,100,0,4,0,?,?)"),
                 {no, QString::fromUtf8(c.sold.quantity).toDouble(), yuan(c.sold.price).toVariant(), yuan(c.sold.amount).toVariant(),
                  (yuan("10") * *Quantity::parse(QString::fromUtf8(c.sold.quantity))).toVariant(), c.sold.counts, c.sold.gift});
        bool found = false;
        ReturnTicket t = returnTicket(QStringLiteral("M1"), {});
        t.addLines(LoadReturnableLines(db(), no, &found, nullptr));
        ASSERT_EQ(t.lines().size(), 1);
        const QString entry = QString::fromUtf8(c.entry);
        const QString value = entry.mid(2);
        // The entry's first letter picks quantity, price or rate, and the rest is the typed value.
        const OpResult typed = entry.startsWith(QLatin1Char('q'))   ? t.changeLastQuantity(value)
                               : entry.startsWith(QLatin1Char('p')) ? t.enterPrice(value)
                                                                    : t.enterRate(value);
        ASSERT_TRUE(typed.ok) << typed.message.toStdString();
        EXPECT_EQ(t.lines().last().line.amount.toString(), QString::fromUtf8(c.refund));
        EXPECT_EQ(t.total().toString(), QString::fromUtf8(c.refund));
        const PostReturnResult r = post(t, c.refund, "0");
        ASSERT_TRUE(r) << r.status.message.toStdString();

        // What is left afterwards: never more than the ticket charged in all.
        ReturnTicket rest = returnTicket(QStringLiteral("M1"), {});
        rest.addLines(LoadReturnableLines(db(), no, &found, nullptr));
        if (!rest.isEmpty()) {
            // Typing 99 asks for everything left, and the line caps it. Refund plus remainder then
            // equals the charged amount, for example 20.00 + 20.00 = 40.00 after 1 of 4 pieces.
            ASSERT_TRUE(rest.changeLastQuantity(QStringLiteral("99")).ok);
            EXPECT_EQ((rest.total() + yuan(c.refund)).toString(), yuan(c.sold.amount).toString());
        }
    }

    // A line that skipped the ticket's limit (another till refunded meanwhile) is refused.
    const QString no = QStringLiteral("NO.LIMIT1");
    // The first case already refunded the full 40.00 of NO.LIMIT1, yet one line still loads
    // because a piece remains.
    bool found = false;
    ReturnTicket stale = returnTicket(QStringLiteral("M1"), {});
    QList<ReturnLine> lines = LoadReturnableLines(db(), no, &found, nullptr);
    ASSERT_EQ(lines.size(), 1);
    // Clearing refundCap and forcing 20 gives a line above the ticket's limit. Posting checks
    // again against the stored sale and reports zero left.
    lines[0].refundCap.reset();
    lines[0].line.amount = yuan("20");
    stale.addLines(lines);
    const PostReturnResult refused = post(stale, "20", "0");
    EXPECT_EQ(refused.status.message, ReturnOverChargedMessage(QStringLiteral("品G1"), no, Money()));
}
