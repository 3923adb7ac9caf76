/*
 * Exercises the purchase, return, write-off and stocktaking windows and their list windows on both
 * databases. It also checks the main-menu commands that open those lists under limited rights. The
 * fixture grants the in/out, damage and count write rights and seeds three goods and one supplier.
 * Goods are entered through each window's goods panel by typing a number and pressing Enter. stock
 * reads 库存数量 back from the database, so every step can be checked as a whole number of units.
 */
#include "app/TDM.h"
#include "app/TfrmMain.h"
#include "app/Parameters.h"
#include "framework/PageShow.h"
#include "framework/widgets/Messages.h"
#include "stock/StockDocuments.h"
#include "stock/TfrmBS.h"
#include "stock/TfrmBSRec.h"
#include "stock/TfrmGoodsPanel.h"
#include "stock/TfrmInInfo.h"
#include "stock/TfrmInRec.h"
#include "stock/TfrmPD.h"
#include "stock/TfrmPDRec.h"
#include "support/TestDb.h"
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }

class TfrmStockDocsDb : public test::DbTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so that dm() and db() are ready before the rights and rows
        // are set.
        DbTest::SetUp();
        for (const QString &r : {kInOutWriteRight, kDamageWriteRight, kCountWriteRight})
            dm().CurrentRights.flags[r] = true;
        dm().CurrentOperatorName = S("张三");
        // 1001 has 10 units at 3.00, 1002 has none, and 2001 is a service. Every row's retail
        // price is fixed at 5 by the insert.
        goods(S("1001"), S("可乐"), 10, S("3.00"), S("2024-01-01"), S("普通商品"));
        goods(S("1002"), S("雪碧"), 0, S("2.00"), S("2024-01-01"), S("普通商品"));
        goods(S("2001"), S("剪发"), 0, S("0"), S("2024-01-01"), S("服务类"));
        db().run(S("INSERT INTO 供应商档案 (名称) VALUES ('甲公司')"));
    }
    // Inserts one 商品档案 row with all movement counters at zero, in category 饮料. The price is parsed
    // through Money before it is bound.
    void goods(const QString &no, const QString &name, int stock, const QString &price, const QString &date,
               const QString &attr)
    {
        db().run(S("INSERT INTO 商品档案 (编号,名称,属性,类型,库存数量,进货价,零售价,进货数量,进货总额,报损数量,报损总额,"
                   "盘盈数量,盘盈总额,盘亏数量,盘亏总额,登记日期,是否注销) VALUES (?,?,?,'饮料',?,?,5,0,0,0,0,0,0,0,0,?,?)"),
                 {no, name, attr, stock, Money::parse(price)->toVariant(), date, false});
    }
    qint64 stock(const QString &no)
    {
        // The stock is read as a double and rounded, so 9.9999 would count as 10.
        return qRound64(db().scalar(S("SELECT 库存数量 FROM 商品档案 WHERE 编号=?"), {no}).toDouble());
    }
    template <typename W>
    static QLineEdit *edit(W &w, const char *name)
    {
        return w.template findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    static void enterGoods(TfrmGoodsPanel *panel, const QString &text)
    {
        // Sets the text, then presses Enter, which is the key that makes the panel look the goods
        // up.
        panel->goodsEdit()->setText(text);
        QTest::keyClick(panel->goodsEdit(), Qt::Key_Return);
    }
};

// A purchase typed as the shop does it, then listed, summed and deleted from the list.
TEST_P(TfrmStockDocsDb, PurchaseEnteredListedAndDeleted)
{
    ui::MessageRecorder boxes;
    TfrmInInfo in(dm(), InOut::Purchase);
    in.show();
    auto *ok = in.findChild<QPushButton *>(S("btnOk"));
    EXPECT_FALSE(ok->isEnabled());
    // No supplier yet: the goods field is cleared and the supplier asked for.
    enterGoods(in.goodsPanel(), S("1001"));
    // Entering goods before a supplier is chosen is refused, and the goods field is emptied.
    EXPECT_EQ(boxes.lastText(), kMsgSupplierEmpty);
    EXPECT_TRUE(in.goodsPanel()->goodsEdit()->text().isEmpty());

    in.findChild<QComboBox *>(S("cmbSupplier"))->setCurrentText(S("甲公司"));
    enterGoods(in.goodsPanel(), S("没有的"));
    EXPECT_EQ(boxes.lastText(), kMsgGoodsNotFound);
    enterGoods(in.goodsPanel(), S("2001"));
    // Services cannot be purchased, so the OK button stays disabled.
    EXPECT_EQ(boxes.lastText(), S("服务类 商品不能进行进货操作"));
    EXPECT_FALSE(ok->isEnabled());

    enterGoods(in.goodsPanel(), S("1001"));
    ASSERT_TRUE(ok->isEnabled());
    EXPECT_EQ(edit(in, "edtPrice")->text(), S("3"));
    QTest::keyClicks(edit(in, "edtQuantity"), S("10"));
    edit(in, "edtPrice")->setText(S("5"));
    // The total is quantity × price: 10 × 5 = 50.00.
    EXPECT_EQ(edit(in, "edtTotal")->text(), S("50.00"));
    boxes.clear();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), S("操作完成"));
    EXPECT_EQ(stock(S("1001")), 20);
    // The stored purchase price becomes the weighted average: (10 × 3.00 + 10 × 5) / 20 = 4.00.
    EXPECT_EQ(Money::fromVariant(db().scalar(S("SELECT 进货价 FROM 商品档案 WHERE 编号='1001'"))).toString(), S("4.00"));
    // Ready for the next line; the supplier stays.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(in.goodsPanel()->goodsEdit()->text().isEmpty());
    EXPECT_EQ(in.findChild<QComboBox *>(S("cmbSupplier"))->currentText(), S("甲公司"));
    in.close();

    TfrmInRec list(dm(), InOut::Purchase);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    EXPECT_EQ(list.pages().allCount(), 1);
    EXPECT_EQ(list.sumTexts(), (QStringList{S("10"), S("50.00")}));
    boxes.queue(ui::Answer::Yes);
    list.grid()->setCurrentIndex(list.pages().model()->index(0, 1));
    // The queued Yes answers the delete question. Deleting the line takes the 10 units back out of
    // stock.
    list.deleteCurrent();
    EXPECT_EQ(list.pages().allCount(), 0);
    EXPECT_EQ(stock(S("1001")), 10);

    // The report mode hides the editing commands.
    ASSERT_TRUE(list.applyMode(ListMode::Report));
    EXPECT_FALSE(list.findChild<QAction *>(S("act新增"))->isVisible());
}

TEST_P(TfrmStockDocsDb, ReturnProposesThePriceOfTheParameter)
{
    ui::MessageRecorder boxes;
    // 4 units of 1002 are bought at 2.50. The return window then proposes 2.50 for it under this
    // parameter value.
    ASSERT_TRUE(PostInOutLine(dm(), {InOut::Purchase, {}, S("甲公司"), S("1002"), S("4"), S("2.50"), {}}).ok);
    dm().params.退货时退货价的依据 = 2;
    TfrmInInfo back(dm(), InOut::Return);
    back.show();
    EXPECT_EQ(back.windowTitle(), S("退货信息"));
    back.findChild<QComboBox *>(S("cmbSupplier"))->setCurrentText(S("甲公司"));
    enterGoods(back.goodsPanel(), S("1002"));
    EXPECT_EQ(edit(back, "edtPrice")->text(), S("2.50"));
    QTest::keyClicks(edit(back, "edtQuantity"), S("5"));
    back.post();
    // Returning 5 units while only 4 are in stock is refused.
    EXPECT_EQ(boxes.lastText(), kMsgReturnAboveStock);
    edit(back, "edtQuantity")->setText(S("4"));
    back.post();
    EXPECT_EQ(boxes.lastText(), S("操作完成"));
    EXPECT_EQ(stock(S("1002")), 0);
}

TEST_P(TfrmStockDocsDb, WriteOffAndStocktakingWindows)
{
    ui::MessageRecorder boxes;
    {
        TfrmBS bs(dm());
        bs.show();
        enterGoods(bs.goodsPanel(), S("1001"));
        EXPECT_EQ(edit(bs, "edtStock")->text(), S("10"));
        QTest::keyClicks(edit(bs, "edtQuantity"), S("11"));
        bs.post();
        // Writing off 11 units while only 10 are in stock is refused.
        EXPECT_EQ(boxes.lastText(), kMsgDamageAboveStock);
        edit(bs, "edtQuantity")->setText(S("10"));
        bs.post();
        EXPECT_EQ(boxes.lastText(), kMsgDamageDone);
        EXPECT_EQ(stock(S("1001")), 0);
    }
    TfrmBSRec damages(dm());
    damages.show();
    ASSERT_TRUE(damages.applyMode(ListMode::Management));
    // The write-off sums are 10 units and 10 × 3.00 = 30.00.
    EXPECT_EQ(damages.sumTexts(), (QStringList{S("10"), S("30.00")}));
    damages.grid()->setCurrentIndex(damages.pages().model()->index(0, 1));
    damages.correctCurrent(S("4"));
    // Correcting the line from 10 to 4 puts 6 units back: 0 + 10 − 4 = 6. The sums follow to 4 and
    // 12.00.
    EXPECT_EQ(stock(S("1001")), 6);
    EXPECT_EQ(damages.sumTexts(), (QStringList{S("4"), S("12.00")}));

    {
        TfrmPD pd(dm());
        pd.show();
        enterGoods(pd.goodsPanel(), S("1001"));
        EXPECT_EQ(edit(pd, "edtRecorded")->text(), S("6"));
        QTest::keyClicks(edit(pd, "edtCounted"), S("8"));
        // The gain is 8 counted minus 6 recorded, which is 2. Its amount is 10.00 = 2 × 5, and
        // there is no loss.
        EXPECT_EQ(edit(pd, "edtGain")->text(), S("2"));
        EXPECT_EQ(edit(pd, "edtGainAmount")->text(), S("10.00"));
        EXPECT_EQ(edit(pd, "edtLossAmount")->text(), S("0.00"));
        pd.post();
        EXPECT_EQ(boxes.lastText(), kMsgCountDone);
        EXPECT_EQ(stock(S("1001")), 8);
    }
    TfrmPDRec counts(dm());
    counts.show();
    ASSERT_TRUE(counts.applyMode(ListMode::Management));
    counts.grid()->setCurrentIndex(counts.pages().model()->index(0, 1));
    counts.correctCurrent(S("5"));
    EXPECT_EQ(stock(S("1001")), 5);
    // Correcting the count to 5 against 6 recorded turns the line into a loss of 1 unit worth
    // 3.00, and the gain drops to zero.
    EXPECT_EQ(counts.sumTexts(), (QStringList{S("0"), S("0.00"), S("1"), S("3.00")}));

    // Goods not counted today: only the other goods registered by today.
    TfrmNoPDDBCInfo notCounted(dm());
    notCounted.show();
    notCounted.setPeriod(QDate::currentDate(), QDate::currentDate());
    QStringList shown;
    for (int r = 0; r < notCounted.pages().model()->rowCount(); ++r)
        shown << notCounted.pages().model()->value(r, S("编号")).toString();
    // 1001 was counted today, so only 1002 and 2001 are listed as not counted.
    EXPECT_EQ(shown, (QStringList{S("1002"), S("2001")}));
}

VT_INSTANTIATE_DB_TEST(TfrmStockDocsDb);

// The menu opens each document list once, in the mode of its command; browsing rights
// leave the editing commands disabled.
TEST(StockMenu, CommandsOpenTheDocumentLists)
{
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    LoadParameters(dm);
    ui::MessageRecorder boxes;
    TfrmMain w(dm);
    w.setExitWithoutAsking(true);
    w.show();
    // Every right is cleared first. Only the browse rights for in/out and damage, plus the count
    // write right, are then granted.
    for (auto it = dm.CurrentRights.flags.begin(); it != dm.CurrentRights.flags.end(); ++it)
        it.value() = false;
    for (const QString &r : {kInOutBrowseRight, kDamageBrowseRight, kCountWriteRight})
        dm.CurrentRights.flags[r] = true;
    // Finds the MDI subwindow whose widget carries the given object name.
    auto opened = [&w](const QString &name) -> TfrmListBase * {
        for (QMdiSubWindow *s : w.mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName() == name)
                return qobject_cast<TfrmListBase *>(s->widget());
        return nullptr;
    };
    struct Case {
        const char *command, *window;
        ListMode mode;
        // The editing command is found by its text, spaces included. editable says whether it must
        // be both visible and enabled.
        const char *editing;   // an editing command and whether it may be used
        bool editable;
    } cases[] = {
        {"进货管理", "TfrmInRec", ListMode::Management, " 新增 ", false},
        {"今日退货信息报表", "TfrmInBackRec", ListMode::Today, nullptr, false},
        {"报损信息报表", "TfrmBSRec", ListMode::Report, nullptr, false},
        {"商品报损管理", "TfrmBSRec", ListMode::Management, " 报损 ", false},
        {"商品盘点管理", "TfrmPDRec", ListMode::Management, " 盘点 ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        boxes.clear();
        ASSERT_TRUE(w.runCommand(S(c.command)));
        EXPECT_EQ(boxes.count(), 0u) << boxes.lastText().toStdString();
        TfrmListBase *list = opened(S(c.window));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->mode(), c.mode);
        // A Today list's statement must contain today's date text.
        if (c.mode == ListMode::Today)
            EXPECT_TRUE(list->currentStatement().contains(dateText(QDate::currentDate())));
        if (c.editing) {
            QAction *a = nullptr;
            for (QAction *x : list->findChildren<QAction *>())
                if (x->text() == S(c.editing))
                    a = x;
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->isVisible() && a->isEnabled(), c.editable);
        }
        list->close();
        // The closed window is deleted before the next command. Otherwise opened could find the
        // old TfrmBSRec when the write-off list is opened a second time. The second flush deletes
        // objects posted while processEvents ran.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without either right: refused.
    dm.CurrentRights.flags[kInOutBrowseRight] = false;
    // runCommand still returns true, but the command itself is refused with a message.
    ASSERT_TRUE(w.runCommand(S("退货信息查询")));
    EXPECT_EQ(boxes.lastText(), S("您没有这个权限!"));
}

} // namespace
