// The exchange window, the shop dictionary and the folder chooser as an operator uses them.
#include "app/Operators.h"
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "maintenance/Mail.h"
#include "maintenance/TfrmDataInAndOutTool.h"
#include "maintenance/TfrmDir.h"
#include "maintenance/TfrmFShopClass.h"
#include "support/TestDb.h"
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

// Saving a new shop checks for an empty name and a duplicate name, numbers shops in the order they
// are saved, and logs each addition.
TEST(TfrmFShopClass, NewShopsAreNumberedAndNamesAreUnique)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    dm.CurrentRights = *LoadRights(m.db(), schema::kAdminRightsType);
    // Message boxes are recorded instead of shown, and each check reads the latest one through
    // lastText.
    ui::MessageRecorder boxes;
    TfrmFShopClass w(dm);
    w.show();
    auto action = [&](const char *n) { return w.findChild<QAction *>(QLatin1String(n)); };
    auto *name = w.findChild<QLineEdit *>(QStringLiteral("name"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("连锁店信息"));

    action("add")->trigger();
    action("save")->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("连锁店名称不能为空，请你重新输入"));
    // Each pass saves the typed shop and opens a new blank record, so typing 总店 again afterwards
    // duplicates the first shop.
    for (const char *shop : {"总店", "西街店"}) {
        name->setText(QString::fromUtf8(shop));
        w.findChild<QLineEdit *>(QStringLiteral("分店地址"))->setText(QStringLiteral("西街1号"));
        action("save")->trigger();
        action("add")->trigger();
    }
    name->setText(QStringLiteral("总店"));
    action("save")->trigger();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("该连锁店名称已经存在，请你重新输入"));
    // Numbers are four digits in save order: 总店 gets 0001 and 西街店 gets 0002.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 编号 FROM 店面信息 WHERE 名称='总店'")).toString(), QStringLiteral("0001"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 编号 FROM 店面信息 WHERE 名称='西街店'")).toString(), QStringLiteral("0002"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件='添加新的[连锁店信息],名称：西街店'")).toInt(), 1);
}

TEST(TfrmDataInAndOutTool, ExportsImportsAndSavesMailSettings)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // Logging in as the administrator with an empty password lets the export note name that
    // operator.
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    // A member with its own shop number and today's date gives the export a row that the re-import
    // must match instead of doubling.
    m.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,登记日期) VALUES ('X1','X1','王五','0009','储值卡',?)"),
               {dateText(QDate::currentDate())});
    ui::MessageRecorder boxes;
    TfrmDataInAndOutTool w(dm);
    // Keeps the stack object alive when Escape closes the window at the end.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    EXPECT_EQ(w.actionButton()->text(), QStringLiteral("导出(&O)"));
    // The exported workbook must come back with the same 17 sheets.
    EXPECT_EQ(w.exportTables()->count(), 17);

    w.exportPath()->clear();
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("请先选择您要导出的文件的保存路径"));

    const QString dir = m.scratch.folder();
    w.exportPath()->setText(dir);
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("导出完毕"));
    EXPECT_TRUE(QFileInfo::exists(w.lastExportFile()));
    EXPECT_TRUE(w.findChild<QLabel *>(QStringLiteral("exportNote"))->text().contains(schema::kAdminName));

    // The workbook back into the same shop: the member is matched on its keys, not doubled.
    w.pages()->setCurrentIndex(1);
    EXPECT_EQ(w.actionButton()->text(), QStringLiteral("导入(&I)"));
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("请先选择您要导入的文件路径"));
    w.loadImportFile(w.lastExportFile());
    EXPECT_EQ(w.importSheets()->count(), 17);
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("数据导入完毕"));
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号='X1'")).toInt(), 1);

    w.pages()->setCurrentIndex(2);
    EXPECT_EQ(w.actionButton()->text(), QStringLiteral("保存(&S)"));
    // A sender alone is not enough: the empty account name is reported first.
    w.findChild<QLineEdit *>(QStringLiteral("sender"))->setText(QStringLiteral("shop@example.com"));
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("[邮箱帐户名称]不能为空，请您重新输入"));
    w.findChild<QLineEdit *>(QStringLiteral("account"))->setText(QStringLiteral("shop"));
    auto *grid = w.findChild<QTableWidget *>(QStringLiteral("recipients"));
    // One recipient row holding a shop name and an address; ReadRecipients must return just that
    // row.
    grid->insertRow(0);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("总店")));
    grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("head@example.com")));
    QTest::mouseClick(w.actionButton(), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgMailSaved);
    EXPECT_EQ(ReadMailSettings(dm).account, QStringLiteral("shop"));
    ASSERT_EQ(ReadRecipients(dm).size(), 1);
    EXPECT_EQ(ReadRecipients(dm).at(0).address, QStringLiteral("head@example.com"));

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST(TfrmDir, AcceptsExistingFoldersOnly)
{
    QTemporaryDir tmp;
    ui::MessageRecorder boxes;
    TfrmDir d(tmp.path());
    d.show();
    // The folder given to the dialog is shown with a trailing slash added.
    EXPECT_EQ(d.pathEdit()->text(), tmp.path() + QStringLiteral("/"));
    // A folder that does not exist is refused with a message and the dialog stays open.
    d.pathEdit()->setText(tmp.path() + QStringLiteral("/没有"));
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("open")), Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("路径有误，请您重新选择或输入"));
    d.pathEdit()->setText(tmp.path());
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("open")), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // An existing folder typed without a slash is accepted and returned with the slash added.
    EXPECT_EQ(d.path(), tmp.path() + QStringLiteral("/"));
}
