#include "TextSearch.h"
#include "QueryCondition.h"
#include <QSqlDriver>
#include <QSqlQuery>

namespace vt::textsearch {

namespace {

QStringList triggerNames(const TextIndex &ix)
{
    const QString base = ix.ftsTable();
    return {base + QStringLiteral("_ai"), base + QStringLiteral("_ad"), base + QStringLiteral("_au")};
}

bool sqliteHas(const Database &db, const QString &type, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type=? AND name=?"), {type, name}).isValid();
}

QStringList ftsColumns(const Database &db, const TextIndex &ix)
{
    QStringList out;
    QSqlQuery q = db.run(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {ix.ftsTable()});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Statements that may fail without spoiling the surrounding transaction (PostgreSQL aborts
// the whole transaction on any error otherwise).
class Savepoint {
public:
    explicit Savepoint(Database &db) : m_db(db) { m_db.run(QStringLiteral("SAVEPOINT vt_text_index")); }
    ~Savepoint()
    {
        if (!m_done)
            rollback();
    }
    void release()
    {
        m_db.run(QStringLiteral("RELEASE SAVEPOINT vt_text_index"));
        m_done = true;
    }
    void rollback()
    {
        m_db.tryExec(QStringLiteral("ROLLBACK TO SAVEPOINT vt_text_index"));
        m_db.tryExec(QStringLiteral("RELEASE SAVEPOINT vt_text_index"));
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};

void sqliteDrop(Database &db, const TextIndex &ix)
{
    for (const QString &t : triggerNames(ix))
        db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(Dialect::ident(t)));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(ix.ftsTable())));
}

void sqliteEnsure(Database &db, const TextIndex &ix)
{
    bool complete = sqliteHas(db, QStringLiteral("table"), ix.ftsTable()) && ftsColumns(db, ix) == ix.columns;
    for (const QString &t : triggerNames(ix))
        complete = complete && sqliteHas(db, QStringLiteral("trigger"), t);
    if (complete)
        return;
    // Missing or out of step with the columns: built again from the table.
    sqliteDrop(db, ix);
    QStringList cols, newVals, oldVals;
    for (const QString &c : ix.columns) {
        cols << Dialect::ident(c);
        newVals << QStringLiteral("new.") + Dialect::ident(c);
        oldVals << QStringLiteral("old.") + Dialect::ident(c);
    }
    const QString fts = Dialect::ident(ix.ftsTable());
    const QString table = Dialect::ident(ix.table);
    const QString colList = cols.join(QLatin1Char(','));
    {
        Savepoint sp(db);
        if (!db.tryExec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content=%3, content_rowid='ID', tokenize='trigram')")
                            .arg(fts, colList, db.dialect().quoteText(ix.table)))) {
            return;   // no FTS5 or no trigram tokenizer in this SQLite: contains terms scan
        }
        sp.release();
    }
    const QStringList names = triggerNames(ix);
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT INTO %3(rowid,%4) VALUES (new.ID,%5); END")
               .arg(Dialect::ident(names[0]), table, fts, colList, newVals.join(QLatin1Char(','))));
    // An external-content index forgets a row by being told the values it indexed.
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN INSERT INTO %3(%3,rowid,%4) VALUES ('delete',old.ID,%5); END")
               .arg(Dialect::ident(names[1]), table, fts, colList, oldVals.join(QLatin1Char(','))));
    // Only changes of the indexed columns touch the index: stock and totals updates do not.
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF ID,%4 ON %2 BEGIN "
                          "INSERT INTO %3(%3,rowid,%4) VALUES ('delete',old.ID,%5); "
                          "INSERT INTO %3(rowid,%4) VALUES (new.ID,%6); END")
               .arg(Dialect::ident(names[2]), table, fts, colList, oldVals.join(QLatin1Char(',')),
                    newVals.join(QLatin1Char(','))));
    db.run(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(fts));
}

QString pgIndexName(const TextIndex &ix, const QString &column)
{
    return QStringLiteral("ix_%1_%2_trgm").arg(ix.table, column);
}

// The schema that holds pg_trgm, installing the extension where that is allowed; empty
// when the server does not have it or the user may not install it.
QString pgTrgmSchema(Database &db)
{
    const QString find = QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid=e.extnamespace "
                                        "WHERE e.extname='pg_trgm'");
    const QString schema = db.scalar(find).toString();
    if (!schema.isEmpty())
        return schema;
    if (!db.scalar(QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name='pg_trgm'")).isValid())
        return {};
    // Into "public" where there is one: an extension inside a shop's own schema would go,
    // with every index that uses it, when that schema is dropped.
    const bool hasPublic = db.scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname='public'")).isValid();
    Savepoint sp(db);
    if (db.tryExec(hasPublic ? QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public")
                             : QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")))
        sp.release();
    else
        sp.rollback();
    return db.scalar(find).toString();
}

// Whether the index exists, remembered on the connection's driver object, which lives
// exactly as long as the connection: a lookup then costs no catalogue query.
QByteArray cacheKey(const TextIndex &ix)
{
    return QStringLiteral("vt_text_index:%1").arg(ix.ftsTable()).toUtf8();
}

void remember(const Database &db, const TextIndex &ix, bool present)
{
    if (QSqlDriver *driver = db.handle().driver())
        driver->setProperty(cacheKey(ix).constData(), present);
}

bool lookUp(const Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite())
        return sqliteHas(db, QStringLiteral("table"), ix.ftsTable());
    for (const QString &c : ix.columns)
        if (!db.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() AND indexname=?"),
                       {pgIndexName(ix, c)}).isValid())
            return false;
    return !ix.columns.isEmpty();
}

} // namespace

int charCount(const QString &s)
{
    int n = 0;
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != s.cend() && (it + 1)->isLowSurrogate())
            ++it;
        ++n;
    }
    return n;
}

void ensure(Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite()) {
        sqliteEnsure(db, ix);
    } else if (const QString ext = pgTrgmSchema(db); !ext.isEmpty()) {
        for (const QString &c : ix.columns)
            db.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
                       .arg(Dialect::ident(pgIndexName(ix, c)), Dialect::ident(ix.table), Dialect::ident(c),
                            Dialect::ident(ext)));
    }
    remember(db, ix, lookUp(db, ix));
}

bool indexed(const Database &db, const TextIndex &ix)
{
    if (QSqlDriver *driver = db.handle().driver()) {
        const QVariant known = driver->property(cacheKey(ix).constData());
        if (known.isValid())
            return known.toBool();
    }
    const bool present = lookUp(db, ix);
    remember(db, ix, present);
    return present;
}

void drop(Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite()) {
        sqliteDrop(db, ix);
    } else {
        for (const QString &c : ix.columns)
            db.run(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Dialect::ident(pgIndexName(ix, c))));
    }
    remember(db, ix, false);
}

SqlCondition candidates(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns)
{
    if (!db.dialect().isSqlite() || charCount(term) < kMinIndexedChars || !indexed(db, ix))
        return {};
    for (const QString &c : columns)
        if (!ix.columns.contains(c))
            return {};
    // A phrase of the term's trigrams in a row: the term as a substring.
    QString phrase = term;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    phrase = QLatin1Char('"') + phrase + QLatin1Char('"');
    const QString fts = Dialect::ident(ix.ftsTable());
    SqlCondition c;
    if (columns.size() == 1) {
        c.sql = QStringLiteral("ID IN (SELECT rowid FROM %1 WHERE %2 MATCH ?)").arg(fts, Dialect::ident(columns.first()));
    } else {
        if (!columns.isEmpty() && columns.size() < ix.columns.size())
            phrase = QStringLiteral("{%1} : %2").arg(columns.join(QLatin1Char(' ')), phrase);
        c.sql = QStringLiteral("ID IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)").arg(fts);
    }
    c.binds << phrase;
    return c;
}

SqlCondition containsCheck(const Database &db, const QString &column, const QString &term, bool byScan)
{
    const QString col = Dialect::ident(column);
    SqlCondition c;
    if (db.dialect().isPostgres()) {
        // Backslash is PostgreSQL's own LIKE escape; the planner picks the trigram index itself.
        c.sql = QStringLiteral("%1 ILIKE ?").arg(col);
        c.binds << QLatin1Char('%') + escapeLike(term) + QLatin1Char('%');
    } else if (byScan) {
        c.sql = QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(col);
        c.binds << QLatin1Char('%') + escapeLike(term) + QLatin1Char('%');
    } else {
        // lower() and LIKE both fold only Latin letters: the same rows.
        c.sql = QStringLiteral("instr(lower(%1),lower(?))>0").arg(col);
        c.binds << term;
    }
    return c;
}

} // namespace vt::textsearch
