#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QVariant>

namespace vt {

class Database;
class TDM;

inline const QString kGoodsClassRight = QStringLiteral("商品类型设置");
inline const QString kCategoryDiscountRight = QStringLiteral("销售分类打折设置");

inline const QString kMsgClassAttrEmpty = QStringLiteral("商品属性不能为空，请你重新输入");
inline const QString kMsgClassNameEmpty = QStringLiteral("商品类型不能为空，请你重新输入");
inline const QString kMsgClassExists = QStringLiteral("该商品属性对应下的该商品类型名称已经存在，请你重新输入");
inline const QString kMsgClassAttrUnknown = QStringLiteral("商品属性只能是“普通商品”或“服务类”，请你重新选择");
inline const QString kMsgClassAttrInUse = QStringLiteral("该商品类型下已经登记了商品，不能更改它的商品属性");
inline const QString kMsgRateNotPositive = QStringLiteral("打折率不能小于或等于0，请您重新输入");
inline const QString kMsgRateAbove100 = QStringLiteral("打折率不能大于100，请您重新输入");
inline const QString kMsgRateNotNumber = QStringLiteral("打折率必须是数字，请您重新输入");

// One row of 商品类型.
struct GoodsClass {
    qint64 id = 0;
    QString attribute;   // 类型属性
    QString name;        // 类型名称
};

// Every category in ID order. Throws DbError.
QList<GoodsClass> ListGoodsClasses(const Database &db);

// Saves a new (id 0) or changed category (right 商品类型设置). Refuses an empty attribute
// (field 类型属性) or name (field 类型名称), an attribute other than the two, and a pair
// (attribute, name) another category has. One transaction: the row, its discount row in
// 销售分类打折信息 (created with rate 100 where missing, renamed with the category), and on
// a rename the new name in the goods of that category and in every document's 商品类型 of
// that attribute. A category whose goods exist keeps its attribute (a goods item must not
// end up in a category of the other attribute). The log entry follows the commit.
OpResult SaveGoodsClass(TDM &dm, qint64 id, const QString &attribute, const QString &name, qint64 *newId = nullptr);
// Deletes the category and its discount row; goods keep their 类型 text.
OpResult DeleteGoodsClass(TDM &dm, qint64 id);

// One row of 销售分类打折信息.
struct CategoryDiscount {
    qint64 id = 0;
    QString attribute;
    QString name;
    double rate = 100;
};

// The discount rows of one attribute in ID order. Throws DbError.
QList<CategoryDiscount> ListCategoryDiscounts(const Database &db, const QString &attribute);
// Stores a rate (right 销售分类打折设置): empty is 100; not a number, 0 or less, above 100
// refused with their messages. Logged. On success *stored receives the rate kept.
OpResult SaveCategoryDiscount(TDM &dm, qint64 id, const QVariant &rate, double *stored = nullptr);

} // namespace vt
