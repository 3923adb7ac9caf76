// The maintenance windows as an operator drives them: ticks, buttons and answered boxes.
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "maintenance/Maintenance.h"
#include "maintenance/TfrmDataBackup.h"
#include "maintenance/TfrmDelTimes.h"
#include "maintenance/TfrmLedgerCheck.h"
#include "maintenance/TfrmSysDataInitialization.h"
#include "support/TestDb.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vt;

namespace {

struct Fixture {
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    Fixture() { Login(dm, schema::kAdminName, QString()); }
    int count(const QString &sql) { return dm.db().scalar(sql).toInt(); }
};

void click(QWidget &w, const char *name)
{
    auto *b = w.findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// The initialization window lists the tables it can empty but never offers 系统参数 or 管理员档案. Pressing
// OK with nothing ticked only shows kMsgInitEmpty. With every box ticked it empties the tables and
// accepts the dialog.
TEST(MaintenanceWindows, InitializationTicksAndEmpties)
{
    Fixture f;
    f.dm.db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,类型) VALUES ('M1','甲','储值卡')"));
    // The recorder captures each message box the window shows: lastText is the newest box, and
    // queued answers reply to the boxes that ask a question.
    ui::MessageRecorder messages;
    TfrmSysDataInitialization w(f.dm);
    w.show();
    QListWidget *list = w.list();
    ASSERT_GT(list->count(), 10);
    EXPECT_TRUE(list->findItems(QStringLiteral("系统参数"), Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(list->findItems(QStringLiteral("管理员档案"), Qt::MatchExactly).isEmpty());

    // Unticking everything first makes the following OK a request with nothing to do, so the
    // member count must not move.
    click(w, "none");
    click(w, "ok");
    EXPECT_EQ(messages.lastText(), kMsgInitEmpty);
    // Two rows: the member inserted above plus one the test database already holds.
    EXPECT_EQ(f.count(QStringLiteral("SELECT count(*) FROM 会员档案")), 2);

    // Inverting an empty choice ticks everything.
    click(w, "invert");
    // Inverting after "none" must tick every item, so no table can be left out of the next OK.
    for (int i = 0; i < list->count(); ++i)
        ASSERT_EQ(list->item(i)->checkState(), Qt::Checked);
    click(w, "ok");
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // One row is left out of the two, so emptying 会员档案 keeps a row rather than deleting all of
    // them.
    EXPECT_EQ(f.count(QStringLiteral("SELECT count(*) FROM 会员档案")), 1);
}

// The 3/1–3/31 range covers the sale dated 2024-03-05. Clearing asks first: No keeps the sale and
// Yes deletes it.
TEST(MaintenanceWindows, CleanupAsksThenClears)
{
    Fixture f;
    f.dm.db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间) VALUES ('S1','2024-03-05 10:00:00')"));
    ui::MessageRecorder messages;
    TfrmDelTimes w(f.dm);
    w.show();
    w.fromEdit()->setDate(QDate(2024, 3, 1));
    w.toEdit()->setDate(QDate(2024, 3, 31));
    ASSERT_TRUE(w.box(QStringLiteral("销售信息")));
    EXPECT_FALSE(w.box(QStringLiteral("销售信息"))->isChecked()) << "nothing ticked at first";
    w.box(QStringLiteral("销售信息"))->setChecked(true);

    // The answer is queued before the click because the confirmation box appears while the click
    // is being handled.
    messages.queue(ui::Answer::No);
    click(w, "clear");
    EXPECT_EQ(messages.lastText(), QStringLiteral("您确定要清除该时间段内的数据么?(Y/N)"));
    EXPECT_EQ(f.count(QStringLiteral("SELECT count(*) FROM 销售单")), 1);

    messages.queue(ui::Answer::Yes);
    click(w, "clear");
    EXPECT_EQ(messages.lastText(), kMsgCleanupDone);
    EXPECT_EQ(f.count(QStringLiteral("SELECT count(*) FROM 销售单")), 0);
}

// The file chooser is replaced with a lambda that returns whatever chosen holds at the moment of
// the call, so reassigning chosen redirects the next backup or restore without a dialog.
TEST(MaintenanceWindows, BackupAsksBeforeOverwritingAndRestoreRefusesBadFile)
{
    Fixture f;
    const QString dir = f.module.scratch.folder();
    const QString file = dir + QStringLiteral("/存档.vtbak");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString chosen = file;
    maint::setBackupFileChooser([&](QWidget *, bool, const QString &) { return chosen; });
    ui::MessageRecorder messages;

    messages.queue(ui::Answer::No);
    // Refusing to overwrite makes the backup return false, and the old file still reads "old".
    EXPECT_FALSE(maint::RunDataBackup(f.dm, nullptr));
    EXPECT_EQ(messages.lastText(), QStringLiteral("该备份文件已经存在，您是否要覆盖该文件?(Y/N)"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    messages.queue(ui::Answer::Yes);
    EXPECT_TRUE(maint::RunDataBackup(f.dm, nullptr));
    // An empty string from checkBackupFile means the new file passed as a backup for SQLite.
    EXPECT_TRUE(checkBackupFile(DbKind::Sqlite, file).isEmpty());

    chosen = dir + QStringLiteral("/nothing.vtbak");
    QFile bad(chosen);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a backup");
    bad.close();
    // A file that is not a backup makes restore fail, and the message names the reason.
    EXPECT_FALSE(maint::RunDataRestore(f.dm, nullptr));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("不是本系统的数据备份文件")));

    chosen = file;
    EXPECT_TRUE(maint::RunDataRestore(f.dm, nullptr));
    EXPECT_EQ(messages.lastText(), kMsgRestoreDone);
    // Clearing the chooser drops the lambda, which holds a reference to the local chosen that dies
    // at the end of this test.
    maint::setBackupFileChooser({});
}

// A fresh database checks clean. An orphan detail row (X1 has no 销售单) shows up after "again". A
// day total claiming one top-up with no documents makes the hidden "rebuild" button appear, and
// rebuilding removes that finding and hides the button again.
TEST(MaintenanceWindows, LedgerCheckShowsTheFindingsAndChecksAgain)
{
    Fixture f;
    TfrmLedgerCheck w(f.dm);
    w.show();
    EXPECT_EQ(w.reportText().trimmed(), QStringLiteral("账目检查完毕，全部账目相符。"));
    if (qEnvironmentVariableIsSet("VT_SHOT_DIR"))
        w.grab().save(qEnvironmentVariable("VT_SHOT_DIR") + QStringLiteral("/TfrmLedgerCheck.png"));
    f.dm.db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,商品编号,数量,合计金额) VALUES ('X1','G1',1,5)"));
    click(w, "again");
    EXPECT_TRUE(w.reportText().contains(QStringLiteral("销售单信息中有1条明细的单号[X1]找不到销售单"))) << w.reportText().toStdString();
    // Day totals that disagree with the documents are summed again from them.
    auto *rebuild = w.findChild<QPushButton *>(QStringLiteral("rebuild"));
    ASSERT_TRUE(rebuild);
    EXPECT_FALSE(rebuild->isVisible());
    f.dm.db().run(QStringLiteral("INSERT INTO 资金日汇总 VALUES ('会员充值','2024-02-01','01','甲',1,0,0,5,0,0,0)"));
    click(w, "again");
    EXPECT_TRUE(w.reportText().contains(QStringLiteral("资金日汇总[会员充值 2024-02-01 店号01 操作员甲]的笔数为1，按单据合计应为0")))
        << w.reportText().toStdString();
    ASSERT_TRUE(rebuild->isVisible());
    if (qEnvironmentVariableIsSet("VT_SHOT_DIR"))
        w.grab().save(qEnvironmentVariable("VT_SHOT_DIR") + QStringLiteral("/TfrmLedgerCheck-rebuild.png"));
    click(w, "rebuild");
    EXPECT_FALSE(rebuild->isVisible());
    EXPECT_FALSE(w.reportText().contains(QStringLiteral("资金日汇总"))) << w.reportText().toStdString();
    // Escape closes the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}
