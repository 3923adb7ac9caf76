/*
 * Builds throwaway databases for tests: a SQLite file in a temporary folder, or a uniquely named
 * schema on the PostgreSQL server named by VT_TEST_PG. TestModule adds a data folder, a default
 * parameter file and an opened data module with an operator set. DbTest builds one module per test
 * from its dialect parameter and drops it in TearDown.
 */
#include "TestDb.h"
#include "app/Initializer.h"
#include "framework/Schema.h"
#include "framework/ConnectionKeywords.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

namespace vt::test {

namespace {

// Qt's SQL drivers need an application object; tests without one get it here.
void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // The argument count and vector are static because QCoreApplication keeps referring to
        // them for its whole life.
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

} // namespace

bool pgAvailable()
{
    return !qEnvironmentVariable("VT_TEST_PG").trimmed().isEmpty();
}

ConnectionSettings pgAdminSettings()
{
    return postgresFromKeywords(qEnvironmentVariable("VT_TEST_PG"));
}

std::vector<DbKind> dialects()
{
    // Runs while the suites are being instantiated, before any test, so the application object
    // must exist by then.
    ensureApp();
    std::vector<DbKind> v{DbKind::Sqlite};
    if (pgAvailable())
        v.push_back(DbKind::Postgres);
    return v;
}

std::string dialectName(const ::testing::TestParamInfo<DbKind> &info)
{
    return info.param == DbKind::Sqlite ? "SQLite" : "PostgreSQL";
}

ScratchDb::ScratchDb(DbKind kind)
{
    ensureApp();
    m_settings.kind = kind;
    if (kind == DbKind::Sqlite) {
        m_settings.sqliteFile = m_dir.filePath(QStringLiteral("test.db"));
        return;
    }
    m_settings = pgAdminSettings();
    // A t_ prefix plus the first 16 hex digits of a fresh UUID gives each ScratchDb its own
    // schema.
    m_schema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    Database admin;
    QString err;
    if (!admin.open(m_settings, &err))
        ADD_FAILURE() << "PostgreSQL: " << err.toStdString();
    else
        admin.run(QStringLiteral("CREATE SCHEMA ") + m_schema);
    // Every connection opened later with these settings starts in the new schema through
    // search_path.
    m_settings.options = QStringLiteral("options='-c search_path=%1'").arg(m_schema);
}

ScratchDb::~ScratchDb()
{
    // Only the PostgreSQL path sets m_schema. The SQLite file goes away with the temporary folder.
    if (m_schema.isEmpty())
        return;
    Database admin;
    if (admin.open(pgAdminSettings()))
        admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
}

TestModule::TestModule(DbKind kind) : scratch(kind)
{
    const QString dir = scratch.folder() + QStringLiteral("/data");
    DataFolder folder(dir);
    folder.ensureFolders();
    writeDefaultParamIni(folder.paramIni(), nullptr);
    dm = std::make_unique<TDM>(dir);
    dm->ini().setPath(folder.paramIni());
    QString err;
    if (!dm->openWith(scratch.settings(), &err))
        ADD_FAILURE() << "open: " << err.toStdString();
    dm->CurrentOperatorName = schema::kAdminName;
    dm->CurrentOperatorNo = QStringLiteral("0001");
    dm->TillNo = QStringLiteral("001");
}

void DbTest::SetUp()
{
    m_module = std::make_unique<TestModule>(GetParam());
}

void DbTest::TearDown()
{
    m_module.reset();
}

} // namespace vt::test
