#include "stock/GoodsFixture.h"
#include "stock/GoodsLookup.h"
#include "stock/ScannedGoods.h"
#include "framework/PinyinSearch.h"
#include "framework/Schema.h"
#include "stock/Goods.h"
#include "framework/TextSearch.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;
using namespace vt::test;

namespace {

const TextIndex &goodsIndex()
{
    return schema::textIndexes().at(0);
}

const DigitRunBound &goodsDigits()
{
    return schema::digitRunBounds().at(0);
}

class GoodsLookupDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        const GoodsSeed rows[] = {
            {"0000001", "可口可乐", "6901234567892", "", "KKKL"},
            {"0000002", "百事可乐", "6902222222226", "", "BSKL"},
            {"0000003", "50% 折扣券", "", "", "50%ZKQ"},
            {"0000004", "A_B 毛巾", "", "", "A_BMJ"},
            {"0000005", "O'Neil 咖啡", "", "", "O'NEILKF"},
            {"0000006", "C:\\temp 工具", "", "", "C:\\TEMPGJ"},
            {"0000007", "可乐糖", "6903333333331", "AUX7", "KLT", true},
            {"0000008", QString(), QString(), QString(), QString()},
            {"0000009", "Coca Cola Zero", "", "", "COCACOLAZERO"},
            {"0000010", "\"好\"牌酱油", "", "", "HPJY"},
            {"KL01", "矿泉水", "KKKL", "", "KQS"},
        };
        for (const GoodsSeed &g : rows)
            addGoods(db(), g);
    }

    QStringList lookup(const GoodsFilter &filter, const QString &text, bool onlyLive = false)
    {
        GoodsQuery q = FindGoodsSql(db(), filter, text);
        if (onlyLive)
            q.append(QStringLiteral(" AND 是否注销=?"), {false});
        return goodsNumbers(db(), q, 100);
    }
};

GoodsFilter only(bool number, bool barcode, bool aux, bool name, bool pinyin)
{
    return {number, barcode, aux, name, pinyin};
}

struct LookupCase {
    const char *what;
    GoodsFilter filter;
    QString text;
    QStringList expected;
};

// Every filter setting on one fixture; the same rows with the trigram index and, after it is
// dropped, by plain scans. Wildcards, quotes and backslashes are data; letters any case.
TEST_P(GoodsLookupDb, RowsForEachFilterWithAndWithoutTheIndex)
{
    const GoodsFilter all;
    const QStringList everyNamed{"0000001", "0000002", "0000003", "0000004", "0000005", "0000006",
                                 "0000007", "0000009", "0000010", "KL01"};
    const LookupCase cases[] = {
        {"barcode", all, "6901234567892", {"0000001"}},
        {"barcode typed with blanks", all, "  6901234567892 ", {"0000001"}},
        {"aux barcode", all, "AUX7", {"0000007"}},
        {"number", all, "0000008", {"0000008"}},
        {"short name part scans", all, "可乐", {"0000001", "0000002", "0000007"}},
        {"long name part", all, "可口可", {"0000001"}},
        {"pinyin any case, and a barcode equal to it", all, "kkkl", {"0000001"}},
        {"pinyin and barcode", all, "KKKL", {"0000001", "KL01"}},
        {"latin name any case", all, "coca cola", {"0000009"}},
        {"percent", all, "%", {"0000003"}},
        {"percent long", all, "50%", {"0000003"}},
        {"underscore", all, "_", {"0000004"}},
        {"underscore long", all, "a_b", {"0000004"}},
        {"quote", all, "o'n", {"0000005"}},
        {"backslash", all, "\\", {"0000006"}},
        {"backslash long", all, "c:\\t", {"0000006"}},
        {"double quotes", all, "\"好\"", {"0000010"}},
        {"empty matches every name or pinyin code", all, "", everyNamed},
        {"nothing", all, "无此商品", {}},
        {"only name, one character", only(false, false, false, true, false), "可", {"0000001", "0000002", "0000007"}},
        {"only name ignores barcodes", only(false, false, false, true, false), "6901234567892", {}},
        {"only pinyin", only(false, false, false, false, true), "kl", {"0000001", "0000002", "0000007"}},
        {"number and barcode only", only(true, true, false, false, false), "KKKL", {"KL01"}},
        {"aux barcode only", only(false, false, true, false, false), "AUX7", {"0000007"}},
        {"all off: the fixed five terms", only(false, false, false, false, false), "KKKL", {"0000001", "KL01"}},
        {"all off, name part", only(false, false, false, false, false), "事可乐", {"0000002"}},
    };
    // Passes: the trigram index and the digit bound; the bound alone; neither.
    for (int pass = 0; pass < 3; ++pass) {
        const bool withIndex = pass == 0;
        if (pass == 1) {
            textsearch::drop(db(), goodsIndex());
            ASSERT_FALSE(textsearch::indexed(db(), goodsIndex()));
        } else if (pass == 2) {
            textsearch::dropDigitBound(db(), goodsDigits());
            ASSERT_EQ(textsearch::digitRunBound(db(), goodsDigits()), -1);
        } else if (db().dialect().isSqlite()) {
            ASSERT_TRUE(textsearch::indexed(db(), goodsIndex()));
            EXPECT_TRUE(FindGoodsSql(db(), all, QStringLiteral("可口可")).where().contains(QStringLiteral("MATCH")));
        } else if (db().scalar(QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name='pg_trgm'")).isValid()) {
            ASSERT_TRUE(textsearch::indexed(db(), goodsIndex()));
        }
        for (const LookupCase &c : cases)
            EXPECT_EQ(lookup(c.filter, c.text), c.expected) << c.what << " (pass " << pass << ")";
    }
}

// A code typed by another reading of a name's characters finds it (重庆 by ZQ as well as by
// its stored CQ), with the trigram index and without; a text no other reading serves gives
// the same rows as before, and a caller's condition still binds to the pinyin term.
TEST_P(GoodsLookupDb, CodesOfOtherReadingsFindTheName)
{
    addGoods(db(), {"0000031", "重庆小面", "", "", "CQXM"});
    addGoods(db(), {"0000032", "银行卡套", "", "", "YHKT"});
    addGoods(db(), {"0000033", "音乐盒", "", "", "YYH", true});
    addGoods(db(), {"0000034", "正气水", "", "", "ZQS"});
    EXPECT_EQ(pinyinsearch::noteMissing(db()), 14);   // every goods name once
    EXPECT_EQ(pinyinsearch::noteMissing(db()), 0);
    const GoodsFilter all;
    const LookupCase cases[] = {
        {"stored code", all, "CQ", {"0000031"}},
        {"other reading of 重", all, "zq", {"0000031", "0000034"}},
        {"other reading, longer", all, "ZQXM", {"0000031"}},
        {"inside the code", all, "qxm", {"0000031"}},
        {"银行 by YH, and 音乐盒's YYH", all, "YH", {"0000032", "0000033"}},
        {"银行 by YX", all, "yxkt", {"0000032"}},
        {"音乐 by YL", all, "YLH", {"0000033"}},
        {"same rows as before", all, "KKKL", {"0000001", "KL01"}},
        {"same rows as before, name", all, "可乐", {"0000001", "0000002", "0000007"}},
        {"only pinyin", only(false, false, false, false, true), "ZQX", {"0000031"}},
        {"pinyin off", only(true, true, true, true, false), "ZQX", {}},
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            textsearch::drop(db(), goodsIndex());
        for (const LookupCase &c : cases)
            EXPECT_EQ(lookup(c.filter, c.text), c.expected) << c.what << " (pass " << pass << ")";
        EXPECT_EQ(lookup(all, QStringLiteral("YLH"), true), QStringList{}) << pass;   // cancelled: the caller's condition holds
    }
    // A renamed goods is noted again by the goods editor's save; here by hand.
    db().run(QStringLiteral("UPDATE 商品档案 SET 名称='长城干红' WHERE 编号='0000031'"));
    pinyinsearch::note(db(), {QStringLiteral("长城干红")});
    EXPECT_EQ(lookup(all, QStringLiteral("ZCGH")), QStringList{"0000031"});
}

// Codes still as the earlier version made them change; codes a shop typed stay.
TEST_P(GoodsLookupDb, RecomputeChangesOnlyTheEarlierAutomaticCodes)
{
    addGoods(db(), {"0000041", "重庆小面", "", "", "ZQXM"});           // earlier automatic
    addGoods(db(), {"0000042", "老干妈风味豆豉", "", "", "LGMFWDS"});    // earlier automatic (豉 shì)
    addGoods(db(), {"0000043", "银行卡套", "", "", "KT"});              // typed by hand
    addGoods(db(), {"0000044", "音乐盒", "", "", "YYH"});               // already today's code
    int changed = -1;
    ASSERT_TRUE(RecomputeGoodsPinyin(db(), &changed).ok);
    EXPECT_EQ(changed, 2);
    const auto code = [this](const char *number) {
        return db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 编号=?"), {QString::fromLatin1(number)}).toString();
    };
    EXPECT_EQ(code("0000041"), QStringLiteral("CQXM"));
    EXPECT_EQ(code("0000042"), QStringLiteral("LGMFWDC"));
    EXPECT_EQ(code("0000043"), QStringLiteral("KT"));
    EXPECT_EQ(code("0000044"), QStringLiteral("YYH"));
    EXPECT_EQ(code("0000001"), QStringLiteral("KKKL"));
    ASSERT_TRUE(RecomputeGoodsPinyin(db(), &changed).ok);
    EXPECT_EQ(changed, 0);
    // The goods are searchable by their other readings afterwards.
    EXPECT_EQ(lookup(GoodsFilter(), QStringLiteral("YXKT")), QStringList{"0000043"});
}

// A caller's " and 是否注销=false" binds to the last OR term only: a cancelled item typed
// exactly by code is still found (and refused by the caller); by pinyin it is not.
TEST_P(GoodsLookupDb, AppendedConditionBindsToTheLastTerm)
{
    const GoodsFilter all;
    EXPECT_EQ(lookup(all, QStringLiteral("6903333333331"), true), QStringList{"0000007"});
    EXPECT_EQ(lookup(all, QStringLiteral("0000007"), true), QStringList{"0000007"});
    EXPECT_EQ(lookup(all, QStringLiteral("KLT"), true), QStringList{});
    EXPECT_EQ(lookup(all, QStringLiteral("可乐糖"), true), QStringList{"0000007"});
    EXPECT_EQ(lookup(only(false, false, false, true, false), QStringLiteral("可乐糖"), true), QStringList{});
    EXPECT_EQ(lookup(only(false, false, false, true, true), QStringLiteral("可乐糖"), true), QStringList{"0000007"});
    EXPECT_EQ(lookup(all, QStringLiteral("可乐"), true), (QStringList{"0000001", "0000002", "0000007"}));
    EXPECT_EQ(lookup(only(false, false, false, true, false), QStringLiteral("可乐"), true), (QStringList{"0000001", "0000002"}));
}

// The index follows inserts, renames and deletes inside the writers' transactions, and a
// rolled-back rename leaves it as it was.
TEST_P(GoodsLookupDb, IndexKeepsStepWithTheGoods)
{
    const GoodsFilter names = only(false, false, false, true, true);
    {
        Transaction tx(db());
        addGoods(db(), {"0000020", "新品酸奶", "", "", "XPSN"});
        tx.commit();
    }
    EXPECT_EQ(lookup(names, QStringLiteral("新品酸")), QStringList{"0000020"});
    db().run(QStringLiteral("UPDATE 商品档案 SET 名称=?, 拼音简码=? WHERE 编号=?"), {QStringLiteral("老酸奶饮品"), QStringLiteral("LSNYP"), QStringLiteral("0000020")});
    EXPECT_EQ(lookup(names, QStringLiteral("新品酸")), QStringList{});
    EXPECT_EQ(lookup(names, QStringLiteral("XPSN")), QStringList{});
    EXPECT_EQ(lookup(names, QStringLiteral("酸奶饮")), QStringList{"0000020"});
    {
        Transaction tx(db());
        db().run(QStringLiteral("UPDATE 商品档案 SET 名称=? WHERE 编号=?"), {QStringLiteral("变更的名称"), QStringLiteral("0000020")});
        EXPECT_EQ(lookup(names, QStringLiteral("变更的")), QStringList{"0000020"});
    }   // rolled back
    EXPECT_EQ(lookup(names, QStringLiteral("变更的")), QStringList{});
    EXPECT_EQ(lookup(names, QStringLiteral("酸奶饮")), QStringList{"0000020"});
    db().run(QStringLiteral("UPDATE 商品档案 SET 库存数量=库存数量+1"));
    EXPECT_EQ(lookup(names, QStringLiteral("酸奶饮")), QStringList{"0000020"});
    db().run(QStringLiteral("DELETE FROM 商品档案 WHERE 编号=?"), {QStringLiteral("0000020")});
    EXPECT_EQ(lookup(names, QStringLiteral("酸奶饮")), QStringList{});
}

// The bound on the digit runs of names and pinyin codes follows inserts, renames and rolled-back
// renames; a delete leaves it (it may overstate, never understate) until rebuilt. A term with
// a longer run of digits skips the substring look-up; every lookup has the rows it had.
TEST_P(GoodsLookupDb, DigitBoundKeepsLookupsExact)
{
    const GoodsFilter all;
    const GoodsFilter names = only(false, false, false, true, true);
    auto bound = [&] { return textsearch::digitRunBound(db(), goodsDigits()); };
    auto skipsIndex = [&](const QString &term) {
        const QString w = FindGoodsSql(db(), all, term).where();
        return w.contains(QStringLiteral("ID=0")) && !w.contains(QStringLiteral("MATCH"));
    };
    auto rename = [&](const char *number, const QString &column, const QString &value) {
        db().run(QStringLiteral("UPDATE 商品档案 SET %1=? WHERE 编号=?").arg(column), {value, QString::fromUtf8(number)});
    };
    EXPECT_EQ(bound(), 2);   // "50% 折扣券"
    EXPECT_TRUE(skipsIndex(QStringLiteral("6901234567892")));
    EXPECT_TRUE(skipsIndex(QStringLiteral("A20240101")));
    EXPECT_FALSE(skipsIndex(QStringLiteral("50%")));
    EXPECT_EQ(lookup(names, QStringLiteral("20240101")), QStringList{});
    {
        Transaction tx(db());
        addGoods(db(), {"0000020", "礼盒20240101装", "", "", "LH20240101Z"});
        tx.commit();
    }
    EXPECT_EQ(bound(), 8);
    EXPECT_FALSE(skipsIndex(QStringLiteral("20240101")));
    EXPECT_EQ(lookup(names, QStringLiteral("20240101")), QStringList{"0000020"});
    EXPECT_EQ(lookup(all, QStringLiteral("盒2024010")), QStringList{"0000020"});
    EXPECT_EQ(lookup(names, QStringLiteral("202401011")), QStringList{});
    {
        Transaction tx(db());
        rename("0000020", QStringLiteral("名称"), QStringLiteral("礼盒2024010199装"));
        EXPECT_EQ(bound(), 10);
        EXPECT_EQ(lookup(names, QStringLiteral("2024010199")), QStringList{"0000020"});
    }   // rolled back
    EXPECT_EQ(bound(), 8);
    // The pinyin code alone gains a longer run; a name stripped of its digits lowers nothing.
    rename("0000001", QStringLiteral("拼音简码"), QStringLiteral("KKKL123456789012"));
    rename("0000020", QStringLiteral("名称"), QStringLiteral("礼盒装"));
    EXPECT_EQ(bound(), 12);
    EXPECT_EQ(lookup(names, QStringLiteral("123456789012")), QStringList{"0000001"});
    EXPECT_EQ(lookup(names, QStringLiteral("盒2024")), QStringList{});
    EXPECT_EQ(lookup(names, QStringLiteral("20240101")), QStringList{"0000020"});   // its pinyin code
    db().run(QStringLiteral("DELETE FROM 商品档案 WHERE 编号 IN ('0000001','0000020')"));
    EXPECT_EQ(bound(), 12);
    EXPECT_EQ(lookup(names, QStringLiteral("123456789012")), QStringList{});
    textsearch::rebuildDigitBound(db(), goodsDigits());
    EXPECT_EQ(bound(), 2);
    // Full-width digits are not digits to the bound, nor to the term; a long name's late run counts.
    addGoods(db(), {"0000021", "饮料１２３４５６７８", "", "", "YL"});
    addGoods(db(), {"0000022", QString(240, QChar(0x54c1)) + QStringLiteral("1234567890"), "", "", "P"});
    EXPECT_EQ(bound(), 10);
    EXPECT_EQ(lookup(names, QStringLiteral("１２３４５６７８")), QStringList{"0000021"});
    EXPECT_EQ(lookup(all, QStringLiteral("品1234567890")), QStringList{"0000022"});
    EXPECT_EQ(lookup(all, QStringLiteral("12345678901")), QStringList{});
    // A database without the bound: lookups as before, and the start-up check makes it again.
    textsearch::dropDigitBound(db(), goodsDigits());
    EXPECT_EQ(lookup(names, QStringLiteral("1234567890")), QStringList{"0000022"});
    schema::ensure(db());
    EXPECT_TRUE(textsearch::digitBoundKept(db(), goodsDigits()));
    EXPECT_EQ(bound(), 10);
}

// A scanned code comes back with its rows in one statement, the rows the full lookup finds;
// where a name or pinyin code may hold the code, or the text is no code, the full lookup
// decides instead.
TEST_P(GoodsLookupDb, ScannedCodeGivesTheLookupsRowsOrDefers)
{
    addGoods(db(), {"0000020", "礼盒20240101装", "", "", "LH"});
    addGoods(db(), {"0000021", "雪碧", "6904444444448", "6901234567892", "XB"});
    const GoodsFilter all;
    struct Case {
        const char *what;
        GoodsFilter filter;
        QString text;
        bool decided;
    };
    const Case cases[] = {
        {"barcode", all, QStringLiteral("6902222222226"), true},
        {"barcode with spaces and a group separator", all, QStringLiteral(" 6902222222226\x1d"), true},
        {"barcode and another's second barcode", all, QStringLiteral("6901234567892"), true},
        {"cancelled goods", all, QStringLiteral("6903333333331"), true},
        {"no goods", all, QStringLiteral("6909999999999"), true},
        {"longer than any name's digits", all, QStringLiteral("202401011"), true},
        {"as long as a name's digits", all, QStringLiteral("20240101"), false},
        {"no digits", all, QStringLiteral("KKKL"), false},
        {"names not searched", only(true, true, true, false, false), QStringLiteral("6902222222226"), false},
        {"barcodes not searched", only(true, false, false, true, true), QStringLiteral("6902222222226"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ScannedGoodsRows got = scannedGoodsRows(db(), c.filter, c.text, 100);
        EXPECT_EQ(got.decided, c.decided);
        if (!got.decided)
            continue;
        QStringList numbers;
        for (const QVariantMap &row : got.rows)
            numbers << row.value(QStringLiteral("编号")).toString().trimmed();
        EXPECT_EQ(numbers, lookup(c.filter, c.text));
        for (const QVariantMap &row : got.rows)
            EXPECT_FALSE(row.value(QStringLiteral("名称")).toString().isEmpty());
    }
    EXPECT_EQ(scannedGoodsRows(db(), all, QStringLiteral("6901234567892"), 1).rows.size(), 1);
    // Without the bound nothing is decided here.
    textsearch::dropDigitBound(db(), goodsDigits());
    EXPECT_FALSE(scannedGoodsRows(db(), all, QStringLiteral("6902222222226"), 2).decided);
}

// Blocks of the pick list join up to the whole ordered result, each row once.
TEST_P(GoodsLookupDb, PickListBlocksCoverTheResultOnce)
{
    for (int i = 0; i < 23; ++i)
        addGoods(db(), {QStringLiteral("1%1").arg(i % 7, 6, 10, QLatin1Char('0')), QStringLiteral("批量商品%1").arg(i)});
    const GoodsPickQuery q(db(), FindGoodsSql(db(), GoodsFilter(), QStringLiteral("批量商")));
    const QStringList expected = q.allNumbers();
    ASSERT_EQ(expected.size(), 23);
    QStringList got;
    GoodsPickQuery::Page page = q.firstPage(5);
    int blocks = 0;
    while (true) {
        ++blocks;
        for (const QVariantList &row : page.rows)
            got << row.at(0).toString();
        if (!page.more)
            break;
        page = q.nextPage(page, 5);
    }
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(GoodsPickQuery::shownColumns().size(), 32);
    // More candidates than a list wants to sort: the ordered walk instead, the same rows.
    const GoodsQuery walk = FindGoodsSql(db(), GoodsFilter(), QStringLiteral("批量商"), 10);
    EXPECT_FALSE(walk.where().contains(QStringLiteral("MATCH")));
    EXPECT_EQ(GoodsPickQuery(db(), walk).allNumbers(), expected);
    if (db().dialect().isSqlite())
        EXPECT_TRUE(FindGoodsSql(db(), GoodsFilter(), QStringLiteral("批量商"), 30).where().contains(QStringLiteral("MATCH")));
    EXPECT_EQ(GoodsPickQuery(db(), {}).firstPage(100).rows.size(), 11 + 23);
}

VT_INSTANTIATE_DB_TEST(GoodsLookupDb);

} // namespace

// A shop whose goods mostly have no auxiliary barcode (and services no barcode at all):
// a scanned code is still found through the indexes, not by reading every goods row.
TEST(GoodsLookupPlan, EmptyBarcodesDoNotTurnALookupIntoAScan)
{
    TestModule m(DbKind::Sqlite);
    Database &db = m.db();
    {
        Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            addGoods(db, {QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                          i % 2 ? QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')) : QString(), QString(),
                          QStringLiteral("SP%1").arg(i)});
        tx.commit();
    }
    db.run(QStringLiteral("UPDATE 商品档案 SET 条形码='' WHERE 条形码 IS NULL"));
    db.run(QStringLiteral("UPDATE 商品档案 SET 辅助条码=''"));
    db.run(QStringLiteral("ANALYZE"));
    GoodsQuery q = FindGoodsSql(db, GoodsFilter{}, QStringLiteral("6900000001235"));
    q.append(QStringLiteral(" AND 是否注销=?"), {false});
    EXPECT_EQ(goodsNumbers(db, q, 2), QStringList{QStringLiteral("0001235")});
    QSqlQuery plan = db.run(QStringLiteral("EXPLAIN QUERY PLAN SELECT 编号 FROM 商品档案 WHERE (") + q.where() +
                                QStringLiteral(") ORDER BY 编号, ID LIMIT 2"),
                            q.binds());
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    for (const QString &s : steps)
        EXPECT_FALSE(s.startsWith(QStringLiteral("SCAN 商品档案")) && !s.contains(QStringLiteral("_trgm"))) << s.toStdString();
}
