/*
 * Tests stock documents against a test database: purchase and return lines, damage write-offs,
 * stocktaking counts, their corrections and deletions, the proposed return price and the
 * not-counted filter. The StockDocsDb fixture inserts goods rows directly with all document totals
 * at zero, then each test posts through the StockDocuments functions and reads the goods row back
 * as a GoodsNow snapshot. The tests check the stock, the weighted purchase price, the running
 * quantity and money totals per document kind, the refusal messages and the log rows. A seeded
 * random walk checks that every goods row equals the sums of its documents, and a two-thread test
 * checks that concurrent stock moves from two connections are all kept.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "stock/StockDocuments.h"
#include "support/TestDb.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

using namespace vt;

namespace {

// Lets the tests write Chinese literals as UTF-8 char strings.
QString S(const char *u) { return QString::fromUtf8(u); }
// Dereferences the parse result without checking it, so it is only used with literals that are
// valid money.
Money M(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// Snapshot of one goods row: the quantities are rounded to whole numbers because every document
// here moves whole units, and the money fields are exact cents.
struct GoodsNow {
    qint64 stock = 0, inQty = 0, damageQty = 0, gainQty = 0, lossQty = 0;
    Money price, inTotal, damageTotal, gainTotal, lossTotal;
};

class StockDocsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The rights for stock in/out, damage and count are granted here;
        // BadLinesAreRefusedAndWriteNothing withdraws the stock in/out right to see the refusal.
        for (const QString &r : {kInOutWriteRight, kDamageWriteRight, kCountWriteRight})
            dm().CurrentRights.flags[r] = true;
        dm().CurrentOperatorName = S("张三");
    }
    // Inserts the row directly, not through SaveGoods, so its stock and price can be set freely
    // (negative stock included) and every accumulated total starts at 0. Name and barcode are
    // derived from the number, so 货G is the name the log checks expect for number G.
    void goods(const QString &number, qint64 stock, const char *price, const char *retail = "0",
               const QString &attr = S("普通商品"))
    {
        db().run(S("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,进货数量,进货总额,报损数量,报损总额,"
                   "盘盈数量,盘盈总额,盘亏数量,盘亏总额,登记日期,是否注销) VALUES (?,?,?,?,'食品',?,?,?,0,0,0,0,0,0,0,0,"
                   "'2024-01-01',?)"),
                 {number, S("货") + number, S("69") + number, attr, stock, M(price).toVariant(), M(retail).toVariant(),
                  false});
    }
    GoodsNow now(const QString &number)
    {
        // Selects the columns in the order the GoodsNow fields are filled below; the indices 0 to
        // 9 depend on it.
        QSqlQuery q = db().run(S("SELECT 库存数量,进货数量,报损数量,盘盈数量,盘亏数量,进货价,进货总额,报损总额,盘盈总额,盘亏总额 "
                                 "FROM 商品档案 WHERE 编号=?"),
                               {number});
        EXPECT_TRUE(q.next());
        GoodsNow g;
        g.stock = qRound64(q.value(0).toDouble());
        g.inQty = qRound64(q.value(1).toDouble());
        g.damageQty = qRound64(q.value(2).toDouble());
        g.gainQty = qRound64(q.value(3).toDouble());
        g.lossQty = qRound64(q.value(4).toDouble());
        g.price = Money::fromVariant(q.value(5));
        g.inTotal = Money::fromVariant(q.value(6));
        g.damageTotal = Money::fromVariant(q.value(7));
        g.gainTotal = Money::fromVariant(q.value(8));
        g.lossTotal = Money::fromVariant(q.value(9));
        return g;
    }
    OpResult in(InOut kind, const QString &number, const QString &q, const QString &price,
                const QString &supplier = S("甲供应商"), const QDate &date = {}, InOutPosted *out = nullptr)
    {
        // Every line posted through this helper carries document number NO.1, which the deletion
        // log check matches.
        return PostInOutLine(dm(), {kind, S("NO.1"), supplier, number, q, price, date}, out);
    }
    int rows(const QString &table) { return db().scalar(S("SELECT COUNT(*) FROM ") + table).toInt(); }
    int logs(const QString &like)
    {
        // Matches log rows by prefix, so a check can give only the start of an event text.
        return db().scalar(S("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE ?"), {like + S("%")}).toInt();
    }
};

// Purchases and returns move stock and the weighted price as the shop reckons it.
TEST_P(StockDocsDb, PurchaseAndReturnKeepTheWeightedPrice)
{
    // Each case posts one line into a new goods row with the given stock and price. For example,
    // 10 at 3.00 plus 10 at 5.00 gives 80.00 over 20 units, a price of 4.00; returning 10 at 5.00
    // from 20 at 4.00 leaves 30.00 over 10 units, 3.00. When the stock after the line is 0 the old
    // price stays.
    struct Case {
        const char *what;
        InOut kind;
        qint64 stock;
        const char *price, *q, *unit;
        qint64 stockAfter;
        const char *priceAfter;
    } cases[] = {
        {"purchase averages", InOut::Purchase, 10, "3.00", "10", "5.00", 20, "4.00"},
        {"return keeps the average", InOut::Return, 20, "4.00", "5", "4.00", 15, "4.00"},
        {"return at another price", InOut::Return, 20, "4.00", "10", "5.00", 10, "3.00"},
        {"return of the whole stock keeps the price", InOut::Return, 20, "4.00", "20", "9.00", 0, "4.00"},
        {"purchase rounds to cents", InOut::Purchase, 1, "1.00", "2", "1.01", 3, "1.01"},
        {"rounding half away from zero", InOut::Purchase, 1, "0.01", "1", "0.00", 2, "0.01"},
        {"purchase into stock -5 leaving 0 keeps the price", InOut::Purchase, -5, "2.00", "5", "3.00", 0, "2.00"},
        {"purchase from zero takes the new price", InOut::Purchase, 0, "2.00", "3", "1.11", 3, "1.11"},
    };
    int i = 0;
    // The rounding cases average 1.00 + 2 × 1.01 = 3.02 over 3 units, 1.0067, to 1.01, and 0.01 +
    // 0.00 over 2 units, 0.005, up to 0.01.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own goods number so the rows do not affect each other.
        const QString no = QString::number(++i);
        goods(no, c.stock, c.price);
        InOutPosted posted;
        ASSERT_TRUE(in(c.kind, no, S(c.q), S(c.unit), S("甲"), {}, &posted).ok);
        const GoodsNow g = now(no);
        EXPECT_EQ(g.stock, c.stockAfter);
        EXPECT_EQ(g.price.toString(), M(c.priceAfter).toString());
        // Returns are subtracted from 进货数量 and 进货总额, so both are checked against the line with the
        // sign of its kind.
        const qint64 sign = c.kind == InOut::Purchase ? 1 : -1;
        EXPECT_EQ(g.inQty, sign * S(c.q).toLongLong());
        EXPECT_EQ(g.inTotal, sign > 0 ? posted.total : -posted.total);
        EXPECT_EQ(posted.total, M(c.unit).times(S(c.q).toDouble()));
    }
    // Five purchase and three return cases, each posting one line into its own table.
    EXPECT_EQ(rows(S("商品进货信息")), 5);
    EXPECT_EQ(rows(S("商品退货信息")), 3);
    // The logged 进货总额 of 50 is the first case's 10 × 5.00.
    EXPECT_EQ(logs(S("添加新的[进货信息],商品属性：普通商品;商品编号：1;商品名称：货1;进货数量：10;进货总额：50")), 1);
    EXPECT_EQ(logs(S("添加新的[退货信息]")), 3);
}

// Refusals name the message and write nothing.
TEST_P(StockDocsDb, BadLinesAreRefusedAndWriteNothing)
{
    // G is an ordinary goods row with stock 5, and SV is a service row, which may neither be
    // purchased nor returned.
    goods(S("G"), 5, "2.00");
    goods(S("SV"), 0, "0", "10", S("服务类"));
    struct Case {
        InOut kind;
        QString supplier, number, q, price, message;
    } cases[] = {
        {InOut::Purchase, {}, S("G"), S("1"), S("1"), kMsgSupplierEmpty},
        {InOut::Purchase, S("甲"), S("G"), {}, S("1"), S("进货的数量不能为空,或是为零")},
        {InOut::Purchase, S("甲"), S("G"), S("0"), S("1"), S("进货的数量不能为空,或是为零")},
        {InOut::Purchase, S("甲"), S("G"), S("-3"), S("1"), S("进货的数量不能为空,或是为零")},
        {InOut::Purchase, S("甲"), S("G"), S("1.5"), S("1"), S("进货数必须是整数,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("abc"), S("1"), S("进货数必须是整数,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("99999999999999999999"), S("1"), S("进货数超出了允许的范围,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("1"), {}, S("进货价不能为空")},
        {InOut::Purchase, S("甲"), S("G"), S("1"), S("x1"), S("进货价必须是数字,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("1"), S("-1"), S("进货价不能小于零,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("1"), S("1e20"), S("进货价必须是数字,请您重新输入")},
        {InOut::Purchase, S("甲"), S("G"), S("1"), S("100000000"), S("进货价超出了允许的范围,请您重新输入")},
        {InOut::Purchase, S("甲"), S("SV"), S("1"), S("1"), S("服务类 商品不能进行进货操作")},
        {InOut::Return, S("甲"), S("SV"), S("1"), S("1"), S("服务类 商品不能进行退货操作")},
        {InOut::Return, S("甲"), S("G"), S("6"), S("1"), kMsgReturnAboveStock},
        {InOut::Return, S("甲"), S("G"), S("0"), S("1"), S("退货的数量不能为空,或是为零")},
        {InOut::Return, S("甲"), S("GONE"), S("1"), S("1"), kMsgGoodsGone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The document number is left empty here; none of the refusals concern it.
        const OpResult r = PostInOutLine(dm(), {c.kind, {}, c.supplier, c.number, c.q, c.price, {}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
    }
    dm().CurrentRights.flags[kInOutWriteRight] = false;
    EXPECT_EQ(in(InOut::Purchase, S("G"), S("1"), S("1")).message, kMsgNoRight);

    // No refused line wrote a document, a log row or a change to either goods row.
    EXPECT_EQ(rows(S("商品进货信息")) + rows(S("商品退货信息")), 0);
    EXPECT_EQ(rows(S("操作日志")), 0);
    const GoodsNow g = now(S("G"));
    EXPECT_EQ(g.stock, 5);
    EXPECT_EQ(g.price.toString(), S("2.00"));
    EXPECT_EQ(g.inQty, 0);
    EXPECT_EQ(now(S("SV")).stock, 0);
}

TEST_P(StockDocsDb, ReturnOfTheWholeStockIsAcceptedOneMoreIsNot)
{
    goods(S("G"), 4, "2.00");
    // The stock is 4, so a return of 5 is refused and a return of all 4 is accepted, leaving 0.
    EXPECT_EQ(in(InOut::Return, S("G"), S("5"), S("2")).message, kMsgReturnAboveStock);
    EXPECT_TRUE(in(InOut::Return, S("G"), S("4"), S("2")).ok);
    EXPECT_EQ(now(S("G")).stock, 0);
}

TEST_P(StockDocsDb, ReturnPriceFollowsTheParameter)
{
    goods(S("G"), 0, "7.00");
    // The 5.00 line is posted first but dated later than the 9.00 line, so choosing by date and
    // choosing by posting order give different answers.
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("1"), S("5.00"), S("甲"), QDate(2024, 3, 1)).ok);
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("1"), S("9.00"), S("甲"), QDate(2024, 2, 1)).ok);
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("1"), S("6.00"), S("乙"), QDate(2024, 4, 1)).ok);
    const Money own = M("4.44");
    struct Case {
        int mode;
        const char *supplier, *expected;
    } cases[] = {
        {0, "甲", "4.44"}, {1, "甲", "5.00"}, {2, "甲", "9.00"},
        {1, "丙", "4.44"}, {2, "丙", "4.44"}, {1, "乙", "6.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(ProposedReturnPrice(db(), c.mode, S(c.supplier), S("G"), own).toString(), S(c.expected));
    }
}

// Corrections move stock and totals by the difference; deleting a line takes it back.
TEST_P(StockDocsDb, CorrectionAndDeletionMoveByTheDifference)
{
    goods(S("G"), 10, "3.00");
    InOutPosted a, b, r;
    // Starting at 10 units, the purchases of 10 at 5.00 and 2 at 4.00 and the return of 3 at 4.00
    // leave 19 units, 进货数量 9 and 进货总额 46.00.
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("10"), S("5.00"), S("甲"), QDate(2024, 1, 1), &a).ok);
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("2"), S("4.00"), S("甲"), QDate(2024, 1, 2), &b).ok);
    ASSERT_TRUE(in(InOut::Return, S("G"), S("3"), S("4.00"), S("甲"), QDate(2024, 1, 3), &r).ok);
    GoodsNow g = now(S("G"));
    ASSERT_EQ(g.stock, 19);
    const Money price = g.price;

    // The older purchase: 10 at 5.00 becomes 6 at 5.50.
    ASSERT_TRUE(CorrectInOutLine(dm(), {InOut::Purchase, a.id, S("6"), S("5.50"), S("乙"), {}}).ok);
    g = now(S("G"));
    EXPECT_EQ(g.stock, 15);
    EXPECT_EQ(g.inQty, 6 + 2 - 3);
    EXPECT_EQ(g.inTotal.toString(), S("29.00"));
    EXPECT_EQ(g.price, price);  // not recomputed
    EXPECT_EQ(db().scalar(S("SELECT 供应商 FROM 商品进货信息 WHERE ID=?"), {a.id}).toString(), S("乙"));
    EXPECT_EQ(Money::fromVariant(db().scalar(S("SELECT 进货总额 FROM 商品进货信息 WHERE ID=?"), {a.id})).toString(),
              S("33.00"));

    // The return: 3 becomes 1.
    ASSERT_TRUE(CorrectInOutLine(dm(), {InOut::Return, r.id, S("1"), S("4.00"), S("甲"), {}}).ok);
    g = now(S("G"));
    EXPECT_EQ(g.stock, 17);
    EXPECT_EQ(g.inTotal.toString(), S("37.00"));

    struct Bad {
        QString q, p, message;
    } bad[] = {
        {{}, S("1"), S("进货数不能为空,请您重新输入")},
        {S("0"), S("1"), S("进货数不能小于等于零,请您重新输入")},
        {S("-1"), S("1"), S("进货数不能小于等于零,请您重新输入")},
        {S("1"), {}, S("进货价不能为空,请您重新输入")},
        {S("1"), S("0"), S("进货价不能小于等于零,请您重新输入")},
        {S("1"), S("abc"), S("进货价必须是数字,请您重新输入")},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(CorrectInOutLine(dm(), {InOut::Purchase, b.id, c.q, c.p, S("甲"), {}}).message, c.message);
    }
    // A return raised beyond the stock is refused.
    EXPECT_EQ(CorrectInOutLine(dm(), {InOut::Return, r.id, S("100"), S("4.00"), S("甲"), {}}).message,
              kMsgReturnAboveStock);
    EXPECT_EQ(now(S("G")).stock, 17);

    // Deleting the purchase of 2 at 4.00 removes 2 units and 8.00; deleting the return of 1 at
    // 4.00 adds back 1 unit and 4.00. That gives stock 16, 进货数量 6 and 进货总额 33.00.
    ASSERT_TRUE(DeleteInOutLine(dm(), InOut::Purchase, b.id).ok);
    ASSERT_TRUE(DeleteInOutLine(dm(), InOut::Return, r.id).ok);
    g = now(S("G"));
    EXPECT_EQ(g.stock, 16);
    EXPECT_EQ(g.inQty, 6);
    EXPECT_EQ(g.inTotal.toString(), S("33.00"));
    EXPECT_EQ(logs(S("删除[进货信息];单号:NO.1;商品编号:G;商品名称:货G;进货数:2;进货总额:8")), 1);
    // The correction of the return earlier logged this text, so the prefix matches once.
    EXPECT_EQ(logs(S("修改[退货信息],商品属性：普通商品;商品编号：G;商品名称：货G")), 1);
    // Deleting a line that is already gone reports the document as missing.
    EXPECT_EQ(DeleteInOutLine(dm(), InOut::Purchase, b.id).message, kMsgDocumentGone);
}

TEST_P(StockDocsDb, DamageWriteOffAndCorrection)
{
    goods(S("G"), 5, "2.00");
    goods(S("SV"), 0, "0", "10", S("服务类"));
    struct Bad {
        QString number, q, message;
    } bad[] = {
        {S("G"), {}, kMsgDamageQuantityEmpty},
        {S("G"), S("0"), kMsgDamageQuantityEmpty},
        {S("G"), S("-1"), kMsgDamageQuantityEmpty},
        {S("G"), S("6"), kMsgDamageAboveStock},
        {S("G"), S("x"), S("报损数量必须是整数,请您重新输入")},
        {S("SV"), S("1"), kMsgServiceDamage},
        {S("NONE"), S("1"), kMsgGoodsGone},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(PostDamage(dm(), {c.number, c.q, {}}).message, c.message);
    }
    EXPECT_EQ(rows(S("商品报损")), 0);

    qint64 id = 0;
    // Writing off 3 of 5 at 2.00 leaves 2 in stock and adds 3 units and 6.00 to the damage totals.
    ASSERT_TRUE(PostDamage(dm(), {S("G"), S("3"), {}}, &id).ok);
    GoodsNow g = now(S("G"));
    EXPECT_EQ(g.stock, 2);
    EXPECT_EQ(g.damageQty, 3);
    EXPECT_EQ(g.damageTotal.toString(), S("6.00"));
    // The whole remaining stock may go; one more may not.
    ASSERT_TRUE(PostDamage(dm(), {S("G"), S("2"), {}}).ok);
    EXPECT_EQ(PostDamage(dm(), {S("G"), S("1"), {}}).message, kMsgDamageAboveStock);

    // 3 becomes 1: two come back, the total falls by 2 × 2.00, even after the price moved.
    db().run(S("UPDATE 商品档案 SET 进货价=9 WHERE 编号='G'"));
    // Going from 3 to 1 returns 2 units to stock (0 to 2), takes the damage quantity from 5 to 3
    // and the total from 10.00 to 6.00, and the line's 损失金额 becomes 1 × 2.00.
    ASSERT_TRUE(CorrectDamage(dm(), id, S("1")).ok);
    g = now(S("G"));
    EXPECT_EQ(g.stock, 2);
    EXPECT_EQ(g.damageQty, 3);
    EXPECT_EQ(g.damageTotal.toString(), S("6.00"));
    EXPECT_EQ(Money::fromVariant(db().scalar(S("SELECT 损失金额 FROM 商品报损 WHERE ID=?"), {id})).toString(), S("2.00"));
    EXPECT_EQ(CorrectDamage(dm(), id, S("-1")).message, kMsgDamageCorrectionNegative);
    // From 1 to 4 needs 3 more units but only 2 are in stock, so it is refused; from 1 to 3 needs
    // exactly 2 and is accepted.
    EXPECT_EQ(CorrectDamage(dm(), id, S("4")).message, kMsgDamageCorrectionAboveStock);
    EXPECT_TRUE(CorrectDamage(dm(), id, S("3")).ok);  // exactly the stock
    EXPECT_EQ(now(S("G")).stock, 0);
    db().run(S("DELETE FROM 商品档案 WHERE 编号='G'"));
    // Once the goods row is deleted the correction is refused and the line keeps the 3 it was last
    // corrected to.
    EXPECT_EQ(CorrectDamage(dm(), id, S("1")).message, kMsgDamageCorrectionGoodsGone);
    EXPECT_EQ(db().scalar(S("SELECT 报损数量 FROM 商品报损 WHERE ID=?"), {id}).toInt(), 3);
    EXPECT_EQ(logs(S("添加新的[商品报损信息],商品属性：普通商品;商品编号：G;商品名称：货G;报损数量：3")), 1);
    // Only the two successful corrections are logged.
    EXPECT_EQ(logs(S("修改[商品报损信息]")), 2);
}

TEST_P(StockDocsDb, StocktakingGainLossAndCorrection)
{
    struct Case {
        qint64 recorded, counted;
        qint64 gain;
        const char *gainAmount;
        qint64 loss;
        const char *lossAmount;
    } cases[] = {
        {10, 8, 0, "0.00", 2, "4.00"},
        {10, 12, 2, "7.00", 0, "0.00"},
        {10, 10, 0, "0.00", 0, "0.00"},
        {-3, 0, 3, "10.50", 0, "0.00"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counted);
        const QString no = QString::number(++i);
        goods(no, c.recorded, "2.00", "3.50");
        CountPosted p;
        // `recorded` returns the stock the count was compared against, which is the row's stock at
        // the moment of posting.
        ASSERT_TRUE(PostCount(dm(), {no, QString::number(c.counted), {}}, &p).ok);
        EXPECT_EQ(p.recorded, c.recorded);
        const GoodsNow g = now(no);
        EXPECT_EQ(g.stock, c.counted);
        EXPECT_EQ(g.gainQty, c.gain);
        EXPECT_EQ(g.gainTotal.toString(), S(c.gainAmount));
        EXPECT_EQ(g.lossQty, c.loss);
        EXPECT_EQ(g.lossTotal.toString(), S(c.lossAmount));
        QSqlQuery q = db().run(S("SELECT 电脑记录库存数量,实际盘点库存数量,盘盈数量,盘盈金额,盘亏数量,盘亏金额 FROM 商品盘点 WHERE ID=?"),
                               {p.id});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.recorded);
        EXPECT_EQ(q.value(2).toInt(), c.gain);
        EXPECT_EQ(Money::fromVariant(q.value(5)).toString(), S(c.lossAmount));
    }

    // The count of 12 against 10 corrected to 9: a loss of 1 at the row's price, stock −3,
    // the old gain taken off.
    goods(S("C"), 10, "2.00", "3.50");
    CountPosted p;
    ASSERT_TRUE(PostCount(dm(), {S("C"), S("12"), {}}, &p).ok);
    // The price is changed after posting, and the loss is still valued at 2.00, the price the
    // count line holds.
    db().run(S("UPDATE 商品档案 SET 进货价=5 WHERE 编号='C'"));
    // Correcting the count from 12 to 9 against the recorded 10 turns the gain of 2 (7.00) into a
    // loss of 1 (2.00) and moves the stock from 12 to 9.
    ASSERT_TRUE(CorrectCount(dm(), p.id, S("9")).ok);
    GoodsNow g = now(S("C"));
    EXPECT_EQ(g.stock, 9);
    EXPECT_EQ(g.gainQty, 0);
    EXPECT_EQ(g.gainTotal.toString(), S("0.00"));
    EXPECT_EQ(g.lossQty, 1);
    EXPECT_EQ(g.lossTotal.toString(), S("2.00"));
    EXPECT_EQ(logs(S("修改[商品盘点信息],商品属性：普通商品;商品编号：C;商品名称：货C;被修改的盘点表ID：") + QString::number(p.id)),
              1);

    struct Bad {
        QString number, counted, message;
    } bad[] = {
        {S("C"), {}, kMsgStocktakingEmpty},
        {S("C"), S("-1"), kMsgCountNegative},
        {S("C"), S("1.5"), S("实际盘点库存数量必须是整数,请您重新输入")},
        {S("NONE"), S("1"), kMsgGoodsGone},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(PostCount(dm(), {c.number, c.counted, {}}).message, c.message);
    }
    goods(S("SV"), 0, "0", "10", S("服务类"));
    EXPECT_EQ(PostCount(dm(), {S("SV"), S("1"), {}}).message, kMsgServiceCount);
    EXPECT_EQ(CorrectCount(dm(), p.id, S("-2")).message, kMsgCountCorrectionNegative);
    db().run(S("DELETE FROM 商品档案 WHERE 编号='C'"));
    // With its goods row deleted the correction is refused, and the count line keeps the 9 from
    // the successful correction.
    EXPECT_EQ(CorrectCount(dm(), p.id, S("3")).message, kMsgCountCorrectionGoodsGone);
    EXPECT_EQ(db().scalar(S("SELECT 实际盘点库存数量 FROM 商品盘点 WHERE ID=?"), {p.id}).toInt(), 9);
}

TEST_P(StockDocsDb, GoodsNotCountedInAPeriod)
{
    // A, B and C are all registered on 2024-01-01 by the helper; C is then moved to 2024-06-01 and
    // only A gets a count, dated 2024-03-10.
    goods(S("A"), 1, "1");
    goods(S("B"), 1, "1");
    goods(S("C"), 1, "1");
    db().run(S("UPDATE 商品档案 SET 登记日期='2024-06-01' WHERE 编号='C'"));
    ASSERT_TRUE(PostCount(dm(), {S("A"), S("1"), QDate(2024, 3, 10)}).ok);
    // A count without a goods number (old data) must not hide every goods row.
    db().run(S("INSERT INTO 商品盘点 (商品编号,盘点日期) VALUES (NULL,'2024-03-11')"));
    auto listed = [&](QDate d1, QDate d2) {
        QStringList out;
        // NotCountedCondition returns an SQL condition for the given dialect, which the lambda
        // splices into the WHERE clause and runs against the goods table.
        QSqlQuery q = db().run(S("SELECT 编号 FROM 商品档案 WHERE ") + NotCountedCondition(db().dialect(), d1, d2) +
                               S(" ORDER BY 编号"));
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    };
    // In March, A was counted and C was not yet registered, leaving B. From 03-11 to 06-30, A's
    // count lies outside the period and C's registration inside it, so all three are listed even
    // though the NULL-number count falls in that period. For the single day 03-10, A's count is
    // included, which shows that both ends of the period count.
    EXPECT_EQ(listed(QDate(2024, 3, 1), QDate(2024, 3, 31)), S("B"));
    EXPECT_EQ(listed(QDate(2024, 3, 11), QDate(2024, 6, 30)), S("A,B,C"));
    EXPECT_EQ(listed(QDate(2024, 3, 10), QDate(2024, 3, 10)), S("B"));
    // The period check refuses a start after the end and an empty start or end, each with its own
    // message.
    EXPECT_EQ(CheckCountPeriod(QDate(2024, 3, 2), QDate(2024, 3, 1)).message, kMsgPeriodReversed);
    EXPECT_EQ(CheckCountPeriod({}, QDate(2024, 3, 1)).message, kMsgPeriodStartEmpty);
    EXPECT_EQ(CheckCountPeriod(QDate(2024, 3, 1), {}).message, kMsgPeriodEndEmpty);
}

// Random documents, corrections and deletions: every goods row equals the sums of its
// documents.
TEST_P(StockDocsDb, GoodsRowsEqualTheSumsOfTheirDocuments)
{
    const QStringList numbers{S("P1"), S("P2"), S("P3")};
    for (const QString &n : numbers)
        goods(n, 0, "0.00", "1.99");
    // A fixed seed makes the 300 steps the same on every run, so a failure can be reproduced.
    QRandomGenerator rng(20240601);
    QList<qint64> ins, rets, damages, counts;
    // Only called after checking that the list is not empty; `bounded(0)` would give no valid
    // index.
    auto pick = [&](const QList<qint64> &l) { return l.at(int(rng.bounded(l.size()))); };
    // Unit prices range from 0.01 to 999.99.
    auto price = [&] { return Money::fromCents(rng.bounded(1, 100000)).toString(); };
    for (int step = 0; step < 300; ++step) {
        const QString no = numbers.at(int(rng.bounded(numbers.size())));
        const QString q = QString::number(rng.bounded(1, 40));
        OpResult r;
        qint64 id = 0;
        // Branches 0, 1 and 8 post purchases, so about a third of the steps add stock. Only 0 and
        // 1 keep the ID for later corrections and deletions.
        switch (rng.bounded(9)) {
        case 0: case 1: {
            InOutPosted p;
            r = in(InOut::Purchase, no, q, price(), S("甲"), {}, &p);
            if (r.ok)
                ins << p.id;
            break;
        }
        case 2: {
            InOutPosted p;
            r = in(InOut::Return, no, q, price(), S("甲"), {}, &p);
            if (r.ok)
                rets << p.id;
            break;
        }
        case 3:
            r = PostDamage(dm(), {no, q, {}}, &id);
            if (r.ok)
                damages << id;
            break;
        case 4: {
            CountPosted p;
            r = PostCount(dm(), {no, QString::number(rng.bounded(0, 60)), {}}, &p);
            if (r.ok)
                counts << p.id;
            break;
        }
        case 5:
            if (!ins.isEmpty())
                r = CorrectInOutLine(dm(), {InOut::Purchase, pick(ins), q, price(), S("乙"), {}});
            // When both branches run, the result of the first is overwritten, which does not
            // matter because results are not checked.
            if (!rets.isEmpty() && rng.bounded(2))
                r = CorrectInOutLine(dm(), {InOut::Return, pick(rets), q, price(), S("乙"), {}});
            break;
        case 6:
            if (!damages.isEmpty())
                r = CorrectDamage(dm(), pick(damages), QString::number(rng.bounded(0, 10)));
            if (!counts.isEmpty())
                r = CorrectCount(dm(), pick(counts), QString::number(rng.bounded(0, 60)));
            break;
        case 7:
            if (!ins.isEmpty() && rng.bounded(2)) {
                // IDs are taken out of the list before deleting, so no later step corrects or
                // deletes a line that is gone.
                const qint64 del = ins.takeAt(int(rng.bounded(ins.size())));
                r = DeleteInOutLine(dm(), InOut::Purchase, del);
            } else if (!rets.isEmpty()) {
                const qint64 del = rets.takeAt(int(rng.bounded(rets.size())));
                r = DeleteInOutLine(dm(), InOut::Return, del);
            }
            break;
        default:
            r = in(InOut::Purchase, no, q, price());
            break;
        }
        // Refusals (a return or write-off above the stock) are part of the walk.
        (void)r;
    }
    for (const QString &n : numbers) {
        SCOPED_TRACE(n.toStdString());
        auto sumQ = [&](const char *col, const char *table) {
            return qRound64(db().scalar(S("SELECT COALESCE(SUM(%1),0) FROM %2 WHERE 商品编号=?").arg(S(col), S(table)), {n})
                                .toDouble());
        };
        auto sumM = [&](const char *col, const char *table) {
            return Money::fromVariant(
                db().scalar(S("SELECT COALESCE(SUM(%1),0) FROM %2 WHERE 商品编号=?").arg(S(col), S(table)), {n}));
        };
        const GoodsNow g = now(n);
        // Returns are subtracted from the purchase sums, matching how the goods row nets them.
        const qint64 in = sumQ("进货数", "商品进货信息"), out = sumQ("退货数", "商品退货信息");
        EXPECT_EQ(g.inQty, in - out);
        EXPECT_EQ(g.inTotal, sumM("进货总额", "商品进货信息") - sumM("退货总额", "商品退货信息"));
        EXPECT_EQ(g.damageQty, sumQ("报损数量", "商品报损"));
        EXPECT_EQ(g.damageTotal, sumM("损失金额", "商品报损"));
        EXPECT_EQ(g.gainQty, sumQ("盘盈数量", "商品盘点"));
        EXPECT_EQ(g.gainTotal, sumM("盘盈金额", "商品盘点"));
        EXPECT_EQ(g.lossQty, sumQ("盘亏数量", "商品盘点"));
        EXPECT_EQ(g.lossTotal, sumM("盘亏金额", "商品盘点"));
        // The stock started at 0, so it must equal purchases minus returns, minus write-offs, plus
        // gains, minus losses.
        EXPECT_EQ(g.stock, in - out - g.damageQty + g.gainQty - g.lossQty);
        // Stored money is exact cents as the database compares it.
        EXPECT_EQ(db().scalar(S("SELECT COUNT(*) FROM 商品档案 WHERE 编号=? AND 进货总额=?"), {n, g.inTotal.toVariant()})
                      .toInt(),
                  1);
    }
}

// A correction on one workstation races sales-like stock moves on another: both arrive.
TEST_P(StockDocsDb, CorrectionRacingAnotherStockMoveLosesNothing)
{
    goods(S("G"), 1000, "1.00");
    InOutPosted p;
    // The purchase line of 10 that station 0 keeps correcting upward.
    ASSERT_TRUE(in(InOut::Purchase, S("G"), S("10"), S("1.00"), S("甲"), {}, &p).ok);
    constexpr int kEach = 20;
    // Each thread opens its own TDM on the same data folder and connection settings, standing in
    // for a second workstation.
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    std::atomic<int> failures{0}, opened{0};
    std::mutex errorLock;
    QString firstError;
    auto station = [&](int which) {
        TDM other(dataDir);
        // A failed open still counts as opened, so the other thread does not wait forever in the
        // loop below.
        if (!other.openWith(settings, nullptr)) {
            ++failures;
            ++opened;
            return;
        }
        // Copies the main instance's parameters so both stations post under the same settings;
        // only the stock in/out and damage rights are granted.
        other.params = dm().params;
        other.CurrentOperatorName = S("乙");
        other.CurrentRights.flags[kInOutWriteRight] = true;
        other.CurrentRights.flags[kDamageWriteRight] = true;
        // Both stations post only once both are open: opening checks the schema.
        ++opened;
        while (opened.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) {
            // Station 0 raises the line from 10 to 30, one unit at a time, while station 1 writes
            // off one unit per step 20 times; each step reads and changes the same goods row.
            const OpResult r = which == 0
                ? CorrectInOutLine(other, {InOut::Purchase, p.id, QString::number(11 + i), S("1.00"), S("甲"), {}})
                : PostDamage(other, {S("G"), S("1"), {}});
            if (!r.ok) {
                ++failures;
                std::lock_guard<std::mutex> g(errorLock);
                if (firstError.isEmpty())
                    firstError = r.message;
            }
        }
        other.db().close();
    };
    std::thread a(station, 0), b(station, 1);
    a.join();
    b.join();
    // Any refusal fails the test, and the first message is printed to help find the cause.
    EXPECT_EQ(failures.load(), 0) << firstError.toStdString();
    // 1000 + 10 purchased, the line corrected up to 10 + kEach, minus kEach write-offs.
    EXPECT_EQ(now(S("G")).stock, 1000 + (10 + kEach) - kEach);
    EXPECT_EQ(now(S("G")).inQty, 10 + kEach);
}

VT_INSTANTIATE_DB_TEST(StockDocsDb);

} // namespace
