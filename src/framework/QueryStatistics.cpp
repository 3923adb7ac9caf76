#include "QueryStatistics.h"
#include "Database.h"
#include <QHash>
#include <QSqlQuery>

namespace vt::statistics {

namespace {

// Tables with an index of their own (FTS shadow tables and the like have none).
QStringList sqliteIndexedTables(const Database &db)
{
    QStringList out;
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT DISTINCT tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
        "AND tbl_name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Row counts as the last ANALYZE saw them.
QHash<QString, qint64> sqliteAnalysedRows(const Database &db)
{
    QHash<QString, qint64> rows;
    if (!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sqlite_stat1'")).isValid())
        return rows;
    QSqlQuery q = db.run(QStringLiteral("SELECT tbl, stat FROM sqlite_stat1"));
    while (q.next()) {
        const qint64 n = q.value(1).toString().section(QLatin1Char(' '), 0, 0).toLongLong();
        qint64 &slot = rows[q.value(0).toString()];
        slot = qMax(slot, n);
    }
    return rows;
}

void analyse(Database &db, const QString &table)
{
    // PostgreSQL: a vacuum as well, which autovacuum would do only later. It marks the
    // loaded pages all-visible, so index-only scans (the pick list's gram walk, the covering
    // member index) stop reading the table for each entry, and it empties the trigram
    // indexes' pending lists.
    db.tryExec((db.dialect().isPostgres() ? QStringLiteral("VACUUM (ANALYZE) %1") : QStringLiteral("ANALYZE %1"))
                   .arg(Dialect::ident(table)));
}

void sqliteRefreshStale(Database &db)
{
    const QHash<QString, qint64> analysed = sqliteAnalysedRows(db);
    for (const QString &t : sqliteIndexedTables(db)) {
        // The highest key bounds the row count from above in one index step; deletions
        // make it overstate, which at worst analyses a table early.
        const qint64 top = db.scalar(QStringLiteral("SELECT max(rowid) FROM %1").arg(Dialect::ident(t))).toLongLong();
        if (top <= 0)
            continue;
        const auto it = analysed.constFind(t);
        if (it == analysed.cend() || top > 2 * it.value() + 100)
            analyse(db, t);
    }
}

void pgRefreshStale(Database &db)
{
    // Never analysed: a restored or bulk-loaded database before autovacuum came round.
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT s.relname FROM pg_stat_user_tables s "
        "WHERE s.schemaname=current_schema() AND s.last_analyze IS NULL AND s.last_autoanalyze IS NULL"));
    QStringList never;
    while (q.next())
        never << q.value(0).toString();
    q.finish();
    if (never.isEmpty())
        return;
    // Which of them hold rows, in one round trip.
    QStringList probes;
    for (int i = 0; i < never.size(); ++i)
        probes << QStringLiteral("SELECT %1 WHERE EXISTS (SELECT 1 FROM %2)").arg(i).arg(Dialect::ident(never.at(i)));
    QStringList due;
    QSqlQuery r = db.run(probes.join(QStringLiteral(" UNION ALL ")));
    while (r.next())
        due << never.value(r.value(0).toInt());
    r.finish();
    for (const QString &t : due)
        analyse(db, t);
}

// Analysed while far smaller than it is now (made and analysed by the program, then filled
// by bulk SQL or a restore before autovacuum came round): the planner would take a
// condition most rows meet for one row and sort every row for a page. The file's size
// against the pages the last analysis saw, as SQLite's row counts are compared.
void pgRefreshGrown(Database &db)
{
    QSqlQuery q = db.run(QStringLiteral(
        "SELECT c.relname FROM pg_class c WHERE c.relnamespace=current_schema()::regnamespace AND c.relkind='r' "
        "AND (c.reltuples>=0 OR c.relpages>0) "
        "AND pg_relation_size(c.oid) > (2*greatest(c.relpages,1)+8)::bigint*current_setting('block_size')::bigint"));
    QStringList grown;
    while (q.next())
        grown << q.value(0).toString();
    q.finish();
    for (const QString &t : grown)
        analyse(db, t);
}

} // namespace

void refreshStale(Database &db)
{
    if (!db.isOpen() || db.inTransaction())
        return;
    try {
        if (db.dialect().isSqlite())
            sqliteRefreshStale(db);
        else {
            pgRefreshStale(db);
            pgRefreshGrown(db);
        }
    } catch (const DbError &) {
    }
}

void refreshAfterBulk(Database &db, const QStringList &tables)
{
    if (!db.isOpen() || db.inTransaction())
        return;
    for (const QString &t : tables)
        analyse(db, t);
}

} // namespace vt::statistics
