/*
 * Keeps goods categories (商品类型) and their sale discount rates (销售分类打折信息) in step. Saving a
 * category gives its (attribute, name) pair a discount row at rate 100 if none exists. Renaming
 * carries the new pair into discount rows, goods rows and other tables that copy the category.
 * Deleting drops the category and its discount row but leaves goods rows naming it. Database steps
 * run in one transaction; a DbError becomes a failed OpResult, and the log entry is written only
 * after the commit.
 */
#include "GoodsClasses.h"
#include "framework/Schema.h"
#include "framework/TextHelpers.h"
#include "Goods.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/UpdateEverywhere.h"
#include <QSqlQuery>
#include <cmath>

namespace vt {

namespace {

// True when db.scalar gives back a valid value; callers use this to test whether any row matches.
bool exists(const Database &db, const QString &sql, const QVariantList &binds)
{
    return db.scalar(sql, binds).isValid();
}

// Plain decimal text of a rate: "95", "87.5".
QString rateText(double rate)
{
    // 'g' with 15 significant digits drops trailing zeros and the exponent for ordinary rates:
    // 95.0 gives "95", 87.5 gives "87.5".
    return QString::number(rate, 'g', 15);
}

} // namespace

QList<GoodsClass> ListGoodsClasses(const Database &db)
{
    QList<GoodsClass> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,类型属性,类型名称 FROM 商品类型 ORDER BY ID"));
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed()});
    return out;
}

// An id of 0 adds a category; any other id edits that row. The checks run in order: right, empty
// attribute, empty name, attribute not one of the two, then the schema text check.
OpResult SaveGoodsClass(TDM &dm, qint64 id, const QString &attribute, const QString &name, qint64 *newId)
{
    if (!dm.HasRight(kGoodsClassRight))
        return OpResult::fail(kMsgNoRight);
    const QString attr = attribute.trimmed();
    const QString value = name.trimmed();
    if (attr.isEmpty())
        return OpResult::fail(kMsgClassAttrEmpty, QStringLiteral("类型属性"));
    if (value.isEmpty())
        return OpResult::fail(kMsgClassNameEmpty, QStringLiteral("类型名称"));
    if (attr != kAttrGoods && attr != kAttrService)
        return OpResult::fail(kMsgClassAttrUnknown, QStringLiteral("类型属性"));
    if (const OpResult r = schema::checkText(value, QStringLiteral("商品类型"), QStringLiteral("类型名称")); !r)
        return r;
    const bool adding = id == 0;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // An edit onto a pair another row has would merge two categories: refused as well.
        QString dup = QStringLiteral("SELECT ID FROM 商品类型 WHERE 类型属性=? AND 类型名称=?");
        QVariantList binds{attr, value};
        // When editing, the row's own ID is excluded, so saving an unchanged pair does not collide
        // with itself.
        if (!adding) {
            dup += QStringLiteral(" AND ID<>?");
            binds << id;
        }
        if (exists(db, dup, binds))
            return OpResult::fail(kMsgClassExists, QStringLiteral("类型名称"));

        if (adding) {
            QSqlQuery q = db.run(QStringLiteral("INSERT INTO 商品类型 (类型属性,类型名称) VALUES (?,?) RETURNING ID"), {attr, value});
            // If no ID comes back, id stays 0 and *newId receives 0.
            id = q.next() ? q.value(0).toLongLong() : 0;
            q.finish();
            // A discount row that already exists for this pair keeps its rate; only a missing one
            // is created at 100.
            if (!exists(db, QStringLiteral("SELECT ID FROM 销售分类打折信息 WHERE 类型属性=? AND 类型名称=?"), {attr, value}))
                db.run(QStringLiteral("INSERT INTO 销售分类打折信息 (类型属性,类型名称,打折率) VALUES (?,?,100)"), {attr, value});
        } else {
            QSqlQuery q = db.run(QStringLiteral("SELECT 类型属性,类型名称 FROM 商品类型 WHERE ID=?"), {id});
            if (!q.next())
                return OpResult::fail(kMsgRecordGone);
            const QString oldAttr = q.value(0).toString().trimmed();
            const QString oldName = q.value(1).toString().trimmed();
            q.finish();
            // Moving a category to the other attribute is refused while goods rows are filed under
            // the old pair. A rename within the same attribute is allowed.
            if (oldAttr != attr &&
                exists(db, QStringLiteral("SELECT ID FROM 商品档案 WHERE 类型=? AND 属性=?"), {oldName, oldAttr}))
                return OpResult::fail(kMsgClassAttrInUse, QStringLiteral("类型属性"));
            db.run(QStringLiteral("UPDATE 商品类型 SET 类型属性=?,类型名称=? WHERE ID=?"), {attr, value, id});
            // Discount rows follow the new pair. If the old pair had no discount row, the check
            // below creates one at 100.
            db.run(QStringLiteral("UPDATE 销售分类打折信息 SET 类型属性=?,类型名称=? WHERE 类型属性=? AND 类型名称=?"),
                   {attr, value, oldAttr, oldName});
            if (!exists(db, QStringLiteral("SELECT ID FROM 销售分类打折信息 WHERE 类型属性=? AND 类型名称=?"), {attr, value}))
                db.run(QStringLiteral("INSERT INTO 销售分类打折信息 (类型属性,类型名称,打折率) VALUES (?,?,100)"), {attr, value});
            // An empty old name is skipped, so goods with a blank 类型 are not all rewritten.
            if (oldName != value && !oldName.isEmpty()) {
                db.run(QStringLiteral("UPDATE 商品档案 SET 类型=? WHERE 类型=? AND 属性=?"), {value, oldName, oldAttr});
                // Of the tables carrying a 商品类型 column, only those that also carry 商品属性 are
                // updated. Matching on both columns leaves the same name under the other attribute
                // untouched.
                for (const QString &table :
                     TablesWithColumn(db, QStringLiteral("商品类型")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    if (!db.columnExists(table, QStringLiteral("商品属性")))
                        continue;
                    db.run(QStringLiteral("UPDATE %1 SET 商品类型=? WHERE 商品类型=? AND 商品属性=?").arg(Dialect::ident(table)),
                           {value, oldName, oldAttr});
                }
            }
        }
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog((adding ? QStringLiteral("添加新的[商品类型],类型名称：") : QStringLiteral("修改[商品类型]信息,类型名称：")) +
                         value);
    dm.PostFlag = QStringLiteral("P");
    if (newId)
        *newId = id;
    return OpResult::success();
}

// Goods rows that name the deleted category keep their 类型 text.
OpResult DeleteGoodsClass(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kGoodsClassRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    QString name;
    try {
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 类型属性,类型名称 FROM 商品类型 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgRecordGone);
        const QString attr = q.value(0).toString().trimmed();
        name = q.value(1).toString().trimmed();
        q.finish();
        // The pair must be read before the category row goes, because the discount row is found by
        // the pair rather than by ID.
        db.run(QStringLiteral("DELETE FROM 销售分类打折信息 WHERE 类型属性=? AND 类型名称=?"), {attr, name});
        db.run(QStringLiteral("DELETE FROM 商品类型 WHERE ID=?"), {id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(QStringLiteral("删除[商品类型]，类型名称：") + name);
    return OpResult::success();
}

QList<CategoryDiscount> ListCategoryDiscounts(const Database &db, const QString &attribute)
{
    QList<CategoryDiscount> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,类型属性,类型名称,打折率 FROM 销售分类打折信息 WHERE 类型属性=? ORDER BY ID"),
                         {attribute.trimmed()});
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                    q.value(3).isNull() ? 100.0 : q.value(3).toDouble()});
    return out;
}

// An empty or null rate means 100. Accepted rates lie in (0, 100]. For example, "87.5" is stored
// as 87.5, "0" is refused as not positive, "100.5" is refused as above 100, and "abc" is refused
// as not a number.
OpResult SaveCategoryDiscount(TDM &dm, qint64 id, const QVariant &rate, double *stored)
{
    if (!dm.HasRight(kCategoryDiscountRight))
        return OpResult::fail(kMsgNoRight);
    double r = 100;
    const QString t = rate.isNull() ? QString() : rate.toString().trimmed();
    if (!t.isEmpty()) {
        // Plain decimals only, as every rate field takes them ("1e1" or "１０" are not rates).
        bool ok = IsNumberText(t.startsWith(QLatin1Char('-')) ? t.mid(1) : t);
        r = ok ? t.toDouble(&ok) : 0;
        // Non-finite results are refused as not a number.
        if (!ok || !std::isfinite(r))
            return OpResult::fail(kMsgRateNotNumber, QStringLiteral("打折率"));
    }
    if (r <= 0)
        return OpResult::fail(kMsgRateNotPositive, QStringLiteral("打折率"));
    if (r > 100)
        return OpResult::fail(kMsgRateAbove100, QStringLiteral("打折率"));
    Database &db = dm.db();
    QString attr, name;
    try {
        Transaction tx(db);
        // The pair is read only for the log entry; the update itself goes by ID.
        QSqlQuery q = db.run(QStringLiteral("SELECT 类型属性,类型名称 FROM 销售分类打折信息 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgRecordGone);
        attr = q.value(0).toString().trimmed();
        name = q.value(1).toString().trimmed();
        q.finish();
        db.run(QStringLiteral("UPDATE 销售分类打折信息 SET 打折率=? WHERE ID=?"), {r, id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(QStringLiteral("修改[销售分类打折信息]信息,类型属性：%1；类型名称：%2；打折率：%3").arg(attr, name, rateText(r)));
    // *stored receives the rate actually written, which is 100 when the input was empty.
    if (stored)
        *stored = r;
    return OpResult::success();
}

} // namespace vt
