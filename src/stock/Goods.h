#pragma once
#include "framework/ExcelImport.h"
#include "framework/OpResult.h"
#include "framework/Schema.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace vt {

class Database;
class TDM;

// One row of 商品档案: column name -> value.
using GoodsRow = QVariantMap;

inline const QString kGoodsTable = QStringLiteral("商品档案");
// The two attributes: goods kept in stock, and services without stock.
inline const QString kAttrGoods = QStringLiteral("普通商品");
inline const QString kAttrService = QStringLiteral("服务类");

inline const QString kGoodsWriteRight = QStringLiteral("商品档案_读写");
inline const QString kGoodsBrowseRight = QStringLiteral("商品档案_浏览");
// Without it the purchase price and what reveals it are not shown, and goods are not saved.
inline const QString kPurchasePriceRight = QStringLiteral("查看进货价及利润");

// Messages of the goods editor, in the order the save checks them.
inline const QString kMsgGoodsNumberEmpty =
    QStringLiteral("编号不能为空，系统将自己为你重新分配一个，你也可以自己修改");
inline const QString kMsgGoodsNameEmpty = QStringLiteral("名称不能为空，请你重新输入");
inline const QString kMsgGoodsAttrEmpty = QStringLiteral("属性不能为空，请您重新输入");
inline const QString kMsgGoodsClassEmpty = QStringLiteral("类型不能为空，请您重新输入");
// "<column>" + this: 库存数量, 进货价, 零售价, 最低售价 left empty.
inline const QString kMsgGoodsEmptySuffix = QStringLiteral("不能为空，请您重新输入");
inline const QString kMsgGoodsNumberExists = QStringLiteral("该编号已经存在，请输入新的编号");
// Checks the first program lacked: each refusal names the field.
inline const QString kMsgGoodsAttrUnknown = QStringLiteral("属性只能是“普通商品”或“服务类”，请您重新选择");
inline const QString kMsgGoodsNotNumberSuffix = QStringLiteral("必须是数字，请您重新输入");
inline const QString kMsgGoodsNegativeSuffix = QStringLiteral("不能小于0，请您重新输入");
inline const QString kMsgGoodsTooLargeSuffix = QStringLiteral("超出了允许的范围，请您重新输入");
inline const QString kMsgGoodsMinAboveRetail = QStringLiteral("最低售价不能大于零售价，请您重新输入");
inline const QString kMsgGoodsClassOtherAttr = QStringLiteral("该类型不属于所选的商品属性，请您重新选择");
inline const QString kMsgGoodsBarcodeExists = QStringLiteral("该条形码已经被其他商品使用，请输入新的条形码");
inline const QString kMsgGoodsClearDone = QStringLiteral("商品清仓操作完毕");

// The editable and shown columns of 商品档案 in the grid's order (ID not included).
const QStringList &GoodsColumns();
// What the goods list sums over its whole filter, in the order of its status bar: stock,
// stock at purchase price, stock at retail price, stock-in quantity and amount; without
// the purchase prices only stock, retail value and stock-in quantity.
QStringList GoodsListSumItems(bool withPurchasePrices);
// The type of a column of 商品档案; Text for a name the table does not have.
ColType GoodsColumnType(const QString &column);

// The row with this ID, or an empty map. Throws DbError.
GoodsRow LoadGoods(const Database &db, qint64 id);
// Category names (类型名称 of 商品类型) of one attribute, trimmed, in ID order. Throws DbError.
QStringList GoodsClassNames(const Database &db, const QString &attribute);

// Next 编号 for new goods: the shop's 店铺编号 + a 7-digit counter ("0000001" first).
// Empty string when numbering fails.
QString NewGoodsNumber(TDM &dm);
// The number issued when goods are saved with an empty 编号: the same counter without the
// shop prefix. Empty string when numbering fails.
QString NewGoodsNumberWithoutPrefix(TDM &dm);

// Defaults of a new goods row: 编号 (NewGoodsNumber), 登记日期 today, 操作员, points and
// discounts on, count deduction on for services only, not cancelled, every price, stock
// and running total zero, 属性 as given.
GoodsRow NewGoodsDefaults(TDM &dm, const QString &attribute);
// Values an Excel import gives rows its sheet leaves out (the same flags and zeros).
QVariantMap ImportedGoodsDefaults(TDM &dm);
// How the goods list imports a sheet: rows without 编号 are numbered like new goods, the
// sheet must carry 编号, 条形码, 辅助条码 and 名称, rows are told apart by 编号.
ExcelImportSettings GoodsImportSettings(TDM &dm);

struct GoodsEdit {
    GoodsRow values;     // the editor's values (column -> value)
    qint64 id = 0;       // 0 = new row
    GoodsRow original;   // the row as it was when editing began (edited rows)
};

// Saves goods from the editor. Needs 商品档案_读写 and 查看进货价及利润.
// Checks, in this order (OpResult::field = the column to focus): 编号, 名称, 属性, 类型
// empty; 属性 not one of the two; 库存数量, 进货价, 零售价, 最低售价 empty; number fields
// that are not numbers, prices and 库存下限 below 0, 最低售价 above 零售价; a 类型 that exists
// only under the other attribute; a 编号 another row has; a 条形码 or 辅助条码 that another
// row carries as either of its barcodes. An empty 库存下限 is 0; 拼音简码 missing from the
// values is made from the name.
// One transaction: the insert or update, and for an edited row whose 编号, 名称, 条形码,
// 辅助条码 or 属性 changed, the new identity in every table that copies it (商品编号 …
// 商品属性) in the rows whose old number and old name both match. An edited row keeps its
// running totals, 是否注销, 登记日期 and 操作员 as stored; 库存数量 is written only when the
// operator changed it, so a sale made meanwhile is not undone. The log entry follows the
// commit; dm.PostFlag becomes "P". On success *newId receives the row's ID.
OpResult SaveGoods(TDM &dm, const GoodsEdit &edit, qint64 *newId = nullptr);

// Deletes the row and logs. Documents naming the goods keep their copies.
OpResult DeleteGoods(TDM &dm, qint64 id);

// 注销 (cancelled = true) or 恢复 the rows with these IDs, one log entry each, all in one
// transaction. Rows already gone are skipped.
OpResult SetGoodsCancelled(TDM &dm, const QList<qint64> &ids, bool cancelled);

// 清仓: the stock of every goods row becomes 0, cancelled ones included; logged.
OpResult ClearGoodsStock(TDM &dm);

// After an import: rows with a name but no 拼音简码 get the code of their name, so the
// goods lookup finds them by it. One transaction; returns the number of rows filled.
OpResult FillMissingGoodsPinyin(TDM &dm, int *filled = nullptr);

// After an upgrade that reads names by word: the rows whose 拼音简码 is still the code the
// earlier character-by-character reading made of their name get the code of today's
// reading; codes a shop typed or corrected by hand stay. One transaction; `changed` gets
// the number of rows whose code changed. The TDM form needs "商品档案_读写" and logs.
OpResult RecomputeGoodsPinyin(Database &db, int *changed);
OpResult RecomputeGoodsPinyin(TDM &dm, int *changed = nullptr);

} // namespace vt
