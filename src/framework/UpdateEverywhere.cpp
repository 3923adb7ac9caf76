/*
 * Runs UPDATE statements over many tables, chosen by name lists or by having a given column.
 * UpdateTables builds one statement per listed table, picks that table's condition, and runs it
 * through runIgnoringErrors. When a transaction is open, runIgnoringErrors wraps each statement in
 * a savepoint, so one failing table neither stops nor spoils the rest. RenameValueEverywhere
 * instead runs its updates with db.run inside its own Transaction and commits at the end.
 */
#include "UpdateEverywhere.h"

namespace vt {

namespace {

// The program's own schema table is never reported as holding a column.
const QString kInternalTable = QStringLiteral("vt_schema");

QStringList nameList(const QString &commaSeparated)
{
    QStringList out;
    // Empty pieces are dropped, so "a,,b ," gives {"a","b"}.
    for (const QString &part : commaSeparated.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// "?" placeholders outside quoted literals and quoted identifiers.
int placeholderCount(const QString &sql)
{
    int count = 0;
    QChar quote;
    // A quote character opens a span that the same character closes, and ? inside it is not
    // counted. "a=? and b='?'" counts 1.
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();   // a doubled quote just reopens on the next character
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            ++count;
        }
    }
    return count;
}

// One statement whose failure must not stop the others (nor abort an open transaction,
// which PostgreSQL would do).
void runIgnoringErrors(const Database &db, const QString &sql, const QVariantList &binds)
{
    const bool guard = db.inTransaction();
    // If the savepoint cannot be made, the statement is not run at all.
    if (guard && !db.tryExec(QStringLiteral("SAVEPOINT vt_update_one")))
        return;
    const bool ok = db.tryExec(sql, binds);
    if (guard)
        db.tryExec(ok ? QStringLiteral("RELEASE SAVEPOINT vt_update_one")
                      : QStringLiteral("ROLLBACK TO SAVEPOINT vt_update_one"));
}

} // namespace

QString TablesWithColumn(const Database &db, const QString &column)
{
    const QString wanted = column.trimmed();
    QStringList out;
    // A blank column name returns an empty list without reading any table.
    if (wanted.isEmpty())
        return {};
    for (const QString &table : db.tables()) {
        if (table.compare(kInternalTable, Qt::CaseInsensitive) == 0)
            continue;
        if (db.columns(table).contains(wanted, Qt::CaseInsensitive))
            out << table;
    }
    return out.join(QLatin1Char(','));
}

void UpdateTables(const Database &db, const QString &tables, const QString &setClause,
                  const QString &include, const QString &exclude,
                  const QStringList &conditions, const QStringList &conditionTables,
                  const QVariantList &binds)
{
    const QStringList excluded = nameList(exclude);
    const QStringList included = nameList(include);
    const bool setHasWhere = setClause.contains(QLatin1String("where"), Qt::CaseInsensitive);

    for (const QString &table : nameList(tables)) {
        // A nonempty exclude list wins and include is then ignored. With both lists empty, every
        // listed table is updated.
        if (!excluded.isEmpty()) {
            if (excluded.contains(table, Qt::CaseInsensitive))
                continue;
        } else if (!included.isEmpty() && !included.contains(table, Qt::CaseInsensitive)) {
            continue;
        }

        QString condition;
        int pos = -1;
        // A table's condition is the entry at the same position as its name in conditionTables,
        // matched ignoring case and surrounding spaces. A single condition with no table names
        // applies to every table.
        for (int i = 0; i < conditionTables.size(); ++i) {
            if (conditionTables.at(i).trimmed().compare(table, Qt::CaseInsensitive) == 0) {
                pos = i;
                break;
            }
        }
        if (pos >= 0 && pos < conditions.size() && !conditions.at(pos).trimmed().isEmpty())
            condition = conditions.at(pos);
        else if (conditions.size() == 1 && conditionTables.isEmpty())
            condition = conditions.first();

        QString sql = QStringLiteral("UPDATE %1 SET %2").arg(Dialect::ident(table), setClause);
        if (!condition.trimmed().isEmpty())
            sql += setHasWhere ? QStringLiteral(" And (") + condition + QLatin1Char(')')
                               : QStringLiteral(" Where ") + condition;

        // Only as many binds as the statement has ? placeholders are passed, taken from the front,
        // so a table whose condition adds none still gets the set clause's values.
        runIgnoringErrors(db, sql, binds.mid(0, placeholderCount(sql)));
    }
}

void UpdateColumnEverywhere(const Database &db, const QString &column, const QString &setClause,
                            const QString &include, const QString &exclude,
                            const QStringList &conditions, const QStringList &conditionTables,
                            const QVariantList &binds)
{
    UpdateTables(db, TablesWithColumn(db, column), setClause, include, exclude, conditions,
                 conditionTables, binds);
}

void RenameValueEverywhere(Database &db, const QString &column, const QString &oldValue,
                           const QString &newValue, const QStringList &exclude)
{
    const QString col = Dialect::ident(column.trimmed());
    // Exclude entries may themselves hold comma lists; joining and splitting again flattens them
    // into single names.
    const QStringList skipped = nameList(exclude.join(QLatin1Char(',')));
    // Unlike UpdateTables, every UPDATE here runs through db.run in one transaction that is
    // committed after the last table.
    Transaction tx(db);
    for (const QString &table : nameList(TablesWithColumn(db, column))) {
        if (skipped.contains(table, Qt::CaseInsensitive))
            continue;
        db.run(QStringLiteral("UPDATE %1 SET %2=? WHERE %2=?").arg(Dialect::ident(table), col),
               {newValue, oldValue});
    }
    tx.commit();
}

void ResetAutoNumber(const Database &db, const QString &table, const QString &column)
{
    // The dialect supplies the statement. A failure is ignored, inside a savepoint when a
    // transaction is open.
    runIgnoringErrors(db, db.dialect().resetAutoNumberSql(table, column), {});
}

} // namespace vt
