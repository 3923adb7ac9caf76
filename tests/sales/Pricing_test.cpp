/*
 * Checks the pricing of one goods line. Each table row sets up PricingRules, a TicketMember and a
 * GoodsItem, then runs PriceGoods to choose the price, rate and counts, then MakeLine to build the
 * SaleLine whose texts and amounts are compared. The line's derived retail, discount and profit
 * columns are checked against the same line. Two more tests cover the rate text MakeLine derives
 * when pricing hands it "-", and Quantity's parsing, formatting and exact thousandths arithmetic.
 */
#include "sales/Pricing.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Dereferences the parse result without checking it, so every literal passed here must be one
// Money::parse accepts.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// One row of the pricing table: the inputs for the rules, the member and the goods, then the
// expected line. Amounts and quantities are text so the expectations compare directly with
// toString.
struct PriceCase {
    const char *what;
    // promotion: off, or on with the shop rate / category rate and the member mode
    bool promotion;
    // In the table, 0 prices from shopRate and 1 from the per-category rate, as the "promotion by
    // category" rows show: 70 gives 14.00 of 20.00, and 100 leaves the retail price.
    int promotionMode;
    double shopRate, categoryRate;
    // As the rows show: 0 takes the promotion rate, 1 the member's level rate, and 2 both
    // multiplied (90 × 95 / 100 = 85.5). An unknown value such as 7 leaves the retail price and a
    // rate of 100.
    int memberMode;
    // member
    const char *type;
    double levelRate;
    // A stored-value card gets its level rate only when this is set: 20.00 stays 20.00 without it
    // and becomes 16.00 at 80 with it.
    bool storedLevelRate;
    // Counts left on the card, and counts this ticket has already taken before this line. With 5
    // and 3 and a quantity of 4, only 2 are taken and the other 2 are charged: 2 × 30.00 = 60.00.
    std::int64_t cardCounts, takenSoFar;
    const char *monthlyRange;        // nullptr: no open package
    // goods
    const char *retail, *minimum;
    bool discount, counts, service;
    const char *category;
    bool gift;
    const char *quantity;
    // expected
    const char *price, *rate;
    // Card counts the line consumes; gift and monthly lines take none even when the goods are
    // counted.
    std::int64_t countsTaken;
    const char *amount;
};

const PriceCase kCases[] = {
    // what                         promo mode shop  cat  mm  type        L    stL  C  K  monthly   R        min     disc   counts service cat    gift  q     price    rate    k  amount
    {"no promotion, discount card", false, 0, 100, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "2", "19.00", "95", 0, "38.00"},
    {"no promotion, goods not discounted", false, 0, 100, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", false, false, false, "食品", false, "1", "20.00", "100", 0, "20.00"},
    {"stored card without level discount", false, 0, 100, 100, 0, "储值卡", 80, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "20.00", "100", 0, "20.00"},
    {"stored card with level discount", false, 0, 100, 100, 0, "储值卡", 80, true, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "16.00", "80", 0, "16.00"},
    {"walk-in gets its level rate", false, 0, 100, 100, 0, "无卡会员", 98, false, 0, 0, nullptr, "10.00", "0", true, false, false, "食品", false, "1", "9.80", "98", 0, "9.80"},
    {"promotion whole shop, mode promotion", true, 0, 90, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "18.00", "90", 0, "18.00"},
    {"promotion, mode member pricing", true, 0, 90, 100, 1, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "19.00", "95", 0, "19.00"},
    {"promotion, discount on discount", true, 0, 90, 100, 2, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "17.10", "85.5", 0, "17.10"},
    {"discount on discount, odd cents", true, 0, 90, 100, 2, "打折卡", 95, false, 0, 0, nullptr, "9.99", "0", true, false, false, "食品", false, "3", "8.54", "85.5", 0, "25.62"},
    {"promotion, walk-in ignores member mode", true, 0, 90, 100, 2, "无卡会员", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "18.00", "90", 0, "18.00"},
    {"promotion by category", true, 1, 90, 70, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "14.00", "70", 0, "14.00"},
    {"promotion by category, no row", true, 1, 90, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "20.00", "100", 0, "20.00"},
    {"promotion, goods not discounted", true, 0, 90, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", false, false, false, "食品", false, "1", "20.00", "100", 0, "20.00"},
    {"unknown member mode: rate from amounts", true, 0, 90, 100, 7, "打折卡", 95, false, 0, 0, nullptr, "20.00", "0", true, false, false, "食品", false, "1", "20.00", "100", 0, "20.00"},
    {"minimum price wins", true, 0, 50, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "20.00", "15.00", true, false, false, "食品", false, "1", "15.00", "75", 0, "15.00"},
    {"minimum price of free goods", false, 0, 100, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "0.00", "1.00", true, false, false, "食品", false, "1", "1.00", "0.00", 0, "1.00"},
    {"gift", false, 0, 100, 100, 0, "打折卡", 95, false, 5, 0, nullptr, "20.00", "15.00", true, true, false, "食品", true, "2", "0.00", "95", 0, "0.00"},
    {"count card, enough counts", false, 0, 100, 100, 0, "计次卡", 100, false, 5, 0, nullptr, "30.00", "0", false, true, true, "洗车", false, "2", "30.00", "100", 2, "0.00"},
    {"count card, counts run out", false, 0, 100, 100, 0, "计次卡", 100, false, 5, 3, nullptr, "30.00", "0", false, true, true, "洗车", false, "4", "30.00", "100", 2, "60.00"},
    {"count card, none left", false, 0, 100, 100, 0, "计次卡", 100, false, 5, 5, nullptr, "30.00", "0", false, true, true, "洗车", false, "1", "30.00", "100", 0, "30.00"},
    {"goods not counted", false, 0, 100, 100, 0, "计次卡", 100, false, 5, 0, nullptr, "30.00", "0", false, false, true, "洗车", false, "1", "30.00", "100", 0, "30.00"},
    {"monthly, all services", false, 0, 100, 100, 0, "储值卡", 100, false, 0, 0, "所有服务类商品", "30.00", "0", false, false, true, "洗车", false, "1", "0.00", "100", 0, "0.00"},
    {"monthly, listed category", false, 0, 100, 100, 0, "储值卡", 100, false, 0, 0, "美容,洗车", "30.00", "0", false, false, true, "洗车", false, "1", "0.00", "100", 0, "0.00"},
    {"monthly takes no counts", false, 0, 100, 100, 0, "计次卡", 100, false, 5, 0, "洗车", "30.00", "0", false, true, true, "洗车", false, "2", "0.00", "100", 0, "0.00"},
    {"monthly, other category", false, 0, 100, 100, 0, "储值卡", 100, false, 0, 0, "美容,洗车", "30.00", "0", false, false, true, "美发", false, "1", "30.00", "100", 0, "30.00"},
    {"monthly, part of a name", false, 0, 100, 100, 0, "储值卡", 100, false, 0, 0, "美发,美容", "30.00", "0", false, false, true, "发", false, "1", "30.00", "100", 0, "30.00"},
    {"monthly, goods not a service", false, 0, 100, 100, 0, "储值卡", 100, false, 0, 0, "所有服务类商品", "30.00", "0", false, false, false, "洗车", false, "1", "30.00", "100", 0, "30.00"},
    {"decimal quantity", false, 0, 100, 100, 0, "打折卡", 95, false, 0, 0, nullptr, "12.80", "0", true, false, false, "食品", false, "1.255", "12.16", "95", 0, "15.26"},
};

} // namespace

// Runs every row under its own trace label so a failure names the case.
TEST(Pricing, TableOfModesMembersAndGoods)
{
    for (const PriceCase &c : kCases) {
        SCOPED_TRACE(c.what);
        // Fresh rules, member and goods per row, so no setting leaks from one case into the next.
        PricingRules rules;
        rules.promotion = c.promotion;
        rules.promotionMode = c.promotionMode;
        rules.shopRate = c.shopRate;
        // The category rate is not part of the rules; it reaches PriceGoods as its own argument.
        rules.memberMode = c.memberMode;
        rules.storedCardLevelRate = c.storedLevelRate;
        TicketMember m;
        m.number = QStringLiteral("M1");
        m.type = QString::fromUtf8(c.type);
        // A walk-in member is named after its type; any other type gets a fixed holder name.
        m.name = m.type == QStringLiteral("无卡会员") ? m.type : QStringLiteral("张三");
        m.levelRate = c.levelRate;
        m.counts = c.cardCounts;
        // An open monthly package is signalled by a non-null range in the row.
        m.monthly = c.monthlyRange != nullptr;
        m.monthlyRange = m.monthly ? QString::fromUtf8(c.monthlyRange) : QString();
        GoodsItem g;
        g.number = QStringLiteral("G1");
        g.name = QStringLiteral("商品");
        g.retail = yuan(c.retail);
        g.minimum = yuan(c.minimum);
        // A fixed cost of 1.00 per unit lets the profit check below be computed from the quantity
        // alone.
        g.cost = yuan("1.00");
        g.discount = c.discount;
        g.counts = c.counts;
        // Service goods are told apart by this attribute text, which the monthly and count rows
        // rely on.
        g.attribute = c.service ? QStringLiteral("服务类") : QStringLiteral("普通商品");
        g.category = QString::fromUtf8(c.category);
        const Quantity q = *Quantity::parse(QString::fromUtf8(c.quantity));

        // The gift flag and the counts already taken come from the row; the result carries price,
        // rate text, counts taken and the gift flag.
        const PriceChoice p = PriceGoods(rules, m, g, c.categoryRate, c.gift, q, c.takenSoFar);
        // The line is built from PriceChoice's values, so the expectations test both steps
        // together.
        const SaleLine line = MakeLine(g, p.price, p.rate, q, p.countsTaken, p.gift);
        EXPECT_EQ(line.price.toString(), QString::fromUtf8(c.price));
        EXPECT_EQ(line.rate, QString::fromUtf8(c.rate));
        EXPECT_EQ(line.countsTaken, c.countsTaken);
        EXPECT_EQ(line.amount.toString(), QString::fromUtf8(c.amount));
        EXPECT_EQ(line.gift, c.gift);
        // The derived columns follow from the same line.
        EXPECT_EQ(line.retailAmount, g.retail * q);
        // Discount is what the retail amount loses to the charged amount; for a gift that is the
        // whole retail amount.
        EXPECT_EQ(line.discountAmount, line.retailAmount - line.amount);
        EXPECT_EQ(line.profit, line.amount - g.cost * q);
    }
}

// MakeLine computes the rate from price over retail when it receives "-" as the rate text.
TEST(Pricing, RateTextFromAmountsWhenPricingLeavesIt)
{
    GoodsItem g;
    g.retail = yuan("3.00");
    // 2.00 of 3.00 is 66.666…%: rounded to two decimals before it becomes text.
    EXPECT_EQ(MakeLine(g, yuan("2.00"), QStringLiteral("-"), Quantity::whole(1), 0, false).rate, QStringLiteral("66.67"));
    // With a zero retail price there is nothing to divide by, and the rate text is "0".
    g.retail = Money();
    EXPECT_EQ(MakeLine(g, Money(), QStringLiteral("-"), Quantity::whole(1), 0, false).rate, QStringLiteral("0"));
}

// Quantity stores thousandths. As the cases show, parse trims spaces and takes a leading "." and a
// minus sign. It refuses "+", exponents and a nonzero fourth decimal, while "1.2500" is accepted.
// The largest value it accepts is 999999.999.
TEST(Pricing, QuantityText)
{
    // milli is nullopt exactly where parsing must fail; error is the reason parse must report.
    struct {
        const char *typed;
        std::optional<std::int64_t> milli;
        Quantity::ParseError error;
    } cases[] = {
        {"1", 1000, Quantity::ParseError::None},
        {" 2.50 ", 2500, Quantity::ParseError::None},
        {".5", 500, Quantity::ParseError::None},
        {"1.2500", 1250, Quantity::ParseError::None},
        {"-0", 0, Quantity::ParseError::None},   // a number; the ticket refuses it as not above 0
        {"-3", -3000, Quantity::ParseError::None},
        {"", std::nullopt, Quantity::ParseError::Empty},
        {"abc", std::nullopt, Quantity::ParseError::NotANumber},
        {"1e9", std::nullopt, Quantity::ParseError::NotANumber},
        {"1.2.3", std::nullopt, Quantity::ParseError::NotANumber},
        {".", std::nullopt, Quantity::ParseError::NotANumber},
        {"0.0001", std::nullopt, Quantity::ParseError::NotANumber},
        {"+1", std::nullopt, Quantity::ParseError::NotANumber},
        {"1'", std::nullopt, Quantity::ParseError::NotANumber},
        {"12345678901234567890", std::nullopt, Quantity::ParseError::OutOfRange},
        {"1000000", std::nullopt, Quantity::ParseError::OutOfRange},
        {"999999.999", 999999999, Quantity::ParseError::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts at None so a successful parse is also checked for leaving or setting None.
        Quantity::ParseError e = Quantity::ParseError::None;
        const auto q = Quantity::parse(QString::fromUtf8(c.typed), &e);
        EXPECT_EQ(q.has_value(), c.milli.has_value());
        // The stored value is compared only when both sides expect a number; a mismatch in
        // presence is reported above.
        if (q && c.milli)
            EXPECT_EQ(q->milli(), *c.milli);
        EXPECT_EQ(e, c.error);
    }
    // toString drops trailing zeros and the point of a whole number.
    EXPECT_EQ(Quantity::fromMilli(2500).toString(), QStringLiteral("2.5"));
    EXPECT_EQ(Quantity::fromMilli(-250).toString(), QStringLiteral("-0.25"));
    EXPECT_EQ(Quantity::whole(3).toString(), QStringLiteral("3"));
    // Ten lines of 0.1 make exactly 1.
    Quantity sum;
    // Each 0.1 is exactly 100 thousandths, so the sum is exactly 1000 with no floating-point
    // drift.
    for (int i = 0; i < 10; ++i)
        sum += *Quantity::parse(QStringLiteral("0.1"));
    EXPECT_EQ(sum.toString(), QStringLiteral("1"));
}
