/*
 * Exercises the member list window: adding a member through the editor, filtering by the tree of
 * card types and levels, the list modes, deleting, and how grid cells are formatted. Fixtures go
 * in through SaveMember with the write right granted only for that call, while the tests grant the
 * list's own write right separately where they need editing. node and selectRowWhere locate a tree
 * item and a grid row by their text. Tests on TfrmMemRecDb run once for each database kind,
 * because the tree and mode conditions are SQL text handed to the paging model.
 */
#include "app/TDM.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include "members/Members.h"
#include "members/TfrmMemInfo.h"
#include "members/TfrmMemRec.h"
#include "support/TestDb.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "widgets/OnModal.h"

using namespace vt;

namespace {

const QString kGold = QStringLiteral("金卡");
const QString kSilver = QStringLiteral("银卡");
// Name of the right that the list's add, change, delete and import actions depend on in these
// tests; tests that expect editing insert it before building the list.
const QString kWrite = QStringLiteral("会员档案_读写");

void addLevel(TDM &dm, const QString &name)
{
    dm.db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,0,1000,90)"),
                {name});
}

// Void, so ASSERT_TRUE works here, but as usual in gtest a failure only returns from this helper;
// the calling test carries on without the member.
void addMember(TDM &dm, const QString &name, const QString &type, const QString &level, const QVariantMap &extra = {})
{
    MemberEdit e;
    e.values = NewMemberDefaults(dm, type);
    e.values.insert(QStringLiteral("姓名"), name);
    e.values.insert(QStringLiteral("级别"), level);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        e.values.insert(it.key(), it.value());
    // Fixtures are stored as an operator who may; the test's own rights stay as they are.
    const bool could = dm.CurrentRights.flags.value(kMemberWriteRight);
    dm.CurrentRights.flags[kMemberWriteRight] = true;
    const OpResult r = SaveMember(dm, e);
    dm.CurrentRights.flags[kMemberWriteRight] = could;
    ASSERT_TRUE(r.ok) << r.message.toStdString();
}

QAction *action(QWidget &w, const QString &name)
{
    return w.findChild<QAction *>(name);
}

// Finds a top-level item by its text and, when a child text is given, its direct child with that
// text; returns nullptr when either is missing.
QTreeWidgetItem *node(TfrmMemRec &list, const QString &root, const QString &child = {})
{
    QTreeWidget *t = list.tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = t->topLevelItem(i);
        if (r->text(0) != root)
            continue;
        if (child.isEmpty())
            return r;
        for (int c = 0; c < r->childCount(); ++c) {
            if (r->child(c)->text(0) == child)
                return r->child(c);
        }
    }
    return nullptr;
}

// Searches only the rows the page model has loaded so far; column 1 merely gives a valid cell,
// since the row is what makes it current.
void selectRowWhere(TfrmMemRec &list, const QString &column, const QString &value)
{
    const PageModel *model = list.pages().model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->value(r, column).toString() == value) {
            list.grid()->setCurrentIndex(model->index(r, 1));
            return;
        }
    }
    // Non-fatal, so the test goes on and later checks act on whatever row was current.
    ADD_FAILURE() << "no row with " << value.toStdString();
}

} // namespace

TEST(TfrmMemRec, NewMemberFromTheListIsNumberedSavedAndShown)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    dm.CurrentRights.flags.insert(kWrite, true);
    ui::MessageRecorder boxes;
    TfrmMemRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    EXPECT_EQ(list.windowTitle(), QStringLiteral("会员档案"));
    // The one row is the seeded walk-in member.
    EXPECT_EQ(list.pages().allCount(), 1);

    // The grid never loads the photo bytes or the password; ID is there but hidden.
    const QStringList columns = list.pages().model()->columns();
    EXPECT_FALSE(columns.contains(QStringLiteral("IMAGE")));
    EXPECT_FALSE(columns.contains(QStringLiteral("密码")));
    EXPECT_EQ(columns.value(1), QStringLiteral("编号"));
    EXPECT_TRUE(list.grid()->isColumnHidden(columns.indexOf(QStringLiteral("ID"))));

    bool seen = false;
    // Registered before the add action, which opens the editor modally; the callback fills in the
    // name, the level and a deposit of 50, then saves.
    test::onModal<TfrmMemInfo>([&](TfrmMemInfo *editor) {
        seen = true;
        EXPECT_EQ(editor->findChild<QComboBox *>(QStringLiteral("类型"))->currentText(), kCardStored);
        EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("编号"))->text(), QStringLiteral("000100001"));
        editor->findChild<QLineEdit *>(QStringLiteral("姓名"))->insert(QStringLiteral("周九"));
        auto *level = editor->findChild<QComboBox *>(QStringLiteral("级别"));
        level->setCurrentIndex(level->findText(kGold));
        editor->findChild<QLineEdit *>(QStringLiteral("办卡押金"))->setText(QStringLiteral("50"));
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("save")), Qt::LeftButton);
        // A refused save leaves the editor open; rejecting it ends the modal loop so the test can
        // report the reason instead of hanging.
        if (editor->isVisible()) {
            ADD_FAILURE() << boxes.lastText().toStdString();
            editor->reject();
        }
    });
    action(list, QStringLiteral("actAdd储值卡"))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(dm.PostFlag, QStringLiteral("C"));
    // The list reloads after the add: walk-in plus 周九, with the new member current.
    EXPECT_EQ(list.pages().allCount(), 2);
    EXPECT_EQ(list.currentValue(QStringLiteral("姓名")).toString(), QStringLiteral("周九"));
    EXPECT_EQ(list.currentValue(QStringLiteral("编号")).toString(), QStringLiteral("000100001"));
    // The deposit typed as 50 shows in the status line with two decimals.
    EXPECT_TRUE(list.statusText().contains(QStringLiteral("会员押金:50.00")));
    EXPECT_TRUE(action(list, QStringLiteral("act修改"))->isEnabled());
}

// The tree's and the modes' conditions are SQL text built for the paging machinery: run
// them on both databases.
class TfrmMemRecDb : public test::DbTest {};

TEST_P(TfrmMemRecDb, TreeAndModesFilterRowsAndSums)
{
    TDM &dm = this->dm();
    addLevel(dm, kGold);
    addLevel(dm, kSilver);
    const QString yesterday = dateText(QDate::currentDate().addDays(-1));
    addMember(dm, QStringLiteral("甲"), kCardStored, kGold, {{QStringLiteral("卡内金额"), QStringLiteral("100")}, {QStringLiteral("积分"), 10}});
    addMember(dm, QStringLiteral("乙"), kCardCount, kSilver, {{QStringLiteral("卡内次数"), 5}, {QStringLiteral("积分"), 3}});
    addMember(dm, QStringLiteral("丙"), kCardStored, kSilver,
              {{QStringLiteral("卡内金额"), QStringLiteral("20.5")}, {QStringLiteral("状态"), kStatusLost}});
    // 丁 is dated yesterday, so it drops out of the today mode below while staying in the others.
    addMember(dm, QStringLiteral("丁"), kCardDiscount, kGold, {{QStringLiteral("登记日期"), yesterday}});

    TfrmMemRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    EXPECT_EQ(list.pages().allCount(), 5);

    // Both roots expanded: the four card types, then every level in table order.
    QTreeWidgetItem *types = node(list, QStringLiteral("所有会员类型"));
    QTreeWidgetItem *levels = node(list, QStringLiteral("所有会员级别"));
    ASSERT_TRUE(types && levels);
    EXPECT_TRUE(types->isExpanded() && levels->isExpanded());
    EXPECT_EQ(types->childCount(), 4);
    // Three levels: the walk-in member's level first, then gold and silver in the order they were
    // inserted.
    ASSERT_EQ(levels->childCount(), 3);
    EXPECT_EQ(levels->child(0)->text(0), kCardWalkIn);
    EXPECT_EQ(levels->child(2)->text(0), kSilver);

    list.showTreeNode(node(list, QStringLiteral("所有会员类型"), kCardStored));
    EXPECT_EQ(list.pages().allCount(), 2);
    // Stored-value cards are 甲 and 丙: deposits 0.00, balances 100 + 20.5 = 120.50, counts 0 and
    // points 10, since 丙 was given none.
    EXPECT_EQ(list.sumTexts(), (QStringList{QStringLiteral("0.00"), QStringLiteral("120.50"), QStringLiteral("0"), QStringLiteral("10")}));
    EXPECT_TRUE(list.statusText().startsWith(QStringLiteral("总记录数:2")));
    for (const char *label : {"会员押金:", "卡内金额:120.50", "卡内计次:", "总积分:10"})
        EXPECT_TRUE(list.statusText().contains(QString::fromUtf8(label))) << label;

    list.showTreeNode(node(list, QStringLiteral("所有会员级别"), kSilver));
    EXPECT_EQ(list.pages().allCount(), 2);
    // Silver holds 乙 and 丙; only 乙 has counts, so the count sum is 5.
    EXPECT_EQ(list.sumTexts().value(2), QStringLiteral("5"));

    // No rows: nothing to change, print or export.
    list.showStatement(QStringLiteral("1=0"));
    EXPECT_FALSE(action(list, QStringLiteral("actPrint"))->isEnabled());
    EXPECT_FALSE(action(list, QStringLiteral("actExcelExport"))->isEnabled());
    EXPECT_FALSE(action(list, QStringLiteral("act修改"))->isEnabled());

    list.showTreeNode(types);
    EXPECT_EQ(list.pages().allCount(), 5);
    EXPECT_TRUE(action(list, QStringLiteral("actPrint"))->isEnabled());
    // Without "会员档案_读写" nothing can be added, changed, deleted or imported.
    EXPECT_FALSE(action(list, QStringLiteral("act新增"))->isEnabled());
    EXPECT_FALSE(action(list, QStringLiteral("act删除"))->isEnabled());
    EXPECT_FALSE(action(list, QStringLiteral("actExcelImport"))->isEnabled());

    QAction *toggle = action(list, QStringLiteral("actTree"));
    toggle->trigger();
    EXPECT_TRUE(list.tree()->isHidden());
    EXPECT_EQ(toggle->text(), QStringLiteral("显示树形栏"));
    toggle->trigger();
    EXPECT_FALSE(list.tree()->isHidden());

    // Reports show cards in force only and offer no editing; the tree keeps that filter.
    ASSERT_TRUE(list.applyMode(ListMode::Report));
    // Report mode drops the lost card 丙, leaving 4 of the 5 rows.
    EXPECT_EQ(list.pages().allCount(), 4);
    EXPECT_FALSE(action(list, QStringLiteral("act新增"))->isVisible());
    EXPECT_FALSE(action(list, QStringLiteral("act修改"))->isVisible());
    list.showTreeNode(node(list, QStringLiteral("所有会员类型"), kCardStored));
    // Within stored-value cards the report filter still applies, so only 甲 remains of 甲 and 丙.
    EXPECT_EQ(list.pages().allCount(), 1);

    // Today: registered today and in force (the walk-in member is seeded today).
    ASSERT_TRUE(list.applyMode(ListMode::Today));
    // Five rows minus 丙, which is lost, and 丁, registered yesterday, leave the walk-in member, 甲
    // and 乙.
    EXPECT_EQ(list.pages().allCount(), 3);

    ASSERT_TRUE(list.applyMode(ListMode::Management));
    EXPECT_EQ(list.pages().allCount(), 5);
    EXPECT_TRUE(action(list, QStringLiteral("act新增"))->isVisible());

    // Opened for a report from the start, before any mode is applied.
    TfrmMemRec report(dm, ListMode::Report);
    EXPECT_FALSE(action(report, QStringLiteral("act删除"))->isVisible());
    report.showAll();
    EXPECT_EQ(report.pages().allCount(), 4);
}

TEST(TfrmMemRec, WalkInMemberIsNeitherEditedNorDeleted)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    addMember(dm, QStringLiteral("吴十"), kCardStored, kGold);
    dm.CurrentRights.flags.insert(kWrite, true);
    // Every question is answered No unless Yes is queued, so the first delete of an ordinary
    // member is declined.
    ui::MessageRecorder boxes(ui::Answer::No);
    TfrmMemRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    ASSERT_EQ(list.pages().allCount(), 2);

    selectRowWhere(list, QStringLiteral("类型"), kCardWalkIn);
    bool seen = false;
    test::onModal<TfrmMemInfo>([&](TfrmMemInfo *editor) {
        seen = true;
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("会员信息 － 无卡会员的信息不能被修改"));
        EXPECT_FALSE(editor->findChild<QPushButton *>(QStringLiteral("saveNext"))->isEnabled());
        EXPECT_FALSE(editor->findChild<QPushButton *>(QStringLiteral("save"))->isEnabled());
        editor->reject();
    });
    // Even with the write right, the walk-in row opens in the read-only editor; rejecting it ends
    // the modal loop.
    action(list, QStringLiteral("act修改"))->trigger();
    EXPECT_TRUE(seen);

    action(list, QStringLiteral("act删除"))->trigger();
    // For the walk-in member exactly one message appears: the refusal, with no confirmation
    // question before it.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), kMsgWalkInNoDelete);
    EXPECT_EQ(list.pages().allCount(), 2);

    // An ordinary member is deleted only on Yes.
    selectRowWhere(list, QStringLiteral("姓名"), QStringLiteral("吴十"));
    action(list, QStringLiteral("act删除"))->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("您确定要删除当前的记录信息么？"));
    EXPECT_EQ(list.pages().allCount(), 2);
    boxes.queue(ui::Answer::Yes);
    action(list, QStringLiteral("act删除"))->trigger();
    EXPECT_EQ(list.pages().allCount(), 1);
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员档案 WHERE 姓名=?"), {QStringLiteral("吴十")}).toInt(), 0);
    // A delete also writes a log entry naming the record kind and the member's name.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 操作日志 WHERE 事件 LIKE ?"),
                            {QStringLiteral("删除[会员信息]%吴十%")}).toInt(), 1);
}

TEST_P(TfrmMemRecDb, GridShowsEachColumnByItsType)
{
    TDM &dm = this->dm();
    addLevel(dm, kGold);
    addMember(dm, QStringLiteral("甲"), kCardStored, kGold,
              {{QStringLiteral("卡内金额"), QStringLiteral("1000")},
               {QStringLiteral("办卡押金"), QStringLiteral("20.5")},
               {QStringLiteral("卡内次数"), 3},
               {QStringLiteral("是否有期限限制"), true},
               {QStringLiteral("到期日期"), QDate(2031, 5, 6)},
               {QStringLiteral("住址"), QStringLiteral("人民路一号")}});
    TfrmMemRec list(dm);
    list.show();
    ASSERT_TRUE(list.applyMode(ListMode::Management));
    // Lets queued events run before cell texts, alignments and column widths are read.
    QCoreApplication::processEvents();
    QTableView *grid = list.grid();
    const PageModel *model = list.pages().model();
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->value(r, QStringLiteral("姓名")).toString() == QStringLiteral("甲"))
            row = r;
    ASSERT_GE(row, 0);

    // Amounts and counts are right-aligned, flags centred as 是, and dates and text left-aligned.
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    struct Case {
        const char *column;
        QString text;
        int alignment;
    } cases[] = {
        {"卡内金额", QStringLiteral("1000.00"), right},
        {"办卡押金", QStringLiteral("20.50"), right},
        {"充值总额", QStringLiteral("0.00"), right},
        {"卡内次数", QStringLiteral("3"), right},
        {"是否有期限限制", QStringLiteral("是"), int(Qt::AlignCenter)},
        {"是否根据积分自动升级", QStringLiteral("是"), int(Qt::AlignCenter)},
        {"到期日期", QStringLiteral("2031-05-06"), int(Qt::AlignLeft | Qt::AlignVCenter)},
        {"住址", QStringLiteral("人民路一号"), int(Qt::AlignLeft | Qt::AlignVCenter)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const int column = model->columnIndex(QString::fromUtf8(c.column));
        ASSERT_GE(column, 0);
        const ui::CellLook look = ui::gridCell(grid, row, column);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.alignment, c.alignment);
        // Headings and values are not cut off.
        const QFontMetrics fm(grid->font());
        // Each column must be at least as wide as both its heading and the formatted value in this
        // row.
        EXPECT_GE(grid->columnWidth(column), fm.horizontalAdvance(QString::fromUtf8(c.column)));
        EXPECT_GE(grid->columnWidth(column), fm.horizontalAdvance(c.text));
    }
}

VT_INSTANTIATE_DB_TEST(TfrmMemRecDb);
