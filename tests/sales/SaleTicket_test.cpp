/*
 * Tests SaleTicket on its own and against a database. The in-memory tests cover counts taken on
 * 计次卡 members as lines are added, changed and removed, typed prices and rates on pending goods or
 * on the last line, and the messages for refused quantities and goods. The database tests cover
 * reading a member row into a TicketMember, closing ended packages, and issuing ticket numbers.
 * The helpers below build goods, a counts member and a ticket started at a fixed time.
 * SaleTicketDb runs once for each database kind through VT_INSTANTIATE_DB_TEST.
 */
#include "sales/SaleTicket.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// The parse result is dereferenced without a check, so every literal passed here must be a valid
// amount.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// Builds goods with stock 10, cost 1.00 and points on. counts decides whether a line of these
// goods takes member counts, and minimum sets the lowest price that enterPrice accepts.
GoodsItem goods(const char *no, const char *retail, bool counts = false, const char *minimum = "0")
{
    GoodsItem g;
    g.number = QString::fromUtf8(no);
    g.name = QStringLiteral("商品") + g.number;
    g.attribute = QStringLiteral("普通商品");
    g.retail = yuan(retail);
    g.minimum = yuan(minimum);
    g.cost = yuan("1.00");
    g.stock = 10;
    g.counts = counts;
    g.points = true;
    return g;
}

// A 计次卡 member holding the given number of counts; the tests start from this and change its type
// where needed.
TicketMember countCard(std::int64_t counts)
{
    TicketMember m;
    m.number = QStringLiteral("M1");
    m.name = QStringLiteral("张三");
    m.type = QStringLiteral("计次卡");
    m.counts = counts;
    return m;
}

// start comes before setMember. The EXPECT_TRUE makes a refused member fail the calling test.
SaleTicket ticketFor(const TicketMember &m)
{
    SaleTicket t;
    t.start(QStringLiteral("NO.0001001240305101010"), QDateTime(QDate(2024, 3, 5), QTime(10, 10, 10)),
            QStringLiteral("001"), QStringLiteral("收银员"));
    EXPECT_TRUE(t.setMember(m));
    return t;
}

} // namespace

// Counts follow the lines: the Part's example, a quantity change of the last line that
// gives counts back and takes them again, and a removal that returns them.
TEST(SaleTicket, CountsAcrossLinesQuantityChangesAndRemoval)
{
    const TicketRules rules;
    SaleTicket t = ticketFor(countCard(5));
    ASSERT_TRUE(t.addPriced(rules, goods("G1", "30.00", true), Quantity::whole(3), false, 100));
    ASSERT_TRUE(t.addPriced(rules, goods("G2", "30.00", true), Quantity::whole(4), false, 100));
    // With 5 counts, the first line of 3 pieces takes 3 counts. The second line of 4 pieces finds
    // only 2 left, so it takes 2 and charges the other 2 pieces at 30.00, which is 60.00. The
    // first line is free, so the ticket total is also 60.00.
    EXPECT_EQ(t.lines().at(1).countsTaken, 2);
    EXPECT_EQ(t.lines().at(1).amount.toString(), QStringLiteral("60.00"));
    EXPECT_EQ(t.countsTotal(), 5);
    EXPECT_EQ(t.total().toString(), QStringLiteral("60.00"));

    // The last line down to one piece: it takes one count, and up to six: two again.
    ASSERT_TRUE(t.changeLastQuantity(rules, QStringLiteral("1")));
    EXPECT_EQ(t.lines().at(1).countsTaken, 1);
    // At one piece the line needs one count and charges nothing. The counts total drops from 5 to
    // 4.
    EXPECT_EQ(t.lines().at(1).amount, Money());
    EXPECT_EQ(t.countsTotal(), 4);
    ASSERT_TRUE(t.changeLastQuantity(rules, QStringLiteral("6")));
    EXPECT_EQ(t.lines().at(1).countsTaken, 2);
    // At six pieces the line takes 2 counts again, and the remaining 4 pieces at 30.00 give
    // 120.00.
    EXPECT_EQ(t.total().toString(), QStringLiteral("120.00"));
    // The total quantity is the first line's 3 plus the second line's 6.
    EXPECT_EQ(t.totalQuantity().toString(), QStringLiteral("9"));

    // Member change is refused while lines are on the ticket.
    EXPECT_EQ(t.setMember(countCard(9)).message, kMsgSaleMemberSwitch);

    // Removing the first line gives back its 3 counts. The total does not change, because that
    // line was free.
    ASSERT_TRUE(t.removeLine(0));
    EXPECT_EQ(t.countsTotal(), 2);
    EXPECT_EQ(t.total().toString(), QStringLiteral("120.00"));
    EXPECT_EQ(t.totalQuantity().toString(), QStringLiteral("6"));
    EXPECT_EQ(t.lines().size(), 1);
    // Only one line remains, so index 1 is out of range and the call fails.
    EXPECT_FALSE(t.removeLine(1));
    ASSERT_TRUE(t.removeLine(0));
    EXPECT_EQ(t.total(), Money());
    EXPECT_EQ(t.countsTotal(), 0);
}

TEST(SaleTicket, TypedPriceAndRate)
{
    const TicketRules rules;
    // countCard(0) is retyped to 打折卡, so no counts play a part in these prices.
    TicketMember m = countCard(0);
    m.type = QStringLiteral("打折卡");
    SaleTicket t = ticketFor(m);

    // Pending goods take the typed price; the rate comes from the amounts.
    t.setPending(goods("G1", "20.00", false, "12.00"), Quantity::whole(2));
    // Unparseable text is refused, and the goods stay pending so the price can be typed again.
    EXPECT_EQ(t.enterPrice(QStringLiteral("abc")).message, kMsgSalePriceFormat);
    EXPECT_TRUE(t.isPending());
    EXPECT_EQ(t.enterPrice(QStringLiteral("11.99")).message, SaleMinimumPriceMessage(yuan("12.00")));
    EXPECT_FALSE(t.isPending());   // a refused price gives the goods up, as an empty one does
    t.setPending(goods("G1", "20.00", false, "12.00"), Quantity::whole(2));
    // Spaces around the text are accepted. The rate is the typed price over retail: 15 / 20 gives
    // 75. Two pieces make 30.00.
    ASSERT_TRUE(t.enterPrice(QStringLiteral(" 15 ")));
    EXPECT_EQ(t.lines().last().price.toString(), QStringLiteral("15.00"));
    EXPECT_EQ(t.lines().last().rate, QStringLiteral("75"));
    EXPECT_EQ(t.total().toString(), QStringLiteral("30.00"));

    // Pending goods by rate: the typed text is the rate.
    t.setPending(goods("G2", "9.99"), Quantity::whole(1));
    struct {
        const char *typed;
        QString message;
    } refused[] = {
        {"", kMsgSaleRateEmpty}, {"abc", kMsgSaleRateFormat}, {"1e2", kMsgSaleRateFormat},
        {"100.5", kMsgSaleRateRange}, {"-1", kMsgSaleRateRange},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(t.enterRate(QString::fromUtf8(r.typed)).message, r.message);
        EXPECT_TRUE(t.isPending());
    }
    // The price is 9.99 × 85.5% = 8.54145, shown as 8.54.
    ASSERT_TRUE(t.enterRate(QStringLiteral("85.5")));
    EXPECT_EQ(t.lines().last().price.toString(), QStringLiteral("8.54"));
    EXPECT_EQ(t.lines().last().rate, QStringLiteral("85.5"));

    // Nothing pending: the last line is re-priced, then re-rated.
    ASSERT_TRUE(t.enterPrice(QStringLiteral("6")));
    // Re-pricing the last line to 6 gives a rate of 6 / 9.99, about 60.06%. The total becomes
    // 30.00 + 6.00 = 36.00.
    EXPECT_EQ(t.lines().last().rate, QStringLiteral("60.06"));
    EXPECT_EQ(t.total().toString(), QStringLiteral("36.00"));
    // A negative price on an existing line gets kMsgSaleAmountFormat, not the price-format message
    // that pending goods get.
    EXPECT_EQ(t.enterPrice(QStringLiteral("-1")).message, kMsgSaleAmountFormat);
    ASSERT_TRUE(t.enterRate(QStringLiteral("50")));
    // A rate of 50 on retail 9.99 gives 4.995, shown as 5.00. The total is 30.00 + 5.00 = 35.00.
    EXPECT_EQ(t.lines().last().price.toString(), QStringLiteral("5.00"));
    EXPECT_EQ(t.total().toString(), QStringLiteral("35.00"));
    // Re-pricing and re-rating the last line change it in place; neither adds a line.
    EXPECT_EQ(t.lines().size(), 2);
}

TEST(SaleTicket, QuantityRefusals)
{
    TicketRules rules;
    SaleTicket none;
    // A ticket with no member refuses entry with kMsgSaleNoMember, whatever the typed quantity.
    EXPECT_EQ(none.checkEntry(QStringLiteral("1"), nullptr).message, kMsgSaleNoMember);

    SaleTicket t = ticketFor(countCard(3));
    struct {
        const char *typed;
        QString message;
    } cases[] = {
        {" ", kMsgSaleQuantityEmpty},
        {"abc", kMsgSaleQuantityFormat},
        {"1e9", kMsgSaleQuantityFormat},
        {"12345678901234567890", kMsgSaleNumberFormat},
        {"-0", kMsgSaleQuantityNotPositive},
        {"-2", kMsgSaleQuantityNotPositive},
    };
    // "1e9" is refused as a format error rather than read as a number. The 20-digit value gets its
    // own number-format message. "-0" counts as not positive.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(t.checkEntry(QString::fromUtf8(c.typed), nullptr).message, c.message);
        // t has no lines yet, so changeLastQuantity reports ok for every text here.
        EXPECT_EQ(t.changeLastQuantity(rules, QString::fromUtf8(c.typed)).ok, true);   // no lines: nothing to change
    }

    // A fraction where counts are taken, or where points go by quantity, is refused at entry.
    const Quantity half = *Quantity::parse(QStringLiteral("1.5"));
    // Counts goods with a fractional quantity are refused when the last argument is true.
    EXPECT_EQ(t.checkGoods(rules, goods("G1", "5", true), half, true).message, kMsgSaleQuantityWhole);
    EXPECT_TRUE(t.checkGoods(rules, goods("G1", "5", true), half, false));   // a gift takes no counts
    EXPECT_TRUE(t.checkGoods(rules, goods("G2", "5"), half, true));
    // Once pointsByQuantity is on, a fraction is refused for plain goods too.
    rules.pointsByQuantity = true;
    EXPECT_EQ(t.checkGoods(rules, goods("G2", "5"), half, true).message, kMsgSaleQuantityWhole);

    ASSERT_TRUE(t.addPriced(rules, goods("G1", "5", true), Quantity::whole(2), false, 100));
    EXPECT_EQ(t.changeLastQuantity(rules, QStringLiteral("2.5")).message, kMsgSaleQuantityWhole);
    EXPECT_EQ(t.changeLastQuantity(rules, QStringLiteral("abc")).message, kMsgSaleQuantityFormat);
    // Both refused changes leave the line at its earlier quantity of 2.
    EXPECT_EQ(t.lines().last().quantity, Quantity::whole(2));

    GoodsItem cancelled = goods("G3", "5");
    cancelled.cancelled = true;
    // A cancelled goods item is refused before any stock check.
    EXPECT_EQ(t.checkGoods(rules, cancelled, Quantity::whole(1), true).message, kMsgSaleGoodsCancelled);
    GoodsItem empty = goods("G4", "5");
    empty.stock = 0;
    EXPECT_EQ(t.checkGoods(rules, empty, Quantity::whole(1), true).message, kMsgSaleNoStock);
    empty.stock = -2;
    // Stock of 0 is refused, but negative stock (-2) passes this check.
    EXPECT_TRUE(t.checkGoods(rules, empty, Quantity::whole(1), true));
    empty.stock = 0;
    empty.attribute = QStringLiteral("服务类");
    // 服务类 goods pass at zero stock.
    EXPECT_TRUE(t.checkGoods(rules, empty, Quantity::whole(1), true));
}

// The database fixture is parameterised by database kind; db() gives that kind's connection.
class SaleTicketDb : public test::DbTest {};

TEST_P(SaleTicketDb, MemberValuesLevelAndMonthlyPackage)
{
    // Level 银卡 has rate 95. The member's level is stored as '银卡 ' with a trailing space, yet the
    // test expects level 银卡 and rate 95. The card is NULL and the balance is -12.5.
    db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('银卡',0,100,95)"));
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号) "
                            "VALUES ('M1',NULL,'张三','储值卡','银卡 ','生效中',-12.5,3,40,0.25,'I1')"));
    // The first package ended on 2024-03-01. The second ends on 2024-03-05, and its range is
    // padded with spaces.
    db().run(QStringLiteral("INSERT INTO 会员包月 (会员编号,有效范围,结束日期,是否结束) VALUES ('M1','美发','2024-03-01',?)"), {false});
    db().run(QStringLiteral("INSERT INTO 会员包月 (会员编号,有效范围,结束日期,是否结束) VALUES ('M1',' 洗车,美容 ','2024-03-05',?)"), {false});

    const MemberRow row = FindMember(db(), QStringLiteral("M1"));
    EXPECT_EQ(SaleDebtNotice(row), QStringLiteral("【注意】该会员卡内已欠款金额达：￥-12.50 元"));
    // Read with today as 2024-03-05, the NULL card becomes an empty string, and the package ending
    // today makes the member monthly with its trimmed range.
    const TicketMember m = SaleMemberFromRow(db(), row, QDate(2024, 3, 5));
    EXPECT_EQ(m.card, QString());
    EXPECT_EQ(m.level, QStringLiteral("银卡"));
    EXPECT_EQ(m.levelRate, 95);
    EXPECT_EQ(m.counts, 3);
    EXPECT_EQ(m.introducer, QStringLiteral("I1"));
    EXPECT_TRUE(m.monthly);
    EXPECT_EQ(m.monthlyRange, QStringLiteral("洗车,美容"));
    // The package that ended before today is closed; the one ending today stays open.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE 是否结束=?"), {true}).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 有效范围 FROM 会员包月 WHERE 是否结束=?"), {true}).toString(), QStringLiteral("美发"));

    // A level without a row gives 100; the walk-in member comes from its row.
    db().run(QStringLiteral("UPDATE 会员档案 SET 级别='无此级别' WHERE 编号='M1'"));
    // After the level is changed to one without a 会员级别 row, the rate falls back to 100; this call
    // passes no date.
    EXPECT_EQ(SaleMemberFromRow(db(), FindMember(db(), QStringLiteral("M1"))).levelRate, 100);
    // The walk-in member is read from row 00000. That row gives no debt notice.
    const TicketMember w = WalkInMember(db());
    EXPECT_EQ(w.number, QStringLiteral("00000"));
    EXPECT_TRUE(w.isWalkIn());
    EXPECT_TRUE(w.isWalkInType());
    EXPECT_EQ(w.levelRate, 100);
    EXPECT_EQ(SaleDebtNotice(FindMember(db(), QStringLiteral("00000"))), QString());

    struct {
        const char *status;
        QString message;
    } statuses[] = {{"已注销", kMsgSaleMemberCancelled}, {"已挂失", kMsgSaleMemberLost}, {"已到期", kMsgSaleMemberExpired}};
    for (const auto &s : statuses)
        EXPECT_EQ(CheckSaleMember({{QStringLiteral("状态"), QString::fromUtf8(s.status)}}).message, s.message);
    EXPECT_TRUE(CheckSaleMember({{QStringLiteral("状态"), kStatusActive}}));
}

// Tickets started within one second at one till get different numbers, and a number
// 销售单 already holds is never issued again.
TEST_P(SaleTicketDb, TicketNumbersAreUniqueWithinOneSecond)
{
    // Numbers issued are remembered per process: each dialect's run takes its own operator.
    const QString op = GetParam() == DbKind::Sqlite ? QStringLiteral("71") : QStringLiteral("72");
    // Numbers are "NO." followed by the operator, the till and the time as yyMMddhhmmss.
    const QString no = QStringLiteral("NO.") + op;
    const QDateTime t(QDate(2031, 7, 8), QTime(9, 5, 7, 100));
    const QString a = NewTicketNumber(db(), op, QStringLiteral("001"), t);
    const QString b = NewTicketNumber(db(), op, QStringLiteral("001"), t.addMSecs(400));
    EXPECT_EQ(a, no + QStringLiteral("001310708090507"));
    // a is issued at 09:05:07.100. b comes 400 ms later in the same second, so it is moved on to
    // 090508.
    EXPECT_EQ(b, no + QStringLiteral("001310708090508"));
    // Another till in the same second keeps its own time.
    EXPECT_EQ(NewTicketNumber(db(), op, QStringLiteral("002"), t), no + QStringLiteral("002310708090507"));

    // The rows at 10:00:00 and 10:00:01 are already taken, so till 003 at 10:00:00 gets 10:00:02.
    db().run(QStringLiteral("INSERT INTO 销售单 (单号) VALUES (?),(?)"),
             {no + QStringLiteral("003310708100000"), no + QStringLiteral("003310708100001")});
    EXPECT_EQ(NewTicketNumber(db(), op, QStringLiteral("003"), QDateTime(QDate(2031, 7, 8), QTime(10, 0, 0))),
              no + QStringLiteral("003310708100002"));
}

VT_INSTANTIATE_DB_TEST(SaleTicketDb);
