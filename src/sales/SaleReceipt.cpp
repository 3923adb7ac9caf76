#include "SaleReceipt.h"
#include "devices/GbkText.h"
#include <cmath>

namespace vt {

namespace {

QString dashes()
{
    return RepeatText(QStringLiteral("-"), kReceiptWidth);
}

// (O − S) / O × 100 as a whole number, halves away from zero; "0" without an original total.
QString percentText(Money original, Money discount)
{
    if (original.isZero())
        return QStringLiteral("0");
    const double p = double((original - discount).cents()) / double(original.cents()) * 100.0;
    return QString::number(std::llround(p));
}

// The part every till receipt shares: member, time, number and the goods lines.
ReceiptBody receiptHead(const TicketMember &member, const QDateTime &time, const QString &till, const QString &number,
                        const QList<SaleLine> &lines, ReceiptPath path)
{
    const bool port = path == ReceiptPath::Port;
    const int memberCut = port ? 18 : 19;
    const int nameCut = port ? 19 : 22;
    const int quantityWidth = port ? 4 : 5;
    const int priceWidth = port ? 8 : 12;
    ReceiptBody b;
    b.cell(CutText(QStringLiteral("卡号:") + member.card, memberCut)).line(QStringLiteral("姓名:") + member.name);
    b.cell(CutText(QStringLiteral("类型:") + member.type, memberCut)).line(QStringLiteral("级别:") + member.level);
    b.line(QStringLiteral("时间:") + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" POS:") + till);
    b.line(QStringLiteral("单号:") + number);
    b.line(dashes());
    b.cell(CutText(QStringLiteral("品称"), nameCut))
        .cell(CenterText(QStringLiteral("数量"), quantityWidth))
        .line(CenterText(QStringLiteral("单价"), priceWidth));
    for (const SaleLine &l : lines) {
        b.cell(CutText(l.name.trimmed(), nameCut))
            .cell(CenterText(l.quantity.toString(), quantityWidth))
            .line(CenterText(l.price.toString(), priceWidth));
    }
    return b;
}

} // namespace

ReceiptOptions SaleReceiptOptions()
{
    ReceiptOptions o;
    o.titleRuleExtra = 4;
    return o;
}

ReceiptBody SaleReceiptBody(const SaleRecord &r, ReceiptPath path)
{
    const bool port = path == ReceiptPath::Port;
    const int payCut = port ? 16 : 20;
    const int balanceCut = port ? 20 : 25;
    const QString sep = port ? QStringLiteral(" ") : QStringLiteral("  ");

    Money original, discount;
    for (const SaleLine &l : r.lines) {
        original += l.retailAmount;
        discount += l.discountAmount;
    }

    ReceiptBody b = receiptHead(r.member, r.time, r.till, r.number, r.lines, path);
    b.line(dashes());
    b.line(QStringLiteral("总数:") + r.quantity.toString() + sep + QStringLiteral("合计:") + original.toString() + sep +
           QStringLiteral("折扣:") + percentText(original, discount) + QStringLiteral("%"));
    b.cell(CutText(QStringLiteral("应付总额:") + (original - discount).toString(), payCut))
        .line(QStringLiteral("现金实付:") + r.cash.toString());
    b.cell(CutText(QStringLiteral("卡内实付:") + r.card.toString(), payCut))
        .line(QStringLiteral("找零金额:") + r.change.toString());
    b.line(dashes());
    if (!r.member.isWalkIn()) {
        b.cell(CutText(QStringLiteral("卡内原余额:") + r.balanceBefore.toString(), balanceCut))
            .line(QStringLiteral("现余:") + r.balanceAfter().toString());
        b.cell(CutText(QStringLiteral("卡内原余次:") + QString::number(r.countsBefore), balanceCut))
            .line(QStringLiteral("现余:") + QString::number(r.countsAfter()));
        b.line(dashes());
    }
    b.line(QStringLiteral("备注:") + r.remark);
    b.line(dashes());
    return b;
}

OpResult PrintSaleReceipt(const DeviceSettings &s, const SaleRecord &r)
{
    return PrintReceipt(s, SaleReceiptBody(r, ReceiptPathOf(s)), SaleReceiptOptions());
}

ReceiptBody ReturnReceiptBody(const ReturnRecord &r, ReceiptPath path)
{
    const bool port = path == ReceiptPath::Port;
    const int payCut = port ? 16 : 20;
    const int balanceCut = port ? 20 : 25;
    ReceiptBody b = receiptHead(r.member, r.time, r.till, r.number, r.lines, path);
    b.line(dashes());
    b.cell(CutText(QStringLiteral("合计总数:") + r.quantity.toString(), payCut))
        .line(QStringLiteral("合计总额:") + r.total.toString());
    b.cell(CutText(QStringLiteral("现金退还:") + r.cash.toString(), payCut))
        .line(QStringLiteral("卡内退还:") + r.card.toString());
    b.line(dashes());
    if (!r.member.isWalkIn()) {
        b.cell(CutText(QStringLiteral("卡内原余额:") + r.balanceBefore.toString(), balanceCut))
            .line(QStringLiteral("现余:") + r.balanceAfter().toString());
        b.line(dashes());
    }
    b.line(QStringLiteral("备注:") + r.remark);
    b.line(dashes());
    return b;
}

OpResult PrintReturnReceipt(const DeviceSettings &s, const ReturnRecord &r)
{
    return PrintReceipt(s, ReturnReceiptBody(r, ReceiptPathOf(s)), SaleReceiptOptions());
}

} // namespace vt
