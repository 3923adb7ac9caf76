/*
 * Tests splitStatement, which cuts a SELECT into fields, source, condition and order at top-level
 * whole-word keywords, and TPageShow, which pages through the result by key range instead of by
 * row offset. The tests call setStatement (or setParts), reset, setPageSize, countAndSums and then
 * a page move. Each page holds the next pageSize keys past the current page's bounds, and the
 * order part only sorts rows within a page. The fixture fills 商品档案 with generated goods and
 * compares each page with key lists read straight from the database, once per dialect.
 */
#include "framework/PageShow.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

// Keywords split the statement only when they stand as whole words outside quotes and brackets.
// Each part keeps its original text and case, and any whitespace, tabs and newlines included,
// separates the keywords.
TEST(SplitStatement, CutsAtTopLevelWholeWordsAndKeepsTheText)
{
    struct Case { const char *sql, *fields, *source, *cond, *order; };
    const Case cases[] = {
        {"select * from 会员档案", "*", "会员档案", "", ""},
        {"SELECT 编号,姓名 FROM 会员档案 WHERE 类型='ABC' ORDER BY 编号 desc", "编号,姓名", "会员档案", "类型='ABC'", "编号 desc"},
        {"select * from 商品档案 order by 编号", "*", "商品档案", "", "编号"},
        // words inside names, literals and brackets do not cut
        {"select fromage,orderno from t where 名称 like '% from x where y order by z%' order by orderno",
         "fromage,orderno", "t", "名称 like '% from x where y order by z%'", "orderno"},
        {"select 来自from表 from 商品档案 where 备注='Where'", "来自from表", "商品档案", "备注='Where'", ""},
        // a derived table keeps its own where and order
        {"select * from (select ID,编号 from 商品档案 where 库存数量>0 order by 编号) t where 编号<>'X'",
         "*", "(select ID,编号 from 商品档案 where 库存数量>0 order by 编号) t", "编号<>'X'", ""},
        {"select a\nfrom\tt\nwhere b=1\norder  by a", "a", "t", "b=1", "a"},
    };
    for (const auto &c : cases) {
        const StatementParts p = splitStatement(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.fields, QString::fromUtf8(c.fields)) << c.sql;
        EXPECT_EQ(p.source, QString::fromUtf8(c.source)) << c.sql;
        EXPECT_EQ(p.condition, QString::fromUtf8(c.cond)) << c.sql;
        EXPECT_EQ(p.order, QString::fromUtf8(c.order)) << c.sql;
    }
}

class PageShowDb : public test::DbTest {
protected:
    // n goods; 编号 runs against the key so that sorting by it is visible; every third
    // row has type "ABC", the others "abc".
    void addGoods(int n)
    {
        Transaction tx(db());
        for (int i = 1; i <= n; ++i) {
            // 编号 is 100000-i padded to six digits, so i=1 gives 099999 and i=250 gives 099750.
            // 库存数量 is i%7, 进货数量 is i%4+0.5, and 进货总额 is 10.25 in every row.
            db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,类型,库存数量,进货价,进货数量,进货总额) VALUES (?,?,?,?,?,?,?)"),
                     {QStringLiteral("%1").arg(100000 - i, 6, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(i),
                      i % 3 == 0 ? QStringLiteral("ABC") : QStringLiteral("abc"), double(i % 7), 2.5, double(i % 4) + 0.5,
                      QStringLiteral("10.25")});
        }
        tx.commit();
    }
    // Returns IDs in ascending order, optionally filtered by a raw SQL condition, as the reference
    // for which rows each page must hold.
    QList<qint64> allKeys(const QString &where = {})
    {
        QList<qint64> keys;
        QSqlQuery q = db().run(QStringLiteral("SELECT ID FROM 商品档案") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                               QStringLiteral(" ORDER BY ID"));
        while (q.next())
            keys << q.value(0).toLongLong();
        return keys;
    }
    // Sorting makes the comparison independent of the order the rows are shown in the model.
    static QList<qint64> pageKeys(const TPageShow &p)
    {
        QList<qint64> keys;
        for (int r = 0; r < p.model()->rowCount(); ++r)
            keys << p.model()->key(r);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // countAndSums with an empty list is what fills allCount, and so pageCount, before firstPage
    // loads the first key range.
    void start(TPageShow &p, const QString &sql, int pageSize = 100)
    {
        p.setStatement(sql);
        p.reset();
        p.setPageSize(pageSize);
        p.countAndSums(QStringList{});
        p.firstPage();
    }
};

TEST_P(PageShowDb, ThreePagesByKeyRange)
{
    addGoods(250);
    // Deleting IDs leaves gaps in the keys. 247 rows at 100 per page still give 3 pages of 100,
    // 100 and 47, each cut at the real keys.
    db().run(QStringLiteral("DELETE FROM 商品档案 WHERE ID IN (5, 150, 151)"));   // keys with gaps
    const QList<qint64> keys = allKeys();
    ASSERT_EQ(keys.size(), 247);

    TPageShow p(db());
    start(p, QStringLiteral("select * from 商品档案"));
    EXPECT_EQ(p.allCount(), 247);
    EXPECT_EQ(p.pageCount(), 3);
    EXPECT_TRUE(p.panelVisible());
    EXPECT_EQ(p.maxKey(), keys.last());
    EXPECT_EQ(p.minKey(), keys.first());
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_EQ(pageKeys(p), keys.mid(0, 100));
    EXPECT_FALSE(p.canPrior());
    EXPECT_TRUE(p.canNext());
    EXPECT_TRUE(p.canFirst() && p.canLast());

    p.nextPage();
    EXPECT_EQ(p.currentPage(), 2);
    EXPECT_EQ(pageKeys(p), keys.mid(100, 100));
    EXPECT_TRUE(p.canPrior() && p.canNext());

    p.lastPage();
    EXPECT_EQ(p.currentPage(), 3);
    EXPECT_EQ(p.model()->rowCount(), 47);
    EXPECT_EQ(pageKeys(p), keys.mid(200));
    EXPECT_FALSE(p.canNext());
    EXPECT_EQ(p.pageCountText(), QStringLiteral("3"));
    EXPECT_EQ(p.currentPageText(), QStringLiteral("3"));

    // prior from page 3: the 100 rows below page 3's smallest key
    p.priorPage();
    EXPECT_EQ(p.currentPage(), 2);
    EXPECT_EQ(pageKeys(p), keys.mid(100, 100));
    p.priorPage();
    EXPECT_EQ(pageKeys(p), keys.mid(0, 100));
    p.priorPage();   // already on page 1
    EXPECT_EQ(p.currentPage(), 1);
    // rows of a page shown by key when the statement has no order
    EXPECT_EQ(p.model()->key(0), keys.first());
    EXPECT_EQ(p.model()->key(99), keys[99]);
}

// A page size of 0 is taken as 100. With exactly 100 rows there is one page, the panel is hidden,
// and nextPage stays on page 1.
TEST_P(PageShowDb, OnePageHidesPanelAndPageSizeZeroMeansHundred)
{
    addGoods(100);
    TPageShow p(db());
    start(p, QStringLiteral("select * from 商品档案"), 0);
    EXPECT_EQ(p.pageSize(), 100);
    EXPECT_EQ(p.pageCount(), 1);
    EXPECT_FALSE(p.panelVisible());
    EXPECT_FALSE(p.canPrior());
    EXPECT_FALSE(p.canNext());
    EXPECT_EQ(p.model()->rowCount(), 100);
    p.nextPage();
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_EQ(p.model()->rowCount(), 100);
}

// An order part does not change which rows a page holds; it only sorts them for display.
TEST_P(PageShowDb, OrderPartSortsWithinThePageOnly)
{
    addGoods(250);
    const QList<qint64> keys = allKeys();
    TPageShow p(db());
    start(p, QStringLiteral("select ID,编号,名称 from 商品档案 order by 编号"));
    EXPECT_EQ(pageKeys(p), keys.mid(0, 100));            // the 100 lowest keys ...
    const int col = p.model()->columnIndex(QStringLiteral("编号"));
    ASSERT_GE(col, 0);
    for (int r = 1; r < p.model()->rowCount(); ++r)      // ... shown by 编号
        EXPECT_LT(p.model()->value(r - 1, col).toString(), p.model()->value(r, col).toString());
    EXPECT_EQ(p.model()->headerData(col, Qt::Horizontal).toString(), QStringLiteral("编号"));

    p.lastPage();
    EXPECT_EQ(pageKeys(p), keys.mid(200));
    EXPECT_GT(p.model()->key(0), p.model()->key(1));      // 编号 runs against the key

    // With the order reversed on a qualified column, page 2 still holds the second hundred keys.
    // Because 编号 falls as ID rises, descending 编号 now shows the keys rising.
    start(p, QStringLiteral("select * from 商品档案 order by 商品档案.编号 DESC"));
    p.nextPage();
    EXPECT_EQ(pageKeys(p), keys.mid(100, 100));
    EXPECT_LT(p.model()->key(0), p.model()->key(1));
}

// The literal 'ABC' keeps its case, so only every third row matches: 83 of 250.
TEST_P(PageShowDb, ConditionKeepsLiteralCaseAndBracketsOr)
{
    addGoods(250);
    TPageShow p(db());
    start(p, QStringLiteral("select * from 商品档案 where 类型='ABC'"));
    const QList<qint64> upper = allKeys(QStringLiteral("类型='ABC'"));
    EXPECT_EQ(upper.size(), 83);
    EXPECT_EQ(p.allCount(), 83);
    EXPECT_EQ(pageKeys(p), upper);
    EXPECT_EQ(p.parts().condition, QStringLiteral("类型='ABC'"));

    // An OR in the condition must not escape the key range of the next page.
    const QString cond = QStringLiteral("类型='ABC' or 名称='商品1' or 名称='商品2'");
    const QList<qint64> keys = allKeys(cond);
    // With 50 rows per page, each page must hold exactly the next 50 matching keys. This only
    // holds if the key range applies to the whole OR condition and not just to its last term.
    start(p, QStringLiteral("select * from 商品档案 where ") + cond, 50);
    EXPECT_EQ(p.allCount(), keys.size());
    EXPECT_EQ(pageKeys(p), keys.mid(0, 50));
    p.nextPage();
    EXPECT_EQ(pageKeys(p), keys.mid(50, 50));
    p.priorPage();
    EXPECT_EQ(pageKeys(p), keys.mid(0, 50));
}

// countAndSums returns one value per '|'-separated item. The first two items come back with two
// decimals and the last two as plain numbers, both for an empty table and for a filled one.
TEST_P(PageShowDb, SumsByItemKind)
{
    TPageShow p(db());
    p.setStatement(QStringLiteral("select * from 商品档案"));
    p.reset();
    const QString items = QStringLiteral("库存数量*进货价|进货总额|进货数量|库存数量");
    // no rows: zero, money as money
    EXPECT_EQ(p.countAndSums(items), (QStringList{"0.00", "0.00", "0", "0"}));
    EXPECT_TRUE(p.isEmpty());
    EXPECT_FALSE(p.canFirst() || p.canLast() || p.canNext() || p.canPrior());
    p.firstPage();   // no rows, but the columns
    EXPECT_EQ(p.model()->rowCount(), 0);
    EXPECT_GE(p.model()->columnIndex(QStringLiteral("进货总额")), 0);

    addGoods(10);   // 库存数量 i%7, 进货价 2.5, 进货数量 i%4+0.5, 进货总额 10.25
    // The expected sums are recomputed in C++. 库存数量 adds up to 27, so the product item is 67.50.
    // 进货数量 adds up to 20, and ten rows of 10.25 give 102.50.
    double stock = 0, qty = 0;
    for (int i = 1; i <= 10; ++i) {
        stock += i % 7;
        qty += i % 4 + 0.5;
    }
    p.reset();
    const QStringList sums = p.countAndSums(items);
    EXPECT_EQ(sums, (QStringList{QString::number(stock * 2.5, 'f', 2), QStringLiteral("102.50"), QString::number(qty),
                                 QString::number(stock)}));
    EXPECT_FALSE(p.isEmpty());

    // NULL sums of existing rows
    db().run(QStringLiteral("UPDATE 商品档案 SET 进货总额=NULL, 进货数量=NULL"));
    p.reset();
    // Sums over rows whose values are all NULL come back as zero, each in its own format.
    EXPECT_EQ(p.countAndSums(QStringLiteral("进货总额|进货数量")), (QStringList{"0.00", "0"}));
}

// reloadAfterDelete does nothing while the page still has rows. Once the page is empty, it
// recounts and loads a neighbouring page.
TEST_P(PageShowDb, ReloadAfterDeleteLoadsTheNeighbouringPage)
{
    addGoods(250);
    const QList<qint64> keys = allKeys();
    TPageShow p(db());
    // Deletes the shown rows in the database and then empties the model, as removing every visible
    // row would.
    const auto deletePage = [&] {
        QStringList ids;
        for (qint64 k : pageKeys(p))
            ids << QString::number(k);
        db().run(QStringLiteral("DELETE FROM 商品档案 WHERE ID IN (%1)").arg(ids.join(QLatin1Char(','))));
        p.model()->removeRows(0, p.model()->rowCount());
    };

    // rows left on the page: nothing happens
    start(p, QStringLiteral("select * from 商品档案"));
    p.model()->removeRows(0, 1);
    p.reloadAfterDelete();
    EXPECT_EQ(p.model()->rowCount(), 99);

    // the middle page goes: the rows above it form page 2 of 2
    start(p, QStringLiteral("select * from 商品档案"));
    // Deleting page 2 leaves 150 rows. Page 2 of 2 now holds what used to be page 3, and there is
    // no next page.
    p.nextPage();
    deletePage();
    p.reloadAfterDelete();
    EXPECT_EQ(p.allCount(), 150);
    EXPECT_EQ(p.pageCount(), 2);
    EXPECT_EQ(p.currentPage(), 2);
    EXPECT_EQ(pageKeys(p), keys.mid(200));
    EXPECT_FALSE(p.canNext());

    // the last page goes: the one before it is the new last page
    p.firstPage();
    // Two pages are left, so lastPage shows the former third page. Deleting it leaves one page of
    // 100 rows and hides the panel.
    p.lastPage();
    deletePage();
    p.reloadAfterDelete();
    EXPECT_EQ(p.pageCount(), 1);
    EXPECT_EQ(p.currentPage(), 1);
    EXPECT_EQ(pageKeys(p), keys.mid(0, 100));
    EXPECT_FALSE(p.panelVisible());

    // everything goes: empty
    deletePage();
    p.reloadAfterDelete();
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(p.allCount(), 0);
    EXPECT_EQ(p.model()->rowCount(), 0);
    EXPECT_FALSE(p.canNext() || p.canPrior());
}

// setMainID names the key column where a join makes plain ID ambiguous. setParts hands over the
// pieces directly, which turns autoSplit off.
TEST_P(PageShowDb, DerivedTableByPartsAndQualifiedKey)
{
    addGoods(120);
    db().run(QStringLiteral("INSERT INTO 商品类型 (类型属性,类型名称) VALUES ('普通商品','ABC')"));
    TPageShow p(db());
    p.setMainID(QStringLiteral("商品档案.ID"));
    // The join keeps only goods of type 'ABC': 40 of 120 rows. At 30 per page, the last page holds
    // 10.
    start(p, QStringLiteral("select 商品档案.ID,商品档案.名称,商品类型.类型属性 from 商品档案 join 商品类型 on 商品类型.类型名称=商品档案.类型"),
          30);
    EXPECT_EQ(p.allCount(), 40);
    p.lastPage();
    EXPECT_EQ(p.model()->rowCount(), 10);
    EXPECT_EQ(pageKeys(p), allKeys(QStringLiteral("类型='ABC'")).mid(30));
    EXPECT_EQ(p.model()->columns().size(), 3);

    TPageShow d(db());
    // The derived table's own where stays inside it. The outer condition 库存数量<3 and the order 库存数量
    // desc apply outside, so a page lists stock 2 before stock 1.
    d.setParts({QStringLiteral("*"), QStringLiteral("(select ID, 编号, 库存数量 from 商品档案 where 库存数量>0) t"),
                QStringLiteral("库存数量<3"), QStringLiteral("库存数量 desc")});
    EXPECT_FALSE(d.autoSplit());
    d.reset();
    d.setPageSize(20);
    const QStringList sums = d.countAndSums(QStringList{QStringLiteral("库存数量")});
    const QList<qint64> keys = allKeys(QStringLiteral("库存数量>0 and 库存数量<3"));
    EXPECT_EQ(d.allCount(), keys.size());
    d.firstPage();
    EXPECT_EQ(pageKeys(d), keys.mid(0, 20));
    const int col = d.model()->columnIndex(QStringLiteral("库存数量"));
    EXPECT_EQ(d.model()->value(0, col).toInt(), 2);
    EXPECT_EQ(d.model()->value(19, col).toInt(), 1);
    EXPECT_FALSE(sums.isEmpty());
}

VT_INSTANTIATE_DB_TEST(PageShowDb);
