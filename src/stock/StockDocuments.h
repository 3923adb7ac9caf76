#pragma once
#include "framework/Money.h"
#include "framework/OpResult.h"
#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

namespace vt {

class Database;
class Dialect;
class TDM;

// Stock documents: purchases and returns to suppliers, damage write-offs, stocktaking.
// Each posting, correction or deletion is one transaction holding the document row, the
// relative update of the goods row (库存数量 and its running totals) and the log entry, so
// two workstations posting against the same goods lose nothing.

inline const QString kInOutWriteRight = QStringLiteral("进货及退货管理_读写");
inline const QString kInOutBrowseRight = QStringLiteral("进货及退货管理_浏览");
inline const QString kDamageWriteRight = QStringLiteral("商品报损管理_读写");
inline const QString kDamageBrowseRight = QStringLiteral("商品报损管理_浏览");
inline const QString kCountWriteRight = QStringLiteral("商品盘点管理_读写");
inline const QString kCountBrowseRight = QStringLiteral("商品盘点管理_浏览");

// Largest quantity and unit price one line takes.
inline constexpr qint64 kMaxLineQuantity = 999999;
inline constexpr Money kMaxLinePrice = Money::fromCents(999999999);

// Shared messages of the goods entry fields.
inline const QString kMsgGoodsTextEmpty = QStringLiteral("输入的信息不能为空,请您重新输入");
inline const QString kMsgGoodsNotFound = QStringLiteral(
    "找不到与你输入的信息相关的[商品信息],请你重新输入\n您可以在这儿输入商品的|编号|名称|条形码|辅助条码|拼音简码|的信息进行确认");
inline const QString kMsgGoodsGone = QStringLiteral("从商品档案中已经找不到该商品信息，可能已经被删除了，请您重新输入");
inline const QString kMsgDocumentGone = QStringLiteral("该记录已经不存在，可能已经被删除了");

// Field names a refusal points at.
inline const QString kFieldGoods = QStringLiteral("goods");
inline const QString kFieldSupplier = QStringLiteral("supplier");
inline const QString kFieldQuantity = QStringLiteral("quantity");
inline const QString kFieldPrice = QStringLiteral("price");

// ---- purchases and returns ----

enum class InOut { Purchase, Return };

// Table and column names and the words of one kind.
struct InOutNames {
    QString table;      // 商品进货信息 / 商品退货信息
    QString quantity;   // 进货数 / 退货数
    QString price;      // 进货价 / 退货价
    QString total;      // 进货总额 / 退货总额
    QString date;       // 进货日期 / 退货日期
    QString word;       // 进货 / 退货
    QString caption;    // 进货信息 / 退货信息
    QString title;      // 商品进货信息 / 商品退货信息
    QString listCaption;// 进货管理 / 退货管理
};
const InOutNames &inOutNames(InOut kind);

inline const QString kMsgSupplierEmpty =
    QStringLiteral("供应商不能为空,请先选择本次进货的供应商,再进行进货的商品信息登记");
QString msgServiceInOut(InOut kind);          // 服务类 商品不能进行进货操作
QString msgInOutQuantityEmpty(InOut kind);    // 进货的数量不能为空,或是为零
QString msgInOutPriceEmpty(InOut kind);       // 进货价不能为空
inline const QString kMsgReturnAboveStock = QStringLiteral("退货数量不能大于库存数量");

struct InOutLine {
    InOut kind = InOut::Purchase;
    QString docNo;        // 单号, optional
    QString supplier;
    QString goodsNumber;  // 编号 of the found goods
    QString quantity;     // as typed
    QString price;        // as typed
    QDate date;           // invalid = today
};

struct InOutPosted {
    qint64 id = 0;
    QString docNo;        // 单号 stored: the one typed, or the next free one when another
                          // workstation's delivery holds it

    qint64 quantity = 0;
    Money price, total;
    qint64 stockAfter = 0;
    Money purchasePriceAfter;
};

// Posts one purchase or return line: the line, the goods' stock, 进货数量, 进货总额 and the
// weighted 进货价. A return above the stock is refused. The 单号 is this workstation's
// once its first line is posted; another workstation typing it gets the next free one.
OpResult PostInOutLine(TDM &dm, const InOutLine &line, InOutPosted *posted = nullptr);

// The weighted purchase price after a purchase (+q, +T) or a return (−q, −T) from stock s
// at price p: (p×s ± T)/(s ± q) rounded to cents; p itself when the new stock is not
// positive (the average of nothing is undefined).
Money WeightedPurchasePrice(Money p, qint64 s, qint64 q, Money t, InOut kind);

// The return price proposed for goods from a supplier by the parameter 退货时退货价的依据:
// 0 the goods' 进货价; 1 the last purchase price from this supplier; 2 the highest; the
// goods' price when there is no purchase from the supplier. Throws DbError.
Money ProposedReturnPrice(const Database &db, int mode, const QString &supplier, const QString &goodsNumber,
                          Money goodsPrice);

struct InOutCorrection {
    InOut kind = InOut::Purchase;
    qint64 id = 0;
    QString quantity;
    QString price;
    QString supplier;
    QDate date;           // invalid = keep
};
QString msgCorrectionQuantityEmpty(InOut kind);     // 进货数不能为空,请您重新输入
QString msgCorrectionQuantityNotPositive(InOut kind);
QString msgCorrectionPriceEmpty(InOut kind);
QString msgCorrectionPriceNotPositive(InOut kind);

// Corrects a line: the goods' stock, 进货数量 and 进货总额 move by the difference between
// the new and the stored line; 进货价 stays.
OpResult CorrectInOutLine(TDM &dm, const InOutCorrection &c);

// Deletes a line and takes it back off the goods (stock, 进货数量, 进货总额).
OpResult DeleteInOutLine(TDM &dm, InOut kind, qint64 id);

// ---- damage ----

inline const QString kMsgServiceDamage = QStringLiteral("服务类 的商品没有库存管理的需要,不能进行报损操作");
inline const QString kMsgDamageQuantityEmpty = QStringLiteral("报损的数量不能为空,或是为零");
inline const QString kMsgDamageAboveStock = QStringLiteral("报损的数量不能大于当前库存数量");
inline const QString kMsgDamageDone = QStringLiteral("报损操作完成");
inline const QString kMsgDamageCorrectionNegative = QStringLiteral("报损的数量不能小于0,报损修改失败!");
inline const QString kMsgDamageCorrectionGoodsGone = QStringLiteral(
    "从商品档案中已经找不到该商品信息，可以已经被删除了，所以也没法进行报损信息的修改");
inline const QString kMsgDamageCorrectionAboveStock =
    QStringLiteral("新的报损数量超过了当前该商品已有的库存数量，没法修改");

struct DamageLine {
    QString goodsNumber;
    QString quantity;
    QDate date;
};
OpResult PostDamage(TDM &dm, const DamageLine &line, qint64 *newId = nullptr);
// Sets a write-off's quantity; the goods take the difference back.
OpResult CorrectDamage(TDM &dm, qint64 id, const QString &newQuantity);

// ---- stocktaking ----

inline const QString kMsgServiceCount = QStringLiteral("服务类 的商品没有库存管理的需要,不能进行盘点操作");
inline const QString kMsgStocktakingEmpty = QStringLiteral("盘点的数量不能为空");
inline const QString kMsgCountNegative = QStringLiteral("盘点的数量不能小于零");
inline const QString kMsgCountDone = QStringLiteral("盘点操作完成");
inline const QString kMsgCountCorrectionNegative = QStringLiteral("实际盘点库存数量不能小于零,请您重新输入");
inline const QString kMsgCountCorrectionGoodsGone = QStringLiteral(
    "从商品档案中已经找不到该商品信息，可以已经被删除了，所以也没法进行盘点信息的修改");

// Gain valued at the retail price, loss at the purchase price; at most one is non-zero.
struct CountDifference {
    qint64 gain = 0, loss = 0;
    Money gainAmount, lossAmount;
};
CountDifference CountDifferenceOf(qint64 recorded, qint64 counted, Money purchasePrice, Money retailPrice);

struct CountLine {
    QString goodsNumber;
    QString counted;
    QDate date;
};
struct CountPosted {
    qint64 id = 0;
    qint64 recorded = 0, counted = 0;
    CountDifference difference;
};
// Records a count: the goods' stock becomes the counted quantity, the difference is booked
// as gain or loss. The recorded stock is the one at posting time.
OpResult PostCount(TDM &dm, const CountLine &line, CountPosted *posted = nullptr);
// Sets a count's counted quantity; gain and loss are recomputed against the row's own
// recorded stock and prices, and the goods take the difference.
OpResult CorrectCount(TDM &dm, qint64 id, const QString &newCounted);

// The condition on 商品档案 of the goods not counted from d1 to d2 and registered by d2
// (program-made date literals only).
QString NotCountedCondition(const Dialect &d, const QDate &d1, const QDate &d2);
inline const QString kMsgPeriodStartEmpty = QStringLiteral("开始日期不能为空，请您重新输入");
inline const QString kMsgPeriodEndEmpty = QStringLiteral("结束日期不能为空，请您重新输入");
inline const QString kMsgPeriodReversed = QStringLiteral("开始日期不能大于结束，请您重新输入");
OpResult CheckCountPeriod(const QDate &d1, const QDate &d2);

// A whole quantity as typed: digits only (blanks around allowed), at most kMaxLineQuantity.
std::optional<qint64> ParseQuantity(const QString &text);
// "12", "12.5": the plain decimal of a log entry.
QString PlainDecimal(Money m);

} // namespace vt
