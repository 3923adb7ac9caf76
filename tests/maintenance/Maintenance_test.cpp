/*
 * Tests backup, restore, initialization and clean-up on each database kind, with the admin logged
 * in and the shop number set. Members are inserted straight into 会员档案 with zero balances and
 * counts, so a member's balance and count must always equal the sum and number of their 会员充值 rows,
 * and expectLedgerBalanced checks exactly that. Backup files go to a backups folder in the scratch
 * module. One test takes backups while a second TDM on another thread posts top-ups, then restores
 * one of them. The others check that bad files are refused before anything is replaced, that every
 * operation needs the right, what initialization keeps, and which rows clean-up removes.
 */
#include "accounts/TopUp.h"
#include "app/Backup.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "maintenance/Maintenance.h"
#include "members/Members.h"
#include "support/TestDb.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vt;

namespace {

class MaintenanceDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().params.店铺编号 = QStringLiteral("0001");
    }

    // The inserted row uses the number as its card number too, and starts with zero balance,
    // top-up count, total and points. The ID is left to the database, which the initialization
    // test relies on.
    void member(const QString &no, const QString &type = kCardStored)
    {
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,充值次数,充值总额,积分) "
                                "VALUES (?,?,?,?,'普通',?,0,0,0,0)"),
                 {no, no, QStringLiteral("会员") + no, type, kStatusActive});
    }
    int count(const QString &sql, const QVariantList &binds = {})
    {
        return db().scalar(sql, binds).toInt();
    }
    QString backupDir()
    {
        // mkpath succeeds when the folder already exists, so every call returns the same usable
        // path.
        const QString d = m_module->scratch.folder() + QStringLiteral("/backups");
        QDir().mkpath(d);
        return d;
    }
    // Every top-up is in the balance and the count, whatever moment the copy caught.
    void expectLedgerBalanced(const QString &no)
    {
        // The balance is compared as text, so two amounts that differ in stored form but format
        // the same count as equal. COALESCE makes a member with no top-ups compare against 0.
        QSqlQuery q = db().run(QStringLiteral("SELECT 卡内金额, 充值次数 FROM 会员档案 WHERE 编号=?"), {no});
        ASSERT_TRUE(q.next());
        const Money sum = Money::fromVariant(
            db().scalar(QStringLiteral("SELECT COALESCE(sum(实充总额),0) FROM 会员充值 WHERE 会员编号=?"), {no}));
        EXPECT_EQ(Money::fromVariant(q.value(0)).toString(), sum.toString());
        EXPECT_EQ(q.value(1).toInt(), count(QStringLiteral("SELECT count(*) FROM 会员充值 WHERE 会员编号=?"), {no}));
    }
};

// Backups taken while another till posts top-ups are consistent copies, and a restore puts
// exactly that moment back.
TEST_P(MaintenanceDb, BackupDuringPostingsRestoresBalancedLedger)
{
    member(QStringLiteral("M1"));
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    const Parameters params = dm().params;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0}, failed{0};
    // The till opens its own TDM with the same connection settings, so its postings run on a
    // separate connection from the backups. It gets the top-up right directly and stops after 400
    // top-ups or when stop is set.
    std::thread till([&] {
        TDM other(dataDir);
        if (!other.openWith(settings)) {
            ++failed;
            return;
        }
        other.params = params;
        other.CurrentOperatorName = QStringLiteral("收银员");
        other.CurrentRights.flags[kTopUpRight] = true;
        while (!stop && posted < 400) {
            if (TopUp(other, {QStringLiteral("M1"), QStringLiteral("10.01"), QString(), QString()}))
                ++posted;
            else
                ++failed;
        }
        other.db().close();
    });
    QStringList files;
    // The first backup waits for at least 5 posted top-ups, which is what lets the restored count
    // be checked against 5. It also stops waiting if the till has already failed.
    while (posted < 5 && failed == 0)
        std::this_thread::yield();
    for (int i = 0; i < 3; ++i) {
        const BackupResult b = BackupData(dm(), backupDir() + QStringLiteral("/b%1.vtbak").arg(i));
        ASSERT_TRUE(b.ok) << b.message.toStdString();
        files << b.file;
    }
    stop = true;
    till.join();
    ASSERT_EQ(failed.load(), 0);
    const int total = posted.load();
    // Before the restore, every posted top-up must be in the live database, no more and no fewer.
    ASSERT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员充值")), total);

    // The middle backup was taken while postings were running. A balanced member after restoring
    // it shows the copy caught whole top-ups, never a row without its balance change or the other
    // way round.
    const RestoreResult r = RestoreData(dm(), files.at(1));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    expectLedgerBalanced(QStringLiteral("M1"));
    const int restored = count(QStringLiteral("SELECT count(*) FROM 会员充值"));
    EXPECT_GE(restored, 5);
    EXPECT_LE(restored, total);
    // Keeping the replaced database file is only checked on SQLite.
    if (GetParam() == DbKind::Sqlite)
        EXPECT_TRUE(QFileInfo::exists(r.keptFile)) << "the replaced database is kept";
    // The restored database takes postings again.
    ASSERT_TRUE(TopUp(dm(), {QStringLiteral("M1"), QStringLiteral("1"), QString(), QString()}));
    expectLedgerBalanced(QStringLiteral("M1"));
}

// A file that is not a sound backup of this kind of database is refused before anything is
// replaced: what was posted after the backup is still there.
TEST_P(MaintenanceDb, BadBackupFileChangesNothing)
{
    member(QStringLiteral("M1"));
    const BackupResult good = BackupData(dm(), backupDir() + QStringLiteral("/good.vtbak"));
    ASSERT_TRUE(good.ok) << good.message.toStdString();
    // AFTER is added after the backup, so its survival in every case below proves that no restore
    // replaced the database.
    member(QStringLiteral("AFTER"));
    QFile gf(good.file);
    ASSERT_TRUE(gf.open(QIODevice::ReadOnly));
    const QByteArray bytes = gf.readAll();
    const bool sqlite = GetParam() == DbKind::Sqlite;
    // The content opens the way the other database kind's files open and is then padded. It tests
    // refusal by kind, not refusal as foreign data.
    const QByteArray otherKind = sqlite ? QByteArray("PGDMP\x01\x0e\x00\x04\x08\x01\x01", 12) + QByteArray(4000, 'x')
                                        : QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0');
    // A database of the right kind without the system's tables.
    QByteArray foreignDb;
    // Builds a real SQLite file holding only table t. VACUUM INTO writes the copy, and the inner
    // scope closes the connection before the copy is read.
    if (sqlite) {
        const QString f = backupDir() + QStringLiteral("/foreign.db");
        {
            Database other;
            ConnectionSettings s;
            s.sqliteFile = f;
            ASSERT_TRUE(other.open(s));
            other.run(QStringLiteral("CREATE TABLE t (a INTEGER)"));
            other.run(QStringLiteral("VACUUM INTO ?"), {f + QStringLiteral(".copy")});
        }
        QFile ff(f + QStringLiteral(".copy"));
        ASSERT_TRUE(ff.open(QIODevice::ReadOnly));
        foreignDb = ff.readAll();
    }
    struct Case {
        const char *name;
        QByteArray content;
        QString expected;
    };
    // The cases cover: half the good backup, the good backup missing its last 7 bytes, CSV text,
    // an empty file, and a file of the other kind.
    std::vector<Case> cases{
        {"truncated", bytes.left(bytes.size() / 2), kMsgRestoreIncomplete},
        {"cut short at the end", bytes.left(bytes.size() - 7), kMsgRestoreIncomplete},
        {"foreign", QByteArray("会员,金额\nM1,100\n"), QStringLiteral("不是本系统的数据备份文件")},
        {"empty", QByteArray(), QStringLiteral("不是本系统的数据备份文件")},
        {"other kind", otherKind, QStringLiteral("不能还原到")},
    };
    if (sqlite)
        cases.push_back({"no system tables", foreignDb, kMsgRestoreIncomplete});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = backupDir() + QStringLiteral("/bad.vtbak");
        QFile out(f);
        // Truncate makes each case overwrite the previous case's file instead of appending to it.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        out.close();
        const RestoreResult r = RestoreData(dm(), f);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(c.expected)) << r.message.toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号='AFTER'")), 1);
    }
    const RestoreResult missing = RestoreData(dm(), backupDir() + QStringLiteral("/none.vtbak"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains(QStringLiteral("不存在")));
    // The good backup still passes checkBackupFile, where an empty string means no problem found.
    EXPECT_TRUE(checkBackupFile(GetParam(), good.file).isEmpty());
    // Still the same working database.
    member(QStringLiteral("AFTER2"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号 LIKE 'AFTER%'")), 2);
}

TEST_P(MaintenanceDb, EveryOperationNeedsTheRight)
{
    // Only the maintenance right is cleared. Each operation must return kMsgNoRight, and a refused
    // backup must not leave a file behind.
    dm().CurrentRights.flags[kMaintainRight] = false;
    EXPECT_EQ(BackupData(dm(), backupDir() + QStringLiteral("/x.vtbak")).message, kMsgNoRight);
    EXPECT_FALSE(QFileInfo::exists(backupDir() + QStringLiteral("/x.vtbak")));
    EXPECT_EQ(RestoreData(dm(), backupDir() + QStringLiteral("/x.vtbak")).message, kMsgNoRight);
    EXPECT_EQ(InitializeData(dm(), {QStringLiteral("会员档案")}).message, kMsgNoRight);
    EXPECT_EQ(CleanupData(dm(), {QDate(2024, 1, 1), QDate(2024, 1, 2), CleanupCategories()}).message, kMsgNoRight);
}

// The initialization keeps the walk-in member and level, the configuration and the
// operators; members added afterwards get IDs of their own.
TEST_P(MaintenanceDb, InitializationKeepsWalkInAndConfiguration)
{
    member(QStringLiteral("M1"));
    member(QStringLiteral("M2"));
    db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,折扣率) VALUES ('金卡',90)"));
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号,充值金额,充值日期) VALUES ('M1',10,'2024-01-01')"));
    db().run(QStringLiteral("INSERT INTO 店面信息 (编号,名称) VALUES ('0001','总店')"));
    // The walk-in member's ID is captured before initialization, so the test can check that the
    // same row, not a recreated one, is kept.
    const int walkInId = db().scalar(QStringLiteral("SELECT ID FROM 会员档案 WHERE 类型=?"), {schema::kWalkInName}).toInt();
    const int admins = count(QStringLiteral("SELECT count(*) FROM 管理员档案"));

    const QStringList offered = InitializableTables(dm());
    // The match is case-insensitive, so a configuration or operator table must not be offered
    // under any letter case.
    for (const char *never : {"系统参数", "管理员档案", "操作权限", "店面信息", "收件邮箱", "收款机", "数据导入导出", "vt_schema"})
        EXPECT_FALSE(offered.contains(QString::fromUtf8(never), Qt::CaseInsensitive)) << never;
    EXPECT_TRUE(offered.contains(QStringLiteral("会员档案")));
    // An empty list is refused with its own message. Asking for a table that is not offered also
    // fails.
    EXPECT_EQ(InitializeData(dm(), {}).message, kMsgInitEmpty);
    EXPECT_FALSE(InitializeData(dm(), {QStringLiteral("系统参数")}));

    // Everything offered is initialized. Afterwards only the walk-in member and the walk-in level
    // remain, top-ups are gone, and the shop, parameters and operators are untouched.
    ASSERT_TRUE(InitializeData(dm(), offered));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员档案")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 类型=? AND ID=?"), {schema::kWalkInName, walkInId}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员级别")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员级别 WHERE 级别名称=?"), {schema::kWalkInName}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员充值")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 店面信息")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 系统参数")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 管理员档案")), admins);

    // New rows number on above what was kept.
    member(QStringLiteral("N1"));
    db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,折扣率) VALUES ('银卡',95)"));
    // The new member's ID is above the kept walk-in ID, and the two levels get distinct IDs.
    // Numbering therefore continues after the kept rows instead of restarting.
    EXPECT_GT(db().scalar(QStringLiteral("SELECT ID FROM 会员档案 WHERE 编号='N1'")).toInt(), walkInId);
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT ID) FROM 会员级别")), 2);
}

// Each category deletes its documents of the day range by its own date column, whole days
// included, and nothing else.
TEST_P(MaintenanceDb, CleanupDeletesTheRangeOfTheTickedCategories)
{
    member(QStringLiteral("M1"));
    auto sale = [&](const QString &no, const QString &header, const QString &line) {
        db().run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间) VALUES (?,?)"), {no, header});
        db().run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间) VALUES (?,?)"), {no, line});
    };
    // S0 falls one second before the range and S3 on the first second after it. S1 starts the
    // range. S2's header is on the last second of the range, but its line falls after the range,
    // so the line is judged by its own time column.
    sale(QStringLiteral("S0"), QStringLiteral("2024-02-29 23:59:59"), QStringLiteral("2024-02-29 23:59:59"));
    sale(QStringLiteral("S1"), QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-03-01 00:00:00"));
    sale(QStringLiteral("S2"), QStringLiteral("2024-03-31 23:59:59"), QStringLiteral("2024-04-01 00:00:01"));
    sale(QStringLiteral("S3"), QStringLiteral("2024-04-01 00:00:00"), QStringLiteral("2024-04-01 00:00:00"));
    auto parked = [&](const QString &no, const QString &when) {
        db().run(QStringLiteral("INSERT INTO 销售挂单 (单号,挂单时间) VALUES (?,?)"), {no, when});
        db().run(QStringLiteral("INSERT INTO 销售挂单信息 (挂单单号) VALUES (?)"), {no});
        db().run(QStringLiteral("INSERT INTO 销售挂单信息 (挂单单号) VALUES (?)"), {no});
    };
    // P1 is inside the range and P2 outside it. Each has two lines, which must go or stay together
    // with their header.
    parked(QStringLiteral("P1"), QStringLiteral("2024-03-15 10:00:00"));
    parked(QStringLiteral("P2"), QStringLiteral("2024-05-15 10:00:00"));
    db().run(QStringLiteral("INSERT INTO 会员充值 (会员编号,充值金额,充值日期) VALUES ('M1',10,'2024-03-10')"));
    db().run(QStringLiteral("INSERT INTO 操作日志 (操作时间,事件) VALUES ('2024-03-10 08:00:00','旧日志')"));

    // A missing start date is refused before anything is deleted.
    EXPECT_EQ(CleanupData(dm(), {QDate(), QDate(2024, 3, 31), {}}).message, kMsgCleanupDatesEmpty);

    const OpResult r = CleanupData(dm(), {QDate(2024, 3, 1), QDate(2024, 3, 31),
                                          {QStringLiteral("销售信息"), QStringLiteral("销售挂单信息"), QStringLiteral("操作日志信息")}});
    ASSERT_TRUE(r) << r.message.toStdString();
    EXPECT_EQ(r.message, kMsgCleanupDone);
    QStringList headers, lines;
    for (QSqlQuery q = db().run(QStringLiteral("SELECT 单号 FROM 销售单 ORDER BY 单号")); q.next();)
        headers << q.value(0).toString();
    for (QSqlQuery q = db().run(QStringLiteral("SELECT 销售单号 FROM 销售单信息 ORDER BY 销售单号")); q.next();)
        lines << q.value(0).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("S0"), QStringLiteral("S3")}));
    // S1 and S2 lose their headers. S2's line stays because its own time lies outside the range,
    // which shows that each table is cut by its own date column.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("S0"), QStringLiteral("S2"), QStringLiteral("S3")}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售挂单 WHERE 单号='P1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售挂单信息 WHERE 挂单单号='P1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售挂单信息 WHERE 挂单单号='P2'")), 2);
    // The top-up lies inside the range, but its category was not ticked, so it stays.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员充值")), 1) << "not ticked";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号='M1'")), 1);
    // The old entry went with the range; the clean-up's own entry is written after it.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件='旧日志'")), 0);
    // The clean-up's own entry records the processed date range in its text.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"),
                    {QStringLiteral("进行[过期数据清除]，处理日期段：2024-03-01 至 2024-03-31")}),
              1);

    // Nothing ticked: nothing deleted, still reported and logged.
    ASSERT_TRUE(CleanupData(dm(), {QDate(2000, 1, 1), QDate(2030, 1, 1), {}}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 销售单")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件 LIKE '进行[过期数据清除]%'")), 2);
}

VT_INSTANTIATE_DB_TEST(MaintenanceDb);

} // namespace
