#pragma once
#include "app/TDM.h"
#include "framework/Database.h"
#include <QString>
#include <functional>
#include <memory>

namespace vt::bench {

// Qt's SQL drivers are plugins and need an application object; main() makes one, and
// this makes one for code that runs before main().
void ensureApp();

// Benchmarks keep their databases for the whole run. Whatever needs Qt to free it (open
// connections, a PostgreSQL schema to drop) registers here; main() runs these after the
// benchmarks, while Qt is still there (static destructors run too late for that).
void atTeardown(std::function<void()> f);
void runTeardown();

// A SQLite database file on disk with the full schema and seed rows, in a temporary folder
// removed when the object goes. Benchmarks build one once and keep it for the whole run.
class BenchSqlite {
public:
    BenchSqlite();
    ~BenchSqlite();
    Database &db() { return *m_db; }
    QString file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<Database> m_db;
};

// A fresh schema on the PostgreSQL server named by VT_TEST_PG ("host=… port=… user=…
// dbname=…"), with the full schema and seed rows; dropped when the object goes.
// Only when pgConfigured() says a server is named.
bool pgConfigured();
class BenchPg {
public:
    BenchPg();
    ~BenchPg();
    Database &db() { return *m_db; }

private:
    ConnectionSettings m_admin;
    QString m_schema;
    std::unique_ptr<Database> m_db;
};

// A data module (TDM) on a fresh database, for operations that take one: a SQLite file on
// disk with every commit synced (synchronous=FULL), or a new schema on the PostgreSQL
// server named by VT_TEST_PG (dropped when the object goes).
class BenchModule {
public:
    // sqliteCopyOf: a SQLite file to start from (copied, so runs never change it).
    explicit BenchModule(DbKind kind, const QString &sqliteCopyOf = QString());
    ~BenchModule();
    TDM &dm() { return *m_dm; }
    Database &db();
    // A second data module on the same database (another till).
    std::unique_ptr<TDM> another() const;
    // PostgreSQL: a data module that reaches the server at 127.0.0.1:`port` (a relay).
    std::unique_ptr<TDM> anotherVia(int port) const;
    // PostgreSQL: the server's host and port.
    QString pgHost() const;
    int pgPort() const;
    // SQLite: writes a compact copy of the database to `file` (for later runs to start from).
    bool saveCopy(const QString &file);

private:
    std::unique_ptr<TDM> openModule(const ConnectionSettings &settings) const;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<TDM> m_dm;
};

} // namespace vt::bench
