#pragma once
#include "Dialect.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <stdexcept>

namespace vt {

struct ConnectionSettings {
    DbKind kind = DbKind::Sqlite;
    QString sqliteFile;      // embedded database file
    QString host;            // PostgreSQL server
    int port = 5432;
    QString user;
    QString password;
    QString database;
    QString options;         // extra libpq options
    // How long a statement waits for another till's lock before it fails as busy.
    int busyTimeoutMs = 10000;
};

// What a database error means, in the words the shop reads: a Chinese explanation of the
// known cases followed by the database's own text (which alone is often English or empty).
QString describeSqlError(const QSqlError &error);
// Another connection holds the lock this statement needed, beyond the busy timeout.
bool isBusyError(const QSqlError &error);
inline const QString kMsgDatabaseBusy =
    QStringLiteral("数据库正忙：另一台收银机或程序正在写入数据，请稍后再试");

// A failed statement. message() is the database's own text; sql() the statement.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &sql, bool busy = false);
    // From the driver's error: the message is describeSqlError() of it.
    DbError(const QSqlError &error, const QString &sql);
    QString message() const { return m_message; }
    QString sql() const { return m_sql; }
    bool busy() const { return m_busy; }
private:
    QString m_message;
    QString m_sql;
    bool m_busy = false;
};

// One connection to the main database.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // `busy` tells a database locked by another connection from one that does not open.
    bool open(const ConnectionSettings &settings, QString *error = nullptr, bool *busy = nullptr);
    void close();
    bool isOpen() const;

    const ConnectionSettings &settings() const { return m_settings; }
    DbKind kind() const { return m_dialect.kind(); }
    const Dialect &dialect() const { return m_dialect; }
    QSqlDatabase handle() const;
    QString connectionName() const { return m_name; }

    // A fresh query on this connection.
    QSqlQuery query() const;
    // Prepares, binds (positional "?" or named ":x") and runs; throws DbError on failure.
    QSqlQuery run(const QString &sql, const QVariantList &binds = {}) const;
    QSqlQuery run(const QString &sql, const QVariantMap &named) const;
    // As run(), but the statement is prepared once per connection and kept, for the
    // statements of postings that run many times a day (PostgreSQL otherwise prepares and
    // drops each on the server every time). The reference is to the kept query: read it
    // before running the same statement again, and do not keep it. Kept SELECTs are
    // finished when the transaction ends, so none holds a read snapshot open.
    QSqlQuery &runPrepared(const QString &sql, const QVariantList &binds = {}) const;
    // First column of the first row, or an invalid variant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const;
    // As run(), but reports failure instead of throwing.
    bool tryExec(const QString &sql, const QVariantList &binds = {}, QString *error = nullptr) const;

    QStringList tables() const;                       // user tables, in creation order
    QStringList columns(const QString &table) const;  // as the database spells them
    // The columns of every user table in one catalogue query, keyed by the table's name in
    // lower case (a start-up check of every table costs one round trip, not one each).
    QHash<QString, QStringList> columnsOfAllTables() const;
    bool tableExists(const QString &table) const;     // case-insensitive
    bool columnExists(const QString &table, const QString &column) const;

    // On failure `error` gets the database's reason (a busy database among them).
    bool beginTransaction(QSqlError *error = nullptr);
    bool commit(QString *error = nullptr);
    void rollback();
    bool inTransaction() const { return m_txDepth > 0; }

private:
    void finishPrepared() const;
    QString m_name;
    ConnectionSettings m_settings;
    Dialect m_dialect;
    int m_txDepth = 0;
    mutable std::map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
};

// All writes of one operation: committed by commit(), rolled back when it goes out of scope.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();   // throws DbError when the commit fails
private:
    Database &m_db;
    bool m_done = false;
};

// A savepoint inside the open transaction: release() keeps its writes; leaving the scope
// without release() undoes only its writes and the transaction goes on. A failed statement
// behind it therefore does not spoil the transaction (PostgreSQL would refuse every later
// statement otherwise).
class Savepoint {
public:
    explicit Savepoint(Database &db);   // throws DbError
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();                     // throws DbError
    void rollback();                    // undoes the writes since the savepoint; never throws
private:
    Database &m_db;
    QString m_name;
    bool m_done = false;
};

} // namespace vt
