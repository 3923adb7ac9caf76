#pragma once
#include "framework/Money.h"
#include <QString>
#include <cstdint>
#include <optional>

namespace vt {

struct Parameters;

// A sale quantity in thousandths: up to three decimals, held exactly so that totals of
// many lines never drift.
class Quantity {
public:
    constexpr Quantity() = default;
    static constexpr Quantity fromMilli(std::int64_t m) { Quantity q; q.m_milli = m; return q; }
    static constexpr Quantity whole(std::int64_t n) { return fromMilli(n * 1000); }

    enum class ParseError { None, Empty, NotANumber, OutOfRange };
    // Plain decimal text ("2", "1.5", " 0.250 "): digits with at most one '.', at most
    // three decimals, below kMaxWhole. Exponents, signs other than a leading '-', and
    // any other character are NotANumber; too many digits are OutOfRange.
    static std::optional<Quantity> parse(const QString &text, ParseError *error = nullptr);
    static constexpr std::int64_t kMaxWhole = 1000000;

    constexpr std::int64_t milli() const { return m_milli; }
    constexpr bool isWhole() const { return m_milli % 1000 == 0; }
    constexpr std::int64_t wholePart() const { return m_milli / 1000; }
    constexpr bool isPositive() const { return m_milli > 0; }
    double toDouble() const { return double(m_milli) / 1000.0; }
    // Plain decimal text without trailing zeros: "2", "1.5", "-0.25".
    QString toString() const;

    friend constexpr Quantity operator+(Quantity a, Quantity b) { return fromMilli(a.m_milli + b.m_milli); }
    friend constexpr Quantity operator-(Quantity a, Quantity b) { return fromMilli(a.m_milli - b.m_milli); }
    Quantity &operator+=(Quantity o) { m_milli += o.m_milli; return *this; }
    Quantity &operator-=(Quantity o) { m_milli -= o.m_milli; return *this; }
    friend constexpr auto operator<=>(Quantity a, Quantity b) = default;

private:
    std::int64_t m_milli = 0;
};

// price × quantity, rounded to cents half away from zero (exact integer arithmetic).
Money operator*(Money price, Quantity q);
// amount × rate / 100 for a rate in percent, rounded to cents.
Money ApplyRate(Money amount, double ratePercent);

// A number written with up to 15 significant digits and no trailing zeros ("85.5", "100").
QString PlainNumber(double value);
// part / whole × 100 rounded to two decimals, as plain text; "0" when whole is zero.
QString RatioText(Money part, Money whole);

// The goods columns the till needs, from one row of 商品档案.
struct GoodsItem {
    QString number, barcode, auxBarcode, name, attribute, category;
    Money retail, cost, minimum;
    double stock = 0;
    bool points = false, discount = false, counts = false, cancelled = false;
    bool isService() const;
};

// The member a ticket is for, as the till holds it.
struct TicketMember {
    QString number, card, name, type, level;
    Money balance;
    std::int64_t counts = 0;         // 卡内次数
    double points = 0;               // 积分
    double pointsRemainder = 0;      // 积分余数
    QString introducer;
    double levelRate = 100;          // 折扣率 of the member's level, percent
    bool monthly = false;            // an open monthly package
    QString monthlyRange;            // its 有效范围
    bool isWalkInType() const;       // 类型 "无卡会员": pricing
    bool isWalkIn() const;           // 姓名 "无卡会员": settlement and receipt
};

// The pricing parameters.
struct PricingRules {
    bool promotion = false;          // 当前是否促销
    int promotionMode = 0;           // 促销打折方式: 0 whole shop, 1 by category
    double shopRate = 100;           // 促销打折_全场打折率
    int memberMode = 0;              // 促销打折_会员打折方式: 0 promotion, 1 member, 2 both
    bool storedCardLevelRate = false;// 储值卡会员是否享受按会员级别打折优惠
    static PricingRules from(const Parameters &p);
};

// One ticket line; texts are shown as the till's grid shows them.
struct SaleLine {
    QString goodsNumber, barcode, auxBarcode, name, attribute, category;
    Money price;                     // 单价
    Quantity quantity;               // 数量
    Money amount;                    // 合计金额
    Money retail;                    // 原单价
    Money retailAmount;              // 原合计金额
    QString rate;                    // 打折率
    Money discountAmount;            // 折让金额
    Money cost;                      // 进货价
    Money profit;                    // 利润
    Money minimum;                   // 最低售价
    bool points = false, discount = false, counts = false;
    std::int64_t countsTaken = 0;    // 扣计次数
    bool gift = false;               // 是否赠送
    bool priceTyped = false;         // unit price typed at the till
    bool rateTyped = false;          // rate typed at the till
};

// The unit price and rate text of goods entered without a typed price or rate.
struct PriceChoice {
    Money price;
    QString rate;                    // "-" when the amounts decide it
    std::int64_t countsTaken = 0;
    bool gift = false;
};

// Counts a line of quantity q takes from a card holding `cardCounts` when the lines
// before it already took `takenSoFar`: as many as are left, at most q.
std::int64_t CountsToTake(std::int64_t cardCounts, std::int64_t takenSoFar, std::int64_t q);

// True when a monthly range ("所有服务类商品" or category names joined by ",") covers
// the category.
bool MonthlyRangeCovers(const QString &range, const QString &category);

// Prices goods for a member: promotion (with `categoryRate` the category's promotion
// rate when promotions go by category), level rate, minimum price, gift, count
// deduction and monthly services. `takenSoFar` is the counts the ticket already takes.
PriceChoice PriceGoods(const PricingRules &rules, const TicketMember &member, const GoodsItem &goods,
                       double categoryRate, bool gift, Quantity q, std::int64_t takenSoFar);

// A line from its goods, unit price, quantity and counts taken. With rate "-" the rate
// text comes from the amounts.
SaleLine MakeLine(const GoodsItem &goods, Money price, const QString &rate, Quantity q, std::int64_t countsTaken,
                  bool gift);
// Recomputes 合计金额, 原合计金额, 折让金额 and 利润 from 单价, 数量, 扣计次数, 原单价, 进货价.
void RecomputeAmounts(SaleLine &line);

} // namespace vt
