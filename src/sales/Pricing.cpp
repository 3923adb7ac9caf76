/*
 * Implements the till's pricing arithmetic: exact thousandth quantities read from text,
 * price-times-quantity rounding, rate application and percent text, and the choice of a goods
 * line's unit price and rate. PriceGoods chooses a price from the promotion, member level or
 * stored-card rules and raises it to the minimum price. Gift and monthly-package cases can then
 * zero that price, and PriceGoods also decides the counts taken. MakeLine builds a SaleLine from
 * that choice, and RecomputeAmounts derives its amount, retail amount, discount and profit. Member
 * and goods kinds are recognised by comparing trimmed text with fixed strings.
 */
#include "Pricing.h"
#include "app/Parameters.h"
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace vt {

namespace {

const QString kWalkIn = QStringLiteral("无卡会员");
const QString kService = QStringLiteral("服务类");
const QString kAllServices = QStringLiteral("所有服务类商品");

// Rounds half away from zero by working on the magnitude and adding half the divisor before
// truncating: with den 1000, 12345 gives 12 and -12500 gives -13. den must be positive; the
// 128-bit numerator keeps cents × milli from overflowing.
std::int64_t divRound(__int128 num, std::int64_t den)
{
    // Half away from zero.
    const bool neg = num < 0;
    if (neg)
        num = -num;
    const __int128 q = (num + den / 2) / den;
    return static_cast<std::int64_t>(neg ? -q : q);
}

} // namespace

std::optional<Quantity> Quantity::parse(const QString &text, ParseError *error)
{
    auto fail = [error](ParseError e) -> std::optional<Quantity> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    if (t.isEmpty())
        return fail(ParseError::Empty);
    static const QRegularExpression re(QStringLiteral("^(-)?([0-9]*)(?:\\.([0-9]*))?$"));
    const auto m = re.match(t);
    // After trimming, "-" or "." still match the pattern with both digit groups empty and are
    // refused here; ".5" and "5." pass.
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return fail(ParseError::NotANumber);
    QString whole = m.captured(2);
    const QString frac = m.captured(3);
    // Leading zeros are dropped so "0007" counts as one digit in the length check; a lone "0" is
    // kept.
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Decimals past the third are allowed only as zeros: "1.2500" parses, "1.2501" is NotANumber.
    if (frac.size() > 3 && frac.mid(3).contains(QRegularExpression(QStringLiteral("[1-9]"))))
        return fail(ParseError::NotANumber);
    // The length test bounds toLongLong before the comparison, so any whole part of 1000000 or
    // more is OutOfRange.
    if (whole.size() > 7 || whole.toLongLong() >= kMaxWhole)
        return fail(ParseError::OutOfRange);
    // The fraction is padded and cut to three digits, e.g. "1.5" gives 1000 + 500 = 1500 milli; an
    // empty whole part (".25") counts as 0.
    std::int64_t milli = whole.toLongLong() * 1000 + (frac + QStringLiteral("000")).left(3).toLongLong();
    if (!m.captured(1).isEmpty())
        milli = -milli;
    if (error)
        *error = ParseError::None;
    return fromMilli(milli);
}

QString Quantity::toString() const
{
    // Works on the magnitude so that -250 milli prints as "-0.25"; the three-digit padding keeps
    // 50 as "050" before trimming to "05".
    const std::int64_t a = m_milli < 0 ? -m_milli : m_milli;
    QString s = QString::number(a / 1000);
    if (a % 1000) {
        QString frac = QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        s += QLatin1Char('.') + frac;
    }
    return m_milli < 0 ? QLatin1Char('-') + s : s;
}

Money operator*(Money price, Quantity q)
{
    // Exact product in cents × milli, then /1000: 1.99 × 1.5 is 199 × 1500 = 298500, which rounds
    // to 299 cents.
    return Money::fromCents(divRound(__int128(price.cents()) * q.milli(), 1000));
}

Money ApplyRate(Money amount, double ratePercent)
{
    // cents × percent / 10000 is the amount in currency units; rounding to cents is left to
    // Money::fromDouble.
    return Money::fromDouble(double(amount.cents()) * ratePercent / 10000.0);
}

QString PlainNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    // Exponent forms are rewritten in fixed notation and stripped of trailing zeros and a bare
    // point: 1e-7 gives "0.000000", then "0".
    if (s.contains(QLatin1Char('e'))) {
        s = QString::number(value, 'f', 6);
        while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
            s.chop(1);
    }
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

QString RatioText(Money part, Money whole)
{
    if (whole.isZero())
        return QStringLiteral("0");
    // E.g. 850 of 1000 cents gives "85".
    return PlainNumber(roundTo2(double(part.cents()) / double(whole.cents()) * 100.0));
}

bool GoodsItem::isService() const
{
    return attribute.trimmed() == kService;
}

bool TicketMember::isWalkInType() const
{
    return type.trimmed() == kWalkIn;
}

bool TicketMember::isWalkIn() const
{
    return name.trimmed() == kWalkIn;
}

PricingRules PricingRules::from(const Parameters &p)
{
    PricingRules r;
    r.promotion = p.当前是否促销;
    r.promotionMode = p.促销打折方式;
    r.shopRate = p.促销打折_全场打折率;
    r.memberMode = p.促销打折_会员打折方式;
    r.storedCardLevelRate = p.储值卡会员是否享受按会员级别打折优惠;
    return r;
}

std::int64_t CountsToTake(std::int64_t cardCounts, std::int64_t takenSoFar, std::int64_t q)
{
    // Card 5, taken 3, q 4 takes the 2 left; an empty or used-up card, or a quantity that is not
    // positive, takes 0.
    if (takenSoFar >= cardCounts || cardCounts <= 0 || q <= 0)
        return 0;
    return cardCounts < takenSoFar + q ? cardCounts - takenSoFar : q;
}

bool MonthlyRangeCovers(const QString &range, const QString &category)
{
    const QString r = range.trimmed();
    if (r == kAllServices)
        return true;
    const QString c = category.trimmed();
    if (c.isEmpty())
        return false;
    // Whole names only: a range "美发,美容" must not cover a category "发".
    const QStringList names = r.split(QLatin1Char(','));
    for (const QString &n : names)
        if (n.trimmed() == c)
            return true;
    return false;
}

PriceChoice PriceGoods(const PricingRules &rules, const TicketMember &member, const GoodsItem &goods,
                       double categoryRate, bool gift, Quantity q, std::int64_t takenSoFar)
{
    PriceChoice c;
    const Money r = goods.retail;
    c.price = r;
    // "-" survives only in the promotion branch for a member mode outside 0–2, and tells MakeLine
    // to derive the rate from the amounts.
    c.rate = QStringLiteral("-");
    auto byRate = [&](double rate) {
        c.price = ApplyRate(r, rate);
        c.rate = PlainNumber(rate);
    };
    // Any promotion mode other than 0 or 1 means a rate of 100.
    const double promotionRate = rules.promotionMode == 0 ? rules.shopRate
                                 : rules.promotionMode == 1 ? categoryRate
                                                            : 100;
    if (rules.promotion && goods.discount) {
        // The walk-in type takes the promotion rate whatever the member mode; mode 2 multiplies,
        // e.g. 90 and 95 give 85.5.
        if (member.isWalkInType()) {
            byRate(promotionRate);
        } else {
            switch (rules.memberMode) {
            case 0: byRate(promotionRate); break;
            case 1: byRate(member.levelRate); break;
            case 2: byRate(promotionRate * member.levelRate / 100.0); break;
            default: break;   // price R, rate from the amounts
            }
        }
    } else if (goods.discount) {
        if (member.type.trimmed() == QStringLiteral("储值卡") && !rules.storedCardLevelRate) {
            c.rate = QStringLiteral("100");
        } else {
            byRate(member.levelRate);
        }
    } else {
        c.rate = QStringLiteral("100");
    }

    // The minimum price floors every discount; retail 10.00 and minimum 9.00 give rate "90".
    if (c.price < goods.minimum) {
        c.price = goods.minimum;
        c.rate = r.isZero() ? QStringLiteral("0.00")
                            : PlainNumber(roundTo2(double(goods.minimum.cents()) / double(r.cents()) * 100.0));
    }

    // A gift overrides the floor. Count goods take counts only on the whole part, so 2.5 takes at
    // most 2.
    if (gift) {
        c.price = Money();
        c.gift = true;
        c.countsTaken = 0;
    } else if (goods.counts) {
        c.countsTaken = CountsToTake(member.counts, takenSoFar, q.wholePart());
    }

    // Checked last, so the package overrides promotion, minimum price and counts.
    if (member.monthly && goods.isService() && MonthlyRangeCovers(member.monthlyRange, goods.category)) {
        c.price = Money();
        c.rate = QStringLiteral("100");
        // The package pays for the service: no counts are taken for it as well.
        c.countsTaken = 0;
    }
    return c;
}

void RecomputeAmounts(SaleLine &line)
{
    // Counted units cost nothing: 3 units at 10.00 with 2 taken give 10.00, while profit still
    // charges cost on all 3.
    line.amount = line.price * (line.quantity - Quantity::whole(line.countsTaken));
    line.retailAmount = line.retail * line.quantity;
    line.discountAmount = line.retailAmount - line.amount;
    line.profit = line.amount - line.cost * line.quantity;
}

SaleLine MakeLine(const GoodsItem &goods, Money price, const QString &rate, Quantity q, std::int64_t countsTaken,
                  bool gift)
{
    SaleLine l;
    l.goodsNumber = goods.number.trimmed();
    l.barcode = goods.barcode;
    l.auxBarcode = goods.auxBarcode;
    l.name = goods.name;
    l.attribute = goods.attribute;
    l.category = goods.category;
    l.price = price;
    l.quantity = q;
    l.retail = goods.retail;
    l.cost = goods.cost;
    l.minimum = goods.minimum;
    l.points = goods.points;
    l.discount = goods.discount;
    l.counts = goods.counts;
    l.countsTaken = countsTaken;
    l.gift = gift;
    RecomputeAmounts(l);
    // A rate of "-" becomes amount / retail amount, worked out after the amounts.
    l.rate = rate == QStringLiteral("-") ? RatioText(l.amount, l.retailAmount) : rate;
    return l;
}

} // namespace vt
