/*
 * Drives the document-type dictionary window through its toolbar actions against a SQLite test
 * module, checking the grid, the status label, which actions are enabled and which message boxes
 * appear after each step. A second test checks that the unit-type and department-type windows,
 * which share TfrmDictionaryBase, save into their own tables. Widgets and actions are looked up by
 * object name, so renaming them in a form breaks these tests. A MessageRecorder captures every
 * box, and queued answers decide the confirmations.
 */
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmCompanyClass.h"
#include "members/TfrmDeportmenClass.h"
#include "members/TfrmPaperClass.h"
#include "support/TestDb.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

TEST(TfrmPaperClass, AddDuplicateRenameAndDelete)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // Admin rights let every toolbar action run. The member row references 身份证 before any type row
    // exists, which is why the grid still starts empty.
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    m.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型,有效证件) VALUES ('m1','甲','储值卡','身份证')"));
    // Created before the window, so each box the window raises is recorded and answered from the
    // queue instead of blocking.
    ui::MessageRecorder boxes;
    TfrmPaperClass w(dm);
    w.show();
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("grid"));
    auto *name = w.findChild<QLineEdit *>(QStringLiteral("name"));
    auto *status = w.findChild<QLabel *>(QStringLiteral("status"));
    auto action = [&](const char *n) { return w.findChild<QAction *>(QLatin1String(n)); };

    EXPECT_EQ(w.windowTitle(), QStringLiteral("证件类型"));
    EXPECT_EQ(status->text(), QStringLiteral("总数量：0个"));
    EXPECT_FALSE(action("modify")->isEnabled());
    EXPECT_FALSE(action("delete")->isEnabled());
    EXPECT_TRUE(name->isReadOnly());

    action("add")->trigger();
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_EQ(w.focusWidget(), name);
    action("save")->trigger();
    // An empty name raises exactly one error box, with caption 错误, and adds no row.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("证件类型名称不能为空，请你重新输入"));
    EXPECT_EQ(boxes.entries().back().caption, QStringLiteral("错误"));
    name->insert(QStringLiteral("身份证"));   // Chinese arrives through the input method
    action("add")->trigger();   // saves the pending row, then starts the next
    // A row count of 1 proves that the add action saved the pending row before starting a new one.
    EXPECT_EQ(grid->rowCount(), 1);
    name->insert(QStringLiteral("身份证"));   // Chinese arrives through the input method
    action("save")->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("该证件类型名称已经存在，请你重新输入"));
    // A duplicate name is refused and left selected, so the next typing replaces it.
    EXPECT_EQ(name->selectedText(), QStringLiteral("身份证"));
    name->setText(QStringLiteral("护照"));
    action("save")->trigger();
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(status->text(), QStringLiteral("总数量：2个"));
    EXPECT_TRUE(action("delete")->isEnabled());

    grid->setCurrentCell(0, 0);
    EXPECT_EQ(name->text(), QStringLiteral("身份证"));
    action("modify")->trigger();
    // While modifying, the grid is disabled so the current row cannot change under the edit.
    // Saving enables it again.
    EXPECT_FALSE(grid->isEnabled());
    name->setText(QStringLiteral("居民身份证"));
    action("save")->trigger();
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("居民身份证"));
    // The rename is carried into member rows that held the old name, here m1's 有效证件.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 有效证件 FROM 会员档案 WHERE 编号='m1'")).toString(), QStringLiteral("居民身份证"));

    boxes.clear();
    // Each queued answer is used by the next box: Cancel leaves both rows, then Ok removes one.
    boxes.queue(ui::Answer::Cancel);
    action("delete")->trigger();
    EXPECT_EQ(boxes.entries().back().caption, QStringLiteral("删除"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("你确定要删除该记录么？(Y/N)"));
    EXPECT_EQ(grid->rowCount(), 2);
    boxes.queue(ui::Answer::Ok);
    action("delete")->trigger();
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(status->text(), QStringLiteral("总数量：1个"));

    // Esc closes the window.
    w.activateWindow();
    // Key events reach the window only once it is active, so the test waits for activation before
    // sending Esc to the grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST(TfrmPaperClass, UnitAndDepartmentWindowsUseTheirTables)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    ui::MessageRecorder boxes;
    TfrmCompanyClass company(dm);
    TfrmDeportmenClass department(dm);
    EXPECT_EQ(company.windowTitle(), QStringLiteral("会员单位类型"));
    EXPECT_EQ(department.windowTitle(), QStringLiteral("会员部门类型"));
    // Both windows go through the shared base add and save. A named row saves, and a second add
    // with an empty name fails.
    for (TfrmDictionaryBase *w : {static_cast<TfrmDictionaryBase *>(&company), static_cast<TfrmDictionaryBase *>(&department)}) {
        w->add();
        w->findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("一厂"));
        EXPECT_TRUE(w->save());
        w->add();
        EXPECT_FALSE(w->save());
    }
    // Box order follows the loop, company first and department second, and each message names its
    // own kind.
    EXPECT_EQ(boxes.entries()[0].text, QStringLiteral("单位类型名称不能为空，请你重新输入"));
    EXPECT_EQ(boxes.entries()[1].text, QStringLiteral("部门类型名称不能为空，请你重新输入"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 类型名称 FROM 会员单位类型")).toString(), QStringLiteral("一厂"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 类型名称 FROM 会员部门类型")).toString(), QStringLiteral("一厂"));
}
