/*
 * Turns database rows and typed text into the till's sale ticket: members, monthly packages and
 * goods are read into plain values, and typed quantity, price and rate are parsed into OpResult
 * failures tagged with the field to focus. Ticket numbers come from the operator, till and time,
 * stepped past numbers already taken. SaleTicket keeps its lines with running totals of counts
 * taken, quantity and amount that only append, replaceLast, removeLine and clearLines change. A
 * ticket is started, given a member before any lines, then filled either by addPriced or by
 * pending goods that enterPrice or enterRate complete.
 */
#include "SaleTicket.h"
#include "app/RightCheck.h"
#include "app/Parameters.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "members/CardStatus.h"
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace vt {

namespace {

// Walk-in marker: compared with the member's 类型 in SaleDebtNotice, and used as 姓名 and as the level
// name in WalkInMember.
const QString kWalkIn = QStringLiteral("无卡会员");

// A missing or null column gives an empty string; anything else is converted and trimmed.
QString text(const QVariantMap &row, const QString &column)
{
    const QVariant v = row.value(column);
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Copies the row the query currently stands on, so next() must already have returned true.
QVariantMap rowOf(const QSqlQuery &q)
{
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
    return m;
}

// A typed rate: plain decimal text, no exponent.
std::optional<double> parseRate(const QString &t)
{
    // Up to six integer digits with an optional fraction, or a bare fraction, with an optional
    // minus: "85", "85." and ".5" pass, while "1e2", "+5" and "1234567" do not. A negative passes
    // here and is refused by the range check in ParseTicketRate.
    static const QRegularExpression re(QStringLiteral("^-?(\\d{1,6}(\\.\\d*)?|\\.\\d+)$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Part over whole as a percentage with two decimals, e.g. 17.00 of 20.00 gives 1700 / 2000 × 100 =
// "85.00"; a zero whole gives "0" instead of dividing.
QString rateTwoDecimals(Money part, Money whole)
{
    if (whole.isZero())
        return QStringLiteral("0");
    return QString::number(roundTo2(double(part.cents()) / double(whole.cents()) * 100.0), 'f', 2);
}

} // namespace

QString SaleMinimumPriceMessage(Money minimum)
{
    return QStringLiteral("该商品的最低售价为:") + minimum.toString() + QStringLiteral("元,不能低于最低售价销售");
}

// The sale's messages for cancelled, lost and expired cards; the fourth slot is left empty.
OpResult CheckSaleMember(const MemberRow &member)
{
    return CheckCardStatus(member, {kMsgSaleMemberCancelled, kMsgSaleMemberLost, kMsgSaleMemberExpired, {}},
                           kSaleFieldMember);
}

// Empty for walk-in members and for a balance of zero or more; only a negative balance produces
// the notice.
QString SaleDebtNotice(const MemberRow &member)
{
    if (text(member, QStringLiteral("类型")) == kWalkIn)
        return {};
    const Money balance = Money::fromVariant(member.value(QStringLiteral("卡内金额")));
    if (!balance.isNegative())
        return {};
    return QStringLiteral("【注意】该会员卡内已欠款金额达：￥") + balance.toString() + QStringLiteral(" 元");
}

namespace {

// Null numeric columns become 0, and counts are rounded to the nearest whole, e.g. 2.5 becomes 3.
TicketMember memberValues(const QVariantMap &row)
{
    TicketMember m;
    m.number = text(row, QStringLiteral("编号"));
    m.card = text(row, QStringLiteral("卡号"));
    m.name = text(row, QStringLiteral("姓名"));
    m.type = text(row, QStringLiteral("类型"));
    m.level = text(row, QStringLiteral("级别"));
    m.balance = Money::fromVariant(row.value(QStringLiteral("卡内金额")));
    m.counts = std::llround(row.value(QStringLiteral("卡内次数")).toDouble());
    m.points = row.value(QStringLiteral("积分")).toDouble();
    m.pointsRemainder = row.value(QStringLiteral("积分余数")).toDouble();
    m.introducer = text(row, QStringLiteral("介绍人编号"));
    return m;
}

// The first level row by ID supplies the rate; an unknown level or a null rate means 100, i.e. no
// discount.
double levelRate(const Database &db, const QString &level)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT 折扣率 FROM 会员级别 WHERE 级别名称=? ORDER BY ID"), {level});
    return v.isValid() && !v.isNull() ? v.toDouble() : 100.0;
}

} // namespace

// Scans the member's open monthly packages in ID order: those with a valid end date before today
// are collected and closed after the scan, and the first other one marks the member monthly and
// gives its range. A package ending today still counts, and one with no valid end date never gets
// closed. The updates run only after the query has been read to its end.
TicketMember SaleMemberFromRow(Database &db, const MemberRow &row, const QDate &today)
{
    TicketMember m = memberValues(row);
    m.levelRate = levelRate(db, m.level);
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,结束日期,有效范围 FROM 会员包月 WHERE 会员编号=? AND 是否结束=? ORDER BY ID"),
                         {m.number, false});
    QList<qint64> ended;
    while (q.next()) {
        const QDate end = variantToDate(q.value(1));
        if (end.isValid() && end < today) {
            ended << q.value(0).toLongLong();
        } else if (!m.monthly) {
            m.monthly = true;
            m.monthlyRange = q.value(2).toString().trimmed();
        }
    }
    for (qint64 id : ended)
        db.run(QStringLiteral("UPDATE 会员包月 SET 是否结束=? WHERE ID=?"), {true, id});
    return m;
}

// Uses the first profile named as walk-in; without one, a fixed number, card and name stand in.
// The level rate is looked up by the walk-in name whatever the row's level says, and a walk-in
// member never has a monthly package.
TicketMember WalkInMember(const Database &db)
{
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 会员档案 WHERE 姓名=? ORDER BY ID"), {kWalkIn});
    TicketMember m;
    if (q.next()) {
        m = memberValues(rowOf(q));
    } else {
        m.number = m.card = QStringLiteral("000000000");
        m.name = m.type = m.level = kWalkIn;
    }
    m.levelRate = levelRate(db, kWalkIn);
    m.monthly = false;
    return m;
}

// Texts are trimmed and flags come from toBool, so a null flag reads as false.
GoodsItem GoodsFromRow(const QVariantMap &row)
{
    GoodsItem g;
    g.number = text(row, QStringLiteral("编号"));
    g.barcode = text(row, QStringLiteral("条形码"));
    g.auxBarcode = text(row, QStringLiteral("辅助条码"));
    g.name = text(row, QStringLiteral("名称"));
    g.attribute = text(row, QStringLiteral("属性"));
    g.category = text(row, QStringLiteral("类型"));
    g.retail = Money::fromVariant(row.value(QStringLiteral("零售价")));
    g.cost = Money::fromVariant(row.value(QStringLiteral("进货价")));
    g.minimum = Money::fromVariant(row.value(QStringLiteral("最低售价")));
    g.stock = row.value(QStringLiteral("库存数量")).toDouble();
    g.points = row.value(QStringLiteral("是否参与积分")).toBool();
    g.discount = row.value(QStringLiteral("是否参与打折")).toBool();
    g.counts = row.value(QStringLiteral("是否参与计次")).toBool();
    g.cancelled = row.value(QStringLiteral("是否注销")).toBool();
    return g;
}

// The first goods row with this number by ID, or nullopt when there is none.
std::optional<GoodsItem> LoadGoods(const Database &db, const QString &number)
{
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=? ORDER BY ID"), {number});
    if (!q.next())
        return std::nullopt;
    return GoodsFromRow(rowOf(q));
}

// 100 when no promotion row matches both the attribute and the category.
double CategoryPromotionRate(const Database &db, const QString &attribute, const QString &category)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT 打折率 FROM 销售分类打折信息 WHERE 类型属性=? AND 类型名称=? ORDER BY ID"),
                                 {attribute, category});
    return v.isValid() && !v.isNull() ? v.toDouble() : 100.0;
}

// Whether any row with this number exists. The table name is concatenated into the statement, so
// any name outside the list is replaced with 销售单.
bool TicketNumberTaken(const Database &db, const QString &number, const QString &table)
{
    // Only the tables that hold ticket numbers: the name is part of the statement.
    static const QStringList known{QStringLiteral("销售单"), QStringLiteral("退货单"), QStringLiteral("销售挂单"),
                                   QStringLiteral("退货挂单")};
    const QString t = known.contains(table) ? table : QStringLiteral("销售单");
    return db.scalar(QStringLiteral("SELECT 1 FROM ") + t + QStringLiteral(" WHERE 单号=?"), {number}).isValid();
}

// Number is "NO." + operator + till + yyMMddhhmmss, with the time cut to whole seconds and kept
// later than the last number issued for the prefix. E.g. last 10:00:05 and start 10:00:05.7 give
// 10:00:06, and then a further second is added while that number is taken. The mutex stays held
// through the database checks, so concurrent callers are serialized.
QString NewTicketNumber(const Database &db, const QString &operatorNo, const QString &tillNo, const QDateTime &start,
                        const QString &table)
{
    // The last time issued per prefix in this process: a till that posts and starts the
    // next ticket within one second still gets a new number.
    static QMutex mutex;
    static QHash<QString, QDateTime> lastIssued;
    const QString prefix = QStringLiteral("NO.") + operatorNo.trimmed() + tillNo.trimmed();
    QMutexLocker lock(&mutex);
    QDateTime t = start;
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    const auto last = lastIssued.constFind(prefix);
    if (last != lastIssued.constEnd() && t <= *last)
        t = last->addSecs(1);
    QString number = prefix + t.toString(QStringLiteral("yyMMddhhmmss"));
    while (TicketNumberTaken(db, number, table)) {
        t = t.addSecs(1);
        number = prefix + t.toString(QStringLiteral("yyMMddhhmmss"));
    }
    lastIssued.insert(prefix, t);
    return number;
}

namespace {

// The empty-entry and empty-quantity messages are the same text for sales.
const TicketMessages &saleMessages()
{
    static const TicketMessages m{kMsgSaleNoMember,      kMsgSaleQuantityEmpty, kMsgSaleQuantityEmpty,
                                  kMsgSaleQuantityFormat, kMsgSaleQuantityNotPositive, kMsgSalePriceEmpty,
                                  kMsgSalePriceFormat,   kMsgSaleRateEmpty,     kMsgSaleRateFormat,
                                  kMsgSaleRateRange};
    return m;
}

// Checks run in a fixed order: empty, not a number, any other parse failure (always the sale's
// number-format message), then zero or negative. *q is written only on success and may be null.
OpResult parseQuantity(const TicketMessages &m, const QString &emptyMessage, const QString &text, Quantity *q)
{
    Quantity::ParseError e = Quantity::ParseError::None;
    const auto parsed = Quantity::parse(text, &e);
    if (e == Quantity::ParseError::Empty)
        return OpResult::fail(emptyMessage, kSaleFieldQuantity);
    if (e == Quantity::ParseError::NotANumber)
        return OpResult::fail(m.quantityFormat, kSaleFieldQuantity);
    if (!parsed)
        return OpResult::fail(kMsgSaleNumberFormat, kSaleFieldQuantity);
    if (!parsed->isPositive())
        return OpResult::fail(m.quantityNotPositive, kSaleFieldQuantity);
    if (q)
        *q = *parsed;
    return OpResult::success();
}

} // namespace

OpResult ParseTicketQuantity(const TicketMessages &m, const QString &text, Quantity *q)
{
    return parseQuantity(m, m.quantityEmpty, text, q);
}

// The member is checked before the quantity, so without a member the quantity text is never looked
// at.
OpResult CheckTicketEntry(const TicketMessages &m, bool hasMember, const QString &text, Quantity *q)
{
    if (!hasMember)
        return OpResult::fail(m.noMember, kSaleFieldMember);
    return parseQuantity(m, m.entryQuantityEmpty, text, q);
}

// The text is not trimmed here. A negative or an amount above kSaleMaxPrice fails with the
// amount-format message rather than the price-format one.
OpResult ParseTicketPrice(const TicketMessages &m, const QString &text, Money *price)
{
    if (text.isEmpty())
        return OpResult::fail(m.priceEmpty, kSaleFieldPrice);
    const auto parsed = Money::parse(text);
    if (!parsed)
        return OpResult::fail(m.priceFormat, kSaleFieldPrice);
    if (parsed->isNegative() || *parsed > kSaleMaxPrice)
        return OpResult::fail(kMsgSaleAmountFormat, kSaleFieldPrice);
    if (price)
        *price = *parsed;
    return OpResult::success();
}

// The rate range is 0 to 100 inclusive.
OpResult ParseTicketRate(const TicketMessages &m, const QString &text, double *rate)
{
    if (text.isEmpty())
        return OpResult::fail(m.rateEmpty, kSaleFieldRate);
    const auto parsed = parseRate(text);
    if (!parsed)
        return OpResult::fail(m.rateFormat, kSaleFieldRate);
    if (*parsed > 100 || *parsed < 0)
        return OpResult::fail(m.rateRange, kSaleFieldRate);
    if (rate)
        *rate = *parsed;
    return OpResult::success();
}

// Both switches are on only when the parameter equals 1; any other value turns them off.
TicketRules TicketRules::from(const Parameters &p)
{
    TicketRules r;
    r.pricing = PricingRules::from(p);
    r.pointsByQuantity = p.会员积分方式 == 1;
    r.storedCardPointsAtSale = p.储值卡积分规则 == 1;
    return r;
}

void TicketBase::setHeader(const QString &ticketNumber, const QDateTime &when, const QString &tillNo,
                           const QString &cashierName)
{
    number = ticketNumber;
    started = when;
    till = tillNo;
    cashier = cashierName;
}

// Refused while lines exist; any pending goods are left as they are.
OpResult TicketBase::takeMember(const TicketMember &m, bool hasLines, const QString &switchMessage)
{
    if (hasLines)
        return OpResult::fail(switchMessage, kSaleFieldGoods);
    m_member = m;
    m_hasMember = true;
    return OpResult::success();
}

// Also drops pending goods, since they were priced for the previous member.
void TicketBase::clearMember()
{
    m_member = TicketMember();
    m_hasMember = false;
    m_pending.reset();
}

void TicketBase::setPending(const GoodsItem &goods, Quantity q)
{
    m_pending = Pending{goods, q};
}

// Order matters only in that clearLines also drops any pending goods; afterwards the ticket has no
// member and zero totals.
void SaleTicket::start(const QString &ticketNumber, const QDateTime &when, const QString &tillNo,
                       const QString &cashierName)
{
    setHeader(ticketNumber, when, tillNo, cashierName);
    clearMember();
    clearLines();
}

OpResult SaleTicket::setMember(const TicketMember &m)
{
    return takeMember(m, !m_lines.isEmpty(), kMsgSaleMemberSwitch);
}

// Members whose trimmed type differs from kCardStored always earn points; stored-value card
// members earn only when the rule allows it at sale.
bool SaleTicket::memberEarnsPoints(const TicketRules &rules) const
{
    return rules.storedCardPointsAtSale || m_member.type.trimmed() != kCardStored;
}

Money SaleTicket::retailTotal() const
{
    Money s;
    for (const SaleLine &l : m_lines)
        s += l.retailAmount;
    return s;
}

Money SaleTicket::discountTotal() const
{
    Money s;
    for (const SaleLine &l : m_lines)
        s += l.discountAmount;
    return s;
}

Money SaleTicket::profitTotal() const
{
    Money s;
    for (const SaleLine &l : m_lines)
        s += l.profit;
    return s;
}

OpResult SaleTicket::checkEntry(const QString &quantityText, Quantity *q) const
{
    return CheckTicketEntry(saleMessages(), m_hasMember, quantityText, q);
}

// A whole quantity is needed when the goods take counts and the member has counts left, or when
// points are earned by quantity on points goods for a member who earns them.
bool SaleTicket::wholeQuantityNeeded(const TicketRules &rules, bool points, bool counts, std::int64_t countsLeft) const
{
    if (counts && countsLeft > 0)
        return true;
    return points && rules.pointsByQuantity && memberEarnsPoints(rules);
}

// Checks run in order: cancelled goods, zero stock (services are exempt), then fractional
// quantity. Counts left are the member's counts less those already taken on this ticket, e.g. 5 −
// 5 = 0, so counts then no longer force whole quantities.
OpResult SaleTicket::checkGoods(const TicketRules &rules, const GoodsItem &goods, Quantity q, bool takesCounts) const
{
    if (goods.cancelled)
        return OpResult::fail(kMsgSaleGoodsCancelled, kSaleFieldGoods);
    if (goods.stock == 0 && !goods.isService())
        return OpResult::fail(kMsgSaleNoStock, kSaleFieldGoods);
    if (!q.isWhole() && wholeQuantityNeeded(rules, goods.points, takesCounts && goods.counts,
                                            m_member.counts - m_countsTotal))
        return OpResult::fail(kMsgSaleQuantityWhole, kSaleFieldQuantity);
    return OpResult::success();
}

// Gifts take no counts. When a check fails, nothing is appended.
OpResult SaleTicket::addPriced(const TicketRules &rules, const GoodsItem &goods, Quantity q, bool gift,
                               double categoryRate)
{
    const OpResult check = checkGoods(rules, goods, q, !gift);
    if (!check)
        return check;
    const PriceChoice p = PriceGoods(rules.pricing, m_member, goods, categoryRate, gift, q, m_countsTotal);
    append(MakeLine(goods, p.price, p.rate, q, p.countsTaken, p.gift));
    return OpResult::success();
}

// With pending goods, a non-empty price that is malformed, negative or too high fails and keeps
// them pending.
OpResult SaleTicket::enterPrice(const QString &typed)
{
    const QString t = typed.trimmed();
    if (m_pending) {
        std::optional<Money> price;
        if (!t.isEmpty()) {
            price = Money::parse(t);
            if (!price || price->isNegative() || *price > kSaleMaxPrice)
                return OpResult::fail(kMsgSalePriceFormat, kSaleFieldPrice);
        }
        // From here on the pending goods are consumed: an empty or below-minimum price fails with
        // them dropped.
        const Pending p = *m_pending;
        m_pending.reset();
        if (!price)
            return OpResult::fail(kMsgSalePriceEmpty, kSaleFieldPrice);
        if (*price < p.goods.minimum)
            return OpResult::fail(SaleMinimumPriceMessage(p.goods.minimum), kSaleFieldPrice);
        // The rate column shows "-" for a typed price; no counts are taken and the line is not a
        // gift.
        SaleLine line = MakeLine(p.goods, *price, QStringLiteral("-"), p.quantity, 0, false);
        line.priceTyped = true;
        append(line);
        return OpResult::success();
    }
    // With nothing pending and no lines, there is nothing to price, and the call succeeds without
    // a change.
    if (m_lines.isEmpty())
        return OpResult::success();
    Money price;
    const OpResult parsed = ParseTicketPrice(saleMessages(), t, &price);
    if (!parsed)
        return parsed;
    SaleLine line = m_lines.last();
    if (price < line.minimum)
        return OpResult::fail(SaleMinimumPriceMessage(line.minimum), kSaleFieldPrice);
    line.price = price;
    line.priceTyped = true;
    RecomputeAmounts(line);
    // The shown rate is derived from the new amount, e.g. 17.00 against a retail amount of 20.00
    // gives "85.00".
    line.rate = rateTwoDecimals(line.amount, line.retailAmount);
    replaceLast(line);
    return OpResult::success();
}

// Nothing pending and no lines: succeeds without parsing the text.
OpResult SaleTicket::enterRate(const QString &typed)
{
    const QString t = typed.trimmed();
    if (!m_pending && m_lines.isEmpty())
        return OpResult::success();
    double rate = 0;
    const OpResult parsed = ParseTicketRate(saleMessages(), t, &rate);
    if (!parsed)
        return parsed;
    if (m_pending) {
        const Money price = ApplyRate(m_pending->goods.retail, rate);
        // The minimum is checked before the pending goods are taken, so a rate that is too deep
        // leaves them pending.
        if (price < m_pending->goods.minimum)
            return OpResult::fail(SaleMinimumPriceMessage(m_pending->goods.minimum), kSaleFieldRate);
        const Pending p = *m_pending;
        m_pending.reset();
        SaleLine line = MakeLine(p.goods, price, t, p.quantity, 0, false);
        line.rateTyped = true;
        append(line);
        return OpResult::success();
    }
    SaleLine line = m_lines.last();
    const Money price = ApplyRate(line.retail, rate);
    if (price < line.minimum)
        return OpResult::fail(SaleMinimumPriceMessage(line.minimum), kSaleFieldRate);
    line.price = price;
    // The rate is kept as the trimmed text typed, not reformatted.
    line.rate = t;
    line.rateTyped = true;
    RecomputeAmounts(line);
    replaceLast(line);
    return OpResult::success();
}

OpResult SaleTicket::changeLastQuantity(const TicketRules &rules, const QString &typed)
{
    if (m_lines.isEmpty())
        return OpResult::success();
    Quantity q;
    const OpResult parsed = ParseTicketQuantity(saleMessages(), typed, &q);
    if (!parsed)
        return parsed;

    SaleLine line = m_lines.last();
    const std::int64_t d0 = line.countsTaken;
    std::int64_t taken = d0;
    // A line that took counts on goods that take counts takes them afresh from what the other
    // lines leave, up to the new whole quantity, and must stay whole.
    if (d0 > 0 && line.counts) {
        // Counts of the other lines stay; this line takes what is left, up to q.
        taken = CountsToTake(m_member.counts, m_countsTotal - d0, q.wholePart());
        if (!q.isWhole())
            return OpResult::fail(kMsgSaleQuantityWhole, kSaleFieldQuantity);
    }
    // Other lines stay whole only when points are earned by quantity; counts are not considered
    // here.
    if (!q.isWhole() && wholeQuantityNeeded(rules, line.points, false, 0))
        return OpResult::fail(kMsgSaleQuantityWhole, kSaleFieldQuantity);
    // Never more counts than pieces (the amount would turn negative).
    taken = std::min<std::int64_t>(taken, q.wholePart());
    // Example: 3 pieces with 3 counts changed to 2 pieces keeps only 2 counts.
    line.quantity = q;
    line.countsTaken = taken;
    RecomputeAmounts(line);
    replaceLast(line);
    return OpResult::success();
}

// Totals are updated incrementally; any change to m_lines that skips these helpers leaves them out
// of step with the lines.
void SaleTicket::append(const SaleLine &line)
{
    m_lines.append(line);
    m_countsTotal += line.countsTaken;
    m_totalQuantity += line.quantity;
    m_total += line.amount;
}

// Precondition: at least one line. Each total moves by the difference between the new and the old
// line.
void SaleTicket::replaceLast(const SaleLine &line)
{
    const SaleLine old = m_lines.last();
    m_lines.last() = line;
    m_countsTotal += line.countsTaken - old.countsTaken;
    m_totalQuantity += line.quantity - old.quantity;
    m_total += line.amount - old.amount;
}

// An out-of-range index returns false and changes nothing.
bool SaleTicket::removeLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        return false;
    const SaleLine old = m_lines.takeAt(index);
    m_countsTotal -= old.countsTaken;
    m_totalQuantity -= old.quantity;
    m_total -= old.amount;
    return true;
}

void SaleTicket::clearLines()
{
    m_lines.clear();
    m_totalQuantity = Quantity();
    m_countsTotal = 0;
    m_total = Money();
    m_pending.reset();
}

// For each line, in order, the gift, typed price and typed rate each demand their right; the first
// right that is missing stops the check and its result is returned.
OpResult CheckTicketOverrides(const TDM &dm, const SaleTicket &ticket)
{
    for (const SaleLine &l : ticket.lines()) {
        for (const auto &[used, right] : {std::pair{l.gift, kSaleGiftRight}, std::pair{l.priceTyped, kSalePriceRight},
                                          std::pair{l.rateTyped, kSaleRateRight}})
            if (used)
                if (OpResult r = RequireRight(dm, right); !r)
                    return r;
    }
    return OpResult::success();
}

} // namespace vt
