#include "BenchDb.h"
#include "framework/Schema.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vt::bench {

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_bench";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

namespace {
std::vector<std::function<void()>> &teardowns()
{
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
    m_db.reset();
}

QString BenchSqlite::file() const
{
    return m_impl->dir.filePath(QStringLiteral("bench.db"));
}

bool pgConfigured()
{
    return !qEnvironmentVariable("VT_TEST_PG").trimmed().isEmpty();
}

namespace {

ConnectionSettings pgSettingsFromEnv()
{
    ConnectionSettings s;
    s.kind = DbKind::Postgres;
    s.host = QStringLiteral("127.0.0.1");
    s.user = QStringLiteral("postgres");
    s.database = QStringLiteral("postgres");
    const QStringList parts = qEnvironmentVariable("VT_TEST_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        const QString k = p.left(eq), v = p.mid(eq + 1);
        if (k == QLatin1String("host")) s.host = v;
        else if (k == QLatin1String("port")) s.port = v.toInt();
        else if (k == QLatin1String("user")) s.user = v;
        else if (k == QLatin1String("password")) s.password = v;
        else if (k == QLatin1String("dbname")) s.database = v;
    }
    return s;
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
    s.options = QStringLiteral("options='-c search_path=%1'").arg(m_schema);
    QString err;
    if (!m_db->open(s, &err))
        die(QStringLiteral("PostgreSQL: ") + err);
    schema::ensure(*m_db);
}

BenchPg::~BenchPg()
{
    m_db.reset();
    Database admin;
    if (admin.open(m_admin)) {
        admin.tryExec(QStringLiteral("SET client_min_messages TO warning"));
        admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    }
}

} // namespace vt::bench
