#include "TextSearch.h"
#include "QueryCondition.h"
#include <QSqlQuery>

namespace vt::textsearch {

namespace {

// Length in characters as the trigram tokenizers count them (code points, not UTF-16 units).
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

QString qualified(const QString &alias, const QString &column)
{
    return alias.isEmpty() ? Dialect::ident(column) : alias + QLatin1Char('.') + Dialect::ident(column);
}

// ---------------------------------------------------------------- SQLite: FTS5 trigram

QStringList triggerNames(const TextIndex &ix)
{
    const QString base = ix.ftsTable();
    return {base + QStringLiteral("_ai"), base + QStringLiteral("_ad"), base + QStringLiteral("_au")};
}

bool sqliteObjectExists(const Database &db, const QString &type, const QString &name)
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

void sqliteDrop(Database &db, const TextIndex &ix)
{
    for (const QString &t : triggerNames(ix))
        db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(Dialect::ident(t)));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(ix.ftsTable())));
}

void sqliteEnsure(Database &db, const TextIndex &ix)
{
    const QString fts = Dialect::ident(ix.ftsTable());
    bool complete = sqliteObjectExists(db, QStringLiteral("table"), ix.ftsTable()) &&
                    ftsColumns(db, ix) == ix.columns;
    for (const QString &t : triggerNames(ix))
        complete = complete && sqliteObjectExists(db, QStringLiteral("trigger"), t);
    if (complete)
        return;

    // Missing, or out of step (a trigger lost with a rebuilt table, other columns): start over.
    Savepoint sp(db);
    sqliteDrop(db, ix);
    QStringList cols, newVals, oldVals;
    for (const QString &c : ix.columns) {
        cols << Dialect::ident(c);
        newVals << QStringLiteral("new.") + Dialect::ident(c);
        oldVals << QStringLiteral("old.") + Dialect::ident(c);
    }
    const QString table = Dialect::ident(ix.table);
    const QString colList = cols.join(QLatin1Char(','));
    try {
        db.run(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content=%3, content_rowid='ID', tokenize='trigram')")
                   .arg(fts, colList, db.dialect().quoteText(ix.table)));
    } catch (const DbError &) {
        // This SQLite has no FTS5 or no trigram tokenizer: filters scan.
        sp.rollback();
        return;
    }
    const QStringList names = triggerNames(ix);
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT INTO %3(rowid,%4) VALUES (new.ID,%5); END")
               .arg(Dialect::ident(names[0]), table, fts, colList, newVals.join(QLatin1Char(','))));
    // The index of an external-content table forgets a row by being told its old values.
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN INSERT INTO %3(%3,rowid,%4) VALUES ('delete',old.ID,%5); END")
               .arg(Dialect::ident(names[1]), table, fts, colList, oldVals.join(QLatin1Char(','))));
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF ID,%4 ON %2 BEGIN "
                          "INSERT INTO %3(%3,rowid,%4) VALUES ('delete',old.ID,%5); "
                          "INSERT INTO %3(rowid,%4) VALUES (new.ID,%6); END")
               .arg(Dialect::ident(names[2]), table, fts, colList, oldVals.join(QLatin1Char(',')),
                    newVals.join(QLatin1Char(','))));
    db.run(QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(fts));
    sp.release();
}

// An FTS5 phrase: the term's trigrams in a row, i.e. the term as a substring.
QString ftsPhrase(const QString &term)
{
    QString t = term;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// ---------------------------------------------------------------- PostgreSQL: pg_trgm

QString pgIndexName(const TextIndex &ix, const QString &column)
{
    return QStringLiteral("ix_%1_%2_trgm").arg(ix.table, column);
}

// The schema holding pg_trgm, installing it when allowed; empty when it is not to be had.
QString pgTrgmSchema(Database &db)
{
    const QString find = QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid=e.extnamespace "
                                        "WHERE e.extname='pg_trgm'");
    QString schema = db.scalar(find).toString();
    if (!schema.isEmpty())
        return schema;
    // Into "public" where there is one: an extension living in a shop's own schema would
    // vanish, with every index using it, when that schema is dropped.
    const bool hasPublic = db.scalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname='public'")).isValid();
    Savepoint sp(db);
    if (db.tryExec(hasPublic ? QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public")
                             : QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))) {
        sp.release();
    } else {
        sp.rollback();   // not installed on the server, or no right to: filters scan
    }
    return db.scalar(find).toString();
}

bool pgIndexExists(const Database &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() AND indexname=?"), {name})
        .isValid();
}

bool pgIndexed(const Database &db, const TextIndex &ix)
{
    for (const QString &c : ix.columns)
        if (!pgIndexExists(db, pgIndexName(ix, c)))
            return false;
    return !ix.columns.isEmpty();
}

void pgEnsure(Database &db, const TextIndex &ix)
{
    // Present already: nothing to lock (even CREATE INDEX IF NOT EXISTS locks the table
    // against writes, which a till starting beside a posting one must not do).
    if (pgIndexed(db, ix))
        return;
    const QString ext = pgTrgmSchema(db);
    if (ext.isEmpty())
        return;
    for (const QString &c : ix.columns)
        if (!pgIndexExists(db, pgIndexName(ix, c)))
            db.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
                   .arg(Dialect::ident(pgIndexName(ix, c)), Dialect::ident(ix.table), Dialect::ident(c),
                        Dialect::ident(ext)));
}


} // namespace

void ensure(Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite())
        sqliteEnsure(db, ix);
    else
        pgEnsure(db, ix);
}

bool indexed(const Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite())
        return sqliteObjectExists(db, QStringLiteral("table"), ix.ftsTable());
    return pgIndexed(db, ix);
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

SqlCondition containsByScan(const Database &db, const TextIndex &ix, const QString &term, const QString &alias)
{
    // SQLite's LIKE ignores the case of Latin letters; PostgreSQL's ILIKE does the same.
    const QString like = db.dialect().isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    const QString pattern = QLatin1Char('%') + escapeLike(term) + QLatin1Char('%');
    SqlCondition c;
    QStringList parts;
    for (const QString &col : ix.columns) {
        parts << QStringLiteral("%1 %2 ? ESCAPE '\\'").arg(qualified(alias, col), like);
        c.binds << pattern;
    }
    c.sql = QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return c;
}

SqlCondition contains(const Database &db, const TextIndex &ix, const QString &term, const QString &alias)
{
    SqlCondition scan = containsByScan(db, ix, term, alias);
    // PostgreSQL's trigram indexes serve ILIKE itself; the planner picks them by the statistics.
    if (db.dialect().isPostgres() || charCount(term) < kMinIndexedChars || !indexed(db, ix))
        return scan;
    // The index names candidates (it folds case more widely than LIKE); LIKE keeps the rule.
    SqlCondition c;
    c.sql = QStringLiteral("(%1 IN (SELECT rowid FROM %2 WHERE %2 MATCH ?) AND %3)")
                .arg(qualified(alias, QStringLiteral("ID")), Dialect::ident(ix.ftsTable()), scan.sql);
    c.binds << ftsPhrase(term) << scan.binds;
    return c;
}

std::optional<QList<qint64>> candidates(const Database &db, const TextIndex &ix, const QString &term, int cap)
{
    if (!db.dialect().isSqlite() || charCount(term) < kMinIndexedChars || !indexed(db, ix))
        return std::nullopt;
    const QString fts = Dialect::ident(ix.ftsTable());
    QSqlQuery q = db.run(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? LIMIT ?").arg(fts), {ftsPhrase(term), cap + 1});
    QList<qint64> ids;
    while (q.next()) {
        if (ids.size() == cap)
            return std::nullopt;
        ids << q.value(0).toLongLong();
    }
    return ids;
}

} // namespace vt::textsearch
