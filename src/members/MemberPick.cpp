#include "MemberPick.h"
#include "framework/Database.h"
#include "framework/QueryCondition.h"
#include "framework/Schema.h"
#include <QSqlQuery>

namespace vt {

MemberPickQuery::MemberPickQuery(const Database &db, QString fixedCondition, QString filter)
    : m_db(&db), m_condition(fixedCondition.trimmed()), m_filter(filter.trimmed())
{
}

const QStringList &MemberPickQuery::shownColumns()
{
    static const QStringList cols = [] {
        const QStringList hidden{QStringLiteral("ID"), QStringLiteral("积分余数"), QStringLiteral("照片"),
                                 QStringLiteral("IMAGE"), QStringLiteral("密码")};
        QStringList out;
        for (const auto &c : schema::table(QStringLiteral("会员档案"))->columns)
            if (!hidden.contains(c.name, Qt::CaseInsensitive))
                out << c.name;
        return out;
    }();
    return cols;
}

QString MemberPickQuery::containsPattern(const QString &text)
{
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString MemberPickQuery::statement(bool firstPage, int limit) const
{
    QStringList cols;
    for (const QString &c : shownColumns())
        cols << Dialect::ident(c);
    QStringList where;
    if (!m_condition.isEmpty())
        where << QLatin1Char('(') + m_condition + QLatin1Char(')');
    if (!m_filter.isEmpty()) {
        // SQLite's LIKE ignores the case of Latin letters; PostgreSQL's ILIKE does the same.
        const QString like = m_db->dialect().isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
        where << QStringLiteral("(编号 %1 ? ESCAPE '\\' OR 卡号 %1 ? ESCAPE '\\' OR 姓名 %1 ? ESCAPE '\\')").arg(like);
    }
    if (!firstPage)
        where << QStringLiteral("(编号>? OR (编号=? AND ID>?))");
    QString sql = QStringLiteral("SELECT %1, ID FROM 会员档案").arg(cols.join(QLatin1Char(',')));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY 编号, ID") + m_db->dialect().limitClause(limit + 1);
    return sql;
}

MemberPickQuery::Page MemberPickQuery::run(const QVariantList &after, int limit) const
{
    QVariantList binds;
    if (!m_filter.isEmpty()) {
        const QString p = containsPattern(m_filter);
        binds << p << p << p;
    }
    binds << after;
    // The statement's LIMIT bounds what the query holds.
    QSqlQuery q = m_db->run(statement(after.isEmpty(), limit), binds);
    Page page;
    const int n = shownColumns().size() + 1;
    while (q.next()) {
        if (page.rows.size() == limit) {
            page.more = true;
            break;
        }
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        page.rows << row;
    }
    return page;
}

MemberPickQuery::Page MemberPickQuery::firstPage(int limit) const
{
    return run({}, limit);
}

MemberPickQuery::Page MemberPickQuery::nextPage(const Page &previous, int limit) const
{
    if (previous.rows.isEmpty() || !previous.more)
        return {};
    const QVariantList &last = previous.rows.last();
    const QVariant number = last.at(0);
    const QVariant id = last.at(shownColumns().size());
    return run({number, number, id}, limit);
}

} // namespace vt
