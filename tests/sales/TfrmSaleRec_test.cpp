/*
 * Checks the sale and return query windows over a seeded database of each kind. SetUp seeds two
 * goods types, member M1, two ordinary goods and one service. It then posts a sale to M1 of 3 × G1
 * and 1 × S1, a walk-in sale of 2 × G2 and 1 × G1, and a return of one G2. Each window's row
 * counts and status-bar sums are compared with sums queried from the stored tables. The tests also
 * check the tree filters, the query dialog, and the cost columns with and without the purchase
 * price right.
 */
#include "sales/TfrmSaleDanRec.h"
#include "sales/TfrmSaleRec.h"
#include "sales/PostReturn.h"
#include "sales/PostSale.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/PageShow.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vt;

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }

class TfrmSaleRecDb : public test::DbTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that db() is ready before any row is inserted.
        DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        db().run(S("INSERT INTO 商品类型 (类型名称,类型属性) VALUES ('食品','普通商品'),('洗车','服务类')"));
        db().run(S("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数) "
                   "VALUES ('M1','KM1','张三','打折卡','无卡会员','生效中',0,0,0,0)"));
        for (const auto &[no, attr, cat, retail] : {std::tuple{"G1", "普通商品", "食品", "3.35"}, std::tuple{"G2", "普通商品", "食品", "12.10"},
                                                   std::tuple{"S1", "服务类", "洗车", "30"}})
            db().run(S("INSERT INTO 商品档案 (编号,名称,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,是否参与打折,是否参与计次,是否注销) "
                       "VALUES (?,?,?,?,100,1.15,?,0,?,?,?,?)"),
                     {S(no), S(no), S(attr), S(cat), Money::parse(S(retail))->toVariant(),
                      false, false, false, false});
        sale(S("M1"), {{"G1", 3}, {"S1", 1}});
        sale(kCardWalkIn, {{"G2", 2}, {"G1", 1}});
        // One piece of G2 comes back.
        ReturnTicket r;
        r.start(S("NO.R1"), QDateTime::currentDateTime(), S("001"), dm().CurrentOperatorName);
        r.setMember(WalkInMember(db()));
        r.addPriced(PricingRules::from(dm().params), *LoadGoods(db(), S("G2")), Quantity::whole(1), 100);
        ReturnSettlement s;
        s.due = s.cash = r.total();
        EXPECT_TRUE(PostReturn(dm(), r, s));
    }
    void sale(const QString &member, std::initializer_list<std::pair<const char *, int>> lines)
    {
        SaleTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, S("001")), QDateTime::currentDateTime(), S("001"),
                dm().CurrentOperatorName);
        t.setMember(member == kCardWalkIn ? WalkInMember(db()) : SaleMemberFromRow(db(), FindMember(db(), member)));
        for (const auto &[no, q] : lines)
            EXPECT_TRUE(t.addPriced(TicketRules::from(dm().params), *LoadGoods(db(), S(no)), Quantity::whole(q), false, 100));
        Settlement s;
        s.due = s.cash = t.total();
        EXPECT_TRUE(PostSale(dm(), t, s));
    }
    // Σ of columns over the stored rows, as the status bar writes them.
    QStringList stored(const QString &sql)
    {
        QSqlQuery q = db().run(sql);
        EXPECT_TRUE(q.next());
        return {QString::number(q.value(0).toDouble()), Money::fromVariant(q.value(1)).toString(),
                Money::fromVariant(q.value(2)).toString()};
    }
    static QTreeWidgetItem *find(QTreeWidget *t, const QString &text)
    {
        // MatchRecursive searches child nodes too, and only the first match is returned.
        const auto items = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    static bool columnShown(TfrmListBase &w, const QString &name)
    {
        const auto cols = w.pages().model()->columns();
        const int i = int(cols.indexOf(name));
        // false when the model lacks the column as well as when the grid hides it.
        return i >= 0 && !w.grid()->isColumnHidden(i);
    }
};

} // namespace

// The line windows: sums against the stored lines, the tree's filters, the query dialog
// over the joined rows, and the cost columns only with their right.
TEST_P(TfrmSaleRecDb, SaleAndReturnLines)
{
    ui::MessageRecorder boxes;
    TfrmSaleRec w(dm());
    w.show();
    EXPECT_EQ(w.windowTitle(), S("商品销售查询"));
    ASSERT_TRUE(w.applyMode(ListMode::Report));
    // The two posted sales hold four lines in all.
    EXPECT_EQ(w.pages().allCount(), 4);
    EXPECT_EQ(w.sumTexts(), stored(S("SELECT SUM(数量),SUM(合计金额),SUM(合计利润) FROM 销售单信息")));
    EXPECT_TRUE(columnShown(w, S("进货单价")));
    EXPECT_TRUE(columnShown(w, S("会员卡号")));

    struct Node {
        const char *text;
        int rows;
    } nodes[] = {{"所有服务类", 1}, {"食品", 3}, {"无卡会员", 2}, {"打折卡", 2}, {"储值卡", 0}, {"所有销售信息", 4}};
    for (const Node &n : nodes) {
        SCOPED_TRACE(n.text);
        QTreeWidgetItem *item = find(w.tree(), S(n.text));
        ASSERT_NE(item, nullptr);
        w.showTreeNode(item);
        EXPECT_EQ(w.pages().allCount(), n.rows);
        EXPECT_EQ(w.toolBar()->findChild<QAction *>(S("actExcel"))->isEnabled(), n.rows > 0);
        EXPECT_EQ(w.toolBar()->findChild<QAction *>(S("actPrint"))->isEnabled(), n.rows > 0);
    }

    // The query dialog offers the joined columns.
    bool offered = false;
    // The dialog is rejected. The check passes if any combo box in it offers 会员卡号.
    test::onModal<QDialog>([&](QDialog *d) {
        for (QComboBox *c : d->findChildren<QComboBox *>())
            offered = offered || c->findText(S("会员卡号")) >= 0;
        d->reject();
    });
    w.runQuery();
    EXPECT_TRUE(offered);
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();

    TfrmSaleBackRec back(dm());
    // Today mode is used because the return was posted at the current time. Only the one G2 line
    // is shown.
    ASSERT_TRUE(back.applyMode(ListMode::Today));
    EXPECT_EQ(back.windowTitle(), S("商品退货查询"));
    EXPECT_EQ(back.pages().allCount(), 1);
    EXPECT_EQ(back.sumTexts(), stored(S("SELECT SUM(数量),SUM(合计金额),SUM(减少利润) FROM 退货单信息")));
    // No returned goods is a service, so the return tree has no 所有服务类 node.
    EXPECT_EQ(find(back.tree(), S("所有服务类")), nullptr);

    // Without kPurchasePriceRight, the cost and profit columns are hidden, the sums drop to two,
    // and 合计利润 is among the Excel exclusions.
    dm().CurrentRights.flags[kPurchasePriceRight] = false;
    TfrmSaleRec plain(dm());
    ASSERT_TRUE(plain.applyMode(ListMode::Report));
    EXPECT_FALSE(columnShown(plain, S("进货单价")));
    EXPECT_FALSE(columnShown(plain, S("合计利润")));
    EXPECT_EQ(plain.sumTexts().size(), 2);
    EXPECT_FALSE(plain.config().excelExcluded.indexOf(S("合计利润")) < 0);
}

// The ticket windows: tickets with sums, the lines of the current ticket below.
TEST_P(TfrmSaleRecDb, TicketsAndTheirLines)
{
    ui::MessageRecorder boxes;
    TfrmSaleDanRec w(dm());
    w.show();
    ASSERT_TRUE(w.applyMode(ListMode::Report));
    EXPECT_EQ(w.pages().allCount(), 2);
    EXPECT_EQ(w.sumTexts(), stored(S("SELECT SUM(数量),SUM(总金额),SUM(总利润) FROM 销售单")));
    // Each posted ticket has two lines, so selecting either row shows two lines below.
    w.grid()->setCurrentIndex(w.pages().model()->index(1, 1));
    EXPECT_EQ(w.lineView()->model()->rowCount(), 2);

    TfrmSaleBackDanRec back(dm());
    back.show();
    ASSERT_TRUE(back.applyMode(ListMode::Today));
    EXPECT_EQ(back.pages().allCount(), 1);
    // The return ticket has a single line, and it is shown without a row being selected.
    EXPECT_EQ(back.lineView()->model()->rowCount(), 1);
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
}

VT_INSTANTIATE_DB_TEST(TfrmSaleRecDb);
