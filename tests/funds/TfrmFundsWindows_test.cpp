/*
 * Exercises the funds windows against a SQLite test database seeded with two shops and two cash
 * sales, one on each edge of March 2024. The tests cover the history summary with its shop filter
 * and receipt printing, the per-operator shift summary, storing and browsing monthly statistics,
 * and the sales ranking charts. Each test builds its window on the fixture's data module, checks
 * displayed totals by their row captions, and saves a screenshot.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/GbkText.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "funds/TfrmBanMoney.h"
#include "funds/TfrmMoney.h"
#include "funds/TfrmMoneyInfo.h"
#include "funds/TfrmMoneyRec.h"
#include "funds/TfrmSortBase.h"
#include "funds/TfrmStatTimes.h"
#include "support/TestDb.h"
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPieSeries>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "widgets/Screenshot.h"

using namespace vt;

namespace {

// The temporary directory receives the printed receipt file, and the module supplies the data
// module and database that every window in these tests shares.
class FundsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // Replaces the name left by the admin login; 张三 is also the operator recorded on the shop
        // 01 sale.
        dm().CurrentOperatorName = QStringLiteral("张三");
        db().run(QStringLiteral("INSERT INTO 店面信息 (编号,名称) VALUES ('01','总店'),('02','二店')"));
        // The two sale times are the first and last second of March 2024, so a filter over the
        // whole month must include both boundaries to reach 120.50.
        sale(QStringLiteral("01"), QStringLiteral("张三"), QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("100"));
        sale(QStringLiteral("02"), QStringLiteral("李四"), QStringLiteral("2024-03-31 23:59:59"), QStringLiteral("20.5"));
    }
    TDM &dm() { return *module.dm; }
    Database &db() { return module.db(); }
    void sale(const QString &shop, const QString &op, const QString &when, const QString &amount)
    {
        // The time string doubles as the ticket number, so each call needs a distinct time; cash
        // paid equals the total, with no change or card payment.
        db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,数量,总金额,现金支付,找零金额,卡内支付) VALUES (?,?,?,?,1,?,?,0,0)"),
                 {when, when, shop, op, Money::parse(amount)->toVariant(), Money::parse(amount)->toVariant()});
    }
    QTemporaryDir dir;
    test::TestModule module{DbKind::Sqlite};
};

TEST_F(FundsWindows, FundsWindowTotalsAShopOrAllAndPrintsTheReceipt)
{
    ui::MessageRecorder messages;
    TfrmMoney w(dm());
    w.resize(1300, 700);
    w.setMode(QStringLiteral("LISU"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("历史资金信息汇总"));
    EXPECT_EQ(w.firstDate()->text(), QStringLiteral("2000-01-01"));
    // 100 + 20.5 from both shops, since no shop is chosen yet and the range starts at 2000-01-01.
    EXPECT_EQ(w.valueText(QStringLiteral("(销售信息)销售总额")), QStringLiteral("120.50"));
    EXPECT_EQ(w.valueText(QStringLiteral("合计金额")), QStringLiteral("120.50"));
    // The box text joins shop number and name with '|', the same form the receipt prints after
    // 统计店面.
    w.shopBox()->setCurrentText(QStringLiteral("02|二店"));
    ASSERT_TRUE(w.refresh());
    EXPECT_EQ(w.valueText(QStringLiteral("(销售信息)销售总额")), QStringLiteral("20.50"));
    test::screenshot(&w, QStringLiteral("TfrmMoney"));

    // These parameters send the receipt to a file in the temporary directory, which is read back
    // and decoded from GBK to check the printed lines.
    dm().params.是否有小票机 = true;
    dm().params.小票机类型 = QStringLiteral("POS小票机");
    dm().params.小票打印机端口 = dir.filePath(QStringLiteral("receipt.bin"));
    dm().params.小票打印份数 = 1;
    w.printReceipt();
    QFile f(dir.filePath(QStringLiteral("receipt.bin")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = FromGbk(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(">> 历史资金信息汇总 <<"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("统计店面:02|二店")));
    EXPECT_TRUE(text.contains(QStringLiteral("合计金额:20.50")));

    // An empty start date makes refresh fail and report the empty-period message through the
    // recorder.
    w.firstDate()->setText(QString());
    EXPECT_FALSE(w.refresh());
    EXPECT_EQ(messages.lastText(), QStringLiteral("统计期段不能为空，请您重新输入"));
}

TEST_F(FundsWindows, ShiftWindowShowsOnlyTheOperatorsOwnDocuments)
{
    TfrmBanMoney w(dm());
    w.firstDate()->setText(QStringLiteral("2024-03-01"));
    w.lastDate()->setText(QStringLiteral("2024-03-31"));
    // Both sales fall inside the chosen dates, so the total differs only by operator: 李四 gets
    // 20.50 and 张三 100.00.
    w.setOperator(QStringLiteral("李四"));
    EXPECT_EQ(w.valueText(QStringLiteral("(销售信息)销售总额")), QStringLiteral("20.50"));
    w.setOperator(QStringLiteral("张三"));
    EXPECT_EQ(w.valueText(QStringLiteral("(销售信息)销售总额")), QStringLiteral("100.00"));
    test::screenshot(&w, QStringLiteral("TfrmBanMoney"));
}

TEST_F(FundsWindows, MonthStatisticsAreStoredListedAndShown)
{
    ui::MessageRecorder messages;
    {
        // Scoped so the dialog is destroyed before the list window opens.
        TfrmMonthTimes dlg(dm(), false);
        dlg.yearBox()->setCurrentText(QStringLiteral("2024"));
        dlg.monthBox()->setCurrentText(QStringLiteral("03"));
        // The name is filled in from the chosen year and month with the all-shops prefix.
        EXPECT_EQ(dlg.nameField()->text(), QStringLiteral("所有店面(2024-03月度)统计"));
        ASSERT_TRUE(dlg.confirm());
        EXPECT_EQ(messages.lastText(), QStringLiteral("操作完毕"));
        EXPECT_FALSE(dlg.confirm());  // the same month again
    }
    TfrmMoneyRec list(dm());
    list.applyMode(ListMode::Management);
    // Exactly one stored statistic, the March one the dialog confirmed.
    ASSERT_EQ(list.pages().allCount(), 1);
    list.grid()->setCurrentIndex(list.grid()->model()->index(0, 0));
    EXPECT_EQ(list.currentValue(QStringLiteral("统计属性")).toString(), QStringLiteral("月度统计"));
    test::screenshot(&list, QStringLiteral("TfrmMoneyRec"));

    // The info window loads the stored record by its ID and shows the same 120.50 over 2 sales as
    // the live summary.
    TfrmMoneyInfo info(db(), list.currentValue(QStringLiteral("ID")).toLongLong());
    EXPECT_EQ(info.windowTitle(), QStringLiteral("统计信息：月度统计 － 所有店面(2024-03月度)统计　统计店面：所有店面"));
    EXPECT_EQ(info.valueText(QStringLiteral("(销售信息)销售总额")), QStringLiteral("120.50"));
    EXPECT_EQ(info.valueText(QStringLiteral("(销售信息)销售总数")), QStringLiteral("2"));
    test::screenshot(&info, QStringLiteral("TfrmMoneyInfo"));
}

TEST_F(FundsWindows, RankingChartsShowTheFirstTenOfTheChosenOrder)
{
    // Fifteen lines 商品00 to 商品14 with quantity 15-i and amount i+1, so ordering by amount puts
    // 商品14 (15.00) first and ordering by quantity puts 商品00 (15) first; the table keeps all
    // fifteen while the charts take ten.
    for (int i = 0; i < 15; ++i)
        db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品名称,数量,合计金额) VALUES ('1',?,?,?,?)"),
                 {QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("商品%1").arg(i, 2, 10, QLatin1Char('0')), 15 - i, i + 1});
    TfrmSaleSort w(dm());
    w.resize(1300, 700);
    w.setMode(QStringLiteral("LISU"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("历史销售统计排行信息"));
    ASSERT_EQ(w.table()->rowCount(), 15);
    ASSERT_EQ(w.bars()->barSets().size(), 1);
    EXPECT_EQ(w.bars()->barSets()[0]->count(), 10);
    EXPECT_EQ(w.table()->item(0, 1)->text(), QStringLiteral("商品14"));  // by amount
    w.setByAmount(false);
    EXPECT_EQ(w.table()->item(0, 1)->text(), QStringLiteral("商品00"));  // by quantity
    // The first bar is 商品00's quantity of 15 once ordering switches to quantity.
    EXPECT_EQ(w.bars()->barSets()[0]->at(0), 15.0);
    EXPECT_EQ(w.pie()->count(), 10);
    // Switches tabs so the screenshot captures the second tab.
    w.tabs()->setCurrentIndex(1);
    test::screenshot(&w, QStringLiteral("TfrmSaleSort"));
}

} // namespace
