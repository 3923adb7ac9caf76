#include "MemberPick.h"
#include "framework/TextHelpers.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "framework/RecordNumber.h"
#include <QSqlQuery>
#include <algorithm>
#include <utility>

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

namespace {

// The two-character pieces of a text, each once (counted in code points, as the gram index is).
QStringList twoCharPieces(const QString &text)
{
    QStringList chars;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        chars << text.mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
    }
    QStringList out;
    for (qsizetype i = 0; i + 1 < chars.size(); ++i)
        if (const QString p = chars.at(i) + chars.at(i + 1); !out.contains(p))
            out << p;
    return out;
}

// The shown columns and the key, as a select list.
QString selectList()
{
    QStringList cols;
    for (const QString &c : MemberPickQuery::shownColumns())
        cols << Dialect::ident(c);
    return cols.join(QLatin1Char(',')) + QStringLiteral(", ID");
}

// The rule itself: the filter in any of the searched columns (`byScan`: the form a walk over
// the rows evaluates fastest; otherwise the form for rows an index is to find).
SqlCondition filterRule(const Database &db, const QString &filter, bool byScan)
{
    QStringList any;
    SqlCondition rule;
    for (const QString &column : MemberPickQuery::searchIndex().columns) {
        const SqlCondition c = byScan ? textsearch::containsCheck(db, column, filter, true)
                                      : textsearch::indexedContainsCheck(db, MemberPickQuery::searchIndex(), column, filter);
        any << c.sql;
        rule.binds << c.binds;
    }
    rule.sql = QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return rule;
}

// The matches whose 编号 does not begin with the text (those are shown first, by range).
SqlCondition notPrefixed(const QString &filter)
{
    return {QStringLiteral("coalesce(substr(编号,1,?),'')<>?"), {textsearch::charCount(filter), filter}};
}

} // namespace

QStringList MemberPickQuery::gramsToRead() const
{
    if (!textsearch::gramsIndexed(*m_db, gramIndex()))
        return {};
    if (textsearch::charCount(m_filter) <= textsearch::kMaxGramChars)
        return {m_filter};
    // Every member that contains the text contains each of its pieces: the two with the
    // fewest entries (counted no further than the limit) narrow the walk most.
    const QString count = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE gram=lower(?) LIMIT %2) c")
                              .arg(Dialect::ident(gramIndex().gramTable()))
                              .arg(kPieceCountLimit + 1);
    const QStringList pieces = twoCharPieces(m_filter);
    if (pieces.size() <= 2)
        return pieces;   // nothing to choose between (three characters: exactly two pieces)
    QList<std::pair<int, QString>> ranked;
    for (const QString &p : pieces)
        ranked.append({m_db->scalar(count, {p}).toInt(), p});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (qsizetype i = 0; i < ranked.size() && i < 2; ++i)
        out << ranked.at(i).second;
    return out;
}

std::optional<MemberPickQuery::Page> MemberPickQuery::runPgMatchFirst(const QVariantList &after, int limit) const
{
    // The matching keys and the page of them in one statement: one snapshot, the rule
    // applied once (the keys come from it), and no list of a thousand keys sent back. The
    // keys carry their 编号, so only the page's members are read again, whole.
    const SqlCondition rule = filterRule(*m_db, m_filter, false);
    const SqlCondition rest = notPrefixed(m_filter);
    QVariantList binds = rule.binds + rest.binds;
    QString match = rule.sql + QStringLiteral(" AND ") + rest.sql;
    if (!m_condition.isEmpty())
        match += QStringLiteral(" AND (") + m_condition + QLatin1Char(')');
    QString page = QStringLiteral("n.c<=%1").arg(kKeyFetchLimit);
    if (!after.isEmpty()) {
        page += QStringLiteral(" AND (k.编号>? OR (k.编号=? AND k.ID>?))");
        binds << after;
    }
    // The page's members are read again at the place (ctid) where the match found them: the
    // same statement, so the same snapshot, and no walk down the key index for each.
    const QString sql =
        QStringLiteral("WITH k AS MATERIALIZED (SELECT ctid AS t, ID, 编号 FROM 会员档案 WHERE %1 LIMIT %2) "
                       "SELECT n.c, p.* FROM (SELECT count(*) AS c FROM k) n LEFT JOIN LATERAL "
                       "(SELECT m.* FROM (SELECT k.t, k.编号, k.ID FROM k WHERE %4 ORDER BY k.编号, k.ID LIMIT %5) s "
                       "CROSS JOIN LATERAL (SELECT %3 FROM 会员档案 WHERE ctid=s.t) m) p "
                       "ON true ORDER BY p.编号, p.ID")
            .arg(match, QString::number(kKeyFetchLimit + 1), selectList(), page, QString::number(limit + 1));
    QSqlQuery &q = m_db->runPrepared(sql, binds);
    Page out;
    const int n = shownColumns().size() + 1;
    bool tooMany = false;
    while (q.next()) {
        if (q.value(0).toLongLong() > kKeyFetchLimit) {
            tooMany = true;        // too many to fetch by key
            break;
        }
        if (q.isNull(n))
            break;                 // no member on this page (the one row carries the count)
        if (out.rows.size() == limit) {
            out.more = true;
            break;
        }
        QVariantList row;
        row.reserve(n);
        for (int i = 1; i <= n; ++i)
            row << q.value(i);
        out.rows << row;
    }
    q.finish();
    if (tooMany)
        return std::nullopt;
    return out;
}

MemberPickQuery::Page MemberPickQuery::run(const QVariantList &after, int limit) const
{
    QStringList where;
    QVariantList binds;
    if (!m_condition.isEmpty())
        where << QLatin1Char('(') + m_condition + QLatin1Char(')');
    QString from = QStringLiteral("会员档案");
    QString order = QStringLiteral("编号, ID");
    QString afterSql = QStringLiteral("(编号>? OR (编号=? AND ID>?))");
    QVariantList fromBinds;
    bool byKey = false;
    if (!m_filter.isEmpty()) {
        if (m_pgMatchFirst) {
            if (std::optional<Page> page = runPgMatchFirst(after, limit))
                return *page;
            // Grown past the limit since the first page: decide again.
            m_pgMatchFirst = false;
            m_grams.reset();
        }
        if (!m_grams) {
            m_keys = std::optional<QList<qint64>>();
            const bool longer = textsearch::charCount(m_filter) > textsearch::kMaxGramChars;
            if (longer && m_db->dialect().isPostgres() && textsearch::indexed(*m_db, searchIndex())) {
                // Three characters are one trigram: the index cannot narrow them further, and
                // learning that thousands match costs a heap visit for each of the first 2 000.
                // The gram walk, bounded, fills a common text's first page for less; a rare
                // text it leaves short goes on as before.
                if (textsearch::charCount(m_filter) == textsearch::kMaxGramChars + 1 && after.isEmpty()) {
                    if (QStringList pieces = gramsToRead(); !pieces.isEmpty()) {
                        m_grams = pieces;
                        m_walkBudget = kWalkBudget;
                        Page page = run(after, limit);
                        m_walkBudget = 0;
                        if (page.more)
                            return page;
                        m_grams.reset();
                        m_keys = std::optional<QList<qint64>>();
                    }
                }
                if (std::optional<Page> page = runPgMatchFirst(after, limit)) {
                    m_pgMatchFirst = true;
                    m_grams = QStringList();
                    return *page;
                }
            } else if (longer && m_db->dialect().isSqlite()) {
                m_keys = textsearch::candidateKeys(*m_db, searchIndex(), m_filter, kKeyFetchLimit);
            }
            m_grams = m_keys->has_value() ? QStringList() : gramsToRead();
        }
        const bool byGram = !m_grams->isEmpty();
        byKey = !byGram && m_keys->has_value();
        if (byGram) {
            // The gram's entries are in 编号 order: the first page reads its members and stops.
            // A second gram is probed in the same entries before the member is read.
            const QString g = Dialect::ident(gramIndex().gramTable());
            QString entries = QStringLiteral("SELECT e.num, e.mid FROM %1 e WHERE e.gram=lower(?)").arg(g);
            if (m_walkBudget > 0)
                entries = QStringLiteral("SELECT e.num, e.mid FROM (SELECT num, mid FROM %1 WHERE gram=lower(?) "
                                         "ORDER BY num, mid LIMIT %2) e WHERE true")
                              .arg(g)
                              .arg(m_walkBudget);
            fromBinds << m_grams->first();
            if (m_grams->size() > 1) {
                entries += QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 h WHERE h.gram=lower(?) AND h.num=e.num AND h.mid=e.mid)").arg(g);
                fromBinds << m_grams->at(1);
            }
            if (m_db->dialect().isPostgres()) {
                // A member read per entry, whatever the planner makes of a gram most members
                // contain (it would join every one of them otherwise).
                from = QStringLiteral("(%1) g CROSS JOIN LATERAL (SELECT * FROM 会员档案 WHERE ID=g.mid OFFSET 0) 会员档案").arg(entries);
            } else {
                // CROSS JOIN keeps SQLite from walking the members instead.
                from = QStringLiteral("(%1) g CROSS JOIN 会员档案").arg(entries);
                where << QStringLiteral("ID=g.mid");
            }
            order = QStringLiteral("g.num, g.mid");
            afterSql = QStringLiteral("(g.num>? OR (g.num=? AND g.mid>?))");
        } else if (byKey) {
            const QList<qint64> &keys = **m_keys;
            if (keys.isEmpty())
                return {};
            // By key only: with the 编号 index the planner might walk every member instead.
            // The keys go as one JSON list: a thousand placeholders cost the driver more
            // than the search itself (it looks each one up by number).
            from += QStringLiteral(" NOT INDEXED");
            QByteArray list = "[";
            for (qint64 k : keys)
                list += QByteArray::number(k) + ',';
            list.back() = ']';
            where << QStringLiteral("ID IN (SELECT value FROM json_each(?))");
            binds << QString::fromLatin1(list);
        }
        // The index's candidates are rechecked by the rule itself.
        const SqlCondition rule = filterRule(*m_db, m_filter, !byKey && !byGram);
        const SqlCondition rest = notPrefixed(m_filter);
        where << rule.sql << rest.sql;
        binds << rule.binds << rest.binds;
    }
    if (!after.isEmpty()) {
        where << afterSql;
        binds << after;
    }
    const QString filtered = QStringLiteral(" FROM %1%2 ORDER BY %3%4")
                                 .arg(from, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")),
                                      order, m_db->dialect().limitClause(limit + 1));
    QString sql = QStringLiteral("SELECT ") + selectList();
    // By key: the candidates are checked and ordered on their key and number alone, and
    // only the page's members are read whole (a thousand candidates, a page of 200).
    if (byKey)
        sql += QStringLiteral(" FROM 会员档案 WHERE ID IN (SELECT ID%1) ORDER BY 编号, ID").arg(filtered);
    else
        sql += filtered;

    // The statement's LIMIT bounds what the query holds. Prepared once per connection (the
    // statement's text changes only with the plan); finished below, so no read stays open.
    Page page;
    readPickPage(m_db->runPrepared(sql, fromBinds + binds), page, int(shownColumns().size()) + 1, limit);
    return page;
}

MemberPickQuery::Page MemberPickQuery::runPrefixed(const QVariantList &after, int limit) const
{
    // A range of the number index in byte order: exactly the numbers that begin with the text.
    const QString key = byteOrderKey(*m_db, QStringLiteral("会员档案"), QStringLiteral("编号"));
    QStringList where{key + QStringLiteral(">=?")};
    QVariantList binds{m_filter};
    if (const QString upper = prefixSuccessor(m_filter); !upper.isEmpty()) {
        where << key + QStringLiteral("<?");
        binds << upper;
    }
    if (!m_condition.isEmpty())
        where << QLatin1Char('(') + m_condition + QLatin1Char(')');
    if (!after.isEmpty()) {
        where << QStringLiteral("(编号>? OR (编号=? AND ID>?))");
        binds << after;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM 会员档案 WHERE %2 ORDER BY 编号, ID%3")
                            .arg(selectList(), where.join(QStringLiteral(" AND ")), m_db->dialect().limitClause(limit + 1));
    Page page;
    readPickPage(m_db->runPrepared(sql, binds), page, int(shownColumns().size()) + 1, limit);
    return page;
}

MemberPickQuery::Page MemberPickQuery::pageAfter(const QVariantList &after, bool prefixed, int limit) const
{
    if (m_filter.isEmpty() || !prefixed)
        return run(after, limit);
    Page page = runPrefixed(after, limit);
    if (page.more)
        return page;
    // The numbers that begin with the text have ended on this page: the other matches follow.
    const Page rest = run({}, limit - int(page.rows.size()));
    page.rows += rest.rows;
    page.more = rest.more;
    return page;
}

MemberPickQuery::Page MemberPickQuery::firstPage(int limit) const
{
    return pageAfter({}, true, limit);
}

MemberPickQuery::Page MemberPickQuery::nextPage(const Page &previous, int limit) const
{
    if (previous.rows.isEmpty() || !previous.more)
        return {};
    const QVariantList &last = previous.rows.last();
    const QVariant number = last.at(0);
    const QVariant id = last.at(shownColumns().size());
    return pageAfter({number, number, id}, number.toString().startsWith(m_filter), limit);
}

} // namespace vt
