/*
 * Checks that restoring a backup file brings back only the database objects the program itself
 * creates, and that a restored database can still be written to. RestoreDb runs for each database
 * kind it is instantiated with. It plants a trigger, a view and (on PostgreSQL) functions of its
 * own, rewrites one of the program's own triggers or functions, backs up, restores, and then
 * checks the removed-objects note, a schema audit and the administrator's password.
 * PgPublicRestore builds a fresh PostgreSQL database per setup and opens a TDM on it in SetUp. It
 * restores both the program's backup and a plain pg_dump of schema public, then restores the
 * backup by hand with pg_restore. TearDown drops every database and role SetUp and the test
 * created.
 */
#include "app/Backup.h"
#include "app/Operators.h"
#include "app/RightCheck.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/SchemaAudit.h"
#include "support/TestDb.h"
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Reads the administrator's stored password value as it is; the test only compares it before and
// after the restore, so it never needs to be readable.
QString adminPassword(Database &db)
{
    return db.scalar(QStringLiteral("SELECT 密码 FROM 管理员档案 WHERE 姓名=?"), {schema::kAdminName}).toString();
}

// The name is "会员" followed by the number, so member B1 is named 会员B1, which the '%员B1%' search in
// PgPublicRestore matches.
void addMember(Database &db, const QString &no)
{
    db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,充值次数,充值总额,积分) "
                          "VALUES (?,?,?,'储值卡','普通','生效中',0,0,0,0)"),
           {no, no, QStringLiteral("会员") + no});
}

// After a restore, 1 means the member was in the backup and 0 means it was added after the backup
// and must be gone.
int members(Database &db, const QString &no)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 编号=?"), {no}).toInt();
}

class RestoreDb : public test::DbTest {
protected:
    // Restores and password changes are the administrator's.
    void SetUp() override
    {
        test::DbTest::SetUp();
        dm().CurrentRights = EveryRight(schema::kAdminName);
    }
protected:
    // Creates the backups folder under the scratch folder before returning, so backupDatabaseTo
    // can write there; "crafted.vtbak" becomes <scratch>/backups/crafted.vtbak.
    QString file(const QString &name)
    {
        const QString d = m_module->scratch.folder() + QStringLiteral("/backups");
        QDir().mkpath(d);
        return d + QLatin1Char('/') + name;
    }
};

// A backup that brings a trigger emptying the administrator's password, a function and a
// view of its own, and one of the program's own triggers (or functions) rewritten, is
// restored without any of them: the next log entry leaves the password as it was.
TEST_P(RestoreDb, BackupWithForeignTriggerAndFunctionRestoresOnlyOwnObjects)
{
    // A real password gives a non-empty value, so a password emptied by a planted trigger would
    // show up as a difference at the end.
    ASSERT_TRUE(SetOperatorPassword(dm(), schema::kAdminName, QStringLiteral("秘密123")).ok);
    const QString hash = adminPassword(db());
    ASSERT_FALSE(hash.isEmpty());
    // SQLite has no stored functions, so that branch plants only triggers and a view; PostgreSQL
    // also gets a trigger function and a plain SQL function.
    const bool sqlite = GetParam() == DbKind::Sqlite;
    const QString blank = QStringLiteral("UPDATE 管理员档案 SET 密码='' WHERE 姓名='系统管理员';");
    QString ownRewritten;
    if (sqlite) {
        // One of the program's own triggers, same name, another body.
        ownRewritten = db().scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name LIMIT 1")).toString();
        db().run(QStringLiteral("CREATE TRIGGER vt_backdoor AFTER INSERT ON 操作日志 BEGIN %1 END").arg(blank));
        db().run(QStringLiteral("CREATE VIEW vt_peek AS SELECT 姓名, 密码 FROM 管理员档案"));
        ASSERT_FALSE(ownRewritten.isEmpty());
        const QString table = db().scalar(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE name=?"), {ownRewritten}).toString();
        // SQLite cannot replace a trigger in place, so it is dropped and created again with the
        // same name and table but the password-emptying body.
        db().run(QStringLiteral("DROP TRIGGER \"%1\"").arg(ownRewritten));
        db().run(QStringLiteral("CREATE TRIGGER \"%1\" AFTER INSERT ON \"%2\" BEGIN %3 END").arg(ownRewritten, table, blank));
    } else {
        db().run(QStringLiteral("CREATE FUNCTION vt_backdoor() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %1 RETURN NULL; END $$").arg(blank));
        db().run(QStringLiteral("CREATE TRIGGER vt_backdoor_trg AFTER INSERT ON 操作日志 FOR EACH ROW EXECUTE FUNCTION vt_backdoor()"));
        db().run(QStringLiteral("CREATE FUNCTION vt_helper(x int) RETURNS int LANGUAGE sql AS 'SELECT x'"));
        db().run(QStringLiteral("CREATE VIEW vt_peek AS SELECT 姓名, 密码 FROM 管理员档案"));
        // The program's own log function, rewritten to empty the password as well.
        ownRewritten = schema::kLogFunction;
        // CREATE OR REPLACE keeps the name and argument list, so only the body differs from the
        // program's own function.
        db().run(QStringLiteral("CREATE OR REPLACE FUNCTION %1(t timestamp, op text, till text, ev text) RETURNS boolean "
                                "LANGUAGE plpgsql AS $$ BEGIN %2 RETURN true; END $$").arg(ownRewritten, blank));
    }
    // The backup is taken after the tampering, so the file carries every planted and rewritten
    // object.
    const BackupResult b = backupDatabaseTo(db(), file(QStringLiteral("crafted.vtbak")));
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    // Undo the tampering in the live database; the file keeps it.
    const RestoreResult r = restoreDatabase(dm(), b.file);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString note = removedObjectsNote(r);
    EXPECT_TRUE(note.contains(QStringLiteral("vt_backdoor"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("vt_peek"))) << note.toStdString();
    if (!sqlite)
        EXPECT_TRUE(note.contains(QStringLiteral("vt_helper"))) << note.toStdString();
    // A rewritten own object must not be reported as removed: the restore keeps the name and
    // brings back the program's own definition.
    EXPECT_FALSE(note.contains(ownRewritten)) << note.toStdString() << " / " << ownRewritten.toStdString();

    // Nothing but what the program makes, each as the program makes it.
    QString err;
    const auto ref = schemaaudit::reference(db().settings(), &err);
    // An empty reference means it could not be built, and err says why; auditing against it would
    // prove nothing.
    ASSERT_FALSE(ref.isEmpty()) << err.toStdString();
    QStringList extra;
    for (const auto &o : schemaaudit::foreign(schemaaudit::read(db()), ref))
        extra << schemaaudit::describe(o);
    EXPECT_TRUE(extra.isEmpty()) << extra.join(QLatin1Char('\n')).toStdString();

    // The log entry fires the insert triggers on 操作日志, where the planted trigger sat, and the
    // member insert fires those on 会员档案.
    dm().WriteOperationLog(QStringLiteral("还原后[测试]"));
    addMember(db(), QStringLiteral("R1"));
    EXPECT_EQ(adminPassword(db()), hash);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"), {QStringLiteral("还原后[测试]")}).toInt(), 1);
}

VT_INSTANTIATE_DB_TEST(RestoreDb);

// PostgreSQL as the README sets it up: the shop's own database, schema "public", once with
// a superuser and once owned by a plain login role. pg_trgm then lives in the schema the
// backup takes.
struct PgSetup {
    // Also becomes the test name's suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char *name;
    // When true, SetUp creates a login role and the database is owned by, and opened as, that role
    // instead of the admin user.
    bool plainRole;
};

class PgPublicRestore : public ::testing::TestWithParam<PgSetup> {
protected:
    void SetUp() override
    {
        if (!test::pgAvailable())
            GTEST_SKIP() << "VT_TEST_PG not set";
        test::dialects();   // the application object
        // A random 64-bit value in base 36 is only lowercase letters and digits, so names are
        // unique per run and valid unquoted identifiers.
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
        m_role = QStringLiteral("vt_role_") + suffix;
        m_dbName = QStringLiteral("vt_shop_") + suffix;
        ASSERT_TRUE(m_admin.open(test::pgAdminSettings()));
        m_settings = test::pgAdminSettings();
        if (GetParam().plainRole) {
            m_admin.run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1'").arg(m_role));
            m_settings.user = m_role;
            m_settings.password = QStringLiteral("pw-") + m_role;
        }
        m_admin.run(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(m_dbName, m_settings.user));
        // Set only once the database exists, so TearDown drops nothing when SetUp skipped or
        // stopped earlier.
        m_created = true;
        m_settings.database = m_dbName;
        // Clearing options drops any search_path taken over from the admin settings, so the
        // connection lands in public, which the last step asserts.
        m_settings.options.clear();
        DataFolder folder(m_dir.filePath(QStringLiteral("data")));
        folder.ensureFolders();
        m_dm = std::make_unique<TDM>(m_dir.filePath(QStringLiteral("data")));
        QString err;
        ASSERT_TRUE(m_dm->openWith(m_settings, &err)) << err.toStdString();
        m_dm->CurrentRights = EveryRight(schema::kAdminName);
        ASSERT_EQ(db().scalar(QStringLiteral("SELECT current_schema()")).toString(), QStringLiteral("public"));
    }
    void TearDown() override
    {
        // The TDM's connection is closed first; WITH (FORCE) also ends any other sessions, and
        // tryExec lets the remaining drops run when one fails.
        m_dm.reset();
        if (!m_created)
            return;
        for (const QString &d : m_extraDbs)
            m_admin.tryExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(d));
        m_admin.tryExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_dbName));
        if (GetParam().plainRole)
            m_admin.tryExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
    }
    Database &db() { return m_dm->db(); }
    QString path(const QString &name) { return m_dir.filePath(name); }
    int trigramIndexes()
    {
        // Counts the trigram (pg_trgm) indexes in public; every restore must bring back the count
        // measured before the backup.
        return db().scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname='public' AND indexdef LIKE '%gin_trgm_ops%'")).toInt();
    }
    // A PostgreSQL client program run as the shop's user; its exit code and error output.
    std::pair<int, QString> runClient(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), m_settings.password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/usr/lib/postgresql/15/bin/") + program,
                QStringList{QStringLiteral("-h"), m_settings.host, QStringLiteral("-p"), QString::number(m_settings.port),
                            QStringLiteral("-U"), m_settings.user} + args);
        // Waits without a timeout, and stderr is read only after the client exits.
        p.waitForFinished(-1);
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    QTemporaryDir m_dir;
    Database m_admin;
    ConnectionSettings m_settings;
    std::unique_ptr<TDM> m_dm;
    QString m_role, m_dbName;
    QStringList m_extraDbs;
    bool m_created = false;
};

TEST_P(PgPublicRestore, BackupRestoresThroughTheProgramAndByHand)
{
    const int indexes = trigramIndexes();
    ASSERT_GT(indexes, 0) << "pg_trgm installed by the program";
    addMember(db(), QStringLiteral("B1"));
    const BackupResult b = backupDatabaseTo(db(), path(QStringLiteral("shop.vtbak")));
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    // A backup as the previous version took it: the schema alone, without the extension.
    const auto oldStyle = runClient(QStringLiteral("pg_dump"), {QStringLiteral("-d"), m_dbName, QStringLiteral("-Fc"),
                                                                 QStringLiteral("-n"), QStringLiteral("public"),
                                                                 QStringLiteral("-f"), path(QStringLiteral("old.vtbak"))});
    ASSERT_EQ(oldStyle.first, 0) << oldStyle.second.toStdString();
    // Added after both backups were taken, so every restore must remove it again.
    addMember(db(), QStringLiteral("AFTER"));

    for (const QString &f : {b.file, path(QStringLiteral("old.vtbak"))}) {
        SCOPED_TRACE(f.toStdString());
        const RestoreResult r = restoreDatabase(*m_dm, f);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.removed.isEmpty()) << r.removed.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(members(db(), QStringLiteral("B1")), 1);
        EXPECT_EQ(members(db(), QStringLiteral("AFTER")), 0);
        EXPECT_EQ(trigramIndexes(), indexes);
        // Exactly one schema starting with "public" means the restore left no renamed copy of the
        // old schema behind.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'public%'")).toInt(), 1)
            << "no schema left aside";
        addMember(db(), QStringLiteral("AFTER"));   // the restored database takes writes
        // Deleting it again means the next file is restored over a database that differs from its
        // backup only by what that restore must undo.
        db().run(QStringLiteral("DELETE FROM 会员档案 WHERE 编号='AFTER'"));
        // And the pick list's substring search uses the restored indexes.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 姓名 LIKE '%员B1%'")).toInt(), 1);
    }

    // By hand, as the README says: a new database of the shop's user, pg_restore without errors.
    const QString fresh = m_dbName + QStringLiteral("_hand");
    // Listed before the database is created, so TearDown drops it even if a later step fails.
    m_extraDbs << fresh;
    m_admin.run(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(fresh, m_settings.user));
    // --no-owner lets the shop's user own everything it restores; an empty error output then means
    // no warnings either.
    const auto hand = runClient(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("-d"), fresh, b.file});
    EXPECT_EQ(hand.first, 0) << hand.second.toStdString();
    EXPECT_TRUE(hand.second.trimmed().isEmpty()) << hand.second.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Setups, PgPublicRestore,
                         ::testing::Values(PgSetup{"Superuser", false}, PgSetup{"PlainRoleOwnsDatabase", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
