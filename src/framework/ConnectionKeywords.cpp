/*
 * Turns a libpq-style keyword string into PostgreSQL connection settings, and reads or replaces
 * the sslmode entry kept among the semicolon-separated options of ConnectionSettings.
 */
#include "framework/ConnectionKeywords.h"

namespace vt {

ConnectionSettings postgresFromKeywords(const QString &keywords)
{
    ConnectionSettings s;
    s.kind = DbKind::Postgres;
    s.host = QStringLiteral("127.0.0.1");
    s.user = QStringLiteral("postgres");
    s.database = QStringLiteral("postgres");
    // Pairs are split at spaces, so no value can hold one; keys other than the five below are
    // ignored, and a non-numeric port reads as 0.
    for (const QString &p : keywords.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        const QString k = p.left(eq), v = p.mid(eq + 1);
        if (k == QLatin1String("host")) s.host = v;
        else if (k == QLatin1String("port")) s.port = v.toInt();
        else if (k == QLatin1String("user")) s.user = v;
        else if (k == QLatin1String("password")) s.password = v;
        else if (k == QLatin1String("dbname")) s.database = v;
    }
    return s;
}

const QStringList &sslModes()
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

QString sslModeOf(const ConnectionSettings &s)
{
    // Each option is trimmed before matching, so " sslmode=require" is found; the first match
    // wins, and mid(8) drops the eight characters of "sslmode=".
    for (const QString &o : s.options.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (o.trimmed().startsWith(QLatin1String("sslmode=")))
            return o.trimmed().mid(8);
    return {};
}

ConnectionSettings withSslMode(ConnectionSettings s, const QString &mode)
{
    // Every existing sslmode entry is dropped and at most one is appended, so the result holds
    // none or one; the other options keep their order and spacing.
    QStringList kept;
    for (const QString &o : s.options.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!o.trimmed().startsWith(QLatin1String("sslmode=")))
            kept << o;
    if (!mode.trimmed().isEmpty())
        kept << QStringLiteral("sslmode=") + mode.trimmed();
    s.options = kept.join(QLatin1Char(';'));
    return s;
}

} // namespace vt
