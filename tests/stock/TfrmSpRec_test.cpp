/*
 * Exercises the goods list window TfrmSpRec: its category tree, its variants, its sums, the rights
 * that govern its actions, and the goods editor it opens. Fixtures are stored through the same
 * SaveGoodsClass and SaveGoods operations the application uses. AllRights lifts the needed rights
 * only while a fixture is saved, so each test sees exactly the rights it set itself. The helpers
 * node, selectRows and shownNumbers reach into the tree, the selection and the current page of the
 * model. Modal dialogs are handled by callbacks registered with test::onModal before the action
 * that opens them is triggered.
 */
#include "app/TDM.h"
#include "app/TfrmConf.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include "stock/GoodsLookup.h"
#include "stock/TfrmLabelPreview.h"
#include "stock/TfrmSpInfo.h"
#include "stock/TfrmSpRec.h"
#include "support/TestDb.h"
#include "widgets/OnModal.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Fixtures are stored by an operator who may; the test's own rights stay as they are.
struct AllRights {
    // The flag map is copied before the three rights are set. The destructor can then restore the
    // earlier map as a whole, which also removes any keys the constructor added.
    explicit AllRights(TDM &dm) : dm(dm), saved(dm.CurrentRights.flags)
    {
        for (const QString &r : {kGoodsWriteRight, kPurchasePriceRight, kGoodsClassRight})
            dm.CurrentRights.flags[r] = true;
    }
    // Restoring in the destructor also happens when an ASSERT in the enclosing helper returns
    // early.
    ~AllRights() { dm.CurrentRights.flags = saved; }
    TDM &dm;
    decltype(dm.CurrentRights.flags) saved;
};

// ASSERT_TRUE inside a void helper returns only from the helper. The calling test carries on even
// when the class could not be saved.
void addClass(TDM &dm, const QString &attribute, const QString &name)
{
    AllRights r(dm);
    ASSERT_TRUE(SaveGoodsClass(dm, 0, attribute, name).ok);
}

// The values start from NewGoodsDefaults for the attribute, then number, name and category are
// set. The extra entries are inserted last, so they can override any of these. EXPECT is used
// instead of ASSERT because gtest's ASSERT macros need a void function. id starts at 0 and is
// returned as SaveGoods leaves it.
qint64 addGoods(TDM &dm, const QString &number, const QString &name, const QString &attribute, const QString &category,
                const QVariantMap &extra = {})
{
    AllRights rights(dm);
    GoodsEdit e;
    e.values = NewGoodsDefaults(dm, attribute);
    e.values.insert(QStringLiteral("编号"), number);
    e.values.insert(QStringLiteral("名称"), name);
    e.values.insert(QStringLiteral("类型"), category);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        e.values.insert(it.key(), it.value());
    qint64 id = 0;
    const OpResult r = SaveGoods(dm, e, &id);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    // Every fixture save leaves dm.PostFlag at "C".
    dm.PostFlag = QStringLiteral("C");
    return id;
}

QAction *action(QWidget &w, const QString &name)
{
    return w.findChild<QAction *>(name);
}

// Returns the root when branch is empty. Otherwise it returns the first root child whose text
// equals branch, or that child's first sub-item equal to child. If no sub-item matches under one
// branch, later branches with the same text are still searched. When nothing matches, it returns
// nullptr.
QTreeWidgetItem *node(TfrmSpRec &list, const QString &branch = {}, const QString &child = {})
{
    QTreeWidgetItem *root = list.tree()->topLevelItem(0);
    if (branch.isEmpty())
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem *b = root->child(i);
        if (b->text(0) != branch)
            continue;
        if (child.isEmpty())
            return b;
        for (int c = 0; c < b->childCount(); ++c)
            if (b->child(c)->text(0) == child)
                return b->child(c);
    }
    return nullptr;
}

// The previous selection is cleared first. Each matching row is then added with Select | Rows. The
// last match in model order ends up as the current index, which is the row that currentValue
// reads.
void selectRows(TfrmSpRec &list, const QStringList &numbers)
{
    const PageModel *model = list.pages().model();
    list.grid()->clearSelection();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (numbers.contains(model->value(r, QStringLiteral("编号")).toString())) {
            list.grid()->selectionModel()->setCurrentIndex(model->index(r, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

// Lists the 编号 of each row on the model's current page, in model order.
QStringList shownNumbers(TfrmSpRec &list)
{
    QStringList out;
    const PageModel *model = list.pages().model();
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->value(r, QStringLiteral("编号")).toString();
    return out;
}

} // namespace

// The tree's and the variants' conditions are SQL text built for the paging machinery: run
// them on both databases.
class TfrmSpRecDb : public test::DbTest {};

TEST_P(TfrmSpRecDb, TreeVariantsAndSumsFollowTheFilter)
{
    TDM &dm = this->dm();
    addClass(dm, kAttrGoods, QStringLiteral("饮料"));
    addClass(dm, kAttrGoods, QStringLiteral("零食"));
    addClass(dm, kAttrService, QStringLiteral("美发"));
    // 10 units bought at 1.25 and sold at 2; these feed the stock-value and retail-value sums
    // below.
    const QVariantMap stock{{QStringLiteral("库存数量"), 10}, {QStringLiteral("进货价"), QStringLiteral("1.25")},
                            {QStringLiteral("零售价"), QStringLiteral("2")}};
    addGoods(dm, QStringLiteral("0000001"), QStringLiteral("可乐"), kAttrGoods, QStringLiteral("饮料"), stock);
    addGoods(dm, QStringLiteral("0000002"), QStringLiteral("薯片"), kAttrGoods, QStringLiteral("零食"),
             {{QStringLiteral("库存数量"), 4}, {QStringLiteral("零售价"), QStringLiteral("5.5")}});
    const qint64 cut = addGoods(dm, QStringLiteral("0000003"), QStringLiteral("剪发"), kAttrService, QStringLiteral("美发"),
                                {{QStringLiteral("零售价"), QStringLiteral("20")}});
    // The service row is marked cancelled and given stock-in figures directly in SQL. It still
    // counts in the Management list and supplies the 3 and 3.75 sums.
    dm.db().run(QStringLiteral("UPDATE 商品档案 SET 是否注销=?, 进货数量=3, 进货总额=3.75 WHERE ID=?"), {true, cut});
    // With the purchase-price right set, the stock-value sum and the 库存总值 status part are shown.
    dm.CurrentRights.flags[kPurchasePriceRight] = true;

    TfrmSpRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("商品档案"));
    EXPECT_EQ(shownNumbers(list), (QStringList{QStringLiteral("0000001"), QStringLiteral("0000002"), QStringLiteral("0000003")}));
    // Count, stock, stock value, retail value, stock-in quantity and amount.
    EXPECT_EQ(list.sumTexts(), (QStringList{QStringLiteral("14"), QStringLiteral("12.50"), QStringLiteral("42.00"),
                                            QStringLiteral("3"), QStringLiteral("3.75")}));
    EXPECT_TRUE(list.statusText().startsWith(QStringLiteral("总记录数:3")));
    EXPECT_TRUE(list.statusText().contains(QStringLiteral("库存总值:12.50")));

    ASSERT_TRUE(node(list) && node(list)->isExpanded());
    EXPECT_EQ(node(list, QStringLiteral("所有普通商品"))->childCount(), 2);
    // Selecting a category node narrows the page to that category's goods. Selecting a branch node
    // narrows it to that attribute, and selecting the root brings back all three.
    list.showTreeNode(node(list, QStringLiteral("所有普通商品"), QStringLiteral("零食")));
    EXPECT_EQ(shownNumbers(list), QStringList{QStringLiteral("0000002")});
    list.showTreeNode(node(list, QStringLiteral("所有服务类")));
    EXPECT_EQ(shownNumbers(list), QStringList{QStringLiteral("0000003")});
    list.showTreeNode(node(list));
    EXPECT_EQ(list.pages().allCount(), 3);

    // A category name is data in the tree's condition, quotes and wildcards included.
    const QString odd = QStringLiteral("O'Neil 50%_\\");
    addClass(dm, kAttrGoods, odd);
    addGoods(dm, QStringLiteral("0000004"), QStringLiteral("啤酒"), kAttrGoods, odd);
    // A new window is created after the category is added, and its tree is searched for the new
    // node.
    TfrmSpRec fresh(dm);
    ASSERT_TRUE(fresh.applyMode(ListMode::Management));
    fresh.showTreeNode(node(fresh, QStringLiteral("所有普通商品"), odd));
    EXPECT_EQ(shownNumbers(fresh), QStringList{QStringLiteral("0000004")});
    // The extra row is deleted again so that later counts still see three goods; showAll reloads
    // the page.
    dm.db().run(QStringLiteral("DELETE FROM 商品档案 WHERE 编号='0000004'"));
    list.showAll();

    // 注销 only for active rows, 恢复 only for cancelled ones; nothing without the write right.
    EXPECT_FALSE(action(list, QStringLiteral("act注销"))->isEnabled());
    dm.CurrentRights.flags[kGoodsWriteRight] = true;
    list.showAll();
    selectRows(list, {QStringLiteral("0000001")});
    EXPECT_TRUE(action(list, QStringLiteral("act注销"))->isEnabled());
    EXPECT_FALSE(action(list, QStringLiteral("act恢复"))->isEnabled());
    // Selecting the cancelled service row enables 恢复 instead.
    selectRows(list, {QStringLiteral("0000003")});
    EXPECT_TRUE(action(list, QStringLiteral("act恢复"))->isEnabled());

    // The active goods only, with 注销 and nothing that edits or prints.
    TfrmSpRec active(dm, TfrmSpRec::Variant::CancelGoods);
    ASSERT_TRUE(active.applyMode(ListMode::Management));
    EXPECT_EQ(active.windowTitle(), QStringLiteral("商品注销管理"));
    // 0000003 is cancelled, so the CancelGoods variant lists 2 of the 3 goods. Its service node is
    // empty because the only service is the cancelled one.
    EXPECT_EQ(active.pages().allCount(), 2);
    for (const char *hidden : {"act新增", "act修改", "act删除", "act恢复", "actExcel", "actPrint"})
        EXPECT_FALSE(action(active, QString::fromUtf8(hidden))->isVisible()) << hidden;
    EXPECT_TRUE(action(active, QStringLiteral("act注销"))->isVisible());
    active.showTreeNode(node(active, QStringLiteral("所有服务类")));
    EXPECT_EQ(active.pages().allCount(), 0);

    TfrmSpRec cancelled(dm, TfrmSpRec::Variant::RestoreGoods);
    ASSERT_TRUE(cancelled.applyMode(ListMode::Management));
    // The RestoreGoods variant lists only the cancelled row and offers 恢复 but not 注销.
    EXPECT_EQ(shownNumbers(cancelled), QStringList{QStringLiteral("0000003")});
    EXPECT_FALSE(action(cancelled, QStringLiteral("act注销"))->isVisible());
    EXPECT_TRUE(action(cancelled, QStringLiteral("act恢复"))->isVisible());

    // Reports offer no editing; today's shows what was registered today.
    dm.db().run(QStringLiteral("UPDATE 商品档案 SET 登记日期=? WHERE 编号='0000002'"), {dateText(QDate::currentDate().addDays(-3))});
    ASSERT_TRUE(list.applyMode(ListMode::Today));
    EXPECT_EQ(list.pages().allCount(), 2);
    for (const char *hidden : {"act新增", "act修改", "act清仓", "act注销"})
        EXPECT_FALSE(action(list, QString::fromUtf8(hidden))->isVisible()) << hidden;
}

TEST_P(TfrmSpRecDb, WithoutThePurchasePriceRightItsColumnsAndSumsStayHidden)
{
    TDM &dm = this->dm();
    addClass(dm, kAttrGoods, QStringLiteral("饮料"));
    addGoods(dm, QStringLiteral("0000001"), QStringLiteral("可乐"), kAttrGoods, QStringLiteral("饮料"),
             {{QStringLiteral("库存数量"), 2}, {QStringLiteral("进货价"), QStringLiteral("1.5")}, {QStringLiteral("零售价"), QStringLiteral("3")}});
    dm.CurrentRights.flags[kGoodsWriteRight] = true;
    TfrmSpRec list(dm);
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    // Column positions come from the model's column names, so hidden columns are checked by name,
    // not by a fixed index.
    const QStringList columns = list.pages().model()->columns();
    for (const char *c : {"进货价", "进货总额"})
        EXPECT_TRUE(list.grid()->isColumnHidden(columns.indexOf(QString::fromUtf8(c)))) << c;
    EXPECT_FALSE(list.grid()->isColumnHidden(columns.indexOf(QStringLiteral("零售价"))));
    EXPECT_FALSE(list.statusText().contains(QStringLiteral("库存总值")));
    // The retail sum stays visible: 2 units × 3 = 6.00. The stock-value part is left out of the
    // status text.
    EXPECT_TRUE(list.statusText().contains(QStringLiteral("零售总值:6.00")));
    EXPECT_TRUE(list.config().excelExcluded.contains(QStringLiteral("进货价")));

    // The editor opens, hides the price and cannot save.
    bool seen = false;
    // The handler runs when the editor is shown modally. seen proves that it ran, and reject
    // closes the editor without saving.
    test::onModal<TfrmSpInfo>([&](TfrmSpInfo *editor) {
        seen = true;
        EXPECT_FALSE(editor->findChild<QLineEdit *>(QStringLiteral("进货价"))->isVisible());
        EXPECT_FALSE(editor->findChild<QPushButton *>(QStringLiteral("save"))->isEnabled());
        EXPECT_FALSE(editor->findChild<QPushButton *>(QStringLiteral("saveNext"))->isEnabled());
        editor->reject();
    });
    // A current row must exist before 修改 can open the editor on it.
    list.grid()->setCurrentIndex(list.pages().model()->index(0, 1));
    action(list, QStringLiteral("act修改"))->trigger();
    EXPECT_TRUE(seen);
}

VT_INSTANTIATE_DB_TEST(TfrmSpRecDb);

TEST(TfrmSpRec, NewGoodsFromTheListWithAScannedBarcode)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // With the shop number 01, the next goods number is built from the prefix 01. After 010000001,
    // the next new goods gets 010000002.
    dm.params.店铺编号 = QStringLiteral("01");
    addClass(dm, kAttrGoods, QStringLiteral("饮料"));
    addClass(dm, kAttrService, QStringLiteral("美发"));
    addGoods(dm, QStringLiteral("010000001"), QStringLiteral("雪碧"), kAttrGoods, QStringLiteral("饮料"),
             {{QStringLiteral("条形码"), QStringLiteral("6901")}});
    dm.CurrentRights.flags[kGoodsWriteRight] = true;
    dm.CurrentRights.flags[kPurchasePriceRight] = true;
    ui::MessageRecorder boxes;
    TfrmSpRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));

    bool seen = false;
    test::onModal<TfrmSpInfo>([&](TfrmSpInfo *editor) {
        seen = true;
        auto *number = editor->findChild<QLineEdit *>(QStringLiteral("编号"));
        auto *barcode = editor->findChild<QLineEdit *>(QStringLiteral("条形码"));
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("名称"));
        auto *attribute = editor->findChild<QComboBox *>(QStringLiteral("属性"));
        auto *category = editor->findChild<QComboBox *>(QStringLiteral("类型"));
        EXPECT_EQ(number->text(), QStringLiteral("010000002"));
        EXPECT_EQ(attribute->currentText(), kAttrGoods);
        // Only the goods-attribute category is offered. 美发 belongs to the service attribute.
        EXPECT_EQ(category->count(), 1);

        // A scanner types the code and Enter: the focus moves on, nothing is saved.
        barcode->setFocus();
        QTest::keyClicks(barcode, QStringLiteral("6901"));
        QTest::keyClick(barcode, Qt::Key_Return);
        EXPECT_TRUE(editor->isVisible());
        // Enter in the barcode field moves focus on without saving and without a message, as a
        // scanner's trailing Enter would.
        EXPECT_NE(editor->focusWidget(), barcode);
        EXPECT_EQ(boxes.count(), 0u);

        name->setText(QStringLiteral("可口可乐"));
        // The 拼音简码 field is filled automatically from the name as it is typed.
        EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("拼音简码"))->text(), QStringLiteral("KKKL"));
        category->setCurrentIndex(0);
        editor->findChild<QLineEdit *>(QStringLiteral("零售价"))->setText(QStringLiteral("3"));
        // The scanned code belongs to another item.
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveNext")), Qt::LeftButton);
        EXPECT_EQ(boxes.lastText(), kMsgGoodsBarcodeExists);
        // The duplicate barcode is refused, and focus returns to the barcode field for correction.
        EXPECT_EQ(editor->focusWidget(), barcode);
        barcode->setText(QStringLiteral("6902"));
        // Cleared number: refilled without the shop prefix, not saved.
        number->clear();
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveNext")), Qt::LeftButton);
        EXPECT_EQ(boxes.lastText(), kMsgGoodsNumberEmpty);
        EXPECT_FALSE(number->text().isEmpty());
        // The number is restored to 010000002 so that this save succeeds.
        number->setText(QStringLiteral("010000002"));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("saveNext")), Qt::LeftButton);
        // Saved; the next row keeps attribute and category, takes the next number.
        EXPECT_EQ(number->text(), QStringLiteral("010000003"));
        EXPECT_EQ(category->currentText(), QStringLiteral("饮料"));
        EXPECT_TRUE(name->text().isEmpty());

        // A service: no stock fields, count deduction on, its own categories.
        attribute->setCurrentText(kAttrService);
        EXPECT_FALSE(editor->findChild<QLineEdit *>(QStringLiteral("库存数量"))->isEnabled());
        EXPECT_FALSE(editor->findChild<QComboBox *>(QStringLiteral("供应商"))->isEnabled());
        EXPECT_TRUE(editor->findChild<QCheckBox *>(QStringLiteral("是否参与计次"))->isChecked());
        EXPECT_EQ(category->itemText(0), QStringLiteral("美发"));
        // Switching to the service attribute offers only service categories and leaves none
        // selected.
        EXPECT_TRUE(category->currentText().isEmpty());
        editor->reject();
    });
    action(list, QStringLiteral("actAdd普通商品"))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(dm.PostFlag, QStringLiteral("C"));
    // The saved goods joins 雪碧 in the list and becomes the current row. The rejected service row
    // adds nothing.
    EXPECT_EQ(list.pages().allCount(), 2);
    EXPECT_EQ(list.currentValue(QStringLiteral("名称")).toString(), QStringLiteral("可口可乐"));
    EXPECT_EQ(list.currentValue(QStringLiteral("条形码")).toString(), QStringLiteral("6902"));
}

TEST(TfrmSpRec, CancelRestoreAndClearStockAskFirst)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addClass(dm, kAttrGoods, QStringLiteral("饮料"));
    for (const char *n : {"1", "2", "3"})
        addGoods(dm, QString::fromUtf8(n), QStringLiteral("商品") + QString::fromUtf8(n), kAttrGoods, QStringLiteral("饮料"),
                 {{QStringLiteral("库存数量"), 5}});
    dm.CurrentRights.flags[kGoodsWriteRight] = true;
    // Every question is answered No until boxes.queue supplies another answer. The first 注销
    // therefore only asks, and the count stays at 3.
    ui::MessageRecorder boxes(ui::Answer::No);

    TfrmSpRec active(dm, TfrmSpRec::Variant::CancelGoods);
    active.show();
    ASSERT_TRUE(active.applyMode(ListMode::Management));
    selectRows(active, {QStringLiteral("1"), QStringLiteral("3")});
    action(active, QStringLiteral("act注销"))->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("您确定要注销您所选择的这些商品么?"));
    EXPECT_EQ(active.pages().allCount(), 3);
    boxes.queue(ui::Answer::Yes);
    action(active, QStringLiteral("act注销"))->trigger();
    // Cancelled rows leave the list of active goods.
    EXPECT_EQ(shownNumbers(active), QStringList{QStringLiteral("2")});

    // In the full list a cancelled row stays and shows its mark.
    TfrmSpRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    selectRows(list, {QStringLiteral("3")});
    boxes.queue(ui::Answer::Yes);
    action(list, QStringLiteral("act恢复"))->trigger();
    EXPECT_EQ(list.pages().allCount(), 3);
    // After 恢复 the restored row stays current and is active again. Row 0, goods 1, is still
    // cancelled.
    EXPECT_EQ(list.currentValue(QStringLiteral("编号")).toString(), QStringLiteral("3"));
    EXPECT_FALSE(list.currentValue(QStringLiteral("是否注销")).toBool());
    EXPECT_TRUE(list.pages().model()->value(0, QStringLiteral("是否注销")).toBool());

    // 清仓 needs the login password; cancelling the question changes nothing.
    test::onModal<TfrmConf>([](TfrmConf *c) { c->reject(); });
    action(list, QStringLiteral("act清仓"))->trigger();
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT SUM(库存数量) FROM 商品档案")).toDouble(), 15.0);
    test::onModal<TfrmConf>([](TfrmConf *c) { QTest::mouseClick(c->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton); });
    action(list, QStringLiteral("act清仓"))->trigger();
    EXPECT_EQ(boxes.lastText(), kMsgGoodsClearDone);
    // Confirming sets every goods' stock to 0, and the status text is refreshed to match.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT SUM(库存数量) FROM 商品档案")).toDouble(), 0.0);
    EXPECT_TRUE(list.statusText().contains(QStringLiteral("库存总量:0")));
}

TEST(TfrmSpRec, LabelsOfTheFilterOrOfTheSelectedRows)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addClass(dm, kAttrGoods, QStringLiteral("饮料"));
    addClass(dm, kAttrGoods, QStringLiteral("零食"));
    for (const char *n : {"1", "2", "3"})
        addGoods(dm, QString::fromUtf8(n), QStringLiteral("商品") + QString::fromUtf8(n), kAttrGoods,
                 QString::fromUtf8(n) == QStringLiteral("3") ? QStringLiteral("零食") : QStringLiteral("饮料"),
                 {{QStringLiteral("条形码"), QStringLiteral("690000") + QString::fromUtf8(n)}});
    TfrmSpRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    list.showTreeNode(node(list, QStringLiteral("所有普通商品"), QStringLiteral("饮料")));
    // filterNumbers lists the goods that match the shown tree node: the two 饮料 goods.
    EXPECT_EQ(list.filterNumbers(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    int labels = -1;
    test::onModal<TfrmLabelPreview>([&](TfrmLabelPreview *p) {
        labels = p->labelCount();
        p->reject();
    });
    action(list, QStringLiteral("actPrintLabels"))->trigger();
    // No rows have been picked by selectRows yet, and the preview gets one label for each of the
    // two filtered goods.
    EXPECT_EQ(labels, 2);

    list.showAll();
    selectRows(list, {QStringLiteral("1"), QStringLiteral("3")});
    test::onModal<TfrmLabelPreview>([&](TfrmLabelPreview *p) {
        labels = p->labelCount();
        p->reject();
    });
    action(list, QStringLiteral("actPrintLabels"))->trigger();
    // With goods 1 and 3 selected, the labels follow the selection even though 3 is a 零食 item.
    EXPECT_EQ(labels, 2);

    // The lists of active or cancelled goods print no labels.
    TfrmSpRec active(dm, TfrmSpRec::Variant::CancelGoods);
    ASSERT_TRUE(active.applyMode(ListMode::Management));
    EXPECT_FALSE(action(active, QStringLiteral("act标签"))->isVisible());
    EXPECT_FALSE(action(active, QStringLiteral("actPrintLabels"))->isEnabled());
}

TEST(TfrmSpRec, RecomputeChangesTheEarlierAutomaticCodesAndCountsThem)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addClass(dm, kAttrGoods, QStringLiteral("食品"));
    // These rights stay in force for the whole test, including while the list window is used.
    AllRights rights(dm);
    addGoods(dm, QStringLiteral("1"), QStringLiteral("重庆小面"), kAttrGoods, QStringLiteral("食品"),
             {{QStringLiteral("拼音简码"), QStringLiteral("ZQXM")}});   // as the earlier version made it
    addGoods(dm, QStringLiteral("2"), QStringLiteral("厦门馅饼"), kAttrGoods, QStringLiteral("食品"),
             {{QStringLiteral("拼音简码"), QStringLiteral("XMB")}});    // corrected by hand
    ui::MessageRecorder boxes;
    TfrmSpRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    action(list, QStringLiteral("actRecomputePinyin"))->trigger();
    // Only goods 1's code is replaced. The hand-corrected code of goods 2 is kept, so the message
    // counts 1.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("已重算1个商品的拼音简码（手工修改过的简码保持不变）"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 编号='1'")).toString(), QStringLiteral("CQXM"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 拼音简码 FROM 商品档案 WHERE 编号='2'")).toString(), QStringLiteral("XMB"));
    action(list, QStringLiteral("actRecomputePinyin"))->trigger();
    // A second run finds nothing left to change and says so.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("没有需要重算的拼音简码"));
    // Saved through the editor's operation, the name is found by its other readings too.
    EXPECT_EQ(goodsNumbers(m.db(), FindGoodsSql(m.db(), GoodsFilter(), QStringLiteral("SMXB")), 10), QStringList{QStringLiteral("2")});
}
