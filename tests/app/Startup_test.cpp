/*
 * Tests a till's startup and its data-module operations. A settings store is read into a
 * StoredConnection, which planConnection turns into a ConnectionPlan, falling back to a local file
 * and writing the found path back where allowed. initializeDataFolder creates or, with force,
 * replaces a shop's database after copying it to the backup folder, and TDM opens it, upgrading
 * the schema and reporting busy when another till holds a lock. OtherTillPosting keeps a write
 * transaction open to make that lock, and impatient shortens the wait so these tests end quickly.
 * DataModuleDb tests run once per database kind.
 */
#include "app/Backup.h"
#include "app/Connection.h"
#include "app/Initializer.h"
#include "app/SettingsStore.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace vt;

namespace {

// A settings store in a temporary data folder with the given items.
struct StoreFixture {
    // dir must stay declared before folder: members are built in declaration order, and folder
    // takes dir's path.
    QTemporaryDir dir;
    DataFolder folder{dir.path()};
    SettingsStore store;
    explicit StoreFixture(const QMap<QString, QString> &items)
    {
        // The folders must exist before the store file can be created inside them.
        folder.ensureFolders();
        EXPECT_TRUE(store.create(folder.settingsStore()));
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            store.write(it.key(), it.value());
    }
};

} // namespace

TEST(SettingsStore, MissingItemsAreReportedAndValuesTrimmed)
{
    // The values are padded with blanks so the test can show that read() trims them.
    StoreFixture f({{QStringLiteral("DatabaseClass"), QStringLiteral("  Access  ")},
                    {QStringLiteral("SqlServer_AccessMode"), QStringLiteral(" 1 ")}});
    EXPECT_EQ(f.store.read(QStringLiteral("DatabaseClass")), QStringLiteral("Access"));
    EXPECT_FALSE(f.store.read(QStringLiteral("NoSuchItem")).has_value());
    const StoredConnection s = readStoredConnection(f.store);
    EXPECT_TRUE(s.integratedSecurity());
    // Only two items were written, so every other known item is reported missing: with N known
    // items, N-2 are missing.
    EXPECT_EQ(s.missingItems.size(), SettingsStore::knownItems().size() - 2);
    // The store file, which can hold SqlServer_Pwd, must carry no group or other read permission.
    EXPECT_EQ(QFileInfo(f.folder.settingsStore()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(Connection, KindAndServerChoices)
{
    // cls, ip and mode are the stored DatabaseClass, SqlServer_Ip and SqlServer_AccessMode;
    // withUser says whether the plan should keep the user name.
    struct Case { const char *cls; const char *ip; const char *mode; DbKind kind; const char *host; int port; bool withUser; };
    // "ACCESS" and a class containing "sqlite" give Sqlite. An empty class with an address gives
    // Postgres on port 5432. "host:6543" splits into host and port. Mode " 1 " is trimmed and
    // means integrated security, so the user is dropped.
    const Case cases[] = {
        {"ACCESS", "", "0", DbKind::Sqlite, "", 5432, false},
        {"my sqlite file", "", "0", DbKind::Sqlite, "", 5432, false},
        {"", "db.local", "0", DbKind::Postgres, "db.local", 5432, true},
        {"postgresql", "10.0.0.5:6543", " 1 ", DbKind::Postgres, "10.0.0.5", 6543, false},
    };
    for (const auto &c : cases) {
        StoreFixture f({{QStringLiteral("DatabaseClass"), QString::fromUtf8(c.cls)},
                        {QStringLiteral("SqlServer_Ip"), QString::fromUtf8(c.ip)},
                        {QStringLiteral("SqlServer_AccessMode"), QString::fromUtf8(c.mode)},
                        {QStringLiteral("SqlServer_User"), QStringLiteral("u")},
                        {QStringLiteral("SqlServer_Pwd"), QStringLiteral("p")}});
        // The store is passed as well because planning may write a corrected path back into it, as
        // the next test shows.
        const ConnectionPlan plan = planConnection(readStoredConnection(f.store), f.folder, f.store);
        EXPECT_EQ(plan.settings.kind, c.kind) << c.cls;
        // Host, port and user are only compared for Postgres cases.
        if (c.kind == DbKind::Postgres) {
            EXPECT_EQ(plan.settings.host, QString::fromUtf8(c.host));
            EXPECT_EQ(plan.settings.port, c.port);
            EXPECT_EQ(plan.settings.user.isEmpty(), !c.withUser) << c.cls;
        }
    }
}

TEST(Connection, MovedLocalFileFallsBackAndIsRemembered)
{
    // The stored path points at a missing file, while a file with the stored name exists in the
    // folder's database directory. NetAttribute "1" lets the plan fall back to that file.
    StoreFixture f({{QStringLiteral("DatabaseClass"), QStringLiteral("sqlite")},
                    {QStringLiteral("AccessDatabasePath"), QStringLiteral("/nowhere/old.db")},
                    {QStringLiteral("AccessDatabaseName"), QStringLiteral("shop.db")},
                    {QStringLiteral("NetAttribute"), QStringLiteral("1")}});
    // A zero-length file is enough here, since only its existence is checked.
    QFile db(f.folder.databaseDir() + QStringLiteral("shop.db"));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    const ConnectionPlan plan = planConnection(readStoredConnection(f.store), f.folder, f.store);
    EXPECT_EQ(plan.outcome, ConnectionOutcome::Ok);
    EXPECT_EQ(plan.settings.sqliteFile, db.fileName());
    // The found path replaces the old one in the store, so the next start finds it directly.
    EXPECT_EQ(f.store.read(QStringLiteral("AccessDatabasePath")), db.fileName());

    // On a network share no fall-back is tried.
    f.store.write(QStringLiteral("AccessDatabasePath"), QStringLiteral("/mnt/share/x.db"));
    // NetAttribute "3" marks a network share, so the missing path is reported with
    // networkPathMessage instead.
    f.store.write(QStringLiteral("NetAttribute"), QStringLiteral("3"));
    const ConnectionPlan net = planConnection(readStoredConnection(f.store), f.folder, f.store);
    EXPECT_EQ(net.outcome, ConnectionOutcome::NetworkPathMissing);
    EXPECT_EQ(net.message, networkPathMessage(QStringLiteral("/mnt/share/x.db")));
    EXPECT_TRUE(net.message.startsWith(QStringLiteral("该网络路径:/mnt/share/x.db,找不到或是没有权限访问")));
}

TEST(Startup, InitializedFolderOpensAndRefusesSecondInit)
{
    QTemporaryDir dir;
    // The "/shop" subfolder does not exist yet, so init has to create the root as well.
    const DataFolder folder(dir.path() + QStringLiteral("/shop"));
    QString err;
    ASSERT_TRUE(initializeDataFolder(folder, {}, &err)) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.paramIni()));
    // A second init without force fails, and its error names the --force option.
    EXPECT_FALSE(initializeDataFolder(folder, {}, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("--force")));

    TDM dm(folder.root());
    const OpenResult r = dm.openDatabase();
    ASSERT_TRUE(r.ok) << r.fatalMessage.toStdString();
    EXPECT_TRUE(r.notices.isEmpty());
    // A freshly initialized database holds exactly one administrator row.
    EXPECT_EQ(dm.db().scalar(QStringLiteral("SELECT count(*) FROM 管理员档案")).toInt(), 1);
    EXPECT_EQ(dm.BackupPath, folder.backupDir());
    // This row lets the test show that the forced init below really replaced the database: the
    // count drops back to 0.
    dm.db().run(QStringLiteral("INSERT INTO 产地类型 (类型名称) VALUES ('x')"));
    // The connection is closed before the forced init replaces the file it points at.
    dm.db().close();

    InitOptions force;
    force.force = true;
    ASSERT_TRUE(initializeDataFolder(folder, force, &err)) << err.toStdString();
    TDM again(folder.root());
    ASSERT_TRUE(again.openDatabase().ok);
    EXPECT_EQ(again.db().scalar(QStringLiteral("SELECT count(*) FROM 产地类型")).toInt(), 0);
}

TEST(Startup, MissingDatabaseFileAsksForConfiguration)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path());
    ASSERT_TRUE(initializeDataFolder(folder, {}, nullptr));
    // With the database file removed, openDatabase must fail and ask for the database tool instead
    // of creating an empty database.
    QFile::remove(folder.databaseDir() + folder.defaultDatabaseName());
    TDM dm(folder.root());
    const OpenResult r = dm.openDatabase();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.startDatabaseTool);
    EXPECT_EQ(r.fatalMessage, kMsgOpenFailed);
    // Nothing was created in its place.
    EXPECT_FALSE(QFileInfo::exists(folder.databaseDir() + folder.defaultDatabaseName()));
}

// An existing file that is empty or not a database is a loss to report, never a new shop.
TEST(Startup, EmptyOrForeignDatabaseFileIsNotSeeded)
{
    const struct { const char *what; QByteArray content; } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a database, just some text that is long enough to have a header\n")},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const DataFolder folder(dir.path());
        ASSERT_TRUE(initializeDataFolder(folder, {}, nullptr));
        const QString file = folder.databaseDir() + folder.defaultDatabaseName();
        // The -wal and -shm side files are removed too, so only the bytes written below are on
        // disk.
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();

        TDM dm(folder.root());
        const OpenResult r = dm.openDatabase();
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.startDatabaseTool) << c.what;
        EXPECT_EQ(r.fatalMessage, kMsgOpenFailed) << c.what;
        // The size is unchanged, which shows that opening neither wrote to the file nor seeded it.
        EXPECT_EQ(QFileInfo(file).size(), c.content.size()) << c.what;

        // Database::open called directly also refuses the file, and its error text names the file.
        Database direct;
        ConnectionSettings s;
        s.sqliteFile = file;
        QString err;
        EXPECT_FALSE(direct.open(s, &err)) << c.what;
        EXPECT_TRUE(err.contains(file)) << err.toStdString();
    }
}

TEST(Startup, SqliteCommitsAreDurable)
{
    QTemporaryDir dir;
    Database db;
    ConnectionSettings s;
    s.sqliteFile = dir.filePath(QStringLiteral("d.db"));
    ASSERT_TRUE(db.open(s));
    // WAL journal mode with synchronous FULL (2) makes each commit durable once it returns.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);   // FULL
}

namespace {

// Another till in the middle of a posting: it holds SQLite's write lock or, on the
// server, the lock its update took on the member table.
struct OtherTillPosting {
    Database db;
    // std::optional lets the transaction start in the constructor body, after db has been opened.
    std::optional<Transaction> tx;
    explicit OtherTillPosting(const ConnectionSettings &s)
    {
        EXPECT_TRUE(db.open(s));
        tx.emplace(db);
        // The self-assignment changes no data but still counts as a write, so the lock is taken
        // and held until finish().
        db.run(QStringLiteral("UPDATE 会员档案 SET 备注=备注"));
    }
    // Committing releases the lock, after which a waiting open can go ahead.
    void finish() { tx->commit(); }
};

// The settings are taken by value, so the caller's copy keeps its own timeout.
ConnectionSettings impatient(ConnectionSettings s)
{
    s.busyTimeoutMs = 200;
    return s;
}

} // namespace

TEST(Startup, UpgradeWhileAnotherTillPostsIsReportedBusy)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path());
    ASSERT_TRUE(initializeDataFolder(folder, {}, nullptr));
    ConnectionSettings s;
    s.sqliteFile = folder.databaseDir() + folder.defaultDatabaseName();
    {
        // This inner connection closes at the end of the block, before the other till takes its
        // lock.
        Database db;
        ASSERT_TRUE(db.open(s));
        // Version 1 makes the next open run the schema upgrade, which needs to write.
        db.run(QStringLiteral("UPDATE vt_schema SET version=1"));
    }
    OtherTillPosting other(impatient(s));
    TDM dm(folder.root());
    // TDM's own wait is shortened too, so the upgrade gives up after 200 ms.
    dm.busyTimeoutMs = 200;
    const OpenResult r = dm.openDatabase();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.busy);
    // Busy is not a reason to start the database tool, unlike a missing or unreadable file.
    EXPECT_FALSE(r.startDatabaseTool);
    EXPECT_TRUE(r.fatalMessage.startsWith(kMsgDatabaseBusy)) << r.fatalMessage.toStdString();

    other.finish();
    // Once the lock is released, the same TDM opens and the upgrade completes.
    EXPECT_TRUE(dm.openDatabase().ok);
}

TEST(Startup, ForcedInitCopiesAnUnreadableFileAsItIs)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path());
    ASSERT_TRUE(initializeDataFolder(folder, {}, nullptr));
    const QString file = folder.databaseDir() + folder.defaultDatabaseName();
    // The -wal file goes as well, so the damaged bytes are the file's whole content.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("damaged beyond reading");
    f.close();
    InitOptions o;
    o.force = true;
    QString err, backup;
    // The fourth argument receives the backup path. The copy must be the damaged bytes unchanged,
    // not a rebuilt database.
    ASSERT_TRUE(initializeDataFolder(folder, o, &err, &backup)) << err.toStdString();
    QFile copy(backup);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("damaged beyond reading"));
}

// dm(), db(), m_module and GetParam() come from test::DbTest; GetParam() is the DbKind of the
// current run.
class DataModuleDb : public test::DbTest {};

TEST_P(DataModuleDb, OperationLogKeepsTextAsTypedAndNeverThrows)
{
    // Quotes and "--" in the text check that the event is stored exactly as given.
    const QString event = QStringLiteral("修改[会员],姓名：O'Brien \"引号\" --");
    dm().WriteOperationLog(event);
    QSqlQuery q = db().run(QStringLiteral("SELECT 操作员, 收银机, 事件, 操作时间 FROM 操作日志"));
    ASSERT_TRUE(q.next());
    // In this fixture, the entry records the admin name as operator and "001" as the till.
    EXPECT_EQ(q.value(0).toString(), schema::kAdminName);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("001"));
    EXPECT_EQ(q.value(2).toString(), event);
    EXPECT_TRUE(variantToDateTime(q.value(3)).isValid());
    q.finish();

    db().run(QStringLiteral("DROP TABLE 操作日志"));
    // With the table dropped the insert fails, and the test only requires that the call returns
    // without throwing.
    dm().WriteOperationLog(QStringLiteral("x")); // swallowed
}

// Inside a transaction each entry sits behind a savepoint the commit releases: entries
// before and after a failed one stay with the transaction's other writes, and a rollback
// takes them all.
TEST_P(DataModuleDb, OperationLogEntriesInsideATransaction)
{
    // The lambda re-runs the count on every call.
    auto count = [&] { return db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志")).toInt(); };
    {
        Transaction tx(db());
        dm().WriteOperationLog(QStringLiteral("一"));
        // With the table renamed away, the next log write fails inside the open transaction.
        db().run(QStringLiteral("ALTER TABLE 操作日志 RENAME TO 操作日志_旧"));
        dm().WriteOperationLog(QStringLiteral("失败")); // swallowed, undone alone
        db().run(QStringLiteral("ALTER TABLE 操作日志_旧 RENAME TO 操作日志"));
        dm().WriteOperationLog(QStringLiteral("二"));
        // This ordinary write shows that the failed log entry did not undo the rest of the
        // transaction.
        db().run(QStringLiteral("UPDATE 会员档案 SET 住址='改' WHERE 类型='无卡会员'"));
        tx.commit();
    }
    // "一" and "二" survive and the failed entry does not.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 住址 FROM 会员档案 WHERE 类型='无卡会员'")).toString(), QStringLiteral("改"));
    {
        Transaction tx(db());
        dm().WriteOperationLog(QStringLiteral("三"));
    }
    EXPECT_EQ(count(), 2);
    // Outside a transaction the entry is stored at once.
    dm().WriteOperationLog(QStringLiteral("四"));
    EXPECT_EQ(count(), 3);
}

TEST_P(DataModuleDb, ExpiryRefreshLeavesLostAndCancelledCards)
{
    // A fixed date keeps the results independent of the clock.
    const QDate today(2024, 3, 10);
    struct Row { const char *no; bool limited; const char *expiry; const char *status; const char *expected; };
    // Each row gives number, whether the card has an expiry limit, expiry date, status before and
    // status expected after. C and D keep their status despite a past expiry. E has no limit, so
    // it is left alone.
    const Row rows[] = {
        {"A", true, "2024-03-10", "生效中", "已到期"},   // expires on its expiry day
        {"B", true, "2024-03-11", "已到期", "生效中"},   // extended again
        {"C", true, "2020-01-01", "已挂失", "已挂失"},
        {"D", true, "2020-01-01", "已注销", "已注销"},
        {"E", false, "2020-01-01", "生效中", "生效中"},
    };
    for (const auto &r : rows)
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名,是否有期限限制,到期日期,状态) VALUES (?,?,?,?,?)"),
                 {QString::fromUtf8(r.no), QString::fromUtf8(r.no), r.limited, QString::fromUtf8(r.expiry), QString::fromUtf8(r.status)});
    // A's monthly plan ended the day before today and gets marked ended. B's ends today and stays
    // open, while member A, whose expiry is today, becomes expired.
    db().run(QStringLiteral("INSERT INTO 会员包月 (会员编号,结束日期,是否结束) VALUES ('A','2024-03-09',?),('B','2024-03-10',?)"), {false, false});
    dm().RefreshMemberExpiry(today);
    for (const auto &r : rows)
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT 状态 FROM 会员档案 WHERE 编号=?"), {QString::fromUtf8(r.no)}).toString(),
                  QString::fromUtf8(r.expected)) << r.no;
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 是否结束 FROM 会员包月 WHERE 会员编号='A'")).toBool());
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 是否结束 FROM 会员包月 WHERE 会员编号='B'")).toBool());
}

TEST_P(DataModuleDb, BackupTwiceInOneSecondReplacesTheFirst)
{
    QTemporaryDir out;
    // Both backups use this timestamp, so the name is the same: 2024-05-06 07:08:09 gives
    // 20240506070809.
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    const BackupResult a = backupDatabase(db(), out.path(), QStringLiteral("店"), when);
    ASSERT_TRUE(a.ok) << a.message.toStdString();
    EXPECT_TRUE(a.file.endsWith(QStringLiteral("/店备份文件(20240506070809).vtbak")));
    // The row added between backups shows that the second file replaced the first: the opened copy
    // counts 1.
    db().run(QStringLiteral("INSERT INTO 产地类型 (类型名称) VALUES ('后来')"));
    const BackupResult b = backupDatabase(db(), out.path(), QStringLiteral("店"), when);
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
    // Only a SQLite backup is opened as a database here. For Postgres the test only checks that
    // the file is not empty.
    if (db().kind() == DbKind::Sqlite) {
        Database copy;
        ConnectionSettings s;
        s.sqliteFile = b.file;
        ASSERT_TRUE(copy.open(s));
        EXPECT_EQ(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT count(*) FROM 产地类型")).toInt(), 1);
    } else {
        EXPECT_GT(QFileInfo(b.file).size(), 0);
    }
}

TEST_P(DataModuleDb, BackupToMissingFolderFailsCleanly)
{
    // The target folder does not exist, so the result must carry the folder-missing message.
    const BackupResult r = backupDatabase(db(), QStringLiteral("/nonexistent/folder"), QStringLiteral("t"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("备份文件夹不存在")));
}

TEST_P(DataModuleDb, OpensWhileAnotherTillPosts)
{
    const ConnectionSettings s = impatient(m_module->scratch.settings());
    OtherTillPosting other(s);
    // The till's root is the data subfolder of the scratch folder.
    TDM till(m_module->scratch.folder() + QStringLiteral("/data"));
    QString err;
    // busy starts true so the test can see openWith clear it.
    bool busy = true;
    ASSERT_TRUE(till.openWith(s, &err, &busy)) << err.toStdString();
    EXPECT_FALSE(busy);
    EXPECT_EQ(till.db().scalar(QStringLiteral("SELECT count(*) FROM 管理员档案")).toInt(), 1);
}

TEST_P(DataModuleDb, UpgradeWaitsForAnotherTillAsBusy)
{
    // Version 1 forces the upgrade path on the next open.
    db().run(QStringLiteral("UPDATE vt_schema SET version=1"));
    // An upgrade that has to build an index on the table the other till is writing.
    db().run(QStringLiteral("DROP INDEX ix_会员档案_姓名"));
    const ConnectionSettings s = impatient(m_module->scratch.settings());
    OtherTillPosting other(s);
    TDM till(m_module->scratch.folder() + QStringLiteral("/data"));
    QString err;
    // busy starts false so the test can see openWith set it.
    bool busy = false;
    EXPECT_FALSE(till.openWith(s, &err, &busy));
    EXPECT_TRUE(busy);
    EXPECT_TRUE(err.startsWith(kMsgDatabaseBusy)) << err.toStdString();
    // The database's own words follow the explanation.
    EXPECT_GT(err.size(), kMsgDatabaseBusy.size() + 1);

    other.finish();
    ASSERT_TRUE(till.openWith(s, &err, &busy)) << err.toStdString();
    // After the lock is gone, the retried open brings the schema to kCurrentVersion.
    EXPECT_EQ(schema::version(till.db()), schema::kCurrentVersion);
}

// "init --force" replaces a shop's database only after copying it into Backup/.
TEST_P(DataModuleDb, ForcedInitKeepsABackupOfWhatItReplaces)
{
    QTemporaryDir dir;
    const DataFolder folder(dir.path());
    InitOptions o;
    // For Postgres the init targets the scratch server's database, and no first init is run. For
    // SQLite a first init creates the file in the folder.
    if (GetParam() == DbKind::Postgres)
        o.connection = m_module->scratch.settings();
    else
        ASSERT_TRUE(initializeDataFolder(folder, o, nullptr));
    // live reaches the shop's database; for SQLite it is the file in the folder's database
    // directory.
    ConnectionSettings live = o.connection;
    if (GetParam() == DbKind::Sqlite)
        live.sqliteFile = folder.databaseDir() + folder.defaultDatabaseName();
    {
        Database shop;
        ASSERT_TRUE(shop.open(live));
        shop.run(QStringLiteral("INSERT INTO 产地类型 (类型名称) VALUES ('旧店的数据')"));
    }
    QString err, backup;
    // Without force, init refuses an existing database and reports no backup.
    EXPECT_FALSE(initializeDataFolder(folder, o, &err, &backup));
    EXPECT_TRUE(backup.isEmpty());

    o.force = true;
    ASSERT_TRUE(initializeDataFolder(folder, o, &err, &backup)) << err.toStdString();
    ASSERT_FALSE(backup.isEmpty());
    // The backup lies under the folder's backup directory and is not empty. The replaced database
    // is empty, and for SQLite the backup still holds the old row.
    EXPECT_TRUE(backup.startsWith(folder.backupDir())) << backup.toStdString();
    EXPECT_GT(QFileInfo(backup).size(), 0);
    Database shop;
    ASSERT_TRUE(shop.open(live));
    EXPECT_EQ(shop.scalar(QStringLiteral("SELECT count(*) FROM 产地类型")).toInt(), 0);
    if (GetParam() == DbKind::Sqlite) {
        Database copy;
        ConnectionSettings s;
        s.sqliteFile = backup;
        ASSERT_TRUE(copy.open(s));
        EXPECT_EQ(copy.scalar(QStringLiteral("SELECT 类型名称 FROM 产地类型")).toString(), QStringLiteral("旧店的数据"));
    }
}

// GetParam() gives each instantiated run its database kind.
VT_INSTANTIATE_DB_TEST(DataModuleDb);
