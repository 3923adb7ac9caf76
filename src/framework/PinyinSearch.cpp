#include "PinyinSearch.h"
#include "ConnectionFacts.h"
#include "Pinyin.h"
#include <QSet>
#include <QSqlQuery>

namespace vt {
namespace pinyinsearch {

namespace {

// Codes of one name beyond its usual one: enough for names of a few polyphones each.
constexpr int kVariantCap = 16;

QByteArray cacheKey() { return QByteArrayLiteral("vt_pinyin_variants"); }

bool lookUp(const Database &db)
{
    return db.tables().contains(kTable, Qt::CaseInsensitive);
}

// The tails to store for `name`: from every position where a variant differs from the
// usual code to its end (a term contained in a variant starting where the codes agree to
// its end is contained in the usual code too).
QSet<QString> tailsOf(const QString &name)
{
    const QStringList codes = PinyinInitialsVariants(name, kVariantCap + 1);
    QSet<QString> tails;
    const QString &usual = codes.first();
    for (qsizetype v = 1; v < codes.size(); ++v) {
        const QString &code = codes.at(v);
        for (qsizetype i = 0; i < code.size(); ++i)
            if (code.mid(i) != usual.mid(i))
                tails.insert(code.mid(i));
    }
    return tails;
}

// Rows of many names in few statements (a first fill notes every goods name).
class RowWriter {
public:
    explicit RowWriter(Database &db) : m_db(db) {}
    ~RowWriter() noexcept(false) { flush(); }
    void add(const QString &name)
    {
        m_binds << name << QStringLiteral("");   // not a null QString: that binds as NULL
        for (const QString &tail : tailsOf(name))
            m_binds << name << tail;
        if (m_binds.size() >= 400)
            flush();
    }
    void flush()
    {
        if (m_binds.isEmpty())
            return;
        QStringList marks;
        for (qsizetype i = 0; i < m_binds.size(); i += 2)
            marks << QStringLiteral("(?,?)");
        m_db.run(QStringLiteral("INSERT INTO %1 (名称,码) VALUES %2").arg(Dialect::ident(kTable), marks.join(QLatin1Char(','))),
                 m_binds);
        m_binds.clear();
    }

private:
    Database &m_db;
    QVariantList m_binds;
};

} // namespace

bool present(const Database &db)
{
    return connectionfacts::cached(db, cacheKey(), [&] { return lookUp(db); });
}

void ensure(Database &db)
{
    if (lookUp(db)) {
        connectionfacts::remember(db, cacheKey(), true);
        return;
    }
    const QString text = db.dialect().isSqlite() ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(255)");
    db.run(QStringLiteral("CREATE TABLE %1 (名称 %2 NOT NULL, 码 %2 NOT NULL)").arg(Dialect::ident(kTable), text));
    // Byte order on PostgreSQL, so a range of the code is a range of the index in any locale.
    db.run(QStringLiteral("CREATE INDEX %1 ON %2 (码%3, 名称)")
               .arg(Dialect::ident(QStringLiteral("ix_") + kTable + QStringLiteral("_码")), Dialect::ident(kTable),
                    db.dialect().isPostgres() ? QStringLiteral(" COLLATE \"C\"") : QString()));
    db.run(QStringLiteral("CREATE INDEX %1 ON %2 (名称)")
               .arg(Dialect::ident(QStringLiteral("ix_") + kTable + QStringLiteral("_名称")), Dialect::ident(kTable)));
    connectionfacts::remember(db, cacheKey(), true);
    noteMissing(db);
}

void note(Database &db, const QStringList &names)
{
    if (!present(db))
        return;
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        db.run(QStringLiteral("DELETE FROM %1 WHERE 名称=?").arg(Dialect::ident(kTable)), {name});
        RowWriter(db).add(name);
    }
}

int noteMissing(Database &db)
{
    if (!present(db))
        return 0;
    QStringList names;
    QSqlQuery q = db.run(QStringLiteral("SELECT DISTINCT 名称 FROM 商品档案 g WHERE 名称 IS NOT NULL AND 名称<>'' "
                                        "AND NOT EXISTS (SELECT 1 FROM %1 p WHERE p.名称=g.名称)")
                             .arg(Dialect::ident(kTable)));
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    RowWriter rows(db);
    for (const QString &name : names)
        rows.add(name);
    rows.flush();
    return int(names.size());
}

SqlCondition namesTypedAs(const Database &db, const QString &term)
{
    const QString t = term.toUpper();
    bool letter = false;
    for (const QChar c : t) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letter = true;
        else if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return {};
    }
    if (!letter || !present(db))
        return {};
    // The codes starting with the term: from the term up to the term followed by the last
    // byte a code can hold.
    return {QStringLiteral("名称 IN (SELECT 名称 FROM %1 WHERE 码>=? AND 码<?)").arg(Dialect::ident(kTable)),
            {t, t + QLatin1Char('\x7f')}};
}

} // namespace pinyinsearch
} // namespace vt
