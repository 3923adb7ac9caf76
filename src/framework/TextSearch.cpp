#include "TextSearch.h"
#include "QueryCondition.h"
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
        return;
    }
    const QString ext = pgTrgmSchema(db);
    if (ext.isEmpty())
        return;
    for (const QString &c : ix.columns)
        db.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
                   .arg(Dialect::ident(pgIndexName(ix, c)), Dialect::ident(ix.table), Dialect::ident(c), Dialect::ident(ext)));
}

bool indexed(const Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite())
        return sqliteHas(db, QStringLiteral("table"), ix.ftsTable());
    for (const QString &c : ix.columns)
        if (!db.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() AND indexname=?"),
                       {pgIndexName(ix, c)}).isValid())
            return false;
    return !ix.columns.isEmpty();
}

void drop(Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite()) {
        sqliteDrop(db, ix);
        return;
    }
    for (const QString &c : ix.columns)
        db.run(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Dialect::ident(pgIndexName(ix, c))));
}

SqlCondition containsIn(const Database &db, const TextIndex &ix, const QString &column, const QString &term)
{
    const QString col = Dialect::ident(column);
    const QString pattern = QLatin1Char('%') + escapeLike(term) + QLatin1Char('%');
    SqlCondition c;
    if (db.dialect().isPostgres()) {
        // Backslash is PostgreSQL's own LIKE escape; the planner picks the trigram index itself.
        c.sql = QStringLiteral("(%1 ILIKE ?)").arg(col);
        c.binds << pattern;
        return c;
    }
    const QString like = QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(col);
    if (charCount(term) < kMinIndexedChars || !ix.columns.contains(column) || !indexed(db, ix)) {
        c.sql = QLatin1Char('(') + like + QLatin1Char(')');
        c.binds << pattern;
        return c;
    }
    // The index folds case more widely than LIKE does: it names candidates, LIKE decides.
    QString phrase = term;
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    c.sql = QStringLiteral("(ID IN (SELECT rowid FROM %1 WHERE %2 MATCH ?) AND %3)").arg(Dialect::ident(ix.ftsTable()), col, like);
    c.binds << QLatin1Char('"') + phrase + QLatin1Char('"') << pattern;
    return c;
}

} // namespace vt::textsearch
