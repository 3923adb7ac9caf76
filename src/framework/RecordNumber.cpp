#include "RecordNumber.h"
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QDateTime>

namespace vt {

RecordNumberError::RecordNumberError(Kind kind, const QString &message, const QString &sql)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_sql(sql)
{
}

QString RecordNumberStem(const QString &prefix, const QString &pattern, const QDateTime &now)
{
    const QString p = pattern.trimmed().toUpper();
    QString format;
    if (p == QLatin1String("DATE") || p == QLatin1String("DATESIGN") || p == QLatin1String("[YYYYMMDD]"))
        format = QStringLiteral("yyyyMMdd");
    else if (p == QLatin1String("[YYMMDD]"))
        format = QStringLiteral("yyMMdd");
    else if (p == QLatin1String("[YYYYMM]"))
        format = QStringLiteral("yyyyMM");
    else if (p == QLatin1String("[YYMM]"))
        format = QStringLiteral("yyMM");
    else if (p == QLatin1String("[YYYY]"))
        format = QStringLiteral("yyyy");
    else if (p == QLatin1String("[YY]"))
        format = QStringLiteral("yy");
    else if (p == QLatin1String("[YYYYMMDDHHMMSS]"))
        format = QStringLiteral("yyyyMMddHHmmss");
    else if (p == QLatin1String("[YYMMDDHHMMSS]"))
        format = QStringLiteral("yyMMddHHmmss");
    // empty, "NO" and anything else: no date part
    const QString datePart = format.isEmpty() ? QString() : now.toString(format);
    return prefix.trimmed() + datePart.trimmed();
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// What the filter counts as a number: optional sign, digits, at most one decimal point
// with digits on both sides.
bool isNumericText(QStringView s)
{
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-')))
        s = s.mid(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return allDigits(s);
    return allDigits(s.left(dot)) && allDigits(s.mid(dot + 1));
}

// The counter as plain digits, or an empty text when it is not a whole non-negative number.
// wholeDecimal lets "12.00" stand for 12 (a value read as a number, not as an integer).
QString counterDigits(QStringView s, bool wholeDecimal)
{
    if (!s.isEmpty() && s.front() == QLatin1Char('+'))
        s = s.mid(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        if (!wholeDecimal)
            return {};
        const QStringView frac = s.mid(dot + 1);
        if (!allDigits(frac))
            return {};
        for (QChar c : frac)
            if (c != QLatin1Char('0'))
                return {};
        s = s.left(dot);
    }
    if (!allDigits(s))
        return {};
    return s.toString();
}

// Decimal text + 1 without a size limit, leading zeros dropped ("0000123" -> "124").
QString incremented(const QString &digits)
{
    QString r = digits;
    int i = int(r.size()) - 1;
    for (; i >= 0; --i) {
        if (r[i] == QLatin1Char('9')) {
            r[i] = QLatin1Char('0');
        } else {
            r[i] = QChar(r[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        r.prepend(QLatin1Char('1'));
    qsizetype lead = 0;
    while (lead < r.size() - 1 && r[lead] == QLatin1Char('0'))
        ++lead;
    return r.mid(lead);
}

[[noreturn]] void throwSqlError(const QString &sql)
{
    throw RecordNumberError(RecordNumberError::Kind::Database,
                            QStringLiteral("SQL内容:\"%1\"参数有误").arg(sql), sql);
}

[[noreturn]] void throwConversion(const QString &value, QStringView counter)
{
    throw RecordNumberError(RecordNumberError::Kind::Conversion,
                            QStringLiteral("编号\"%1\"的序号\"%2\"不是有效的整数").arg(value, counter.toString()));
}

// The counter that follows the highest value v (which passed the filter).
QString nextCounter(const QString &v, const QString &stem)
{
    if (!stem.isEmpty()) {
        const QStringView tail = QStringView(v).mid(stem.size());
        const QString d = counterDigits(tail, false);
        if (d.isEmpty())
            throwConversion(v, tail);
        return incremented(d);
    }
    const qsizetype dash = v.indexOf(QLatin1Char('-'));
    const QStringView part = dash < 0 ? QStringView(v) : QStringView(v).left(dash);
    const QString d = counterDigits(part, true);
    if (d.isEmpty())
        throwConversion(v, part);
    return incremented(d);
}

bool isByteOrderLocale(const QString &provider, const QString &collate)
{
    return provider == QLatin1String("c")
           && (collate == QLatin1String("C") || collate == QLatin1String("POSIX")
               || collate.startsWith(QLatin1String("C."), Qt::CaseInsensitive));
}

} // namespace

// The smallest text above every text that starts with s, in code point order (which is
// UTF-8 byte order); empty when there is none.
QString prefixSuccessor(const QString &s)
{
    QList<uint> cps = s.toUcs4();
    while (!cps.isEmpty()) {
        uint &last = cps.last();
        if (last < 0x10FFFF) {
            ++last;
            if (last >= 0xD800 && last <= 0xDFFF)
                last = 0xE000;
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()), cps.size());
        }
        cps.removeLast();
    }
    return {};
}

QString byteOrderKey(const Database &db, const QString &table, const QString &column)
{
    const QString col = Dialect::ident(column);
    if (db.dialect().isSqlite())
        return col + QStringLiteral(" COLLATE BINARY");
    if (!PgColumnSortsInByteOrder(db, table, column))
        return col + QStringLiteral(" COLLATE \"C\"");
    return col;
}

QList<bool> PgColumnsSortInByteOrder(const Database &db, const QList<std::pair<QString, QString>> &columns)
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    const ConnectionSettings &cs = db.settings();
    const QString base = QStringList{db.connectionName(), cs.host, QString::number(cs.port), cs.database, cs.options}
                             .join(QLatin1Char('\n'));
    auto keyOf = [&](const std::pair<QString, QString> &c) { return base + QLatin1Char('\n') + c.first + QLatin1Char('\n') + c.second; };
    QList<std::pair<QString, QString>> unknown;
    {
        QMutexLocker lock(&mutex);
        for (const auto &c : columns)
            if (!known.contains(keyOf(c)) && !unknown.contains(c))
                unknown << c;
    }
    if (!unknown.isEmpty()) {
        // datlocprovider exists from PostgreSQL 15 on; before, every database used the C
        // library. (Asked first rather than tried: a failing statement would abort the
        // caller's transaction.)
        QSqlQuery q = db.query();
        const bool hasProvider = q.exec(QStringLiteral("SHOW server_version_num")) && q.next() && q.value(0).toInt() >= 150000;
        // One catalogue query for every column asked (the start-up check asks for a dozen).
        QStringList rows;
        QVariantList binds;
        for (qsizetype i = 0; i < unknown.size(); ++i) {
            rows << QStringLiteral("(%1,?,?)").arg(i);
            // Bare names are folded to lower case by the server.
            const QString column = unknown.at(i).second.trimmed();
            binds << Dialect::ident(unknown.at(i).first) << (Dialect::needsQuoting(column) ? column : column.toLower());
        }
        const QString sql = QStringLiteral(
            "SELECT v.n, c.collname, c.collprovider, c.collcollate, d.datcollate, %1 "
            "FROM (VALUES %2) v(n,rel,att) JOIN pg_attribute a ON a.attrelid = to_regclass(v.rel) AND a.attname = v.att "
            "JOIN pg_collation c ON c.oid = a.attcollation JOIN pg_database d ON d.datname = current_database() "
            "WHERE NOT a.attisdropped");
        QList<bool> byteOrder(unknown.size(), false);
        q = db.query();
        bool ok = q.prepare(sql.arg(hasProvider ? QStringLiteral("d.datlocprovider") : QStringLiteral("'c'"),
                                    rows.join(QLatin1Char(','))));
        if (ok) {
            for (const QVariant &b : binds)
                q.addBindValue(b);
            ok = q.exec();
        }
        while (ok && q.next()) {
            const int n = q.value(0).toInt();
            if (n < 0 || n >= byteOrder.size())
                continue;
            if (q.value(1).toString() == QLatin1String("default"))
                byteOrder[n] = isByteOrderLocale(q.value(5).toString(), q.value(4).toString());
            else
                byteOrder[n] = isByteOrderLocale(q.value(2).toString(), q.value(3).toString());
        }
        QMutexLocker lock(&mutex);
        for (qsizetype i = 0; i < unknown.size(); ++i)
            known.insert(keyOf(unknown.at(i)), byteOrder.at(i));
    }
    QList<bool> out;
    QMutexLocker lock(&mutex);
    for (const auto &c : columns)
        out << known.value(keyOf(c));
    return out;
}

bool PgColumnSortsInByteOrder(const Database &db, const QString &table, const QString &column)
{
    return PgColumnsSortInByteOrder(db, {{table, column}}).first();
}


QString NextRecordNumber(const Database &db, const QString &table, const QString &column,
                         const QString &start, int width, const QString &prefix, const QString &pattern,
                         const QString &extraCondition, const QDateTime &now)
{
    const QString stem = RecordNumberStem(prefix, pattern, now);
    const QString extra = extraCondition.trimmed();

    // Numbers of one shape sort together; the highest one in byte order is wanted whatever
    // the server's locale, so the comparison and the order use the binary collation.
    const QString col = Dialect::ident(column);
    const QString key = byteOrderKey(db, table, column);
    // Walk down from the top in growing batches; normally the first row is the one.
    QString upper = stem.isEmpty() ? QString() : prefixSuccessor(stem);
    bool hasUpper = !upper.isEmpty();
    int limit = 8;
    QString found;
    bool haveFound = false;
    while (!haveFound) {
        // Without a stem only the non-empty test remains; a bound empty text would be a
        // null QString, which binds as NULL and matches nothing.
        QString where = key + (stem.isEmpty() ? QStringLiteral(" > ''") : QStringLiteral(" >= ?"));
        if (hasUpper)
            where += QStringLiteral(" AND ") + key + QStringLiteral(" < ?");
        if (!extra.isEmpty())
            where += QStringLiteral(" AND (") + extra + QLatin1Char(')');
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 DESC LIMIT %5")
                                .arg(col, Dialect::ident(table), where, key)
                                .arg(limit);
        QSqlQuery q = db.query();
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throwSqlError(sql);
        if (!stem.isEmpty())
            q.addBindValue(stem);
        if (hasUpper)
            q.addBindValue(upper);
        if (!q.exec())
            throwSqlError(sql);
        int rows = 0;
        QString last;
        while (q.next()) {
            ++rows;
            last = q.value(0).toString();
            if (!stem.isEmpty() && !last.startsWith(stem))
                continue;
            // Kept: a numeric tail after the stem, or any "-" in the value (such as
            // "0000123-2"); "0001A" is passed over.
            const QStringView tail = QStringView(last).mid(stem.size());
            if (isNumericText(tail) || last.contains(QLatin1Char('-'))) {
                found = last;
                haveFound = true;
                break;
            }
        }
        if (haveFound || rows < limit)
            break;
        // Everything at or above `last` was looked at (duplicates of it included: they
        // were rejected as well).
        upper = last;
        hasUpper = true;
        limit = qMin(limit * 8, 4096);
    }

    QString counter;
    if (!haveFound) {
        counter = start.trimmed();
        if (counter.isEmpty())
            counter = QStringLiteral("1");
    } else {
        counter = nextCounter(found, stem);
    }
    if (width > 0)
        counter = counter.rightJustified(width, QLatin1Char('0'));
    return (stem + counter).trimmed();
}

QString NextCandidateNumber(const QString &taken)
{
    // Ticket numbers end in the time the ticket was started.
    if (taken.size() >= 12) {
        const QString tail = taken.right(12);
        if (allDigits(tail)) {
            const QDateTime t = QDateTime::fromString(QStringLiteral("20") + tail, QStringLiteral("yyyyMMddHHmmss"));
            if (t.isValid())
                return taken.left(taken.size() - 12) + t.addSecs(1).toString(QStringLiteral("yyMMddHHmmss"));
        }
    }
    qsizetype start = taken.size();
    while (start > 0 && isAsciiDigit(taken.at(start - 1)))
        --start;
    const qsizetype dash = taken.lastIndexOf(QLatin1Char('-'));
    if (start < taken.size() && !(dash >= 0 && dash == start - 1)) {
        const QString digits = taken.mid(start);
        return taken.left(start) + incremented(digits).rightJustified(digits.size(), QLatin1Char('0'));
    }
    // "A100-2" -> "A100-3"; anything else gets its first suffix.
    if (dash >= 0 && dash == start - 1 && start < taken.size())
        return taken.left(start) + incremented(taken.mid(start));
    return taken + QStringLiteral("-2");
}

QString InsertNumberedRow(Database &db, const QString &insertSql, QVariantList binds, int numberIndex,
                          const std::function<QString(const QString &)> &next)
{
    // Both databases take a conflict on a unique index as "insert nothing" here; the
    // statement then reports no row and the next candidate is tried.
    const QString sql = insertSql + QStringLiteral(" ON CONFLICT DO NOTHING");
    QString number = binds.value(numberIndex).toString();
    for (int tries = 0; tries < 100000; ++tries) {
        binds[numberIndex] = number;
        if (db.runPrepared(sql, binds).numRowsAffected() > 0)
            return number;
        number = next(number);
    }
    throw DbError(QStringLiteral("找不到可用的单号：") + binds.value(numberIndex).toString(), sql);
}

QString ClaimDocumentNumber(Database &db, const QString &kind, const QString &number, const QString &owner)
{
    QString candidate = number;
    for (int tries = 0; tries < 100000; ++tries) {
        if (db.runPrepared(QStringLiteral("INSERT INTO 单据编号 (单据类型,单号,收银机) VALUES (?,?,?) ON CONFLICT DO NOTHING"),
                           {kind, candidate, owner})
                .numRowsAffected() > 0)
            return candidate;
        QSqlQuery &q = db.runPrepared(QStringLiteral("SELECT 收银机 FROM 单据编号 WHERE 单据类型=? AND 单号=?"), {kind, candidate});
        const bool mine = q.next() && q.value(0).toString() == owner;
        q.finish();
        if (mine)
            return candidate;
        candidate = NextCandidateNumber(candidate);
    }
    throw DbError(QStringLiteral("找不到可用的单号：") + number, QString());
}

} // namespace vt
