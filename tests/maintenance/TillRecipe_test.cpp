// The README's recipe for two tills on one PostgreSQL database, step by step against the
// test server: a plain login role owning the shop's database, `vtadmin init` for each
// till's data folder, a sale on each, a backup and a restore by that role, and the ledger
// check. The tills' tools run as the separate programs a shop runs.
#include "LedgerPostings.h"
#include "framework/ConnectionKeywords.h"
#include "support/TestDb.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

struct AdminRun {
    int exitCode = -1;
    QString out;
};

QString vtadminPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -2) +
           QStringLiteral("/vtadmin");
}

class TillRecipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::pgAvailable())
            GTEST_SKIP() << "VT_TEST_PG not set";
        m_vtadmin = vtadminPath();
        if (!QFileInfo(m_vtadmin).isExecutable())
            GTEST_SKIP() << "vtadmin is not built next to the tests";
        ASSERT_TRUE(m_dir.isValid());
        m_admin = test::pgAdminSettings();
        QString err;
        ASSERT_TRUE(m_server.open(m_admin, &err)) << err.toStdString();
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
        m_role = QStringLiteral("vt_recipe_") + suffix;
        m_password = QStringLiteral("pw-") + suffix;
        // What the README has the shop's administrator type as the postgres user.
        m_server.run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' NOSUPERUSER NOCREATEDB NOCREATEROLE")
                         .arg(m_role, m_password));
        m_server.run(QStringLiteral("CREATE DATABASE %1 OWNER %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_role));
        m_created = true;
    }

    void TearDown() override
    {
        if (!m_created)
            return;
        m_server.tryExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_role));
        m_server.tryExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
    }

    AdminRun vtadmin(QStringList args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The README's way without a terminal: the password in the environment, never in argv.
        env.insert(QStringLiteral("VT_DB_PASSWORD"), m_password);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_vtadmin, args);
        AdminRun r;
        if (!p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAll());
        return r;
    }

    QString tillDir(int n) const { return m_dir.filePath(QStringLiteral("till%1").arg(n)); }

    AdminRun init(int till, const QStringList &more = {})
    {
        QStringList args{QStringLiteral("init"), QStringLiteral("--data-dir"), tillDir(till), QStringLiteral("--server"),
                         QStringLiteral("%1:%2").arg(m_admin.host).arg(m_admin.port), QStringLiteral("--user"), m_role,
                         QStringLiteral("--database"), m_role};
        return vtadmin(args + more);
    }

    // The till's data module as the program opens it: from its data folder's settings.
    std::unique_ptr<TDM> openTill(int till)
    {
        auto dm = std::make_unique<TDM>(tillDir(till));
        const OpenResult r = dm->openDatabase();
        if (!r.ok) {
            ADD_FAILURE() << "till " << till << ": " << r.fatalMessage.toStdString();
            return nullptr;
        }
        EXPECT_TRUE(Login(*dm, schema::kAdminName, QString()).ok);
        dm->CurrentOperatorNo = QStringLiteral("0001");
        dm->TillNo = QStringLiteral("00%1").arg(till);
        test::ledgerParameters(*dm);
        return dm;
    }

    int sales()
    {
        return m_server.isOpen() ? shopDb().scalar(QStringLiteral("SELECT count(*) FROM 销售单")).toInt() : -1;
    }

    // The shop's database as its own role sees it.
    Database &shopDb()
    {
        if (!m_shop.isOpen()) {
            ConnectionSettings s = m_admin;
            s.user = m_role;
            s.password = m_password;
            s.database = m_role;
            QString err;
            EXPECT_TRUE(m_shop.open(s, &err)) << err.toStdString();
        }
        return m_shop;
    }

    QTemporaryDir m_dir;
    ConnectionSettings m_admin;
    Database m_server;
    Database m_shop;
    QString m_vtadmin, m_role, m_password;
    bool m_created = false;
};

TEST_F(TillRecipe, TwoTillsOnePlainRoleBackupRestoreAndCheck)
{
    // Till 1 creates the tables; till 2 joins the database as it is.
    AdminRun r = init(1);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    r = init(2);
    EXPECT_NE(r.exitCode, 0) << "a second init must not pass over existing tables silently";
    EXPECT_TRUE(r.out.contains(QStringLiteral("--join"))) << r.out.toStdString();
    r = init(2, {QStringLiteral("--join")});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();

    // Everything the program made belongs to the shop's role, which is no superuser.
    EXPECT_EQ(m_server.scalar(QStringLiteral("SELECT rolsuper OR rolcreatedb OR rolcreaterole FROM pg_roles WHERE rolname=?"),
                              {m_role}).toBool(), false);
    EXPECT_EQ(shopDb().scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname='public' AND tableowner<>?"),
                              {m_role}).toInt(), 0);
    EXPECT_GT(shopDb().scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname='public'")).toInt(), 40);

    {
        auto till1 = openTill(1);
        ASSERT_TRUE(till1);
        test::seedLedger(*till1);
        ASSERT_TRUE(test::postLedgerSale(*till1, QStringLiteral("A"), {{QStringLiteral("G1"), QStringLiteral("1")}},
                                         QStringLiteral("10.10")).ok);
    }
    {
        auto till2 = openTill(2);
        ASSERT_TRUE(till2);
        ASSERT_TRUE(test::postLedgerSale(*till2, QStringLiteral("B"), {{QStringLiteral("G1"), QStringLiteral("2")}},
                                         QStringLiteral("0")).ok);
    }
    EXPECT_EQ(sales(), 2);

    // The nightly backup from till 1, then a sale the restore takes back.
    r = vtadmin({QStringLiteral("backup"), QStringLiteral("--data-dir"), tillDir(1), QStringLiteral("--keep"), QStringLiteral("7")});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QStringList backups = QDir(tillDir(1) + QStringLiteral("/Backup")).entryList({QStringLiteral("*.vtbak")});
    ASSERT_EQ(backups.size(), 1);
    {
        auto till2 = openTill(2);
        ASSERT_TRUE(till2);
        ASSERT_TRUE(test::postLedgerSale(*till2, QStringLiteral("B"), {{QStringLiteral("G1"), QStringLiteral("1")}},
                                         QStringLiteral("0")).ok);
    }
    EXPECT_EQ(sales(), 3);
    m_shop.close(); // a restore waits for no idle session of ours

    r = vtadmin({QStringLiteral("restore"), QStringLiteral("--data-dir"), tillDir(1),
                 tillDir(1) + QStringLiteral("/Backup/") + backups.first()});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(sales(), 2);
    EXPECT_EQ(shopDb().scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname='public' AND tableowner<>?"),
                              {m_role}).toInt(), 0);
    m_shop.close();

    for (int till : {1, 2}) {
        r = vtadmin({QStringLiteral("check"), QStringLiteral("--data-dir"), tillDir(till)});
        EXPECT_EQ(r.exitCode, 0) << "till " << till << ": " << r.out.toStdString();
    }
}

} // namespace
