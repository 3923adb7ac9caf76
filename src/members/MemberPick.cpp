#include "MemberPick.h"
#include "framework/TextHelpers.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include <QSqlQuery>

namespace vt {

MemberPickQuery::MemberPickQuery(const Database &db, QString fixedCondition, QString filter)
    : m_db(&db), m_condition(fixedCondition.trimmed()), m_filter(WithoutForbiddenChars(filter).trimmed())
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

const TextIndex &MemberPickQuery::searchIndex()
{
    static const TextIndex ix = [] {
        for (const TextIndex &t : schema::textIndexes())
            if (t.table == QStringLiteral("会员档案"))
                return t;
        qFatal("no substring index for the member pick list");
    }();
    return ix;
}

const GramIndex &MemberPickQuery::gramIndex()
{
    static const GramIndex ix = [] {
        for (const GramIndex &g : schema::gramIndexes())
            if (g.table == QStringLiteral("会员档案"))
                return g;
        qFatal("no gram index for the member pick list");
    }();
    return ix;
}

MemberPickQuery::Page MemberPickQuery::run(const QVariantList &after, int limit) const
{
    QStringList cols;
    for (const QString &c : shownColumns())
        cols << Dialect::ident(c);
    QStringList where;
    QVariantList binds;
    if (!m_condition.isEmpty())
        where << QLatin1Char('(') + m_condition + QLatin1Char(')');
    QString from = QStringLiteral("会员档案");
    QString order = QStringLiteral("编号, ID");
    QString afterSql = QStringLiteral("(编号>? OR (编号=? AND ID>?))");
    if (!m_filter.isEmpty()) {
        if (!m_byGram) {
            m_byGram = textsearch::charCount(m_filter) <= textsearch::kMaxGramChars &&
                       textsearch::gramsIndexed(*m_db, gramIndex());
            // PostgreSQL's planner turns a gram that most members contain into a join over
            // all of them; such a gram fills the first page early in a walk instead.
            if (*m_byGram && m_db->dialect().isPostgres())
                m_byGram = m_db->scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE gram=lower(?) LIMIT %2) c")
                                            .arg(Dialect::ident(gramIndex().gramTable()))
                                            .arg(kKeyFetchLimit + 1),
                                        {m_filter})
                                  .toInt() <= kKeyFetchLimit;
        }
        if (!*m_byGram && !m_keys)
            m_keys = textsearch::candidateKeys(*m_db, searchIndex(), m_filter, kKeyFetchLimit);
        const bool byKey = !*m_byGram && m_keys->has_value();
        if (*m_byGram) {
            // The gram's entries are in 编号 order: the first page reads its members and stops.
            // CROSS JOIN keeps SQLite from walking the members instead.
            from = QStringLiteral("%1 g CROSS JOIN 会员档案").arg(Dialect::ident(gramIndex().gramTable()));
            where << QStringLiteral("g.gram=lower(?)") << QStringLiteral("ID=g.mid");
            binds << m_filter;
            order = QStringLiteral("g.num, g.mid");
            afterSql = QStringLiteral("(g.num>? OR (g.num=? AND g.mid>?))");
        } else if (byKey) {
            const QList<qint64> &keys = **m_keys;
            if (keys.isEmpty())
                return {};
            // By key only: with the 编号 index the planner might walk every member instead.
            from += QStringLiteral(" NOT INDEXED");
            QStringList marks;
            for (qint64 k : keys) {
                marks << QStringLiteral("?");
                binds << k;
            }
            where << QStringLiteral("ID IN (%1)").arg(marks.join(QLatin1Char(',')));
        }
        // The index's candidates are rechecked by the rule itself.
        QStringList any;
        for (const QString &column : searchIndex().columns) {
            const SqlCondition c = textsearch::containsCheck(*m_db, column, m_filter, !byKey && !*m_byGram);
            any << c.sql;
            binds << c.binds;
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (!after.isEmpty()) {
        where << afterSql;
        binds << after;
    }
    QString sql = QStringLiteral("SELECT %1, ID FROM %2").arg(cols.join(QLatin1Char(',')), from);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + order + m_db->dialect().limitClause(limit + 1);

    // The statement's LIMIT bounds what the query holds.
    QSqlQuery q = m_db->run(sql, binds);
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
