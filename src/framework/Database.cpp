#include "Database.h"
#include "InsertRows.h"
#include "TransientRetry.h"
#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

namespace vt {

namespace {
QAtomicInt g_connectionCounter;
QAtomicInteger<qint64> g_transientRetries;
thread_local bool t_transientSeen = false;

// PostgreSQL reports a five-character SQLSTATE; SQLite a result code of at most four digits.
bool isSqlState(const QString &code)
{
    return code.size() == 5;
}

// SQLite's primary result code of a driver error (Qt reports it as the native code).
int sqliteCode(const QSqlError &e)
{
    if (isSqlState(e.nativeErrorCode()))
        return -1;
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xFF) : -1;
}

// A file that exists but is empty or does not start like a SQLite database: opening it
// would seed a new, empty shop over the loss (a truncated copy, a wrong file chosen).
QString notADatabaseFile(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || path == QLatin1String(":memory:") || !fi.exists())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};   // the driver reports what keeps it from opening
    static const QByteArray header("SQLite format 3", 16);
    if (f.read(16) == header)
        return {};
    return fi.size() == 0 ? QStringLiteral("数据库文件是空的（0 字节），可能已被截断或损坏：%1").arg(path)
                          : QStringLiteral("该文件不是数据库文件，或已损坏：%1").arg(path);
}
} // namespace

bool isTransientError(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("40P01") || code == QLatin1String("40001");
}

qint64 TransientRetries()
{
    return g_transientRetries.loadRelaxed();
}

namespace detail {
void noteTransient(const QSqlError &error)
{
    if (isTransientError(error))
        t_transientSeen = true;
}
bool transientSeen() { return t_transientSeen; }
void clearTransient() { t_transientSeen = false; }
void countRetry() { g_transientRetries.fetchAndAddRelaxed(1); }
} // namespace detail

// A failed statement: remembered when running the operation again may help, then thrown.
[[noreturn]] static void fail(const QSqlError &error, const QString &sql)
{
    detail::noteTransient(error);
    throw DbError(error, sql);
}

bool isBusyError(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (isSqlState(code))   // lock not available, deadlock, serialization failure
        return code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001");
    const int c = sqliteCode(e);
    return c == 5 || c == 6;   // SQLITE_BUSY, SQLITE_LOCKED
}

QString describeSqlError(const QSqlError &e)
{
    const QString raw = e.text().trimmed();
    const QString code = e.nativeErrorCode();
    QString meaning;
    if (isBusyError(e)) {
        meaning = kMsgDatabaseBusy;
    } else if (isSqlState(code)) {
        if (code == QLatin1String("22001"))
            meaning = QStringLiteral("输入的文字太长，超过了数据库允许的长度");
        else if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
            meaning = QStringLiteral("与数据库服务器的连接已中断，请检查网络和服务器");
        else if (code == QLatin1String("53100"))
            meaning = QStringLiteral("数据库服务器的磁盘已满");
        else if (code == QLatin1String("57014"))
            meaning = QStringLiteral("数据库操作超时被取消");
    } else {
        switch (sqliteCode(e)) {
        case 8: meaning = QStringLiteral("数据库文件是只读的，无法写入"); break;
        case 10: meaning = QStringLiteral("读写数据库文件时出错（磁盘或网络故障）"); break;
        case 11: meaning = QStringLiteral("数据库文件已损坏"); break;
        case 13: meaning = QStringLiteral("磁盘已满，无法写入数据库"); break;
        case 14: meaning = QStringLiteral("无法打开数据库文件"); break;
        case 26: meaning = QStringLiteral("该文件不是数据库文件，或已损坏"); break;
        default: break;
        }
    }
    if (meaning.isEmpty())
        return raw.isEmpty() ? QStringLiteral("数据库操作失败（数据库没有给出原因）") : raw;
    return raw.isEmpty() ? meaning : meaning + QStringLiteral("\n") + raw;
}

DbError::DbError(const QString &message, const QString &sql, bool busy)
    : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql), m_busy(busy)
{
}

DbError::DbError(const QSqlError &error, const QString &sql)
    : DbError(describeSqlError(error), sql, isBusyError(error))
{
}

Database::Database()
    : m_name(QStringLiteral("vt_conn_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
}

bool Database::open(const ConnectionSettings &s, QString *error, bool *busy)
{
    close();
    if (busy)
        *busy = false;
    m_settings = s;
    m_dialect = Dialect(s.kind);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            s.kind == DbKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), m_name);
        if (s.kind == DbKind::Sqlite) {
            const QString broken = notADatabaseFile(s.sqliteFile);
            if (!broken.isEmpty()) {
                if (error)
                    *error = broken;
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(m_name);
                return false;
            }
            db.setDatabaseName(s.sqliteFile);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, s.busyTimeoutMs)));
        } else {
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setDatabaseName(s.database);
            QString opts = QStringLiteral("connect_timeout=10");
            if (!s.options.isEmpty())
                opts += QLatin1Char(';') + s.options;
            db.setConnectOptions(opts);
            // numeric comes back as exact text, not as a double
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        }
        if (!db.open()) {
            if (error)
                *error = describeSqlError(db.lastError());
            if (busy)
                *busy = isBusyError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return false;
        }
    }
    try {
        if (s.kind == DbKind::Sqlite) {
            run(QStringLiteral("PRAGMA journal_mode=WAL"));
            // A committed posting must survive a power cut: in WAL mode NORMAL may lose the
            // last commits, after the customer got a receipt.
            run(QStringLiteral("PRAGMA synchronous=FULL"));
            run(QStringLiteral("PRAGMA foreign_keys=OFF"));
            // 16 MB of page cache instead of the default 2 MB: the pick list and the postings
            // read member rows at random, and every page missed is a read from the system.
            run(QStringLiteral("PRAGMA cache_size=-16384"));
        } else {
            run(QStringLiteral("SET client_encoding TO 'UTF8'"));
            run(QStringLiteral("SET datestyle TO 'ISO, YMD'"));
            // A row another till holds is waited for as long as SQLite waits, then reported busy.
            run(QStringLiteral("SET lock_timeout = %1").arg(qMax(0, s.busyTimeoutMs)));
        }
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        if (busy)
            *busy = e.busy();
        close();
        return false;
    }
    return true;
}

void Database::close()
{
    m_prepared.clear();   // queries must go before their connection
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                // Statistics for the tables this session's queries found lacking.
                if (kind() == DbKind::Sqlite && m_txDepth == 0)
                    QSqlQuery(db).exec(QStringLiteral("PRAGMA optimize"));
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    m_txDepth = 0;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery Database::query() const
{
    QSqlQuery q(handle());
    if (kind() == DbKind::Postgres)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return q;
}

namespace {

// PostgreSQL cannot hold a NUL in a text, and its client cuts the statement short at one;
// SQLite would keep it. A NUL that got past the operation's own checks is refused here,
// alike on both, before anything is sent.
void refuseNul(const QVariant &v, const QString &sql)
{
    if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(u'\0')))
        throw DbError(QStringLiteral("输入的内容中含有不能保存的控制字符，请您重新输入"), sql);
}

} // namespace

namespace {

// Statements kept prepared on a connection, by SQL text: the first query made for a text
// under the text itself, further ones (while a caller still reads an earlier result of the
// same text) under the text, a NUL and their number.
using KeptMap = std::map<QString, std::unique_ptr<QSqlQuery>>;

// How many queries a connection keeps, and how many for one text. Postings use a few dozen.
constexpr size_t kKeptQueries = 256;
constexpr int kKeptPerText = 4;

// A kept query can run again when no caller reads its result any more: it was never run or
// finished, it wrote rows, or its rows were read through.
bool atRest(const QSqlQuery &q)
{
    return !q.isActive() || !q.isSelect() || q.at() == QSql::AfterLastRow;
}

// Drops the kept queries nobody reads (their results go with them).
void dropResting(KeptMap &kept)
{
    for (auto it = kept.begin(); it != kept.end();) {
        if (atRest(*it->second))
            it = kept.erase(it);
        else
            ++it;
    }
}

// A kept query for `sql` to run now: with `any` the first one whatever its state
// (runPrepared's contract), else one whose result nobody reads; nullptr when none can be
// had (the statement then runs unkept). Throws DbError when the statement does not prepare.
QSqlQuery *keptQuery(KeptMap &kept, const std::function<QSqlQuery()> &make, const QString &sql, bool any)
{
    int made = 0;
    for (int i = 0; i < kKeptPerText; ++i) {
        const auto it = kept.find(i == 0 ? sql : sql + QChar(u'\0') + QString::number(i));
        if (it == kept.end())
            break;
        if ((any && i == 0) || atRest(*it->second))
            return it->second.get();
        ++made;
    }
    if (made == kKeptPerText)
        return nullptr;
    if (kept.size() >= kKeptQueries) {
        dropResting(kept);
        if (kept.size() >= kKeptQueries) {
            if (!any)
                return nullptr;
            kept.clear();
            made = 0;
        }
    }
    auto q = std::make_unique<QSqlQuery>(make());
    if (!q->prepare(sql))
        fail(q->lastError(), sql);
    QSqlQuery *out = q.get();
    kept.emplace(made == 0 ? sql : sql + QChar(u'\0') + QString::number(made), std::move(q));
    return out;
}

void execKept(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec())
        fail(q.lastError(), sql);
}

// Statements that change the schema: a kept SELECT * would no longer match its table.
bool changesSchema(const QString &sql)
{
    const QStringView s = QStringView(sql).trimmed();
    for (const char *word : {"CREATE", "ALTER", "DROP"})
        if (s.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QSqlQuery Database::run(const QString &sql, const QVariantList &binds) const
{
    for (const QVariant &v : binds)
        refuseNul(v, sql);
    // Inside a transaction a statement with values is kept prepared on the connection: a
    // posting sends one round trip per statement, not three (PostgreSQL would otherwise
    // prepare, execute and drop it each time). The caller's query shares the kept one's
    // result, and the transaction's end finishes it (finishPrepared).
    if (!binds.isEmpty() && inTransaction()) {
        if (QSqlQuery *kept = keptQuery(m_prepared, [this] { return query(); }, sql, false)) {
            execKept(*kept, sql, binds);
            // The caller gets the kept query's result (a copy shares it); it stays kept.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            return QSqlQuery(*kept);
            QT_WARNING_POP
        }
    }
    QSqlQuery q = query();
    if (binds.isEmpty()) {
        if (changesSchema(sql))
            dropResting(m_prepared);
        if (!q.exec(sql))
            fail(q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        fail(q.lastError(), sql);
    return q;
}

void insertRows(const Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return;
    // Up to 64 rows a statement: one text per count of rows up to that, few enough to keep
    // prepared, and far below either database's limit of bound values.
    constexpr qsizetype kRowsPerStatement = 64;
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QLatin1Char(',')));
    QStringList marks(columns.size(), QStringLiteral("?"));
    const QString tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    for (qsizetype from = 0; from < rows.size(); from += kRowsPerStatement) {
        const qsizetype n = std::min(kRowsPerStatement, rows.size() - from);
        QStringList tuples(n, tuple);
        QVariantList binds;
        binds.reserve(n * columns.size());
        for (qsizetype i = from; i < from + n; ++i) {
            Q_ASSERT(rows.at(i).size() == columns.size());
            binds += rows.at(i);
        }
        db.run(head + tuples.join(QLatin1Char(',')), binds);
    }
}

QSqlQuery Database::run(const QString &sql, const QVariantMap &named) const
{
    for (const QVariant &v : named)
        refuseNul(v, sql);
    QSqlQuery q = query();
    if (!q.prepare(sql))
        fail(q.lastError(), sql);
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(), it.value());
    if (!q.exec())
        fail(q.lastError(), sql);
    return q;
}

QSqlQuery &Database::runPrepared(const QString &sql, const QVariantList &binds) const
{
    for (const QVariant &v : binds)
        refuseNul(v, sql);
    QSqlQuery *q = keptQuery(m_prepared, [this] { return query(); }, sql, true);
    execKept(*q, sql, binds);
    return *q;
}

void Database::finishPrepared() const
{
    for (auto &entry : m_prepared)
        if (entry.second->isActive())
            entry.second->finish();
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q = run(sql, binds);
    QVariant v;
    if (q.next())
        v = q.value(0);
    q.finish();   // a kept statement is free to run again
    return v;
}

bool Database::tryExec(const QString &sql, const QVariantList &binds, QString *error) const
{
    try {
        run(sql, binds);
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

QStringList Database::tables() const
{
    QStringList out;
    try {
        QSqlQuery q = kind() == DbKind::Sqlite
            ? run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"))
            : run(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid=c.relnamespace "
                                 "WHERE c.relkind='r' AND n.nspname=current_schema() ORDER BY c.oid"));
        while (q.next())
            out << q.value(0).toString();
    } catch (const DbError &) {
    }
    return out;
}

QStringList Database::columns(const QString &table) const
{
    QStringList out;
    const QSqlRecord rec = handle().record(table);
    if (rec.isEmpty()) {
        // QPSQL looks up bare names as typed; our bare names live folded to lower case.
        const QSqlRecord lower = handle().record(table.toLower());
        for (int i = 0; i < lower.count(); ++i)
            out << lower.fieldName(i);
        return out;
    }
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

QHash<QString, QStringList> Database::columnsOfAllTables() const
{
    QHash<QString, QStringList> out;
    QSqlQuery q = kind() == DbKind::Sqlite
        ? run(QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                             "WHERE m.type='table' AND m.name NOT LIKE 'sqlite_%' ORDER BY m.rowid, p.cid"))
        : run(QStringLiteral("SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid=a.attrelid "
                             "WHERE c.relkind='r' AND c.relnamespace=current_schema()::regnamespace AND a.attnum>0 "
                             "AND NOT a.attisdropped ORDER BY c.oid, a.attnum"));
    while (q.next())
        out[q.value(0).toString().toLower()] << q.value(1).toString();
    return out;
}

bool Database::tableExists(const QString &table) const
{
    return tables().contains(table.trimmed(), Qt::CaseInsensitive);
}

bool Database::columnExists(const QString &table, const QString &column) const
{
    if (!tableExists(table))
        return false;
    return columns(table.trimmed()).contains(column.trimmed(), Qt::CaseInsensitive);
}

bool Database::beginTransaction(QSqlError *error)
{
    if (m_txDepth++ > 0)
        return true; // nested operations join the outer transaction
    if (kind() == DbKind::Sqlite) {
        // IMMEDIATE takes the write lock up front so two tills queue instead of failing mid-way.
        QSqlQuery q = query();
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            --m_txDepth;
            detail::noteTransient(q.lastError());
            if (error)
                *error = q.lastError();
            return false;
        }
        return true;
    }
    QSqlDatabase db = handle();
    if (!db.transaction()) {
        --m_txDepth;
        detail::noteTransient(db.lastError());
        if (error)
            *error = db.lastError();
        return false;
    }
    return true;
}

bool Database::commit(QString *error)
{
    if (m_txDepth <= 0)
        return false;
    if (--m_txDepth > 0)
        return true;
    finishPrepared();
    if (kind() == DbKind::Sqlite) {
        QSqlQuery q = query();
        if (!q.exec(QStringLiteral("COMMIT"))) {
            detail::noteTransient(q.lastError());
            if (error)
                *error = describeSqlError(q.lastError());
            QSqlQuery r = query();
            r.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        return true;
    }
    QSqlDatabase db = handle();
    if (!db.commit()) {
        detail::noteTransient(db.lastError());
        if (error)
            *error = describeSqlError(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

void Database::rollback()
{
    if (m_txDepth <= 0)
        return;
    m_txDepth = 0;
    finishPrepared();
    if (kind() == DbKind::Sqlite) {
        QSqlQuery q = query();
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        handle().rollback();
    }
}

Transaction::Transaction(Database &db) : m_db(db)
{
    QSqlError err;
    if (!m_db.beginTransaction(&err))
        throw DbError(err, QStringLiteral("BEGIN"));
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    QString err;
    m_done = true;
    if (!m_db.commit(&err))
        throw DbError(err, QStringLiteral("COMMIT"));
}

namespace {
QAtomicInt g_savepointCounter;
}

Savepoint::Savepoint(Database &db)
    : m_db(db), m_name(QStringLiteral("vt_sp_%1").arg(g_savepointCounter.fetchAndAddRelaxed(1)))
{
    m_db.run(QStringLiteral("SAVEPOINT ") + m_name);
}

Savepoint::~Savepoint()
{
    rollback();
}

void Savepoint::release()
{
    if (m_done)
        return;
    m_done = true;
    m_db.run(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

void Savepoint::rollback()
{
    if (m_done)
        return;
    m_done = true;
    QString ignored;
    if (m_db.tryExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name, {}, &ignored))
        m_db.tryExec(QStringLiteral("RELEASE SAVEPOINT ") + m_name, {}, &ignored);
}

} // namespace vt

