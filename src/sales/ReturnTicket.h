#pragma once
#include "SaleTicket.h"
#include <QList>
#include <QString>
#include <optional>

namespace vt {

// Messages of the return window.
inline const QString kMsgReturnMemberSwitch = QStringLiteral(
    "当前的退售还没有结束，不能进行会员的切换,如果需切换,请先单击【Del】,取消当前退售单");
inline const QString kMsgReturnNoMember = QStringLiteral("请输入会员信息再进行商品退售");
inline const QString kMsgReturnQuantityBlank = QStringLiteral("退货数量不能为空,请您重新输入");
inline const QString kMsgReturnQuantityEmpty = QStringLiteral("退售数量不能为空,请您重新输入");
inline const QString kMsgReturnQuantityFormat = QStringLiteral("退售数量的数字格式有误,请您重新输入");
inline const QString kMsgReturnQuantityNotPositive = QStringLiteral("退售数量必须大于零,请您重新输入");
inline const QString kMsgReturnPriceFormat = QStringLiteral("退售单价的金额格式有误,请您重新输入");
inline const QString kMsgReturnPriceEmpty = QStringLiteral("退售单价不能为空,请重新输入");
inline const QString kMsgReturnRateFormat = QStringLiteral("退售折率的数字格式有误,请您重新输入");
inline const QString kMsgReturnRateEmpty = QStringLiteral("退售折率不能为空,请重新输入");
inline const QString kMsgReturnRateRange = QStringLiteral("退售折率不能大于100或是小于0,请重新输入");
inline const QString kMsgReturnGoodsNotFound = QStringLiteral("该商品并不存在,请您重新输入");
inline const QString kMsgReturnService = QStringLiteral("服务类 的商品是不能退货的");
inline const QString kMsgReturnServiceNotice = QStringLiteral("以下商品属于服务类的商品,不能被退售:");
inline const QString kMsgReturnTicketUsedUp = QStringLiteral("该销售单的商品已经全部退货,不能再次退货");
inline const QString kMsgReturnCancelTicket = QStringLiteral("您确定要取消当前的退售单么？(Y/N)");
inline const QString kMsgReturnCloseQuestion = QStringLiteral("当前退售操作还未结束,您是否确定要退出？（Ｙ／Ｎ）");
// "商品[<名称>]的退货数量超过了原销售单<单号>中尚可退货的数量<n>,请您重新输入"
QString ReturnOverSoldMessage(const QString &goodsName, const QString &ticket, const QString &left);

// "商品[<名称>]的退款金额超过了原销售单<单号>中尚可退还的金额<x>元,请您重新输入"
QString ReturnOverChargedMessage(const QString &goodsName, const QString &ticket, Money left);

// One line of a return ticket: the sale line's columns (profit holds 减少利润; rate,
// discount, counts and gift stay unused) and the sale ticket it was taken back from.
struct ReturnLine {
    SaleLine line;
    QString sourceTicket;            // 销售单号, empty for goods typed by hand
    // The most this line refunds: what the ticket charged for it less earlier returns
    // (a line paid partly with counts, discounted or given away charged less than
    // 单价 × 数量). Whatever quantity, price or rate is typed, 合计金额 stays within it.
    std::optional<Money> refundCap;
};

// A return ticket on the till: member, lines and totals. Every change checks its input
// and applies completely or not at all.
class ReturnTicket : public TicketBase {
public:
    void start(const QString &ticketNumber, const QDateTime &when, const QString &tillNo, const QString &cashierName);

    // Refused while lines are on the ticket; the member takes no counts and no package here.
    OpResult setMember(const TicketMember &m);

    const QList<ReturnLine> &lines() const { return m_lines; }
    QList<SaleLine> saleLines() const;
    bool isEmpty() const { return m_lines.isEmpty(); }
    Quantity totalQuantity() const { return m_totalQuantity; }
    Money total() const { return m_total; }
    Money profitTotal() const;       // Σ 减少利润

    // The quantity field at a goods entry.
    OpResult checkEntry(const QString &quantityText, Quantity *q) const;
    // Goods priced as the till would sell them to this member (promotion, level rate,
    // minimum price; no counts, no package). Services are refused.
    OpResult addPriced(const PricingRules &rules, const GoodsItem &goods, Quantity q, double categoryRate);
    // Adds lines as they were sold (from LoadReturnableLines).
    void addLines(const QList<ReturnLine> &lines);
    // Typed price / rate: completes pending goods, else re-prices the last line.
    OpResult enterPrice(const QString &text);
    OpResult enterRate(const QString &text);
    OpResult changeLastQuantity(const QString &text);
    bool removeLine(int index);
    void clearLines();

private:
    void append(const ReturnLine &line);
    void replaceLast(const SaleLine &line);

    QList<ReturnLine> m_lines;
    Quantity m_totalQuantity;
    Money m_total;
};

// A return line from goods at a unit price: 合计金额, 原合计金额 and 减少利润.
SaleLine MakeReturnLine(const GoodsItem &goods, Money price, Quantity q);

// The lines of sale ticket `typed` (with or without "NO.") that can still be taken back:
// each line's quantity less what earlier returns of that ticket took back. Services are
// left out and listed in *services ("　　编号 | 名称" each). *found tells whether the
// ticket exists. Throws DbError.
QList<ReturnLine> LoadReturnableLines(const Database &db, const QString &typed, bool *found, QStringList *services);

// What is left to return of each goods of a sale ticket: sold less returned. Throws DbError.
QMap<QString, Quantity> ReturnableQuantities(const Database &db, const QString &saleTicket);
// What is left to refund of each goods of a sale ticket: charged (合计金额) less what its
// earlier returns refunded. Throws DbError.
QMap<QString, Money> RefundableAmounts(const Database &db, const QString &saleTicket);

} // namespace vt
