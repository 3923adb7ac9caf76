/*
 * Fingerprints each schema table so a test can compare the whole database before and after an
 * operation. PostgreSQL digests on the server; other dialects hash rows on the client. The two
 * digests differ in form, so only digests from the same database compare.
 */
#include "TableDigests.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/Schema.h"
#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vt::test {

QMap<QString, QByteArray> tableDigests(Database &db)
{
    QMap<QString, QByteArray> out;
    if (db.dialect().isPostgres()) {
        // One round trip: the server digests every table.
        QStringList names, parts;
        for (const TableDef &t : schema::tables()) {
            names << t.name;
            // Each table is one scalar subquery: its rows as text, sorted, joined and hashed with
            // md5. coalesce gives empty tables a digest too. Column i of the single result row
            // belongs to names[i].
            parts << QStringLiteral("(SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) FROM %1 t)")
                         .arg(Dialect::ident(t.name));
        }
        QSqlQuery q = db.run(QStringLiteral("SELECT ") + parts.join(QLatin1Char(',')));
        q.next();
        for (int i = 0; i < names.size(); ++i)
            out.insert(names.at(i), q.value(i).toByteArray());
        return out;
    }
    for (const TableDef &t : schema::tables()) {
        QCryptographicHash h(QCryptographicHash::Sha1);
        // Rows are sorted by the first column, and a 0x1F byte follows each value, so moving text
        // between neighbouring fields changes the digest.
        QSqlQuery q = db.run(QStringLiteral("SELECT * FROM ") + t.name + QStringLiteral(" ORDER BY 1"));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i) {
                h.addData(q.value(i).toString().toUtf8());
                h.addData(QByteArrayView("\x1f", 1));
            }
        out.insert(t.name, h.result());
    }
    return out;
}

} // namespace vt::test
