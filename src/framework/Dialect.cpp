/*
 * Turns the database kind into the SQL text that differs between SQLite and PostgreSQL, such as
 * quoted literals, quoted identifiers, null-safe column expressions with a fixed fallback date,
 * and sequence resets. It also reads QVariant values into QDate or QDateTime, from native types or
 * from "yyyy-MM-dd" text.
 */
#include "Dialect.h"
#include <QVariant>

namespace vt {

// Any other name, including an empty one, selects PostgreSQL.
DbKind Dialect::kindFromClass(const QString &databaseClass)
{
    const QString c = databaseClass.toLower();
    if (c.contains(QLatin1String("access")) || c.contains(QLatin1String("sqlite")))
        return DbKind::Sqlite;
    return DbKind::Postgres;
}

QString Dialect::quoteText(const QString &value) const
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    // Quotes are already doubled here, so PostgreSQL gets the E'' escape form only for
    // backslashes, each doubled; a\b becomes E'a\\b'.
    if (isPostgres() && v.contains(QLatin1Char('\\')))
        return QStringLiteral("E'") + QString(v).replace(QLatin1Char('\\'), QLatin1String("\\\\")) + QLatin1Char('\'');
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString Dialect::dateLiteral(const QDate &d) const
{
    return quoteText(dateText(d));
}

QString Dialect::dateTimeLiteral(const QDateTime &dt) const
{
    return quoteText(dateTimeText(dt));
}

bool Dialect::needsQuoting(const QString &ident)
{
    if (ident.isEmpty())
        return true;
    // A leading digit or any character other than underscore, letter or digit forces quoting, so
    // "单号_1" stays bare but "a-b" does not.
    if (ident.at(0).isDigit())
        return true;
    for (QChar ch : ident) {
        if (ch == QLatin1Char('_') || ch.isLetterOrNumber())
            continue;
        return true;
    }
    return false;
}

QString Dialect::ident(const QString &name)
{
    QString n = name.trimmed();
    // A name already wrapped in double quotes passes unchanged, and the size check keeps a lone
    // quote character from counting as wrapped.
    if (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')) && n.size() > 1)
        return n;
    if (!needsQuoting(n))
        return n;
    // Inner double quotes are doubled so they stay part of the name.
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString Dialect::dateOnlyExpr(const QString &column) const
{
    const QString c = ident(column);
    if (isSqlite())
        return QStringLiteral("COALESCE(substr(%1,1,10),'1988-08-08')").arg(c);
    return QStringLiteral("to_char(COALESCE(%1,DATE '1988-08-08'),'YYYY-MM-DD')").arg(c);
}

QString Dialect::dateTextExpr(const QString &column) const
{
    return dateOnlyExpr(column);
}

QString Dialect::nullSafeExpr(const QString &column, const QString &kind) const
{
    const QString c = ident(column);
    const QString k = kind.trimmed().toLower();
    if (k == QLatin1String("sum"))
        return QStringLiteral("COALESCE(sum(%1),0)").arg(c);
    if (k == QLatin1String("string"))
        return QStringLiteral("COALESCE(%1,'')").arg(c);
    if (k == QLatin1String("number"))
        return QStringLiteral("COALESCE(%1,0)").arg(c);
    if (k == QLatin1String("date"))
        return isSqlite() ? QStringLiteral("COALESCE(%1,'1988-08-08')").arg(c)
                          : QStringLiteral("COALESCE(%1,DATE '1988-08-08')").arg(c);
    if (k == QLatin1String("datetime"))
        return isSqlite() ? QStringLiteral("COALESCE(%1,'1988-08-08 08:08:08')").arg(c)
                          : QStringLiteral("COALESCE(%1,TIMESTAMP '1988-08-08 08:08:08')").arg(c);
    // Unknown kinds give an empty string, which callers must check for.
    return {};
}

QString Dialect::resetAutoNumberSql(const QString &table, const QString &column) const
{
    if (isSqlite())
        return QStringLiteral("DELETE FROM sqlite_sequence WHERE name=%1").arg(quoteText(table.trimmed()));
    // Bare names fold to lower case in PostgreSQL, so the sequence is looked up the same way.
    QString t = table.trimmed();
    QString c = column.trimmed();
    if (!needsQuoting(t))
        t = t.toLower();
    if (!needsQuoting(c))
        c = c.toLower();
    // With is_called false, the next value the sequence hands out is 1.
    return QStringLiteral("SELECT setval(pg_get_serial_sequence(%1,%2),1,false)")
        .arg(quoteText(needsQuoting(t) ? ident(t) : t), quoteText(c));
}

QDate variantToDate(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Any other type is read as text, and its first ten characters must match yyyy-MM-dd or the
    // result is an invalid date.
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

QDateTime variantToDateTime(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().startOfDay();
    // Accepts a 'T' separator, tries the nineteen-character date-time form first, then falls back
    // to the date alone at the start of the day.
    const QString s = v.toString().trimmed().replace(QLatin1Char('T'), QLatin1Char(' '));
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")).startOfDay();
    return dt;
}

} // namespace vt
