#include "SaleReceipt.h"
#include "devices/GbkText.h"
#include <cmath>

namespace vt {

namespace {

// Where the cells of a till receipt start and end. The system printer's font gives a line
// more room on the 58 mm roll; the 80 mm roll has 48 columns on either path.
struct Columns {
    int width;          // the paper's columns: rules
    int lineWidth;      // what fits on one printed line
    int memberCut, nameCut, quantityWidth, priceWidth, payCut, balanceCut;
    QString separator;
};

Columns columnsFor(ReceiptPath path, int width)
{
    if (width >= 48)
        return {width, width, 26, 28, 8, 12, 24, 28, QStringLiteral("  ")};
    if (path == ReceiptPath::Port)
        return {width, width, 18, 19, 4, 8, 16, 20, QStringLiteral(" ")};
    return {width, 40, 19, 22, 5, 12, 20, 25, QStringLiteral("  ")};
}

QString dashes(const Columns &c)
{
    return RepeatText(QStringLiteral("-"), c.width);
}

// (O − S) / O × 100 as a whole number, halves away from zero; "0" without an original total.
QString percentText(Money original, Money discount)
{
    if (original.isZero())
        return QStringLiteral("0");
    const double p = double((original - discount).cents()) / double(original.cents()) * 100.0;
    return QString::number(std::llround(p));
}

// A goods line: name, quantity and price in their columns. A quantity or price wider than
// its column moves to a line of its own under the name, ending where the price column ends.
void goodsLine(ReceiptBody &b, const Columns &c, const QString &name, const QString &quantity, const QString &price)
{
    if (GbkLength(quantity) <= c.quantityWidth && GbkLength(price) <= c.priceWidth) {
        b.cell(CutText(name, c.nameCut)).cell(CenterText(quantity, c.quantityWidth)).line(CenterText(price, c.priceWidth));
        return;
    }
    const QString figures = quantity + QLatin1Char(' ') + price;
    const int end = qMin(c.lineWidth, c.nameCut + c.quantityWidth + c.priceWidth);
    b.line(CutText(name, c.nameCut).trimmed());
    b.line(QString(qMax(0, end - GbkLength(figures)), QLatin1Char(' ')) + figures);
}

// The part every till receipt shares: member, time, number and the goods lines.
ReceiptBody receiptHead(const TicketMember &member, const QDateTime &time, const QString &till, const QString &number,
                        const QList<SaleLine> &lines, const Columns &c)
{
    ReceiptBody b;
    b.cell(CutText(QStringLiteral("卡号:") + member.card, c.memberCut)).line(QStringLiteral("姓名:") + member.name);
    b.cell(CutText(QStringLiteral("类型:") + member.type, c.memberCut)).line(QStringLiteral("级别:") + member.level);
    b.line(QStringLiteral("时间:") + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" POS:") + till);
    b.line(QStringLiteral("单号:") + number);
    b.line(dashes(c));
    b.cell(CutText(QStringLiteral("品称"), c.nameCut))
        .cell(CenterText(QStringLiteral("数量"), c.quantityWidth))
        .line(CenterText(QStringLiteral("单价"), c.priceWidth));
    for (const SaleLine &l : lines)
        goodsLine(b, c, l.name.trimmed(), l.quantity.toString(), l.price.toString());
    return b;
}

} // namespace

ReceiptOptions SaleReceiptOptions()
{
    ReceiptOptions o;
    o.titleRuleExtra = 4;
    return o;
}

ReceiptBody SaleReceiptBody(const SaleRecord &r, ReceiptPath path, int width)
{
    const Columns c = columnsFor(path, width);
    Money original, discount;
    for (const SaleLine &l : r.lines) {
        original += l.retailAmount;
        discount += l.discountAmount;
    }

    ReceiptBody b = receiptHead(r.member, r.time, r.till, r.number, r.lines, c);
    b.line(dashes(c));
    b.flow({QStringLiteral("总数:") + r.quantity.toString(), QStringLiteral("合计:") + original.toString(),
            QStringLiteral("折扣:") + percentText(original, discount) + QStringLiteral("%")},
           c.separator, c.lineWidth);
    b.pair(QStringLiteral("应付总额:") + (original - discount).toString(), c.payCut,
           QStringLiteral("现金实付:") + r.cash.toString(), c.lineWidth);
    b.pair(QStringLiteral("卡内实付:") + r.card.toString(), c.payCut, QStringLiteral("找零金额:") + r.change.toString(),
           c.lineWidth);
    b.line(dashes(c));
    if (!r.member.isWalkIn()) {
        b.pair(QStringLiteral("卡内原余额:") + r.balanceBefore.toString(), c.balanceCut,
               QStringLiteral("现余:") + r.balanceAfter().toString(), c.lineWidth);
        b.pair(QStringLiteral("卡内原余次:") + QString::number(r.countsBefore), c.balanceCut,
               QStringLiteral("现余:") + QString::number(r.countsAfter()), c.lineWidth);
        b.line(dashes(c));
    }
    b.line(QStringLiteral("备注:") + r.remark);
    b.line(dashes(c));
    return b;
}

OpResult PrintSaleReceipt(const DeviceSettings &s, const SaleRecord &r)
{
    return PrintReceipt(s, SaleReceiptBody(r, ReceiptPathOf(s), s.receiptColumns()), SaleReceiptOptions());
}

ReceiptBody ReturnReceiptBody(const ReturnRecord &r, ReceiptPath path, int width)
{
    const Columns c = columnsFor(path, width);
    ReceiptBody b = receiptHead(r.member, r.time, r.till, r.number, r.lines, c);
    b.line(dashes(c));
    b.pair(QStringLiteral("合计总数:") + r.quantity.toString(), c.payCut, QStringLiteral("合计总额:") + r.total.toString(),
           c.lineWidth);
    b.pair(QStringLiteral("现金退还:") + r.cash.toString(), c.payCut, QStringLiteral("卡内退还:") + r.card.toString(),
           c.lineWidth);
    b.line(dashes(c));
    if (!r.member.isWalkIn()) {
        b.pair(QStringLiteral("卡内原余额:") + r.balanceBefore.toString(), c.balanceCut,
               QStringLiteral("现余:") + r.balanceAfter().toString(), c.lineWidth);
        b.line(dashes(c));
    }
    b.line(QStringLiteral("备注:") + r.remark);
    b.line(dashes(c));
    return b;
}

OpResult PrintReturnReceipt(const DeviceSettings &s, const ReturnRecord &r)
{
    return PrintReceipt(s, ReturnReceiptBody(r, ReceiptPathOf(s), s.receiptColumns()), SaleReceiptOptions());
}

} // namespace vt
