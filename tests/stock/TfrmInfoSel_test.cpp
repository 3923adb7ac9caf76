/*
 * Drives the goods selection dialog against a test database seeded with four goods, checking what
 * its answer string holds after single picks, Ctrl-click multiple picks and the select-all
 * buttons. The helpers reach the dialog's child widgets by object name: the grid, the search line
 * edit and the buttons. Multiple-selection answers join goods numbers with '|', and Esc answers
 * TfrmInfoSel::kNone.
 */
#include "stock/GoodsFixture.h"
#include "stock/GoodsLookup.h"
#include "stock/TfrmInfoSel.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;
using namespace vt::test;

namespace {

// Each test starts from these four rows; the bulk-selection test adds 450 more on top.
class TfrmInfoSelDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        addGoods(db(), {"0000001", "可口可乐", "6901234567892", "", "KKKL"});
        addGoods(db(), {"0000002", "百事可乐", "6902222222226", "", "BSKL"});
        // Only this row passes the extra trailing flag, yet the KLT search below still finds it.
        addGoods(db(), {"0000003", "可乐糖", "6903333333331", "", "KLT", true});
        addGoods(db(), {"0000004", "矿泉水", "6904444444445", "", "KQS"});
    }
    // Reads column 0 of the rows the grid's model holds right now, so rows not yet fetched are not
    // counted.
    static QStringList shown(const TfrmInfoSel &w)
    {
        auto *grid = w.findChild<QTableView *>(QStringLiteral("grid"));
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString();
        return out;
    }
    static void ctrlClick(TfrmInfoSel &w, int row)
    {
        auto *grid = w.findChild<QTableView *>(QStringLiteral("grid"));
        // A Ctrl-click on the centre of the row's first cell toggles that row without clearing the
        // others.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    }
    static QPushButton *button(TfrmInfoSel &w, const char *name) { return w.findChild<QPushButton *>(QLatin1String(name)); }
};

// Opens on the caller's condition; typing looks up afresh (cancelled goods too); Enter takes
// the current row's number; Esc answers "<NONE>".
TEST_P(TfrmInfoSelDb, SingleSelectionAnswersTheNumber)
{
    GoodsQuery live = FindGoodsSql(dm(), QStringLiteral("可乐"));
    // The caller's query is narrowed by one extra parameterised condition before the dialog opens.
    live.append(QStringLiteral(" AND 是否注销=?"), {false});
    {
        TfrmInfoSel w(dm(), live);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("信息选择"));
        EXPECT_FALSE(button(w, "btnSelectAll")->isVisibleTo(&w));
        w.setSelectAllButtonsVisible(true);   // single selection never shows them
        EXPECT_FALSE(button(w, "btnSelectAll")->isVisibleTo(&w));
        w.show();
        EXPECT_EQ(shown(w), (QStringList{"0000001", "0000002", "0000003"}));   // 可乐 matches by name: not the last term
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("search"));
        search->setText(QStringLiteral("KLT"));
        EXPECT_EQ(shown(w), QStringList{"0000003"});
        search->setText(QStringLiteral("nothing here"));
        EXPECT_EQ(shown(w), QStringList{});
        // With no rows there is nothing to take, so the choose button is disabled.
        EXPECT_FALSE(button(w, "btnChoose")->isEnabled());
        search->setText(QStringLiteral("矿泉"));
        EXPECT_TRUE(button(w, "btnChoose")->isEnabled());
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.answer(), QStringLiteral("0000004"));
    }
    {
        // An empty condition lists every seeded row, four in all.
        TfrmInfoSel w(dm(), {});
        w.show();
        EXPECT_EQ(shown(w).size(), 4);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.answer(), TfrmInfoSel::kNone);
    }
    // firstNumber keeps the text before the first '|'; kNone gives an empty string.
    EXPECT_EQ(TfrmInfoSel::firstNumber(QStringLiteral("0000002|0000001")), QStringLiteral("0000002"));
    EXPECT_EQ(TfrmInfoSel::firstNumber(TfrmInfoSel::kNone), QString());
}

// Numbers come in the order picked; choosing none is refused and the list stays open.
TEST_P(TfrmInfoSelDb, MultipleSelectionInPickOrder)
{
    ui::MessageRecorder messages;
    TfrmInfoSel w(dm(), {}, TfrmInfoSel::Selection::Multiple);
    w.show();
    button(w, "btnChoose")->click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("您并没有选择任何商品,请您重新选择"));
    EXPECT_TRUE(w.isVisible());
    // Picks rows 2, 0, 3, then 0 again (off), then 1, so the answer lists 0000003, 0000004,
    // 0000002.
    ctrlClick(w, 2);
    ctrlClick(w, 0);
    ctrlClick(w, 3);
    ctrlClick(w, 0);   // picked again: off
    ctrlClick(w, 1);
    button(w, "btnChoose")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.answer(), QStringLiteral("0000003|0000004|0000002"));
}

// 全选择 takes every row of the list, also rows not fetched yet; 全反选 clears it again.
TEST_P(TfrmInfoSelDb, SelectAllTakesRowsBeyondTheFirstBlock)
{
    {
        Transaction tx(db());
        // Numbers run from 1000000 to 1000449 (a leading 1 plus i padded to six digits); with the
        // four seeded rows that is 454.
        for (int i = 0; i < 450; ++i)
            addGoods(db(), {QStringLiteral("1%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("批量%1").arg(i)});
        tx.commit();
    }
    ui::MessageRecorder messages;
    TfrmInfoSel w(dm(), {}, TfrmInfoSel::Selection::Multiple);
    w.setSelectAllButtonsVisible(true);
    w.show();
    // Fewer than 454 rows shown proves the grid fetched only its first block.
    EXPECT_LT(shown(w).size(), 454);   // one block, not the whole table
    button(w, "btnSelectAll")->click();
    button(w, "btnSelectNone")->click();
    button(w, "btnChoose")->click();
    // Select-all followed by select-none leaves nothing picked, so the one refusal message is the
    // only message.
    EXPECT_EQ(messages.count(), 1u);
    button(w, "btnSelectAll")->click();
    button(w, "btnChoose")->click();
    const QStringList numbers = w.answer().split(QLatin1Char('|'));
    EXPECT_EQ(numbers.size(), 454);
    // The first number is a seeded row and the last is the final bulk row.
    EXPECT_EQ(numbers.first(), QStringLiteral("0000001"));
    EXPECT_EQ(numbers.last(), QStringLiteral("1000449"));
}

// Registers the parameterised fixture so each test runs for every parameter the macro supplies.
VT_INSTANTIATE_DB_TEST(TfrmInfoSelDb);

} // namespace
