#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

namespace vt {

enum class DbKind { Sqlite, Postgres };

// Everything that differs between the embedded SQLite file and the PostgreSQL server.
// Values normally travel as bound parameters; the literal helpers exist for the few
// places (query-dialog conditions) where SQL text must carry a value.
class Dialect {
public:
    explicit Dialect(DbKind kind = DbKind::Sqlite) : m_kind(kind) {}

    // "access"/"sqlite" anywhere in the class name (any case) selects the embedded file.
    static DbKind kindFromClass(const QString &databaseClass);

    DbKind kind() const { return m_kind; }
    bool isSqlite() const { return m_kind == DbKind::Sqlite; }
    bool isPostgres() const { return m_kind == DbKind::Postgres; }
    QString className() const { return isSqlite() ? QStringLiteral("sqlite") : QStringLiteral("postgresql"); }

    // The four tokens.
    QString sqlQuote() const { return QStringLiteral("'"); }
    QString sqlDateDelim() const { return QStringLiteral("'"); }
    QString sqlTrue() const { return isSqlite() ? QStringLiteral("1") : QStringLiteral("true"); }
    QString sqlFalse() const { return isSqlite() ? QStringLiteral("0") : QStringLiteral("false"); }

    // A text literal with quotes doubled: a quote inside a value stays data.
    QString quoteText(const QString &value) const;
    QString boolLiteral(bool v) const { return v ? sqlTrue() : sqlFalse(); }
    QString dateLiteral(const QDate &d) const;
    QString dateTimeLiteral(const QDateTime &dt) const;

    // Identifiers: plain names (letters, digits, underscore, CJK) stay bare so that every
    // query can write them bare; anything with punctuation is double-quoted.
    static bool needsQuoting(const QString &ident);
    static QString ident(const QString &name);

    // Column expressions; NULL dates count as 1988-08-08 (08:08:08).
    QString dateOnlyExpr(const QString &column) const;   // compare with dateLiteral()
    QString dateTextExpr(const QString &column) const;   // compare with quoteText("yyyy-MM-dd")
    // kind: "sum", "string", "number", "date", "datetime" (any case); other kinds give "".
    QString nullSafeExpr(const QString &column, const QString &kind) const;

    QString limitClause(int n) const { return QStringLiteral(" LIMIT %1").arg(n); }
    QString resetAutoNumberSql(const QString &table, const QString &column) const;

private:
    DbKind m_kind;
};

// Storage formats shared by both databases.
inline QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
inline QString dateTimeText(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QDate variantToDate(const QVariant &v);
QDateTime variantToDateTime(const QVariant &v);

} // namespace vt
