#include "framework/ConnectionKeywords.h"

namespace vt {

ConnectionSettings postgresFromKeywords(const QString &keywords)
{
    ConnectionSettings s;
    s.kind = DbKind::Postgres;
    s.host = QStringLiteral("127.0.0.1");
    s.user = QStringLiteral("postgres");
    s.database = QStringLiteral("postgres");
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

} // namespace vt
