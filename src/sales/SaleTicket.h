#pragma once
#include "Pricing.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vt {

class Database;
class TDM;

// Messages of the till.
inline const QString kMsgSaleMemberSwitch = QStringLiteral(
    "当前的销售还没有结束，不能进行会员的切换,如果需切换,请先单击【Del】,取消当前销售单");
inline const QString kMsgSaleMemberCancelled = QStringLiteral("该会员处于注销状态，不能进行销售");
inline const QString kMsgSaleMemberLost = QStringLiteral("该会员处于挂失状态，不能进行销售");
inline const QString kMsgSaleMemberExpired = QStringLiteral("该会员卡已经过期了，不能进行销售");
inline const QString kMsgSalePasswordWrong = QStringLiteral("您所输入的密码有误,请您重新输入");
inline const QString kMsgSaleNoMember = QStringLiteral("请输入会员信息再进行商品销售");
inline const QString kMsgSaleQuantityEmpty = QStringLiteral("销售数量不能为空,请您重新输入");
inline const QString kMsgSaleQuantityFormat = QStringLiteral("销售数量的数字格式有误,请您重新输入");
inline const QString kMsgSaleNumberFormat = QStringLiteral("您所输入的数字格式有误,请您重新输入");
inline const QString kMsgSaleQuantityNotPositive = QStringLiteral("销售数量必须大于零,请您重新输入");
inline const QString kMsgSaleQuantityWhole =
    QStringLiteral("该商品参与计次或按数量积分,销售数量必须是整数,请您重新输入");
inline const QString kMsgSaleGoodsNotFound =
    QStringLiteral("该商品并不存在或是该商品已经被注销不能再销售,请您重新输入");
inline const QString kMsgSaleGoodsCancelled = QStringLiteral("该商品已经被注销，不能再被销售");
inline const QString kMsgSaleNoStock = QStringLiteral("该商品的库存数量为0，不能再销售");
inline const QString kMsgSalePriceFormat = QStringLiteral("销售单价的金额格式有误,请您重新输入");
inline const QString kMsgSalePriceEmpty = QStringLiteral("单价不能为空,请重新输入");
inline const QString kMsgSaleAmountFormat = QStringLiteral("您所输入的金额格式有误,请您重新输入");
inline const QString kMsgSaleRateFormat = QStringLiteral("销售折率的数字格式有误,请您重新输入");
inline const QString kMsgSaleRateEmpty = QStringLiteral("销售折率不能为空,请重新输入");
inline const QString kMsgSaleRateRange = QStringLiteral("销售折率不能大于100或是小于0,请重新输入");
inline const QString kMsgSaleCancelTicket = QStringLiteral("您确定要取消当前的销售单么？(Y/N)");
inline const QString kMsgSaleCloseQuestion = QStringLiteral("当前销售操作还未结束,您是否确定要退出？（Ｙ／Ｎ）");
// "该商品的最低售价为:<最低售价>元,不能低于最低售价销售"
QString SaleMinimumPriceMessage(Money minimum);

// Rights of the till.
inline const QString kSaleRight = QStringLiteral("销售及退货管理_读写");
inline const QString kSaleGiftRight = QStringLiteral("允许销售时指定赠送");
inline const QString kSalePriceRight = QStringLiteral("允许销售时指定单价");
inline const QString kSaleRateRight = QStringLiteral("允许销售时指定折率");

// Fields a refusal points at.
inline const QString kSaleFieldMember = QStringLiteral("member");
inline const QString kSaleFieldGoods = QStringLiteral("goods");
inline const QString kSaleFieldQuantity = QStringLiteral("quantity");
inline const QString kSaleFieldPrice = QStringLiteral("price");
inline const QString kSaleFieldRate = QStringLiteral("rate");

// The largest unit price the till takes.
inline constexpr Money kSaleMaxPrice = Money::fromCents(9999999999);

// ---- member entry ----

// Refuses a cancelled, lost or expired card (in this order).
OpResult CheckSaleMember(const MemberRow &member);
// "【注意】该会员卡内已欠款金额达：￥<balance> 元" for a member other than the walk-in in
// debt, else empty.
QString SaleDebtNotice(const MemberRow &member);
// The member as the ticket holds it: level rate (100 without a level row) and the open
// monthly package, whose range covers services. A package that ended before `today` is
// closed on the spot. Throws DbError.
TicketMember SaleMemberFromRow(Database &db, const MemberRow &row, const QDate &today = QDate::currentDate());
// The walk-in member: the row named "无卡会员", or fixed values without one. Throws DbError.
TicketMember WalkInMember(const Database &db);

// ---- goods ----

// One row of 商品档案 by 编号 (compared as given), or nothing. Throws DbError.
std::optional<GoodsItem> LoadGoods(const Database &db, const QString &number);
GoodsItem GoodsFromRow(const QVariantMap &row);
// 打折率 of the category's promotion row, or 100. Throws DbError.
double CategoryPromotionRate(const Database &db, const QString &attribute, const QString &category);

// ---- ticket numbers ----

// "NO." + operator number + till number + the time as yyMMddhhmmss. Two tickets of one
// till started within one second would share that text, so the time part moves on to the
// next second that neither this process has issued nor 销售单 holds. Throws DbError.
// Return tickets pass 退货单 as `table`, parked tickets 销售挂单 or 退货挂单.
QString NewTicketNumber(const Database &db, const QString &operatorNo, const QString &tillNo,
                        const QDateTime &start = QDateTime::currentDateTime(),
                        const QString &table = QStringLiteral("销售单"));
// True when `table` (销售单, 退货单, 销售挂单, 退货挂单) already holds the number. Throws DbError.
bool TicketNumberTaken(const Database &db, const QString &number, const QString &table = QStringLiteral("销售单"));

// ---- the ticket ----

// How a ticket words the refusals of its typed fields: the till and the return window
// check the same way but say it in their own words.
struct TicketMessages {
    QString noMember;
    QString entryQuantityEmpty;      // blank quantity at a goods entry
    QString quantityEmpty;           // blank quantity when changing the last line
    QString quantityFormat;
    QString quantityNotPositive;
    QString priceEmpty;
    QString priceFormat;
    QString rateEmpty;
    QString rateFormat;
    QString rateRange;
};

// A typed quantity of the last line: blank, not a number, out of range, not above 0.
OpResult ParseTicketQuantity(const TicketMessages &m, const QString &text, Quantity *q);
// The quantity field at a goods entry: no member, then as ParseTicketQuantity (with the
// entry's own blank message).
OpResult CheckTicketEntry(const TicketMessages &m, bool hasMember, const QString &text, Quantity *q);
// A typed unit price (trimmed): blank, not an amount, negative or above kSaleMaxPrice.
OpResult ParseTicketPrice(const TicketMessages &m, const QString &text, Money *price);
// A typed rate (trimmed): blank, not plain decimal text, outside 0..100.
OpResult ParseTicketRate(const TicketMessages &m, const QString &text, double *rate);


// What the switches ask of the next goods entry.
enum class EntryMode { Priced, Gift, TypedPrice, TypedRate };

// The rules the ticket needs besides pricing: which lines must sell whole quantities.
struct TicketRules {
    PricingRules pricing;
    bool pointsByQuantity = false;   // 会员积分方式 1
    bool storedCardPointsAtSale = false; // 储值卡积分规则 1
    static TicketRules from(const Parameters &p);
};

// What a sale ticket and a return ticket hold alike: the header, the member and goods
// waiting for their typed price or rate.
class TicketBase {
public:
    QString number;
    QDateTime started;
    QString till, cashier;

    bool hasMember() const { return m_hasMember; }
    const TicketMember &member() const { return m_member; }
    void clearMember();

    // Holds goods until their price or rate is typed.
    void setPending(const GoodsItem &goods, Quantity q);
    bool isPending() const { return m_pending.has_value(); }
    const GoodsItem *pendingGoods() const { return m_pending ? &m_pending->goods : nullptr; }
    void clearPending() { m_pending.reset(); }

protected:
    struct Pending {
        GoodsItem goods;
        Quantity quantity;
    };
    void setHeader(const QString &ticketNumber, const QDateTime &when, const QString &tillNo, const QString &cashierName);
    // Refused with `switchMessage` while the ticket holds lines.
    OpResult takeMember(const TicketMember &m, bool hasLines, const QString &switchMessage);

    bool m_hasMember = false;
    TicketMember m_member;
    std::optional<Pending> m_pending;
};

// One ticket on the till: header, member, lines and running totals, and the entry
// state between a goods entry and its typed price or rate. Every change checks its
// input and either applies completely or returns the refusal and leaves the ticket as it
// was.
class SaleTicket : public TicketBase {
public:
    void start(const QString &ticketNumber, const QDateTime &when, const QString &tillNo, const QString &cashierName);

    // Refused while lines are on the ticket.
    OpResult setMember(const TicketMember &m);
    // True when the member earns points on this ticket (储值卡 only with points at sale).
    bool memberEarnsPoints(const TicketRules &rules) const;

    const QList<SaleLine> &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    Quantity totalQuantity() const { return m_totalQuantity; }
    std::int64_t countsTotal() const { return m_countsTotal; }
    Money total() const { return m_total; }
    Money retailTotal() const;       // Σ 原合计金额
    Money discountTotal() const;     // Σ 折让金额
    Money profitTotal() const;       // Σ 利润

    // The quantity field at a goods entry: no member, blank, not a number, not above 0.
    OpResult checkEntry(const QString &quantityText, Quantity *q) const;
    // The goods themselves: cancelled, no stock, a fractional quantity where counts (when
    // the entry takes counts at all) or points by quantity need whole ones.
    OpResult checkGoods(const TicketRules &rules, const GoodsItem &goods, Quantity q, bool takesCounts) const;

    // Adds goods priced by the rules (gift when asked). `categoryRate` as for PriceGoods.
    OpResult addPriced(const TicketRules &rules, const GoodsItem &goods, Quantity q, bool gift, double categoryRate);
    // Enter in the price field: completes pending goods, else re-prices the last line.
    OpResult enterPrice(const QString &text);
    // Enter in the rate field: completes pending goods, else re-rates the last line.
    OpResult enterRate(const QString &text);
    // Enter in the quantity field with lines present: re-quantifies the last line.
    OpResult changeLastQuantity(const TicketRules &rules, const QString &text);
    // F9: removes a line (0-based); false for an index out of range.
    bool removeLine(int index);
    void clearLines();
    // A line as it was stored (a parked ticket fetched back).
    void restoreLine(const SaleLine &line) { append(line); }

private:
    void append(const SaleLine &line);
    void replaceLast(const SaleLine &line);
    bool wholeQuantityNeeded(const TicketRules &rules, bool points, bool counts, std::int64_t countsLeft) const;

    QList<SaleLine> m_lines;
    Quantity m_totalQuantity;
    std::int64_t m_countsTotal = 0;
    Money m_total;
};

// The till's overrides need their own rights: a gift line 允许销售时指定赠送, a typed unit
// price 允许销售时指定单价, a typed rate 允许销售时指定折率. Posting and parking a ticket
// check them, whatever the window let through.
OpResult CheckTicketOverrides(const TDM &dm, const SaleTicket &ticket);

} // namespace vt
