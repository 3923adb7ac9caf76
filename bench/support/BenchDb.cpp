/*
 * Sets up scratch databases for the benchmarks: a QCoreApplication made on first need, a teardown
 * list, and three owners of a throwaway database. BenchSqlite opens a SQLite file in a temporary
 * folder and applies the schema. BenchPg, and BenchModule for PostgreSQL, create a randomly named
 * schema over an admin connection, point search_path at it and drop it with CASCADE when
 * destroyed. BenchModule opens TDM modules on its stored settings, so several modules share one
 * database. A failed open during setup prints to stderr and aborts.
 */
#include "BenchDb.h"
#include "framework/Schema.h"
#include "framework/DayTotals.h"
#include "framework/ConnectionKeywords.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vt::bench {

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "vt_bench";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

namespace {
std::vector<std::function<void()>> &teardowns()
{
    // Allocated and never deleted, so the list stays usable however late a teardown is registered
    // or run.
    static auto *list = new std::vector<std::function<void()>>;
    return *list;
}
} // namespace

void atTeardown(std::function<void()> f)
{
    teardowns().push_back(std::move(f));
}

void runTeardown()
{
    auto &list = teardowns();
    // Each function is taken off the back before it is called, so teardowns run newest first, and
    // one that registers another teardown still has it run by this loop.
    while (!list.empty()) {
        auto f = std::move(list.back());
        list.pop_back();
        f();
    }
}

struct BenchSqlite::Impl {
    QTemporaryDir dir;
};

BenchSqlite::BenchSqlite()
    : m_impl(std::make_unique<Impl>()), m_db(std::make_unique<Database>())
{
    ensureApp();
    ConnectionSettings s;
    s.kind = DbKind::Sqlite;
    s.sqliteFile = file();
    QString err;
    if (!m_db->open(s, &err)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(s.sqliteFile), qPrintable(err));
        std::abort();
    }
    schema::ensure(*m_db);
}

BenchSqlite::~BenchSqlite()
{
    // Closes the connection explicitly so the database file is no longer open when the temporary
    // folder holding it is removed.
    m_db.reset();
}

QString BenchSqlite::file() const
{
    return m_impl->dir.filePath(QStringLiteral("bench.db"));
}

bool pgConfigured()
{
    // A value of only whitespace counts as unset.
    return !qEnvironmentVariable("VT_TEST_PG").trimmed().isEmpty();
}

namespace {

ConnectionSettings pgSettingsFromEnv()
{
    return postgresFromKeywords(qEnvironmentVariable("VT_TEST_PG"));
}

[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

} // namespace

BenchPg::BenchPg()
    : m_admin(pgSettingsFromEnv()),
      m_schema(QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(16)),
      m_db(std::make_unique<Database>())
{
    ensureApp();
    {
        Database admin;
        QString err;
        if (!admin.open(m_admin, &err))
            die(QStringLiteral("PostgreSQL: ") + err);
        admin.run(QStringLiteral("CREATE SCHEMA ") + m_schema);
    }
    ConnectionSettings s = m_admin;
    // Setting search_path as a connection option makes every statement on this connection,
    // schema::ensure included, land in the new schema.
    s.options = QStringLiteral("options='-c search_path=%1'").arg(m_schema);
    QString err;
    if (!m_db->open(s, &err))
        die(QStringLiteral("PostgreSQL: ") + err);
    schema::ensure(*m_db);
}

BenchPg::~BenchPg()
{
    // The benchmark connection is closed before the schema it uses is dropped.
    m_db.reset();
    Database admin;
    if (admin.open(m_admin)) {
        // Keeps the notices that CASCADE emits for each dropped object out of the output.
        admin.tryExec(QStringLiteral("SET client_min_messages TO warning"));
        admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    }
}

struct BenchModule::Impl {
    QTemporaryDir dir;
    ConnectionSettings settings;
    ConnectionSettings admin;
    QString schema;
};

BenchModule::BenchModule(DbKind kind, const QString &sqliteCopyOf) : m_impl(std::make_unique<Impl>())
{
    ensureApp();
    if (kind == DbKind::Sqlite) {
        m_impl->settings.kind = DbKind::Sqlite;
        m_impl->settings.sqliteFile = m_impl->dir.filePath(QStringLiteral("bench.db"));
        // With an empty sqliteCopyOf the open creates a new file; otherwise it starts from a copy
        // of the given one.
        if (!sqliteCopyOf.isEmpty() && !QFile::copy(sqliteCopyOf, m_impl->settings.sqliteFile))
            die(QStringLiteral("cannot copy ") + sqliteCopyOf);
    } else {
        m_impl->admin = pgSettingsFromEnv();
        m_impl->schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        Database admin;
        QString err;
        if (!admin.open(m_impl->admin, &err))
            die(QStringLiteral("PostgreSQL: ") + err);
        admin.run(QStringLiteral("CREATE SCHEMA ") + m_impl->schema);
        m_impl->settings = m_impl->admin;
        m_impl->settings.options = QStringLiteral("options='-c search_path=%1'").arg(m_impl->schema);
    }
    m_dm = another();
}

BenchModule::~BenchModule()
{
    m_dm.reset();
    // An empty schema means SQLite, whose file goes away with the temporary folder.
    if (m_impl->schema.isEmpty())
        return;
    Database admin;
    if (admin.open(m_impl->admin)) {
        admin.tryExec(QStringLiteral("SET client_min_messages TO warning"));
        admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_impl->schema));
    }
}

bool BenchModule::saveCopy(const QString &file)
{
    // VACUUM INTO writes to a side file that is renamed only on success; stale files are removed
    // first because neither VACUUM INTO nor QFile::rename will replace an existing target.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    if (!m_dm->db().tryExec(QStringLiteral("VACUUM INTO ?"), {part}))
        return false;
    QFile::remove(file);
    return QFile::rename(part, file);
}

Database &BenchModule::db()
{
    return m_dm->db();
}

std::unique_ptr<TDM> BenchModule::another() const
{
    return openModule(m_impl->settings);
}

std::unique_ptr<TDM> BenchModule::anotherVia(int port) const
{
    ConnectionSettings s = m_impl->settings;
    // Every other setting is kept; only host and port change.
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return openModule(s);
}

QString BenchModule::pgHost() const
{
    return m_impl->settings.host;
}

int BenchModule::pgPort() const
{
    return m_impl->settings.port;
}

std::unique_ptr<TDM> BenchModule::openModule(const ConnectionSettings &settings) const
{
    auto dm = std::make_unique<TDM>(m_impl->dir.path());
    QString err;
    if (!dm->openWith(settings, &err))
        die(QStringLiteral("cannot open: ") + err);
    // Tests the module's own kind, so each SQLite connection it opens syncs every commit
    // (synchronous=FULL).
    if (m_impl->settings.kind == DbKind::Sqlite)
        dm->db().run(QStringLiteral("PRAGMA synchronous=FULL"));
    // For measuring what the funds day totals' triggers add to a posting.
    if (qEnvironmentVariableIsSet("VT_BENCH_NO_DAY_TOTALS")) {
        // The drop runs in a transaction so it is committed as one step.
        Transaction tx(dm->db());
        daytotals::drop(dm->db());
        tx.commit();
    }
    return dm;
}

} // namespace vt::bench
