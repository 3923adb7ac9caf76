#pragma once
#include "app/TDM.h"
#include "framework/Database.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

// The databases every SQL test runs against: SQLite always, PostgreSQL when VT_TEST_PG
// names a server ("host=127.0.0.1 port=54329 user=postgres dbname=postgres").
std::vector<DbKind> dialects();
std::string dialectName(const ::testing::TestParamInfo<DbKind> &info);

// A fresh, empty database of the given kind: a new SQLite file in a temporary folder, or
// a new schema on the PostgreSQL server (dropped again at the end).
class ScratchDb {
public:
    explicit ScratchDb(DbKind kind);
    ~ScratchDb();
    ConnectionSettings settings() const { return m_settings; }
    QString folder() const { return m_dir.path(); }
private:
    QTemporaryDir m_dir;
    ConnectionSettings m_settings;
    QString m_schema;
};

// A data module on a fresh database with the full schema and seed rows.
struct TestModule {
    explicit TestModule(DbKind kind);
    ScratchDb scratch;
    std::unique_ptr<TDM> dm;
    Database &db() { return dm->db(); }
};

// Base for parameterised SQL tests.
class DbTest : public ::testing::TestWithParam<DbKind> {
protected:
    void SetUp() override;
    void TearDown() override;
    TDM &dm() { return *m_module->dm; }
    Database &db() { return m_module->db(); }
    std::unique_ptr<TestModule> m_module;
};

#define VT_INSTANTIATE_DB_TEST(Suite) \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::ValuesIn(::vt::test::dialects()), ::vt::test::dialectName)

bool pgAvailable();
ConnectionSettings pgAdminSettings();

} // namespace vt::test
