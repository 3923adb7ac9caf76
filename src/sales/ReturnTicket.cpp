/*
 * Builds a return ticket and works out what may still be taken back from an earlier sale. Lines
 * come priced from goods, from pending goods finished by a typed price or rate, or loaded from a
 * sale ticket by LoadReturnableLines with a refund cap per line. Every edit of the last line runs
 * recompute, then capRefund, then replaceLast, so the running quantity and amount totals follow
 * each line by difference. ReturnableQuantities and RefundableAmounts net a sale ticket's sold
 * quantities and amounts per goods against the returns already posted for that ticket.
 */
#include "ReturnTicket.h"
#include "framework/Database.h"
#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace vt {

namespace {

Quantity quantityOf(const QVariant &v)
{
    // Stored quantities arrive as floating values and are rounded to whole thousandths, so
    // 1.2499999 becomes 1250 milli.
    return Quantity::fromMilli(std::llround(v.toDouble() * 1000.0));
}

QString textOf(const QVariant &v)
{
    // NULL becomes empty text and other values are trimmed, so goods numbers from different tables
    // compare equal.
    return v.isNull() ? QString() : v.toString().trimmed();
}

const TicketMessages &returnMessages()
{
    static const TicketMessages m{kMsgReturnNoMember,       kMsgReturnQuantityBlank,      kMsgReturnQuantityEmpty,
                                  kMsgReturnQuantityFormat, kMsgReturnQuantityNotPositive, kMsgReturnPriceEmpty,
                                  kMsgReturnPriceFormat,    kMsgReturnRateEmpty,          kMsgReturnRateFormat,
                                  kMsgReturnRateRange};
    return m;
}

void recompute(SaleLine &l)
{
    // Unlike RecomputeAmounts, this deducts no counts and leaves the discount column as it is.
    l.amount = l.price * l.quantity;
    l.retailAmount = l.retail * l.quantity;
    l.profit = l.amount - l.cost * l.quantity;
}

// Keeps a line taken from a sale ticket within what that ticket charged for it.
void capRefund(SaleLine &l, const std::optional<Money> &cap)
{
    // Only ever lowers the amount and re-derives profit from it; the price and quantity stay, so
    // the amount can fall below price × quantity. A line without a cap is left untouched.
    if (cap && l.amount > *cap) {
        l.amount = *cap;
        l.profit = l.amount - l.cost * l.quantity;
    }
}

} // namespace

QString ReturnOverChargedMessage(const QString &goodsName, const QString &ticket, Money left)
{
    return QStringLiteral("商品[") + goodsName + QStringLiteral("]的退款金额超过了原销售单") + ticket +
           QStringLiteral("中尚可退还的金额") + left.toString() + QStringLiteral("元,请您重新输入");
}

QString ReturnOverSoldMessage(const QString &goodsName, const QString &ticket, const QString &left)
{
    return QStringLiteral("商品[") + goodsName + QStringLiteral("]的退货数量超过了原销售单") + ticket +
           QStringLiteral("中尚可退货的数量") + left + QStringLiteral(",请您重新输入");
}

SaleLine MakeReturnLine(const GoodsItem &goods, Money price, Quantity q)
{
    // Built as a full-price, non-gift line taking no counts, then re-derived without counts after
    // the discount and minimum columns are cleared.
    SaleLine l = MakeLine(goods, price, QStringLiteral("100"), q, 0, false);
    l.discountAmount = Money();      // a return line has no discount column
    l.minimum = Money();             // nor a minimum price
    recompute(l);
    return l;
}

void ReturnTicket::start(const QString &ticketNumber, const QDateTime &when, const QString &tillNo,
                         const QString &cashierName)
{
    setHeader(ticketNumber, when, tillNo, cashierName);
    clearMember();
    clearLines();
}

OpResult ReturnTicket::setMember(const TicketMember &m)
{
    const OpResult r = takeMember(m, !m_lines.isEmpty(), kMsgReturnMemberSwitch);
    // The monthly fields are cleared only when the member was taken, so a refused switch changes
    // nothing here.
    if (r) {
        // Returns take no counts and no package service.
        m_member.monthly = false;
        m_member.monthlyRange.clear();
    }
    return r;
}

QList<SaleLine> ReturnTicket::saleLines() const
{
    QList<SaleLine> out;
    for (const ReturnLine &l : m_lines)
        out << l.line;
    return out;
}

Money ReturnTicket::profitTotal() const
{
    Money s;
    for (const ReturnLine &l : m_lines)
        s += l.line.profit;
    return s;
}

OpResult ReturnTicket::checkEntry(const QString &quantityText, Quantity *q) const
{
    return CheckTicketEntry(returnMessages(), m_hasMember, quantityText, q);
}

OpResult ReturnTicket::addPriced(const PricingRules &rules, const GoodsItem &goods, Quantity q, double categoryRate)
{
    // Service goods are refused outright when entered as goods.
    if (goods.isService())
        return OpResult::fail(kMsgReturnService, kSaleFieldGoods);
    TicketMember m = m_member;
    // A copy with no counts keeps PriceGoods from deducting any; only the chosen price is used,
    // and the line's rate text is "100".
    m.counts = 0;
    const PriceChoice p = PriceGoods(rules, m, goods, categoryRate, false, q, 0);
    append({MakeReturnLine(goods, p.price, q), {}});
    return OpResult::success();
}

void ReturnTicket::addLines(const QList<ReturnLine> &lines)
{
    for (const ReturnLine &l : lines)
        append(l);
}

OpResult ReturnTicket::enterPrice(const QString &typed)
{
    const QString t = typed.trimmed();
    // With nothing pending and no lines, a typed price is ignored and reported as success.
    if (!m_pending && m_lines.isEmpty())
        return OpResult::success();
    Money price;
    const OpResult parsed = ParseTicketPrice(returnMessages(), t, &price);
    if (!parsed)
        return parsed;
    // Pending goods become a new line without a cap; otherwise the last line is repriced and kept
    // within its own cap.
    if (m_pending) {
        const Pending p = *m_pending;
        m_pending.reset();
        append({MakeReturnLine(p.goods, price, p.quantity), {}});
        return OpResult::success();
    }
    SaleLine line = m_lines.last().line;
    line.price = price;
    recompute(line);
    capRefund(line, m_lines.last().refundCap);
    replaceLast(line);
    return OpResult::success();
}

OpResult ReturnTicket::enterRate(const QString &typed)
{
    const QString t = typed.trimmed();
    if (!m_pending && m_lines.isEmpty())
        return OpResult::success();
    double rate = 0;
    const OpResult parsed = ParseTicketRate(returnMessages(), t, &rate);
    if (!parsed)
        return parsed;
    if (m_pending) {
        const Pending p = *m_pending;
        m_pending.reset();
        // The typed rate applies to the retail price.
        append({MakeReturnLine(p.goods, ApplyRate(p.goods.retail, rate), p.quantity), {}});
        return OpResult::success();
    }
    SaleLine line = m_lines.last().line;
    line.price = ApplyRate(line.retail, rate);
    recompute(line);
    capRefund(line, m_lines.last().refundCap);
    replaceLast(line);
    return OpResult::success();
}

OpResult ReturnTicket::changeLastQuantity(const QString &typed)
{
    // With no lines, a typed quantity is ignored and reported as success.
    if (m_lines.isEmpty())
        return OpResult::success();
    Quantity q;
    const OpResult parsed = ParseTicketQuantity(returnMessages(), typed, &q);
    if (!parsed)
        return parsed;
    SaleLine line = m_lines.last().line;
    line.quantity = q;
    recompute(line);
    capRefund(line, m_lines.last().refundCap);
    replaceLast(line);
    return OpResult::success();
}

void ReturnTicket::append(const ReturnLine &line)
{
    m_lines.append(line);
    m_totalQuantity += line.line.quantity;
    m_total += line.line.amount;
}

void ReturnTicket::replaceLast(const SaleLine &line)
{
    const SaleLine old = m_lines.last().line;
    m_lines.last().line = line;
    // Adds the difference: an old amount of 40.00 replaced by 20.00 lowers the total by 20.00.
    // Callers call it only when at least one line exists.
    m_totalQuantity += line.quantity - old.quantity;
    m_total += line.amount - old.amount;
}

bool ReturnTicket::removeLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        return false;
    const ReturnLine old = m_lines.takeAt(index);
    m_totalQuantity -= old.line.quantity;
    m_total -= old.line.amount;
    return true;
}

void ReturnTicket::clearLines()
{
    m_lines.clear();
    m_totalQuantity = Quantity();
    m_total = Money();
    // Any pending goods are dropped along with the lines.
    m_pending.reset();
}

QMap<QString, Quantity> ReturnableQuantities(const Database &db, const QString &saleTicket)
{
    QMap<QString, Quantity> left;
    // Sold minus already returned per goods: 5 sold and 2 returned leave 3.
    QSqlQuery q = db.run(QStringLiteral("SELECT 商品编号,SUM(数量) FROM 销售单信息 WHERE 销售单号=? GROUP BY 商品编号"), {saleTicket});
    while (q.next())
        left[textOf(q.value(0))] += quantityOf(q.value(1));
    QSqlQuery r = db.run(QStringLiteral("SELECT 商品编号,SUM(数量) FROM 退货单信息 WHERE 原销售单号=? GROUP BY 商品编号"), {saleTicket});
    while (r.next())
        left[textOf(r.value(0))] -= quantityOf(r.value(1));
    return left;
}

QMap<QString, Money> RefundableAmounts(const Database &db, const QString &saleTicket)
{
    QMap<QString, Money> left;
    // The same netting for amounts: paid minus already refunded per goods.
    QSqlQuery q = db.run(QStringLiteral("SELECT 商品编号,SUM(合计金额) FROM 销售单信息 WHERE 销售单号=? GROUP BY 商品编号"), {saleTicket});
    while (q.next())
        left[textOf(q.value(0))] += Money::fromVariant(q.value(1));
    QSqlQuery r = db.run(QStringLiteral("SELECT 商品编号,SUM(合计金额) FROM 退货单信息 WHERE 原销售单号=? GROUP BY 商品编号"), {saleTicket});
    while (r.next())
        left[textOf(r.value(0))] -= Money::fromVariant(r.value(1));
    return left;
}

QList<ReturnLine> LoadReturnableLines(const Database &db, const QString &typed, bool *found, QStringList *services)
{
    QList<ReturnLine> out;
    const QString x = typed.trimmed();
    // found is reset first, so blank text reports not found.
    if (found)
        *found = false;
    if (x.isEmpty())
        return out;
    // Matches the number as typed or with "NO." in front, so both tickets can match; rows come in
    // ID order because the remaining quantities are handed out in that order.
    QSqlQuery q = db.run(QStringLiteral("SELECT l.销售单号,l.商品编号,l.商品条形码,l.商品辅助条码,l.商品名称,l.商品属性,l.商品类型,l.单价,l.数量,"
                                        "l.原零售价,l.进货单价,g.是否参与积分,g.是否参与打折,g.是否参与计次,"
                                        "l.合计金额,l.原合计金额,l.合计利润 "
                                        "FROM 销售单信息 l LEFT JOIN 商品档案 g ON g.编号=l.商品编号 "
                                        "WHERE l.销售单号=? OR l.销售单号=? ORDER BY l.ID"),
                         {x, QStringLiteral("NO.") + x});
    QMap<QString, QMap<QString, Quantity>> left;
    QMap<QString, QMap<QString, Money>> amountLeft;
    while (q.next()) {
        if (found)
            *found = true;
        const QString ticket = textOf(q.value(0));
        // Each ticket's remaining quantities and amounts are loaded once, on its first row.
        if (!left.contains(ticket)) {
            left.insert(ticket, ReturnableQuantities(db, ticket));
            amountLeft.insert(ticket, RefundableAmounts(db, ticket));
        }
        SaleLine l;
        l.goodsNumber = textOf(q.value(1));
        l.barcode = textOf(q.value(2));
        l.auxBarcode = textOf(q.value(3));
        l.name = textOf(q.value(4));
        l.attribute = textOf(q.value(5));
        l.category = textOf(q.value(6));
        // Service lines are listed for the caller and never become return lines.
        if (l.attribute == QStringLiteral("服务类")) {
            if (services)
                *services << QStringLiteral("　　") + l.goodsNumber + QStringLiteral(" | ") + l.name;
            continue;
        }
        // Earlier returns of this ticket take back from its first lines on.
        Quantity &rest = left[ticket][l.goodsNumber];
        const Quantity sold = quantityOf(q.value(8));
        // The remaining quantity fills lines in order. With lines of 3 and 2 of one goods and 4
        // already returned, 1 is left: the first line takes 1 and the second is skipped.
        const Quantity take = std::min(sold, rest);
        if (!take.isPositive())
            continue;
        rest -= take;
        l.price = Money::fromVariant(q.value(7));
        l.quantity = take;
        l.retail = Money::fromVariant(q.value(9));
        l.cost = Money::fromVariant(q.value(10));
        l.points = q.value(11).toBool();
        l.discount = q.value(12).toBool();
        l.counts = q.value(13).toBool();
        l.rate = QStringLiteral("100");
        // A partial take is re-derived from price × taken quantity rather than the paid amount.
        if (take == sold) {
            // The whole line as it was paid (a line that took counts cost less than 单价 × 数量).
            l.amount = Money::fromVariant(q.value(14));
            l.retailAmount = Money::fromVariant(q.value(15));
            l.profit = Money::fromVariant(q.value(16));
        } else {
            recompute(l);
        }
        // Earlier refunds likewise take from the first lines on.
        Money &restAmount = amountLeft[ticket][l.goodsNumber];
        // The cap is the smaller of this line's paid amount and what is still refundable for the
        // goods, never below zero: a line paid 30.00 with 25.00 left is capped at 25.00, leaving 0
        // for later lines.
        const Money cap = std::max(Money(), std::min(Money::fromVariant(q.value(14)), restAmount));
        restAmount -= cap;
        capRefund(l, cap);
        out << ReturnLine{l, ticket, cap};
    }
    return out;
}

} // namespace vt
