/*
 * Tests the goods catalogue end to end against a test database: saving new and edited goods,
 * refusing bad input, cancelling, deleting and clearing stock, goods classes with their discount
 * rates, supplier renames, pinyin codes for imported rows and an Excel export and import round
 * trip. The GoodsDb fixture grants the rights these operations check and creates one goods class
 * and one service class before each test. Its helpers build an editor-style GoodsEdit, either new
 * through `fresh` or loaded through `editing`, pass it to SaveGoods, and read columns and log rows
 * back with plain SQL. Each TEST_P runs once for every database the VT_INSTANTIATE_DB_TEST
 * instantiation supplies.
 */
#include "app/TDM.h"
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelSource.h"
#include "framework/Money.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include "stock/GoodsDictionaries.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

// Fixture shared by all goods tests; every test starts from a fresh database with the two classes
// created in SetUp.
class GoodsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The save, class, discount and supplier functions refuse with "您没有这个权限!" unless their
        // right flag is set, so all of them are switched on here and individual tests switch one
        // off to check the refusal.
        for (const QString &r : {kGoodsWriteRight, kPurchasePriceRight, kGoodsClassRight, kCategoryDiscountRight,
                                 QStringLiteral("供应商信息设置")})
            dm().CurrentRights.flags[r] = true;
        // 饮料 under kAttrGoods is the class `fresh` assigns, and 美发 under kAttrService is the class
        // of the other attribute that the class-mismatch case and the category tests rely on.
        ASSERT_TRUE(SaveGoodsClass(dm(), 0, kAttrGoods, QStringLiteral("饮料")).ok);
        ASSERT_TRUE(SaveGoodsClass(dm(), 0, kAttrService, QStringLiteral("美发")).ok);
    }
    // New goods as the editor would save them.
    GoodsEdit fresh(const QString &number, const QString &name, const QString &barcode = {})
    {
        // Starts from NewGoodsDefaults so every column the editor would fill has a value, then
        // overrides only what the tests vary. Retail 3.50 and purchase price 2 leave room for the
        // minimum-price case 3.51, which lies above retail.
        GoodsEdit e;
        e.values = NewGoodsDefaults(dm(), kAttrGoods);
        e.values[QStringLiteral("编号")] = number;
        e.values[QStringLiteral("名称")] = name;
        e.values[QStringLiteral("条形码")] = barcode;
        e.values[QStringLiteral("类型")] = QStringLiteral("饮料");
        e.values[QStringLiteral("零售价")] = QStringLiteral("3.50");
        e.values[QStringLiteral("进货价")] = QStringLiteral("2");
        return e;
    }
    // Saves a fresh row and returns its new ID. A failed save is reported through EXPECT rather
    // than ASSERT, so the test continues with an ID of 0.
    qint64 add(const QString &number, const QString &name, const QString &barcode = {})
    {
        qint64 id = 0;
        const OpResult r = SaveGoods(dm(), fresh(number, name, barcode), &id);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return id;
    }
    GoodsEdit editing(qint64 id)
    {
        // `original` holds the row as loaded and `values` starts as an identical copy, so a test
        // changes only the fields it edits. ID is removed from `values` because the row is
        // addressed through `e.id`, not through an edited field.
        GoodsEdit e;
        e.id = id;
        e.original = LoadGoods(db(), id);
        e.values = e.original;
        e.values.remove(QStringLiteral("ID"));
        return e;
    }
    QVariant col(qint64 id, const QString &column)
    {
        // The column name is spliced into the SQL text with arg(), so callers pass only fixed
        // column names; the ID is bound as a parameter.
        return db().scalar(QStringLiteral("SELECT %1 FROM 商品档案 WHERE ID=?").arg(column), {id});
    }
    int count(const QString &sql, const QVariantList &binds = {}) { return db().scalar(sql, binds).toInt(); }
    // Counts log rows whose 事件 equals the text exactly, so the expected strings must match
    // punctuation and spacing character for character.
    int logCount(const QString &text) { return count(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"), {text}); }
};

TEST_P(GoodsDb, NewGoodsAreNumberedWithTheShopPrefixAndGetTheirPinyinCode)
{
    // With shop prefix 08, new numbers are the prefix followed by a seven-digit sequence, so the
    // first is 080000001 and the next after saving it is 080000002.
    dm().params.店铺编号 = QStringLiteral("08");
    const GoodsRow d = NewGoodsDefaults(dm(), kAttrService);
    EXPECT_EQ(d.value(QStringLiteral("编号")).toString(), QStringLiteral("080000001"));
    // Service goods default to taking part in 计次 while ordinary goods do not, as the final check
    // of this block shows.
    EXPECT_TRUE(d.value(QStringLiteral("是否参与计次")).toBool());
    EXPECT_TRUE(d.value(QStringLiteral("是否参与积分")).toBool());
    EXPECT_EQ(d.value(QStringLiteral("零售价")).toString(), QStringLiteral("0.00"));
    EXPECT_FALSE(NewGoodsDefaults(dm(), kAttrGoods).value(QStringLiteral("是否参与计次")).toBool());

    GoodsEdit e = fresh(d.value(QStringLiteral("编号")).toString(), QStringLiteral(" 可口可乐 500ml "));
    // Removing 拼音简码 makes the save derive the code from the name. The surrounding spaces are
    // trimmed before storage, and the expected code KKKL500ML keeps the digits and Latin letters
    // uppercased with the space dropped.
    e.values.remove(QStringLiteral("拼音简码"));
    qint64 id = 0;
    ASSERT_TRUE(SaveGoods(dm(), e, &id).ok);
    EXPECT_EQ(col(id, QStringLiteral("名称")).toString(), QStringLiteral("可口可乐 500ml"));
    EXPECT_EQ(col(id, QStringLiteral("拼音简码")).toString(), QStringLiteral("KKKL500ML"));
    // Money is compared as exact cents: the 3.50 typed in `fresh` is stored as 350 cents.
    EXPECT_EQ(Money::fromVariant(col(id, QStringLiteral("零售价"))), Money::fromCents(350));
    EXPECT_FALSE(col(id, QStringLiteral("是否注销")).toBool());
    EXPECT_EQ(NewGoodsNumber(dm()), QStringLiteral("080000002"));
    EXPECT_EQ(logCount(QStringLiteral("添加新的[商品信息],属性：普通商品;编号：080000001;名称：可口可乐 500ml")), 1);
    EXPECT_EQ(dm().PostFlag, QStringLiteral("P"));
}

TEST_P(GoodsDb, BadInputIsRefusedWithItsMessageAndWritesNothing)
{
    add(QStringLiteral("0000001"), QStringLiteral("雪碧"), QStringLiteral("6901"));
    // The single existing row now has 条形码 6901 and 辅助条码 6902, so the last two cases check that a
    // barcode must be unique across both columns, each in either direction.
    db().run(QStringLiteral("UPDATE 商品档案 SET 辅助条码='6902'"));
    struct Case {
        const char *column;
        QVariant value;
        QString message;
        const char *field;
    };
    // Each case changes one column of an otherwise valid row and expects the exact message plus
    // the field name the editor would focus. "1e300" parses but is out of range, while "nan" and
    // "3,5" count as not numbers.
    const Case cases[] = {
        {"编号", QString(" "), kMsgGoodsNumberEmpty, "编号"},
        {"名称", QString(), kMsgGoodsNameEmpty, "名称"},
        {"属性", QString(), kMsgGoodsAttrEmpty, "属性"},
        {"类型", QString(), kMsgGoodsClassEmpty, "类型"},
        {"属性", QString("赠品"), kMsgGoodsAttrUnknown, "属性"},
        {"库存数量", QString(""), QStringLiteral("库存数量不能为空，请您重新输入"), "库存数量"},
        {"进货价", QString(""), QStringLiteral("进货价不能为空，请您重新输入"), "进货价"},
        {"零售价", QString(" "), QStringLiteral("零售价不能为空，请您重新输入"), "零售价"},
        {"最低售价", QVariant(), QStringLiteral("最低售价不能为空，请您重新输入"), "最低售价"},
        {"零售价", QString("3,5"), QStringLiteral("零售价必须是数字，请您重新输入"), "零售价"},
        {"进货价", QString("-1"), QStringLiteral("进货价不能小于0，请您重新输入"), "进货价"},
        {"库存下限", QString("-2"), QStringLiteral("库存下限不能小于0，请您重新输入"), "库存下限"},
        {"库存下限", QString("abc"), QStringLiteral("库存下限必须是数字，请您重新输入"), "库存下限"},
        {"库存数量", QString("1e300"), QStringLiteral("库存数量超出了允许的范围，请您重新输入"), "库存数量"},
        {"库存数量", QString("nan"), QStringLiteral("库存数量必须是数字，请您重新输入"), "库存数量"},
        {"最低售价", QString("3.51"), kMsgGoodsMinAboveRetail, "最低售价"},
        {"类型", QString("美发"), kMsgGoodsClassOtherAttr, "类型"},
        {"编号", QString("0000001"), kMsgGoodsNumberExists, "编号"},
        {"条形码", QString("6902"), kMsgGoodsBarcodeExists, "条形码"},
        {"辅助条码", QString("6901"), kMsgGoodsBarcodeExists, "辅助条码"},
    };
    for (const Case &c : cases) {
        // The row is rebuilt for every case so that only the column under test is wrong.
        GoodsEdit e = fresh(QStringLiteral("0000002"), QStringLiteral("芬达"));
        e.values[QString::fromUtf8(c.column)] = c.value;
        const OpResult r = SaveGoods(dm(), e);
        EXPECT_FALSE(r.ok) << c.column;
        EXPECT_EQ(r.message, c.message) << c.column;
        EXPECT_EQ(r.field, QString::fromUtf8(c.field)) << c.column;
    }
    // None of the refused saves wrote a row: only the one added at the start remains.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品档案")), 1);

    // A category unknown to 商品类型 (older or imported data) is kept; an empty 库存下限 is 0.
    GoodsEdit e = fresh(QStringLiteral("0000002"), QStringLiteral("芬达"));
    e.values[QStringLiteral("类型")] = QStringLiteral("未分类");
    e.values[QStringLiteral("库存下限")] = QString();
    e.values[QStringLiteral("最低售价")] = QStringLiteral("3.5");
    qint64 id = 0;
    // This save also shows a 最低售价 equal to the retail price (3.5 against 3.50) is accepted; only a
    // higher one is refused.
    ASSERT_TRUE(SaveGoods(dm(), e, &id).ok);
    EXPECT_EQ(col(id, QStringLiteral("库存下限")).toDouble(), 0.0);

    // Without the purchase-price right nothing is saved.
    dm().CurrentRights.flags[kPurchasePriceRight] = false;
    // Only the purchase-price right is withdrawn here, and the save is refused as a whole rather
    // than stored without its prices.
    EXPECT_EQ(SaveGoods(dm(), fresh(QStringLiteral("0000003"), QStringLiteral("可乐"))).message, QStringLiteral("您没有这个权限!"));
}

TEST_P(GoodsDb, QuotesAndWildcardsInNamesAreData)
{
    // The name mixes an apostrophe, double quotes, a percent sign, an underscore and a backslash,
    // which would break naive SQL quoting or LIKE patterns, and each must come back unchanged.
    const QString name = QStringLiteral("O'Neil \"50%_off\" \\ 酒");
    const qint64 id = add(QStringLiteral("A'1"), name, QStringLiteral("69'01"));
    EXPECT_EQ(col(id, QStringLiteral("名称")).toString(), name);
    EXPECT_EQ(col(id, QStringLiteral("编号")).toString(), QStringLiteral("A'1"));
    // For this name the expected code drops the apostrophe, spaces, underscore and backslash,
    // keeps the double quotes, digits and percent sign, and turns 酒 into J.
    EXPECT_EQ(col(id, QStringLiteral("拼音简码")).toString(), QStringLiteral("ONEIL\"50%OFF\"J"));
    // A name without any letter the code keeps gives an empty code.
    GoodsEdit e = fresh(QStringLiteral("0000009"), QStringLiteral("，。😀"));
    e.values.remove(QStringLiteral("拼音简码"));
    qint64 other = 0;
    ASSERT_TRUE(SaveGoods(dm(), e, &other).ok);
    EXPECT_EQ(col(other, QStringLiteral("拼音简码")).toString(), QString());
}

TEST_P(GoodsDb, AnEditCarriesTheIdentityIntoDocumentsWhereNumberAndNameMatch)
{
    const qint64 id = add(QStringLiteral("0000001"), QStringLiteral("雪碧"), QStringLiteral("6901"));
    // One sale line of this item, one of an item once registered under the same number
    // with another name, and a stock-in line.
    db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,商品编号,商品名称,商品条形码,商品属性,数量) VALUES "
                            "('s1','0000001','雪碧','6901','普通商品',1),('s2','0000001','旧雪碧','6901','普通商品',1)"));
    // Each of these tables holds a document line keyed by the same number and name, so the save is
    // expected to rewrite all three of them.
    db().run(QStringLiteral("INSERT INTO 商品进货信息 (单号,商品编号,商品名称,商品条形码,进货数) VALUES ('i1','0000001','雪碧','6901',5)"));
    db().run(QStringLiteral("INSERT INTO 会员积分送礼信息 (商品编号,商品名称) VALUES ('0000001','雪碧')"));
    // A sale made while the editor is open.
    GoodsEdit e = editing(id);
    // Simulates a sale posted between loading the editor and saving. The editor's copy still shows
    // the old stock and sales count.
    db().run(QStringLiteral("UPDATE 商品档案 SET 库存数量=库存数量-1, 销售数量=1 WHERE ID=?"), {id});

    e.values[QStringLiteral("条形码")] = QStringLiteral("6909");
    e.values[QStringLiteral("名称")] = QStringLiteral("雪碧 330ml");
    ASSERT_TRUE(SaveGoods(dm(), e).ok);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售单信息 WHERE 商品条形码='6909' AND 商品名称='雪碧 330ml'")), 1);
    // The s2 line shares the number but not the name, so it keeps its old barcode: the save
    // updates only lines where both number and name match the goods as loaded.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售单信息 WHERE 商品名称='旧雪碧' AND 商品条形码='6901'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品进货信息 WHERE 商品条形码='6909'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员积分送礼信息 WHERE 商品名称='雪碧 330ml'")), 1);
    // The sale's stock and totals survive the edit; the operator's own stock change is written.
    EXPECT_EQ(col(id, QStringLiteral("库存数量")).toDouble(), -1.0);
    EXPECT_EQ(col(id, QStringLiteral("销售数量")).toDouble(), 1.0);
    e = editing(id);
    e.values[QStringLiteral("库存数量")] = QStringLiteral("12");
    ASSERT_TRUE(SaveGoods(dm(), e).ok);
    EXPECT_EQ(col(id, QStringLiteral("库存数量")).toDouble(), 12.0);
    // Both edits carry the same description because the name after the first edit is the one
    // logged, so exactly two matching log rows are expected.
    EXPECT_EQ(logCount(QStringLiteral("修改[商品信息],属性：普通商品;编号：0000001;名称：雪碧 330ml")), 2);

    // An edited row is not its own duplicate; its own old shared codes stay acceptable.
    const qint64 other = add(QStringLiteral("0000002"), QStringLiteral("芬达"));
    // The second goods now shares barcode 6909 with the first. Saving it with only its name
    // changed must pass, because an unchanged code the row already held is not checked against
    // others.
    db().run(QStringLiteral("UPDATE 商品档案 SET 条形码='6909' WHERE ID=?"), {other});
    e = editing(other);
    e.values[QStringLiteral("名称")] = QStringLiteral("芬达橙");
    EXPECT_TRUE(SaveGoods(dm(), e).ok);
    e = editing(other);
    e.values[QStringLiteral("编号")] = QStringLiteral("0000001");
    EXPECT_EQ(SaveGoods(dm(), e).message, kMsgGoodsNumberExists);
}

TEST_P(GoodsDb, AFailingDocumentUpdateLeavesTheGoodsAsTheyWere)
{
    const qint64 id = add(QStringLiteral("0000001"), QStringLiteral("雪碧"));
    // The extra table's CHECK allows names of at most four characters, and it holds a line
    // matching the goods' number and name, so carrying the seven-character new name into it fails.
    db().run(QStringLiteral("CREATE TABLE 商品借出 (ID INTEGER, 商品编号 VARCHAR(20), 商品名称 VARCHAR(4) CHECK (length(商品名称) <= 4))"));
    db().run(QStringLiteral("INSERT INTO 商品借出 VALUES (1, '0000001', '雪碧')"));
    GoodsEdit e = editing(id);
    e.values[QStringLiteral("名称")] = QStringLiteral("雪碧柠檬味汽水");
    // The failure in the document update undoes the whole save: the goods row keeps its old name
    // and no edit is logged.
    EXPECT_FALSE(SaveGoods(dm(), e).ok);
    EXPECT_EQ(col(id, QStringLiteral("名称")).toString(), QStringLiteral("雪碧"));
    EXPECT_EQ(logCount(QStringLiteral("修改[商品信息],属性：普通商品;编号：0000001;名称：雪碧柠檬味汽水")), 0);
}

TEST_P(GoodsDb, CancelRestoreDeleteAndClearStock)
{
    const qint64 a = add(QStringLiteral("0000001"), QStringLiteral("雪碧"));
    const qint64 b = add(QStringLiteral("0000002"), QStringLiteral("芬达"));
    db().run(QStringLiteral("UPDATE 商品档案 SET 库存数量=7"));

    // ID 999 does not exist and is ignored; the call still succeeds and exactly the two real rows
    // are cancelled.
    ASSERT_TRUE(SetGoodsCancelled(dm(), {a, b, 999}, true).ok);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品档案 WHERE 是否注销=?"), {true}), 2);
    EXPECT_EQ(logCount(QStringLiteral("注销[商品信息],属性：普通商品;编号：0000002;名称：芬达")), 1);
    ASSERT_TRUE(SetGoodsCancelled(dm(), {b}, false).ok);
    EXPECT_FALSE(col(b, QStringLiteral("是否注销")).toBool());
    EXPECT_EQ(logCount(QStringLiteral("注销恢复[商品信息],属性：普通商品;编号：0000002;名称：芬达")), 1);

    // Clearing resets 库存数量 to 0 on every row, the restored and the still-cancelled one alike,
    // since both had 7.
    const OpResult cleared = ClearGoodsStock(dm());
    ASSERT_TRUE(cleared.ok);
    EXPECT_EQ(cleared.message, kMsgGoodsClearDone);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品档案 WHERE 库存数量<>0")), 0);

    ASSERT_TRUE(DeleteGoods(dm(), a).ok);
    EXPECT_EQ(logCount(QStringLiteral("删除[商品信息],属性：普通商品;编号：0000001;名称：雪碧")), 1);
    // A second delete of the same ID reports the row as already gone rather than succeeding
    // silently.
    EXPECT_EQ(DeleteGoods(dm(), a).message, QStringLiteral("该记录已经不存在，可能已被其他用户删除"));

    dm().CurrentRights.flags[kGoodsWriteRight] = false;
    // The three calls in the braced list run left to right, so each one is refused without the
    // right and none of them changes data.
    for (const OpResult &r : {DeleteGoods(dm(), b), SetGoodsCancelled(dm(), {b}, true), ClearGoodsStock(dm())})
        EXPECT_EQ(r.message, QStringLiteral("您没有这个权限!"));
}

TEST_P(GoodsDb, CategoriesKeepTheirDiscountRowAndRenamesReachGoodsAndDocuments)
{
    const qint64 id = add(QStringLiteral("0000001"), QStringLiteral("雪碧"));
    db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,商品编号,商品名称,商品属性,商品类型) VALUES "
                            "('s1','0000001','雪碧','普通商品','饮料'),('s2','9','洗发','服务类','饮料')"));
    // The test relies on the 饮料 class from SetUp coming first in this list and 美发 second.
    const QList<GoodsClass> classes = ListGoodsClasses(db());
    ASSERT_EQ(classes.size(), 2);
    const qint64 drinks = classes[0].id;
    const QList<CategoryDiscount> service = ListCategoryDiscounts(db(), kAttrService);
    ASSERT_EQ(service.size(), 1);
    EXPECT_EQ(service[0].name, QStringLiteral("美发"));
    // Creating a class also creates its discount row, with a default rate of 100.
    EXPECT_EQ(service[0].rate, 100.0);

    // The name is trimmed before the duplicate check, so " 饮料 " collides with the existing 饮料.
    EXPECT_EQ(SaveGoodsClass(dm(), 0, kAttrGoods, QStringLiteral(" 饮料 ")).message, kMsgClassExists);
    EXPECT_EQ(SaveGoodsClass(dm(), 0, QString(), QStringLiteral("x")).message, kMsgClassAttrEmpty);
    EXPECT_EQ(SaveGoodsClass(dm(), 0, kAttrGoods, QString()).message, kMsgClassNameEmpty);
    // Renaming 美发 onto an existing name is refused for edits too, not only for new classes.
    EXPECT_EQ(SaveGoodsClass(dm(), classes[1].id, kAttrGoods, QStringLiteral("饮料")).message, kMsgClassExists);
    // Its goods hold the category to its attribute.
    EXPECT_EQ(SaveGoodsClass(dm(), drinks, kAttrService, QStringLiteral("饮料")).message, kMsgClassAttrInUse);

    // Renaming reaches the goods rows and sale lines of the same attribute. The 服务类 line that also
    // says 饮料 stays unchanged, as the check on the line after next shows.
    ASSERT_TRUE(SaveGoodsClass(dm(), drinks, kAttrGoods, QStringLiteral("酒水饮料")).ok);
    EXPECT_EQ(col(id, QStringLiteral("类型")).toString(), QStringLiteral("酒水饮料"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售单信息 WHERE 商品类型='酒水饮料'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售单信息 WHERE 商品类型='饮料' AND 商品属性='服务类'")), 1);
    const QList<CategoryDiscount> goods = ListCategoryDiscounts(db(), kAttrGoods);
    ASSERT_EQ(goods.size(), 1);
    EXPECT_EQ(goods[0].name, QStringLiteral("酒水饮料"));
    EXPECT_EQ(logCount(QStringLiteral("修改[商品类型]信息,类型名称：酒水饮料")), 1);

    // Rates: empty is 100; out of range refused.
    struct RateCase {
        QVariant in;
        QString message;
        double stored;
    };
    // A null input is stored as 100; zero, negatives and values above 100 are refused; the Chinese
    // numeral is not a number. `stored` is compared only when the save succeeded.
    for (const RateCase &c : {RateCase{QString("85.5"), {}, 85.5}, RateCase{QVariant(), {}, 100},
                              RateCase{QString("0"), kMsgRateNotPositive, 0}, RateCase{QString("-5"), kMsgRateNotPositive, 0},
                              RateCase{QString("100.01"), kMsgRateAbove100, 0}, RateCase{QString("九五"), kMsgRateNotNumber, 0}}) {
        double stored = -1;
        const OpResult r = SaveCategoryDiscount(dm(), goods[0].id, c.in, &stored);
        EXPECT_EQ(r.message, c.message) << c.in.toString().toStdString();
        if (r.ok)
            EXPECT_EQ(stored, c.stored);
    }
    // Only the 85.5 save produces this log text; the following save of 100 logs its own rate.
    EXPECT_EQ(logCount(QStringLiteral("修改[销售分类打折信息]信息,类型属性：普通商品；类型名称：酒水饮料；打折率：85.5")), 1);

    ASSERT_TRUE(DeleteGoodsClass(dm(), classes[1].id).ok);
    // Deleting a class removes its discount row as well.
    EXPECT_TRUE(ListCategoryDiscounts(db(), kAttrService).isEmpty());
    EXPECT_EQ(logCount(QStringLiteral("删除[商品类型]，类型名称：美发")), 1);
}

TEST_P(GoodsDb, SupplierRenameReachesGoodsAndStockDocuments)
{
    const DictionaryKind &k = ProviderDictionary();
    qint64 sid = 0;
    // The extra values are stored in the order of the dictionary kind's extraColumns, so index 1
    // is the second extra column.
    ASSERT_TRUE(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("甲公司"), &sid,
                                    {QStringLiteral("北京"), QStringLiteral("张三"), QStringLiteral("010-1")}).ok);
    QList<DictionaryEntry> rows = ListDictionary(db(), k);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].extra.value(1), QStringLiteral("张三"));
    EXPECT_EQ(rows[0].extra.size(), k.extraColumns.size());

    GoodsEdit e = fresh(QStringLiteral("0000001"), QStringLiteral("雪碧"));
    e.values[QStringLiteral("供应商")] = QStringLiteral("甲公司");
    qint64 gid = 0;
    ASSERT_TRUE(SaveGoods(dm(), e, &gid).ok);
    db().run(QStringLiteral("INSERT INTO 商品进货信息 (单号,供应商) VALUES ('i1','甲公司')"));

    // Only the first extra value is passed, and the second one reads back empty afterwards, so
    // extras left out are cleared rather than kept. The new name reaches the goods row and the
    // stock-in line that carried the old one.
    ASSERT_TRUE(SaveDictionaryEntry(dm(), k, sid, QStringLiteral("甲公司（北京）"), nullptr, {QStringLiteral("北京市")}).ok);
    EXPECT_EQ(col(gid, QStringLiteral("供应商")).toString(), QStringLiteral("甲公司（北京）"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品进货信息 WHERE 供应商='甲公司（北京）'")), 1);
    rows = ListDictionary(db(), k);
    EXPECT_EQ(rows[0].extra.value(0), QStringLiteral("北京市"));
    EXPECT_EQ(rows[0].extra.value(1), QString());
    EXPECT_EQ(logCount(QStringLiteral("修改[供货商信息],名称：甲公司（北京）")), 1);
    // A new entry whose name equals the renamed one is refused with the supplier-specific message.
    EXPECT_EQ(SaveDictionaryEntry(dm(), k, 0, QStringLiteral("甲公司（北京）")).message, QStringLiteral("该供应商名称已经存在，请你重新输入"));
}

TEST_P(GoodsDb, ImportedRowsGetTheirMissingPinyinCodes)
{
    // Rows 1 and 2 lack a code (NULL and empty), row 3 already has one and must be kept, and row
    // 4's name is only punctuation, so its code stays empty. That row is not counted, which makes
    // `filled` 2.
    db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,拼音简码) VALUES ('1','绿茶',NULL),('2','红茶',''),('3','奶茶','NC1'),('4','，',NULL)"));
    int filled = 0;
    ASSERT_TRUE(FillMissingGoodsPinyin(dm(), &filled).ok);
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 编号='1'")).toString(), QStringLiteral("LC"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 编号='3'")).toString(), QStringLiteral("NC1"));
}

VT_INSTANTIATE_DB_TEST(GoodsDb);

// The catalogue leaves through an export of the list's columns and comes back through the
// list's import settings, into a shop of its own numbering.
TEST_P(GoodsDb, CatalogueExportedAndImportedComesBackWhole)
{
    // Besides the usual columns this row carries a distinct minimum price, a fractional stock and
    // a false discount flag, so the round trip shows that decimals and booleans survive the sheet.
    GoodsEdit e = fresh(QStringLiteral("0000001"), QStringLiteral("可口可乐"), QStringLiteral("6901"));
    e.values[QStringLiteral("最低售价")] = QStringLiteral("3.05");
    e.values[QStringLiteral("库存数量")] = QStringLiteral("12.5");
    e.values[QStringLiteral("是否参与打折")] = false;
    ASSERT_TRUE(SaveGoods(dm(), e).ok);
    add(QStringLiteral("0000002"), QStringLiteral("O'Neil 啤酒"), QStringLiteral("6902"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("商品信息.xlsx"));
    // The export selects exactly GoodsColumns in 编号 order, which are the columns
    // GoodsImportSettings reads back.
    SqlRowSource source(db(), QStringLiteral("SELECT ") + GoodsColumns().join(QLatin1Char(',')) +
                                  QStringLiteral(" FROM 商品档案 ORDER BY 编号"));
    ExcelExportOptions out;
    out.fileName = file;
    out.title = QStringLiteral("商品信息");
    ASSERT_TRUE(ExportToExcel(source, out).ok);

    // Back into this shop: the numbered rows update, nothing doubles.
    db().run(QStringLiteral("UPDATE 商品档案 SET 名称='旧名', 零售价=0"));
    ExcelImportRequest in;
    in.fileName = file;
    in.sheet = ExcelSheetNames(file).value(0);
    in.mode = ExcelImportMode::AddOrUpdate;
    in.keyFields = {QStringLiteral("编号")};
    in.columnMap.insert(QStringLiteral("拼音简码"), QString());   // codes are made anew
    // AddOrUpdate keyed on 编号 updates the two existing rows in place; the final count of 2 shows
    // that no row was added.
    const ExcelImportResult r = ImportFromExcel(db(), GoodsImportSettings(dm()), in);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.updated, 2);
    const qint64 cola = db().scalar(QStringLiteral("SELECT ID FROM 商品档案 WHERE 编号='0000001'")).toLongLong();
    EXPECT_EQ(col(cola, QStringLiteral("名称")).toString(), QStringLiteral("可口可乐"));
    EXPECT_EQ(Money::fromVariant(col(cola, QStringLiteral("零售价"))), Money::fromCents(350));
    EXPECT_EQ(Money::fromVariant(col(cola, QStringLiteral("最低售价"))), Money::fromCents(305));
    EXPECT_EQ(col(cola, QStringLiteral("库存数量")).toDouble(), 12.5);
    EXPECT_FALSE(col(cola, QStringLiteral("是否参与打折")).toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 商品档案")), 2);

    // Into an empty shop with a prefix of its own: the sheet keeps its numbers, codes are made.
    db().run(QStringLiteral("DELETE FROM 商品档案"));
    dm().params.店铺编号 = QStringLiteral("09");
    in.mode = ExcelImportMode::AddAll;
    ASSERT_TRUE(ImportFromExcel(db(), GoodsImportSettings(dm()), in).ok);
    int filled = 0;
    ASSERT_TRUE(FillMissingGoodsPinyin(dm(), &filled).ok);
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 条形码='6902'")).toString(), QStringLiteral("ONEILPJ"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 名称 FROM 商品档案 WHERE 条形码='6902'")).toString(), QStringLiteral("O'Neil 啤酒"));
    EXPECT_EQ(NewGoodsNumber(dm()), QStringLiteral("090000001"));
}
