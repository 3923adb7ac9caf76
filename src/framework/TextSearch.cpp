#include "TextSearch.h"
#include "SchemaAudit.h"
#include "ConnectionFacts.h"
#include "QueryCondition.h"
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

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

// The schema pg_trgm is installed in; empty when it is not.
QString pgTrgmInstalledSchema(const Database &db)
{
    return schemaaudit::trigramExtensionSchema(db);
}

// The schema that holds pg_trgm, installing the extension where that is allowed; empty
// when the server does not have it or the user may not install it.
QString pgTrgmSchema(Database &db)
{
    const QString schema = pgTrgmInstalledSchema(db);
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
    return pgTrgmInstalledSchema(db);
}

// Whether the index exists, remembered on the connection's driver object, which lives
// exactly as long as the connection: a lookup then costs no catalogue query.
QByteArray cacheKey(const TextIndex &ix)
{
    return QStringLiteral("vt_text_index:%1").arg(ix.ftsTable()).toUtf8();
}

void remember(const Database &db, const TextIndex &ix, bool present)
{
    connectionfacts::remember(db, cacheKey(ix), present);
}

bool pgIndexExists(const Database &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname=current_schema() AND indexname=?"), {name})
        .isValid();
}

bool lookUp(const Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite())
        return sqliteHas(db, QStringLiteral("table"), ix.ftsTable());
    for (const QString &c : ix.columns)
        if (!pgIndexExists(db, pgIndexName(ix, c)))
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

namespace {

// GIN keeps new entries in an unsorted pending list that every search reads through until a
// vacuum or an overflow moves them into the index; at the default limit (4 MB) a bulk load
// of members left each search reading hundreds of pages (5-10 ms per column). A small list
// keeps that bounded while inserts are still batched.
constexpr int kGinPendingKb = 64;

QString pendingListSetting() { return QStringLiteral("gin_pending_list_limit=%1").arg(kGinPendingKb); }

// How many of the indexes carry the bounded pending list.
int pgBoundedCount(const Database &db, const QStringList &indexes)
{
    QStringList marks;
    QVariantList binds{pendingListSetting()};
    for (const QString &ix : indexes) {
        marks << QStringLiteral("to_regclass(?)");
        binds << Dialect::ident(ix);
    }
    return db.scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE ?=ANY(reloptions) AND oid IN (%1)")
                         .arg(marks.join(QLatin1Char(','))),
                     binds)
        .toInt();
}

void pgBoundPendingList(Database &db, const QString &index)
{
    const QString setting = pendingListSetting();
    if (pgBoundedCount(db, {index}) == 1)
        return;
    // Altering the index or emptying its list needs its owner; anyone else keeps the default.
    Savepoint sp(db);
    if (db.tryExec(QStringLiteral("ALTER INDEX %1 SET (%2)").arg(Dialect::ident(index), setting)) &&
        db.tryExec(QStringLiteral("SELECT gin_clean_pending_list(to_regclass(?))"), {Dialect::ident(index)}))
        sp.release();
    else
        sp.rollback();
}

} // namespace

void ensure(Database &db, const TextIndex &ix)
{
    if (db.dialect().isSqlite()) {
        sqliteEnsure(db, ix);
    } else if (lookUp(db, ix)) {
        // Present: nothing to lock (CREATE INDEX IF NOT EXISTS still locks the table against
        // writes, which a till starting beside a posting one must not do); setting the pending
        // list's limit, once, takes a lock that row writes do not wait for.
        for (const QString &c : ix.columns)
            pgBoundPendingList(db, pgIndexName(ix, c));
    } else if (const QString ext = pgTrgmSchema(db); !ext.isEmpty()) {
        for (const QString &c : ix.columns)
            if (!pgIndexExists(db, pgIndexName(ix, c)))
                db.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops) WITH (gin_pending_list_limit=%5)")
                       .arg(Dialect::ident(pgIndexName(ix, c)), Dialect::ident(ix.table), Dialect::ident(c),
                            Dialect::ident(ext))
                       .arg(kGinPendingKb));
    }
    remember(db, ix, lookUp(db, ix));
}

bool indexed(const Database &db, const TextIndex &ix)
{
    return connectionfacts::cached(db, cacheKey(ix), [&] { return lookUp(db, ix); });
}

bool current(const Database &db, const TextIndex &ix)
{
    if (!indexed(db, ix))
        return false;
    if (db.dialect().isSqlite())
        return true;
    QStringList names;
    for (const QString &c : ix.columns)
        names << pgIndexName(ix, c);
    return pgBoundedCount(db, names) == names.size();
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

namespace {

// The rows of the index matching `term`, as a SELECT of their keys; empty when the index
// does not serve the term.
SqlCondition matchingKeys(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns)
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
        c.sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 MATCH ?").arg(fts, Dialect::ident(columns.first()));
    } else {
        if (!columns.isEmpty() && columns.size() < ix.columns.size())
            phrase = QStringLiteral("{%1} : %2").arg(columns.join(QLatin1Char(' ')), phrase);
        c.sql = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(fts);
    }
    c.binds << phrase;
    return c;
}

} // namespace

SqlCondition candidates(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns)
{
    SqlCondition c = matchingKeys(db, ix, term, columns);
    if (!c.sql.isEmpty())
        c.sql = QStringLiteral("ID IN (%1)").arg(c.sql);
    return c;
}

int countCandidates(const Database &db, const TextIndex &ix, const QString &term, const QStringList &columns, int cap)
{
    const SqlCondition c = matchingKeys(db, ix, term, columns);
    if (c.sql.isEmpty())
        return -1;
    return db.scalar(QStringLiteral("SELECT count(*) FROM (%1 LIMIT %2)").arg(c.sql).arg(cap + 1), c.binds).toInt();
}

namespace {

// The last `n` characters of a text (code points, as the tokenizer counts).
QString lastChars(const QString &text, int n)
{
    qsizetype at = text.size();
    for (int i = 0; i < n && at > 0; ++i) {
        --at;
        if (at > 0 && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
            --at;
    }
    return text.mid(at);
}

} // namespace

std::optional<QList<qint64>> candidateKeys(const Database &db, const TextIndex &ix, const QString &term, int cap)
{
    auto ask = [&](const QString &t) -> std::optional<QList<qint64>> {
        const SqlCondition keys = matchingKeys(db, ix, t, {});
        if (keys.sql.isEmpty())
            return std::nullopt;
        QSqlQuery q = db.run(keys.sql + QStringLiteral(" LIMIT ?"), keys.binds + QVariantList{cap + 1});
        return keysUpTo(q, cap);
    };
    // Card and member numbers share their leading digits (shop, year, a running count), so
    // the trigrams a typed number starts with are in nearly every row and its phrase reads
    // their whole lists (5 ms for 200 000 members). The last characters typed are the rare
    // ones: every row holding the term holds its tail, so the tail's rows are candidates as
    // well, and only when they are too many is the whole term asked.
    if (charCount(term) > kTailChars)
        if (auto keys = ask(lastChars(term, kTailChars)))
            return keys;
    return ask(term);
}

std::optional<QList<qint64>> keysUpTo(QSqlQuery &q, int cap)
{
    QList<qint64> ids;
    while (q.next()) {
        if (ids.size() == cap)
            return std::nullopt;
        ids << q.value(0).toLongLong();
    }
    return ids;
}

namespace {

// Longest text whose grams the SQLite triggers list; text columns hold at most 255
// characters (PostgreSQL counts as far as the text goes).
constexpr int kGramPositions = 4096;

QString gramPosTable(const GramIndex &ix) { return ix.gramTable() + QStringLiteral("_pos"); }

QStringList gramTriggerNames(const GramIndex &ix)
{
    const QString base = ix.gramTable();
    return {base + QStringLiteral("_ai"), base + QStringLiteral("_ad"), base + QStringLiteral("_au")};
}

QString gramFunction(const GramIndex &ix) { return ix.gramTable() + QStringLiteral("_fn"); }

QByteArray gramCacheKey(const GramIndex &ix)
{
    return QStringLiteral("vt_gram_index:%1").arg(ix.gramTable()).toUtf8();
}

void rememberGrams(const Database &db, const GramIndex &ix, bool present)
{
    connectionfacts::remember(db, gramCacheKey(ix), present);
}

// SQLite: the grams of one row's values (`prefix` "new." or "old."), as a SELECT of
// (gram, order key, ID). Triggers may not use WITH, hence the table of positions.
QString sqliteRowGrams(const GramIndex &ix, const QString &prefix)
{
    QStringList values;
    for (const QString &c : ix.columns)
        values << QStringLiteral("SELECT lower(%1%2) AS v").arg(prefix, Dialect::ident(c));
    return QStringLiteral("SELECT substr(s.v,p.n,k.k), coalesce(%1%2,''), %1ID FROM (%3) s, "
                          "(SELECT 1 AS k UNION ALL SELECT 2) k, %4 p WHERE p.n<=length(s.v)-k.k+1")
        .arg(prefix, Dialect::ident(ix.orderColumn), values.join(QStringLiteral(" UNION ALL ")),
             Dialect::ident(gramPosTable(ix)));
}

void sqliteDropGrams(Database &db, const GramIndex &ix)
{
    for (const QString &t : gramTriggerNames(ix))
        db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(Dialect::ident(t)));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(ix.gramTable())));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(gramPosTable(ix))));
}

bool sqliteGramsPresent(const Database &db, const GramIndex &ix)
{
    bool present = sqliteHas(db, QStringLiteral("table"), ix.gramTable()) && sqliteHas(db, QStringLiteral("table"), gramPosTable(ix));
    for (const QString &t : gramTriggerNames(ix))
        present = present && sqliteHas(db, QStringLiteral("trigger"), t);
    return present;
}

void sqliteEnsureGrams(Database &db, const GramIndex &ix)
{
    if (sqliteGramsPresent(db, ix))
        return;
    sqliteDropGrams(db, ix);
    const QString g = Dialect::ident(ix.gramTable());
    const QString pos = Dialect::ident(gramPosTable(ix));
    const QString table = Dialect::ident(ix.table);
    db.run(QStringLiteral("CREATE TABLE %1 (gram TEXT NOT NULL, num TEXT NOT NULL, mid INTEGER NOT NULL, "
                          "PRIMARY KEY (gram, num, mid)) WITHOUT ROWID").arg(g));
    db.run(QStringLiteral("CREATE TABLE %1 (n INTEGER PRIMARY KEY)").arg(pos));
    db.run(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<%2) INSERT INTO %1 SELECT n FROM c")
               .arg(pos).arg(kGramPositions));
    const QStringList names = gramTriggerNames(ix);
    const QString insertNew = QStringLiteral("INSERT OR IGNORE INTO %1(gram,num,mid) %2;").arg(g, sqliteRowGrams(ix, QStringLiteral("new.")));
    const QString deleteOld = QStringLiteral("DELETE FROM %1 WHERE num=coalesce(old.%2,'') AND mid=old.ID AND gram IN "
                                             "(SELECT g FROM (SELECT substr(s.v,p.n,k.k) AS g, %3));")
                                  .arg(g, Dialect::ident(ix.orderColumn),
                                       sqliteRowGrams(ix, QStringLiteral("old.")).mid(QStringLiteral("SELECT substr(s.v,p.n,k.k), ").size()));
    QStringList cols;
    for (const QString &c : ix.columns)
        cols << Dialect::ident(c);
    if (!ix.columns.contains(ix.orderColumn))
        cols << Dialect::ident(ix.orderColumn);
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(Dialect::ident(names[0]), table, insertNew));
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END").arg(Dialect::ident(names[1]), table, deleteOld));
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF ID,%3 ON %2 BEGIN %4 %5 END")
               .arg(Dialect::ident(names[2]), table, cols.join(QLatin1Char(',')), deleteOld, insertNew));
    // Filled in key order: the table's pages come out full.
    QStringList values;
    for (const QString &c : ix.columns)
        values << QStringLiteral("SELECT lower(%1) AS v, coalesce(%2,'') AS num, ID AS mid FROM %3")
                      .arg(Dialect::ident(c), Dialect::ident(ix.orderColumn), table);
    db.run(QStringLiteral("INSERT OR IGNORE INTO %1(gram,num,mid) SELECT substr(s.v,p.n,k.k), s.num, s.mid FROM (%2) s, "
                          "(SELECT 1 AS k UNION ALL SELECT 2) k, %3 p WHERE p.n<=length(s.v)-k.k+1 ORDER BY 1,2,3")
               .arg(g, values.join(QStringLiteral(" UNION ALL ")), pos));
}

// PostgreSQL: the grams of one row's values (`rec` NEW or OLD) as a SELECT of gram.
QString pgRowGrams(const GramIndex &ix, const QString &rec)
{
    QStringList values;
    for (const QString &c : ix.columns)
        values << rec + QLatin1Char('.') + Dialect::ident(c);
    return QStringLiteral("SELECT DISTINCT substr(lower(v),n,k) FROM unnest(ARRAY[%1]::text[]) v, "
                          "LATERAL generate_series(1,char_length(v)) n, (VALUES (1),(2)) kk(k) WHERE n+k-1<=char_length(v)")
        .arg(values.join(QLatin1Char(',')));
}

// PostgreSQL: `table` and its trigger `table`_trg are there in the current schema.
bool pgTableWithTrigger(const Database &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_tables WHERE schemaname=current_schema() AND tablename=?"), {table}).isValid() &&
           db.scalar(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid "
                                    "WHERE c.relnamespace=current_schema()::regnamespace AND t.tgname=?"),
                     {table + QStringLiteral("_trg")})
               .isValid();
}

// The trigger function of a gram table as it is made now: the old entries of a row are
// found by the table's key (a list of grams for the leading column), one look-up each. The
// earlier form (gram IN (subquery)) was planned as a walk over the whole table per row, so
// a bulk delete or rename of members grew quadratically.
bool pgGramFunctionCurrent(const Database &db, const GramIndex &ix)
{
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_proc WHERE pronamespace=current_schema()::regnamespace AND proname=? "
                                    "AND prosrc LIKE ? AND proconfig @> ARRAY['enable_seqscan=off']"),
                     {gramFunction(ix), QStringLiteral("%gram=ANY(ARRAY(%")})
        .isValid();
}

bool pgGramsPresent(const Database &db, const GramIndex &ix)
{
    return pgTableWithTrigger(db, ix.gramTable()) && pgGramFunctionCurrent(db, ix);
}

void pgCreateGramFunction(Database &db, const GramIndex &ix)
{
    const QString g = Dialect::ident(ix.gramTable());
    const QString order = Dialect::ident(ix.orderColumn);
    QStringList unchanged{QStringLiteral("OLD.ID=NEW.ID")};
    for (const QString &c : ix.columns)
        unchanged << QStringLiteral("OLD.%1 IS NOT DISTINCT FROM NEW.%1").arg(Dialect::ident(c));
    if (!ix.columns.contains(ix.orderColumn))
        unchanged << QStringLiteral("OLD.%1 IS NOT DISTINCT FROM NEW.%1").arg(order);
    // The plan of the look-up is made once per session, maybe while the table's figures
    // still describe it nearly empty (filled since, not yet analysed): a walk over the table
    // is never the plan wanted here.
    db.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET enable_seqscan TO off "
                          "AS $vtgram$ BEGIN "
                          "IF TG_OP='UPDATE' AND %6 THEN RETURN NULL; END IF; "
                          "IF TG_OP IN ('DELETE','UPDATE') THEN "
                          "DELETE FROM %2 WHERE gram=ANY(ARRAY(%4)) AND num=coalesce(OLD.%3,'') AND mid=OLD.ID; END IF; "
                          "IF TG_OP IN ('INSERT','UPDATE') THEN "
                          "INSERT INTO %2(gram,num,mid) SELECT s.gram, coalesce(NEW.%3,''), NEW.ID FROM (%5) s(gram) "
                          "ON CONFLICT DO NOTHING; END IF; "
                          "RETURN NULL; END $vtgram$")
               .arg(Dialect::ident(gramFunction(ix)), g, order, pgRowGrams(ix, QStringLiteral("OLD")),
                    pgRowGrams(ix, QStringLiteral("NEW")), unchanged.join(QStringLiteral(" AND "))));
}

void pgDropGrams(Database &db, const GramIndex &ix)
{
    db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(Dialect::ident(ix.gramTable() + QStringLiteral("_trg")), Dialect::ident(ix.table)));
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(ix.gramTable())));
    db.run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(Dialect::ident(gramFunction(ix))));
}

void pgEnsureGrams(Database &db, const GramIndex &ix)
{
    if (pgGramsPresent(db, ix))
        return;
    if (pgTableWithTrigger(db, ix.gramTable())) {
        // Only the function is of an earlier form: its entries stay.
        pgCreateGramFunction(db, ix);
        return;
    }
    pgDropGrams(db, ix);
    const QString g = Dialect::ident(ix.gramTable());
    const QString table = Dialect::ident(ix.table);
    const QString order = Dialect::ident(ix.orderColumn);
    // The order key sorts as the table's numbered column does: in byte order.
    db.run(QStringLiteral("CREATE TABLE %1 (gram TEXT NOT NULL, num TEXT COLLATE \"C\" NOT NULL, mid INTEGER NOT NULL, "
                          "PRIMARY KEY (gram, num, mid))").arg(g));
    pgCreateGramFunction(db, ix);
    // Without "UPDATE OF <columns>": a trigger naming columns would keep their type from
    // ever being altered. Updates of other columns return at once (see above).
    db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
               .arg(Dialect::ident(ix.gramTable() + QStringLiteral("_trg")), table, Dialect::ident(gramFunction(ix))));
    QStringList values;
    for (const QString &c : ix.columns)
        values << QStringLiteral("SELECT lower(%1) AS v, coalesce(%2,'') AS num, ID AS mid FROM %3").arg(Dialect::ident(c), order, table);
    db.run(QStringLiteral("INSERT INTO %1(gram,num,mid) SELECT DISTINCT substr(s.v,n,k), s.num, s.mid FROM (%2) s, "
                          "LATERAL generate_series(1,char_length(s.v)) n, (VALUES (1),(2)) kk(k) WHERE n+k-1<=char_length(s.v)")
               .arg(g, values.join(QStringLiteral(" UNION ALL "))));
}

} // namespace

void ensureGrams(Database &db, const GramIndex &ix)
{
    if (db.dialect().isSqlite())
        sqliteEnsureGrams(db, ix);
    else
        pgEnsureGrams(db, ix);
    rememberGrams(db, ix, true);
}

bool gramsIndexed(const Database &db, const GramIndex &ix)
{
    return connectionfacts::cached(db, gramCacheKey(ix), [&] {
        return db.dialect().isSqlite() ? sqliteGramsPresent(db, ix) : pgGramsPresent(db, ix);
    });
}

void dropGrams(Database &db, const GramIndex &ix)
{
    if (db.dialect().isSqlite())
        sqliteDropGrams(db, ix);
    else
        pgDropGrams(db, ix);
    rememberGrams(db, ix, false);
}

namespace {

QStringList digitTriggerNames(const DigitRunBound &b)
{
    const QString base = b.boundTable();
    return {base + QStringLiteral("_ai"), base + QStringLiteral("_au")};
}

QString digitFunction(const DigitRunBound &b) { return b.boundTable() + QStringLiteral("_fn"); }

QByteArray digitCacheKey(const DigitRunBound &b)
{
    return QStringLiteral("vt_digit_bound:%1").arg(b.boundTable()).toUtf8();
}

void rememberDigits(const Database &db, const DigitRunBound &b, bool present)
{
    connectionfacts::remember(db, digitCacheKey(b), present);
}

// SQLite: the longest digit run among `values` (expressions, one per column), as a scalar
// subquery. Triggers may not use WITH, so the positions of a value come from a JSON array
// as long as the value; a run's length is what ltrim() takes off from its first digit.
QString sqliteLongestRun(const QStringList &values, const QString &from = QString())
{
    QStringList rows;
    for (const QString &v : values)
        rows << QStringLiteral("SELECT %1 AS v%2").arg(v, from);
    return QStringLiteral("(SELECT coalesce(max(length(substr(s.v,j.key+1))-length(ltrim(substr(s.v,j.key+1),'0123456789'))),0) "
                          "FROM (%1) s, json_each('['||replace(hex(zeroblob(length(s.v))),'00','0,')||'0]') j "
                          "WHERE s.v GLOB '*[0-9]*' AND substr(s.v,j.key+1,1) GLOB '[0-9]')")
        .arg(rows.join(QStringLiteral(" UNION ALL ")));
}

// SQLite: how many digits the value holding most has, a cheap bound on its longest run.
QString sqliteMostDigits(const QStringList &values)
{
    QStringList counts;
    for (const QString &v : values) {
        QString stripped = v;
        for (char d = '0'; d <= '9'; ++d)
            stripped = QStringLiteral("replace(%1,'%2','')").arg(stripped).arg(QLatin1Char(d));
        counts << QStringLiteral("coalesce(length(%1)-length(%2),0)").arg(v, stripped);
    }
    return counts.size() == 1 ? counts.first() : QStringLiteral("max(%1)").arg(counts.join(QLatin1Char(',')));
}

// PostgreSQL: the same over `values`; concat_ws leaves out NULLs and keeps runs apart.
QString pgLongestRun(const QStringList &values)
{
    return QStringLiteral("(SELECT coalesce(max(char_length(m[1])),0) FROM regexp_matches(concat_ws(' ',%1),'[0-9]+','g') m)")
        .arg(values.join(QLatin1Char(',')));
}

bool digitsPresent(const Database &db, const DigitRunBound &b)
{
    if (db.dialect().isSqlite()) {
        bool present = sqliteHas(db, QStringLiteral("table"), b.boundTable());
        for (const QString &t : digitTriggerNames(b))
            present = present && sqliteHas(db, QStringLiteral("trigger"), t);
        return present;
    }
    return pgTableWithTrigger(db, b.boundTable());
}

void dropDigits(Database &db, const DigitRunBound &b)
{
    if (db.dialect().isSqlite()) {
        for (const QString &t : digitTriggerNames(b))
            db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(Dialect::ident(t)));
    } else {
        db.run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                   .arg(Dialect::ident(b.boundTable() + QStringLiteral("_trg")), Dialect::ident(b.table)));
        db.run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(Dialect::ident(digitFunction(b))));
    }
    db.run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Dialect::ident(b.boundTable())));
}

QStringList prefixed(const DigitRunBound &b, const QString &prefix)
{
    QStringList out;
    for (const QString &c : b.columns)
        out << prefix + Dialect::ident(c);
    return out;
}

} // namespace

void ensureDigitBound(Database &db, const DigitRunBound &b)
{
    if (digitsPresent(db, b)) {
        rememberDigits(db, b, true);
        return;
    }
    // Missing or incomplete: made again and filled from the table.
    dropDigits(db, b);
    const QString bound = Dialect::ident(b.boundTable());
    const QString table = Dialect::ident(b.table);
    db.run(QStringLiteral("CREATE TABLE %1 (n INTEGER NOT NULL)").arg(bound));
    db.run(QStringLiteral("INSERT INTO %1 (n) VALUES (0)").arg(bound));
    if (db.dialect().isSqlite()) {
        // Raised only when a row brings a longer run: most writes do not write the bound, and
        // most need not even measure their runs (no value has more digits than the bound).
        const QStringList values = prefixed(b, QStringLiteral("new."));
        const QString run = sqliteLongestRun(values);
        const QString raise = QStringLiteral("UPDATE %1 SET n=%2 WHERE n<%3 AND n<%2;").arg(bound, run, sqliteMostDigits(values));
        const QStringList names = digitTriggerNames(b);
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END").arg(Dialect::ident(names[0]), table, raise));
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %3 ON %2 BEGIN %4 END")
                   .arg(Dialect::ident(names[1]), table, prefixed(b, QString()).join(QLatin1Char(',')), raise));
    } else {
        QStringList unchanged;
        for (const QString &c : b.columns)
            unchanged << QStringLiteral("OLD.%1 IS NOT DISTINCT FROM NEW.%1").arg(Dialect::ident(c));
        db.run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $vtdigits$ "
                              "DECLARE r integer; BEGIN "
                              "IF TG_OP='UPDATE' AND %2 THEN RETURN NULL; END IF; "
                              "r := %3; "
                              "UPDATE %4 SET n=r WHERE n<r; "
                              "RETURN NULL; END $vtdigits$")
                   .arg(Dialect::ident(digitFunction(b)), unchanged.join(QStringLiteral(" AND ")),
                        pgLongestRun(prefixed(b, QStringLiteral("NEW."))), bound));
        // Without "UPDATE OF <columns>", as the gram index: a trigger naming columns would keep
        // their type from ever being altered. Updates of other columns return at once.
        db.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                   .arg(Dialect::ident(b.boundTable() + QStringLiteral("_trg")), table, Dialect::ident(digitFunction(b))));
    }
    rebuildDigitBound(db, b);
    rememberDigits(db, b, true);
}

bool digitBoundKept(const Database &db, const DigitRunBound &b)
{
    return connectionfacts::cached(db, digitCacheKey(b), [&] { return digitsPresent(db, b); });
}

void rebuildDigitBound(Database &db, const DigitRunBound &b)
{
    const QString table = Dialect::ident(b.table);
    QString longest;
    if (db.dialect().isSqlite()) {
        longest = sqliteLongestRun(prefixed(b, QString()), QStringLiteral(" FROM ") + table);
    } else {
        longest = QStringLiteral("(SELECT coalesce(max(char_length(m[1])),0) FROM %1 t, "
                                 "LATERAL regexp_matches(concat_ws(' ',%2),'[0-9]+','g') m)")
                      .arg(table, prefixed(b, QStringLiteral("t.")).join(QLatin1Char(',')));
    }
    db.run(QStringLiteral("UPDATE %1 SET n=%2").arg(Dialect::ident(b.boundTable()), longest));
}

void dropDigitBound(Database &db, const DigitRunBound &b)
{
    dropDigits(db, b);
    rememberDigits(db, b, false);
}

int digitRunBound(const Database &db, const DigitRunBound &b)
{
    if (!digitBoundKept(db, b))
        return -1;
    QSqlQuery &q = db.runPrepared(QStringLiteral("SELECT max(n) FROM %1").arg(Dialect::ident(b.boundTable())));
    const QVariant n = q.next() ? q.value(0) : QVariant();
    q.finish();
    return n.isNull() ? -1 : n.toInt();
}

int longestDigitRun(const QString &term)
{
    int longest = 0, run = 0;
    for (const QChar c : term) {
        run = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

namespace {

// Whether the term has no letters of two cases: LIKE then matches what ILIKE does.
bool caseless(const QString &term)
{
    return term.toLower() == term && term.toUpper() == term;
}

} // namespace

SqlCondition containsCheck(const Database &db, const QString &column, const QString &term, bool byScan)
{
    const QString col = Dialect::ident(column);
    SqlCondition c;
    if (db.dialect().isPostgres()) {
        // Backslash is PostgreSQL's own LIKE escape; the planner picks the trigram index itself.
        // A term without letters of two cases (digits, Chinese) matches the same rows with
        // LIKE, which compares bytes instead of folding every value it checks.
        c.sql = (caseless(term) ? QStringLiteral("%1 LIKE ?") : QStringLiteral("%1 ILIKE ?")).arg(col);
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

namespace {

// A term pg_trgm splits into trigrams exactly as below: ASCII letters and digits only.
bool plainAscii(const QString &term)
{
    return std::all_of(term.cbegin(), term.cend(), [](QChar ch) {
        return ch.unicode() < 128 && ch.isLetterOrNumber();
    });
}

// How many pages of a table the sample below reads, about a thousand members' worth.
constexpr int kSamplePages = 40;
// Fewer sampled values than this tell nothing about the column.
constexpr int kMinSampleRows = 20;

QByteArray commonTrigramsKey(const TextIndex &ix)
{
    return QStringLiteral("vt_common_trigrams:%1").arg(ix.table).toUtf8();
}

// Per column of the index: the trigrams more than half of a sample of its values hold.
// Asked once per connection (a sample of about kSamplePages pages); a stale answer only
// makes the index name more rows, never other ones.
QVariantMap pgCommonTrigrams(const Database &db, const TextIndex &ix)
{
    return connectionfacts::cachedValue(db, commonTrigramsKey(ix), [&] {
               QVariantMap out;
               const QString schema = pgTrgmInstalledSchema(db);
               if (schema.isEmpty())
                   return QVariant(out);
               const double pages = db.scalar(QStringLiteral("SELECT pg_relation_size(to_regclass(?))/8192"),
                                              {Dialect::ident(ix.table)})
                                        .toDouble();
               const double percent = pages > kSamplePages ? 100.0 * kSamplePages / pages : 100.0;
               QStringList cols, each;
               for (qsizetype i = 0; i < ix.columns.size(); ++i) {
                   const QString c = Dialect::ident(ix.columns.at(i));
                   cols << c;
                   each << QStringLiteral("SELECT %1 AS c, unnest(%2.show_trgm(%3)) AS t FROM s").arg(i).arg(Dialect::ident(schema), c);
               }
               const QString sql =
                   QStringLiteral("WITH s AS MATERIALIZED (SELECT %1 FROM %2 TABLESAMPLE SYSTEM (?)) "
                                  "SELECT x.c, x.t FROM (%3) x GROUP BY x.c, x.t "
                                  "HAVING count(*)*2>(SELECT count(*) FROM s) AND (SELECT count(*) FROM s)>=%4")
                       .arg(cols.join(QLatin1Char(',')), Dialect::ident(ix.table), each.join(QStringLiteral(" UNION ALL ")))
                       .arg(kMinSampleRows);
               QSqlQuery &q = db.runPrepared(sql, {percent});
               while (q.next()) {
                   const QString column = ix.columns.value(q.value(0).toInt());
                   const QString t = q.value(1).toString();
                   if (t.size() == 3 && !t.contains(QLatin1Char(' ')))   // pads mark a word's ends
                       out[column] = out.value(column).toStringList() << t;
               }
               q.finish();
               return QVariant(out);
           })
        .toMap();
}

} // namespace

SqlCondition indexedContainsCheck(const Database &db, const TextIndex &ix, const QString &column, const QString &term)
{
    if (!db.dialect().isPostgres() || charCount(term) <= kMinIndexedChars || !plainAscii(term) || !indexed(db, ix))
        return containsCheck(db, column, term, false);
    const QStringList common = pgCommonTrigrams(db, ix).value(column).toStringList();
    const QString low = term.toLower();
    // The runs of the term whose every trigram is rare enough to narrow the search.
    const qsizetype positions = low.size() - 2;
    QStringList runs;
    bool left = false;
    qsizetype start = -1;
    for (qsizetype p = 0; p <= positions; ++p) {
        const bool rare = p < positions && !common.contains(low.mid(p, 3));
        left = left || (p < positions && !rare);
        if (rare && start < 0) {
            start = p;
        } else if (!rare && start >= 0) {
            runs << low.mid(start, p - start + 2);   // trigrams start … p-1
            start = -1;
        }
    }
    if (!left || runs.isEmpty())
        return containsCheck(db, column, term, false);
    // Each run asks the index (a row holding the term holds each of them); strpos() is not
    // one the index can serve, so the planner does not read the whole term's lists anyway.
    const QString col = Dialect::ident(column);
    const bool exact = caseless(term);
    QStringList parts;
    SqlCondition c;
    for (const QString &r : runs) {
        parts << QStringLiteral("%1 %2 ?").arg(col, exact ? QStringLiteral("LIKE") : QStringLiteral("ILIKE"));
        c.binds << QLatin1Char('%') + r + QLatin1Char('%');
    }
    parts << (exact ? QStringLiteral("strpos(%1,?)>0").arg(col) : QStringLiteral("strpos(lower(%1),lower(?))>0").arg(col));
    c.binds << term;
    c.sql = QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    return c;
}

} // namespace vt::textsearch
