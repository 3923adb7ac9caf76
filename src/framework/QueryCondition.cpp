/*
 * Turns the rows of a query dialog into SQL condition text, with every value checked by its kind
 * (text, number, time, boolean, ole) and pasted in as a literal through the dialect `m_d`. `row`
 * builds one row's condition, and `multi` joins the filled rows by an expression of `[n]`
 * references, brackets and the two connectors, tokenizing and checking it first. `single` serves
 * the one-field form with from/to ranges. `queryFields` reads a table or statement to offer its
 * columns with their kinds. The expression helpers keep an expression in step as rows are added,
 * removed or get a new connector, and `composeQueryResult` joins the new condition to a base one.
 */
#include "QueryCondition.h"
#include "TextHelpers.h"
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace vt {

namespace {

// Operator names as the dialog offers them. `kEq` is also the operator a row gets when it leaves
// the operator blank, and the one used for empty-value tests in `single`.
const QString kEq = QStringLiteral("=");
const QString kContains = QStringLiteral("包含");
const QString kNotContains = QStringLiteral("不包含");
const QString kLeftEq = QStringLiteral("左等于");
const QString kRightEq = QStringLiteral("右等于");
const QString kLeftNotEq = QStringLiteral("左不等于");
const QString kRightNotEq = QStringLiteral("右不等于");

// The comparisons every kind accepts. Built once as a function-local static and shared by
// `operatorsFor`.
const QStringList &compareOperators()
{
    static const QStringList ops{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"),
                                 QStringLiteral("<"), QStringLiteral(">="), QStringLiteral("<=")};
    return ops;
}

// Accepts an optional sign and then digits with an optional fraction, or a fraction with a leading
// dot: " -3.5 " gives "-3.5", and "1." passes, while "1e3", "1,5" and "" fail. The trimmed text is
// pasted unquoted into SQL, so this pattern is all that decides what may reach the statement.
std::optional<QString> numberLiteral(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    return t;
}

// A whole number within [lo, hi], one to `digits` digits.
std::optional<int> datePartValue(const QString &text, int digits, int lo, int hi)
{
    // For example, with two digits and the range 1 to 12, "07" gives 7, "007" fails on length and
    // "13" fails on range.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > digits || !IsDigitsOnly(t))
        return std::nullopt;
    const int v = t.toInt();
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- expressions

struct Token {
    // The only things an expression may hold: brackets, the two connectors and row references.
    enum Type { Open, Close, And, Or, Ref };
    Type type;
    // Set only for `Ref`, where it holds the row number as typed, which is 1-based.
    int number = 0;
};

// nullopt when the text holds anything but brackets, connectors and [n].
std::optional<QList<Token>> tokenize(const QString &e)
{
    // Scans from left to right, one token per step. Spaces are skipped, so "[1]And[2]" reads the
    // same as "[1] And [2]".
    QList<Token> out;
    int i = 0;
    while (i < e.size()) {
        const QChar c = e.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('(') || c == QChar(0xFF08)) {   // full-width brackets from an IME
            out << Token{Token::Open};
            ++i;
        } else if (c == QLatin1Char(')') || c == QChar(0xFF09)) {
            out << Token{Token::Close};
            ++i;
        } else if (QStringView(e).mid(i).startsWith(connectors::And)) {
            out << Token{Token::And};
            i += connectors::And.size();
        } else if (QStringView(e).mid(i).startsWith(connectors::Or)) {
            out << Token{Token::Or};
            i += connectors::Or.size();
        } else if (c == QLatin1Char('[')) {
            // Everything between '[' and the next ']' must be digits, with spaces around them
            // allowed, so "[ 3 ]" gives 3 while "[1a]" and an unclosed '[' reject the whole
            // expression. At most six digits keeps `toInt` inside int range.
            const int close = e.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return std::nullopt;
            const QString num = e.mid(i + 1, close - i - 1).trimmed();
            if (!IsDigitsOnly(num) || num.size() > 6)
                return std::nullopt;
            out << Token{Token::Ref, num.toInt()};
            i = close + 1;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Writes the tokens back in one fixed spacing: brackets tight and connectors padded with one
// space, so "( [1]  And[2] )" comes back as "([1] And [2])".
QString joinTokens(const QList<Token> &tokens)
{
    QString s;
    for (const Token &t : tokens) {
        switch (t.type) {
        case Token::Open: s += QLatin1Char('('); break;
        case Token::Close: s += QLatin1Char(')'); break;
        case Token::And: s += QLatin1Char(' ') + connectors::And + QLatin1Char(' '); break;
        case Token::Or: s += QLatin1Char(' ') + connectors::Or + QLatin1Char(' '); break;
        case Token::Ref: s += QStringLiteral("[%1]").arg(t.number); break;
        }
    }
    return s;
}

bool isConnector(const Token &t)
{
    return t.type == Token::And || t.type == Token::Or;
}

// Drops "()" pairs and connectors left dangling next to a bracket or at either end.
void tidy(QList<Token> &t)
{
    // Each removal shifts the indexes, so the scan restarts after it and stops after a pass that
    // removes nothing. Trace "() And [2]": the "()" pair goes first, then the And is left leading
    // and goes too, leaving "[2]".
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < t.size(); ++i) {
            // A connector dangles at either end, right after '(', right before ')', or when
            // another connector follows it. In the last case the first of the two is dropped.
            const bool dangling = isConnector(t[i])
                && (i == 0 || i == t.size() - 1 || t[i - 1].type == Token::Open || t[i + 1].type == Token::Close
                    || isConnector(t[i + 1]));
            if (dangling) {
                t.removeAt(i);
                changed = true;
                break;
            }
            if (t[i].type == Token::Open && i + 1 < t.size() && t[i + 1].type == Token::Close) {
                t.remove(i, 2);
                changed = true;
                break;
            }
        }
    }
}

} // namespace

// Puts `kLikeEscape` before each '%', '_' and before the escape character itself, so "50%_off"
// comes out with both wildcards escaped and a LIKE pattern matches them literally.
QString escapeLike(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == kLikeEscape || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += kLikeEscape;
        out += c;
    }
    return out;
}

// Maps a schema column type to the kind that decides operators and value checks. Text, Memo and
// any type not named here are treated as text.
QString kindOfColumn(ColType type)
{
    switch (type) {
    case ColType::AutoNumber:
    case ColType::Integer:
    case ColType::Number:
    case ColType::Money:
        return kinds::Number;
    case ColType::Date:
    case ColType::DateTime:
        return kinds::Time;
    case ColType::Boolean:
        return kinds::Boolean;
    case ColType::Binary:
        return kinds::Ole;
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    return kinds::Text;
}

QList<QueryField> queryFields(const Database &db, const QString &source, bool isStatement, const QStringList &excluded)
{
    // A table name is quoted as one identifier, while a statement becomes a derived table aliased
    // `q`.
    const QString src = isStatement ? QStringLiteral("(") + source + QStringLiteral(") q") : Dialect::ident(source.trimmed());
    // One row, so that SQLite can tell the type of computed columns from their value.
    QSqlQuery q = db.run(QStringLiteral("select * from ") + src + db.dialect().limitClause(1));
    const QSqlRecord rec = q.record();
    // False for an empty source, in which case only the types the driver reports can be used.
    const bool hasRow = q.next();

    // Schema tables that may hold the columns: the table itself, or those a statement names.
    QList<const TableDef *> tables;
    // For a statement, any schema table whose name appears anywhere in its text is searched.
    // Columns are matched in schema order, and the first table holding the name wins.
    if (!isStatement) {
        if (const TableDef *t = schema::table(source.trimmed()))
            tables << t;
    } else {
        for (const TableDef &t : schema::tables()) {
            if (source.contains(t.name))
                tables << &t;
        }
    }
    QList<QueryField> out;
    for (int i = 0; i < rec.count(); ++i) {
        QString name = rec.fieldName(i);
        if (excluded.contains(name, Qt::CaseInsensitive))
            continue;
        QMetaType type = rec.field(i).metaType();
        // The driver gave no type, for example for a computed column in SQLite, so the first row's
        // value gives one when it is not NULL.
        if (!type.isValid() && hasRow && !q.value(i).isNull())
            type = q.value(i).metaType();
        QString kind = FieldKind(type);
        bool known = false;
        for (const TableDef *t : tables) {
            for (const ColumnDef &c : t->columns) {
                if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                    name = c.name;   // PostgreSQL reports ASCII names folded ("id")
                    // For a table, the schema's type always decides the kind. For a statement, it
                    // decides only when the driver called the column text, so a computed number
                    // keeps its number kind.
                    if (!isStatement || kind == kinds::Text)
                        kind = kindOfColumn(c.type);
                    known = true;
                    break;
                }
            }
            if (known)
                break;
        }
        out << QueryField{name, kind};
    }
    return out;
}

// Text gets the six pattern operators ahead of the comparisons, while every other kind gets the
// comparisons only. `row` rejects any operator outside this list.
QStringList operatorsFor(const QString &kind)
{
    if (kind == kinds::Text)
        return QStringList{kContains, kNotContains, kLeftEq, kRightEq, kLeftNotEq, kRightNotEq} + compareOperators();
    return compareOperators();
}

// Each label is paired with a format string, and these are exactly the formats `row` knows how to
// read.
const QList<DateFormatChoice> &dateFormatChoices()
{
    static const QList<DateFormatChoice> c{
        {QStringLiteral("年月日"), QStringLiteral("yyyy-MM-dd")}, {QStringLiteral("年"), QStringLiteral("yyyy")},
        {QStringLiteral("月"), QStringLiteral("MM")},             {QStringLiteral("日"), QStringLiteral("dd")},
        {QStringLiteral("年月"), QStringLiteral("yyyy-MM")},      {QStringLiteral("月日"), QStringLiteral("MM-dd")},
        {QStringLiteral("年日"), QStringLiteral("yyyy-dd")},
    };
    return c;
}

// Aggregates, matched case-insensitively as "count(", "sum(" or "avg(", and dotted names such as
// "g.名称" are passed as written. Any other name is quoted as a single identifier.
QString fieldRef(const QString &field)
{
    const QString f = field.trimmed();
    const QString lower = f.toLower();
    if (lower.contains(QLatin1String("count(")) || lower.contains(QLatin1String("sum(")) ||
        lower.contains(QLatin1String("avg(")) || f.contains(QLatin1Char('.')))
        return f;
    return Dialect::ident(f);
}

ConditionResult ConditionResult::success(QString sql)
{
    ConditionResult r;
    r.sql = std::move(sql);
    return r;
}

// `focus` names the input the dialog should point at ("field", "operator", "value", "expression",
// "from", "to"), and `row` holds the 0-based row it concerns.
ConditionResult ConditionResult::fail(QString message, QString focus, int row)
{
    ConditionResult r;
    r.ok = false;
    r.message = std::move(message);
    r.focus = std::move(focus);
    r.row = row;
    return r;
}

// ---------------------------------------------------------------- QueryCondition

QString QueryCondition::textCondition(const QString &f, const QString &op, const QString &typed) const
{
    // The value is pasted as a literal: characters no stored text holds are dropped, as the
    // look-ups do (a NUL would cut the statement short).
    const QString v = WithoutForbiddenChars(typed);
    // Pattern operators: wildcards in the value match literally; PostgreSQL's ILIKE keeps
    // the case-insensitive matching SQLite's LIKE has.
    const auto pattern = [&](bool negate, bool leadingWild, bool trailingWild) {
        // The value is escaped first and only then gets the wildcards. `kContains` with "a_b"
        // matches "%a_b%" with the '_' taken literally, while the left-equal operators add only
        // the trailing '%'.
        const QString escaped = escapeLike(v);
        const QString pat = (leadingWild ? QStringLiteral("%") : QString()) + escaped +
                            (trailingWild ? QStringLiteral("%") : QString());
        QString like = m_d.isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
        if (negate)
            like = QStringLiteral("NOT ") + like;
        QString s = f + QLatin1Char(' ') + like + QLatin1Char(' ') + m_d.quoteText(pat);
        // The ESCAPE clause is added only when escaping changed the value, so plain values give a
        // plain LIKE.
        if (escaped != v)
            s += QStringLiteral(" ESCAPE ") + m_d.quoteText(QString(kLikeEscape));
        return s;
    };
    if (op == kContains) return pattern(false, true, true);
    if (op == kNotContains) return pattern(true, true, true);
    if (op == kLeftEq) return pattern(false, false, true);
    if (op == kRightEq) return pattern(false, true, false);
    if (op == kLeftNotEq) return pattern(true, false, true);
    if (op == kRightNotEq) return pattern(true, true, false);
    // Any other operator is an ordinary comparison with the quoted text, for example 名称>='M'.
    return f + op + m_d.quoteText(v);
}

// The condition of a row left without a value.
QString QueryCondition::emptyCondition(const QString &f, const QString &kind, const QString &op) const
{
    // A number left blank means "no value", whatever operator was chosen.
    if (kind == kinds::Number)
        return f + QStringLiteral(" IS NULL");
    if (kind == kinds::Time) {
        if (op == kEq)
            return f + QStringLiteral(" IS NULL");
        if (op == QLatin1String("<>"))
            return f + QStringLiteral(" IS NOT NULL");
        // Ordering against "no date": NULL dates count as 1988-08-08 here, as everywhere.
        const QString nullDay = m_d.dateLiteral(QDate(1988, 8, 8));
        // Both sides use the same day, so NULL rows pass exactly when the operator holds at
        // equality. With ">=" or "<=" NULL rows match along with dates on the respective side of
        // that day, while with ">" or "<" NULL rows drop out.
        return QStringLiteral("COALESCE(%1,%2)").arg(f, nullDay) + op + nullDay;
    }
    if (kind == kinds::Boolean)
        return QStringLiteral("COALESCE(%1,%2)=%2").arg(f, m_d.sqlFalse());
    if (kind == kinds::Ole)
        return QStringLiteral("1=1");
    // Blank text matches both NULL and the empty string.
    return QStringLiteral("(%1 IS NULL or %1='')").arg(f);
}

QString QueryCondition::datePart(const QString &f, QChar part) const
{
    // SQLite's strftime returns text, so it is cast to an integer, letting the part compare as a
    // number with the integer that `row` appends.
    if (m_d.isSqlite()) {
        const char *fmt = part == u'y' ? "%Y" : (part == u'm' ? "%m" : "%d");
        return QStringLiteral("CAST(strftime('%1',%2) AS INTEGER)").arg(QLatin1String(fmt), f);
    }
    const char *name = part == u'y' ? "YEAR" : (part == u'm' ? "MONTH" : "DAY");
    return QStringLiteral("EXTRACT(%1 FROM %2)").arg(QLatin1String(name), f);
}

// A day compared as a range on the column itself, so an index on it serves the query
// and date-times compare by their day.
QString QueryCondition::dayRange(const QString &f, const QString &op, const QDate &d) const
{
    // For a day D: ">" becomes f>=D+1, so no time within D passes. "<=" becomes f<D+1, which takes
    // all of D. "=" becomes the half-open range [D, D+1).
    const QString from = m_d.dateLiteral(d);
    const QString next = m_d.dateLiteral(d.addDays(1));
    if (op == QLatin1String("<>"))
        return QStringLiteral("(%1<%2 or %1>=%3)").arg(f, from, next);
    if (op == QLatin1String(">"))
        return f + QStringLiteral(">=") + next;
    if (op == QLatin1String(">="))
        return f + QStringLiteral(">=") + from;
    if (op == QLatin1String("<"))
        return f + QStringLiteral("<") + from;
    if (op == QLatin1String("<="))
        return f + QStringLiteral("<") + next;
    return QStringLiteral("(%1>=%2 and %1<%3)").arg(f, from, next);
}

ConditionResult QueryCondition::row(const ConditionRow &r) const
{
    if (r.field.trimmed().isEmpty())
        return ConditionResult::fail(queryMessages::NoField, QStringLiteral("field"));
    const QString f = fieldRef(r.field);
    // A blank operator means "=" and a blank kind means text. The operator is then checked against
    // that kind's list, so "包含" on a number row fails with BadOperator.
    const QString op = r.op.trimmed().isEmpty() ? kEq : r.op.trimmed();
    const QString kind = r.kind.isEmpty() ? kinds::Text : r.kind;
    if (!operatorsFor(kind).contains(op))
        return ConditionResult::fail(queryMessages::BadOperator, QStringLiteral("operator"));
    const QString v = r.value;
    const bool given = !v.trimmed().isEmpty();

    // Ole rows skip the value entirely and become "1=1".
    if (kind == kinds::Ole)
        return ConditionResult::success(emptyCondition(f, kind, op));
    // A blank value, even one of spaces, becomes the kind's empty test instead of a comparison.
    if (!given)
        return ConditionResult::success(emptyCondition(f, kind, op));

    if (kind == kinds::Text)
        return ConditionResult::success(textCondition(f, op, v));
    if (kind == kinds::Number) {
        const auto n = numberLiteral(v);
        if (!n)
            return ConditionResult::fail(queryMessages::NotNumber, QStringLiteral("value"));
        // For example, ">" with " 12.5" gives f>12.5.
        return ConditionResult::success(f + op + *n);
    }
    if (kind == kinds::Boolean)
        return ConditionResult::success(f + QLatin1Char('=') + m_d.boolLiteral(v.trimmed() == QStringLiteral("是")));

    // Dates, by the row's format.
    const QString fmt = r.dateFormat.isEmpty() ? kDefaultDateFormat : r.dateFormat;
    const auto bad = [] { return ConditionResult::fail(queryMessages::NotDate, QStringLiteral("value")); };
    // A full date becomes a range on the column, while every other format compares the extracted
    // parts one by one.
    if (fmt == QLatin1String("yyyy-MM-dd")) {
        const QDate d = QDate::fromString(v.trimmed(), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return bad();
        return ConditionResult::success(dayRange(f, op, d));
    }
    struct Part { QChar name; int digits, lo, hi; };
    const auto partOf = [](QChar c) -> Part {
        if (c == u'y') return {u'y', 4, 1, 9999};
        if (c == u'm') return {u'm', 2, 1, 12};
        return {u'd', 2, 1, 31};
    };
    QList<Part> parts;
    if (fmt == QLatin1String("yyyy")) parts = {partOf(u'y')};
    else if (fmt == QLatin1String("MM")) parts = {partOf(u'm')};
    else if (fmt == QLatin1String("dd")) parts = {partOf(u'd')};
    else if (fmt == QLatin1String("yyyy-MM")) parts = {partOf(u'y'), partOf(u'm')};
    else if (fmt == QLatin1String("MM-dd")) parts = {partOf(u'm'), partOf(u'd')};
    else if (fmt == QLatin1String("yyyy-dd")) parts = {partOf(u'y'), partOf(u'd')};
    else return bad();
    // The value is split at '-' and must give one piece per part. The operator applies to each
    // part separately, so ">" under "yyyy-MM" asks for both a later year and a later month.
    const QStringList pieces = v.trimmed().split(QLatin1Char('-'));
    if (pieces.size() != parts.size())
        return bad();
    QStringList tests;
    for (int i = 0; i < parts.size(); ++i) {
        const auto n = datePartValue(pieces[i], parts[i].digits, parts[i].lo, parts[i].hi);
        if (!n)
            return bad();
        tests << datePart(f, parts[i].name) + op + QString::number(*n);
    }
    // A single part needs no brackets, while two parts are bracketed so that an OR in the
    // expression cannot split them.
    if (tests.size() == 1)
        return ConditionResult::success(tests[0]);
    return ConditionResult::success(QLatin1Char('(') + tests.join(QStringLiteral(" and ")) + QLatin1Char(')'));
}

ConditionResult QueryCondition::multi(const QList<ConditionRow> &rows, const QString &expression) const
{
    if (rows.isEmpty())
        return ConditionResult::fail(queryMessages::NoField, QStringLiteral("field"));
    QStringList conditions;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].field.trimmed().isEmpty()) {
            // An empty placeholder keeps `conditions[n-1]` aligned with row n.
            conditions << QString();   // only an error when the expression uses it
            continue;
        }
        // Every filled row is checked, even one the expression never uses, and the first failure
        // gets its 0-based row.
        ConditionResult c = row(rows[i]);
        if (!c) {
            c.row = i;
            return c;
        }
        conditions << c.sql;
    }

    const auto tokens = tokenize(expression);
    if (!tokens)
        return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
    if (tokens->isEmpty())
        return ConditionResult::fail(queryMessages::NoExpression, QStringLiteral("expression"));
    // Stops at the first point where the depth goes negative, so ")(" fails here even though its
    // counts balance.
    int depth = 0;
    for (const Token &t : *tokens) {
        depth += t.type == Token::Open ? 1 : (t.type == Token::Close ? -1 : 0);
        if (depth < 0)
            break;
    }
    if (depth != 0)
        return ConditionResult::fail(queryMessages::Parentheses, QStringLiteral("expression"));

    // operand ::= "(" expr ")" | [n];  expr ::= operand (connector operand)*
    bool wantOperand = true;
    QString sql;
    for (const Token &t : *tokens) {
        switch (t.type) {
        case Token::Open:
            if (!wantOperand)
                return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
            sql += QLatin1Char('(');
            break;
        case Token::Close:
            if (wantOperand)
                return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
            sql += QLatin1Char(')');
            break;
        case Token::And:
        case Token::Or:
            if (wantOperand)
                return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
            sql += t.type == Token::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            wantOperand = true;
            break;
        case Token::Ref:
            if (!wantOperand)
                return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
            // References are 1-based, so "[0]", or any number above the row count, is reported as
            // an unknown row.
            if (t.number < 1 || t.number > rows.size())
                return ConditionResult::fail(queryMessages::UnknownRow.arg(t.number), QStringLiteral("expression"));
            if (conditions[t.number - 1].isEmpty())
                return ConditionResult::fail(queryMessages::NoField, QStringLiteral("field"), t.number - 1);
            // The row's SQL goes in as built, so the user's connectors follow SQL precedence: "[1]
            // Or [2] And [3]" reads as [1] OR ([2] AND [3]).
            sql += conditions[t.number - 1];
            wantOperand = false;
            break;
        }
    }
    if (wantOperand)
        return ConditionResult::fail(queryMessages::BadExpression, QStringLiteral("expression"));
    return ConditionResult::success(sql);
}

ConditionResult QueryCondition::single(const QList<QueryField> &offered, const SingleInput &in) const
{
    const QString name = in.field.trimmed();
    if (name.isEmpty())
        return ConditionResult::fail(queryMessages::NoField, QStringLiteral("field"));
    const QueryField *field = nullptr;
    for (const QueryField &q : offered) {
        // The name must match one of the offered fields exactly, including case.
        if (q.name == name) {
            field = &q;
            break;
        }
    }
    if (!field)
        return ConditionResult::fail(queryMessages::UnknownField, QStringLiteral("field"));
    const QString f = fieldRef(field->name);
    const QString &kind = field->kind;

    if (kind == kinds::Number) {
        const bool a = !in.numberFrom.trimmed().isEmpty(), b = !in.numberTo.trimmed().isEmpty();
        // With no bounds the test is the empty one (IS NULL). With one bound only, focus moves to
        // the bound that is missing.
        if (!a && !b)
            return ConditionResult::success(emptyCondition(f, kind, kEq));
        if (a != b)
            return ConditionResult::fail(queryMessages::NumberRange, a ? QStringLiteral("to") : QStringLiteral("from"));
        const auto lo = numberLiteral(in.numberFrom), hi = numberLiteral(in.numberTo);
        if (!lo)
            return ConditionResult::fail(queryMessages::NotNumber, QStringLiteral("from"));
        if (!hi)
            return ConditionResult::fail(queryMessages::NotNumber, QStringLiteral("to"));
        // Both bounds are inclusive. They are not put in order, so from 10 to 5 matches nothing.
        return ConditionResult::success(QStringLiteral("%1>=%2 and %1<=%3").arg(f, *lo, *hi));
    }
    if (kind == kinds::Time) {
        const bool a = in.dateFrom.isValid(), b = in.dateTo.isValid();
        if (!a && !b)
            return ConditionResult::success(emptyCondition(f, kind, kEq));
        if (a != b)
            return ConditionResult::fail(queryMessages::DateRange, a ? QStringLiteral("to") : QStringLiteral("from"));
        // The upper bound is the day after "to" with '<', so every time on the last day is
        // included.
        return ConditionResult::success(QStringLiteral("%1>=%2 and %1<%3")
                                            .arg(f, m_d.dateLiteral(in.dateFrom), m_d.dateLiteral(in.dateTo.addDays(1))));
    }
    if (kind == kinds::Boolean)
        return ConditionResult::success(f + QLatin1Char('=') + m_d.boolLiteral(in.yes));
    if (kind == kinds::Ole)
        return ConditionResult::success(emptyCondition(f, kind, kEq));
    if (in.text.trimmed().isEmpty())
        return ConditionResult::success(emptyCondition(f, kinds::Text, kEq));
    // Fuzzy search means "contains", and otherwise the text must be equal.
    return ConditionResult::success(textCondition(f, in.fuzzy ? kContains : kEq, in.text));
}

// ---------------------------------------------------------------- expression editing

QString appendRowReference(const QString &expression, int number, const QString &connector)
{
    // The connector is used as given, with no check against the two known ones.
    if (expression.trimmed().isEmpty())
        return QStringLiteral("[%1]").arg(number);
    return expression + QLatin1Char(' ') + connector + QStringLiteral(" [%1]").arg(number);
}

QString removeRowReference(const QString &expression, int number)
{
    // Removes the row's reference, shifts every higher reference down by one, and tidies away what
    // is left dangling.
    auto tokens = tokenize(expression);
    if (!tokens) {
        // Not an expression we can read: drop the reference text, renumber the rest.
        QString e = expression;
        // The expression cannot be tokenized, so only the reference text is removed and the higher
        // numbers are renumbered. Connectors are left as they stand, and the renumbering rebuilds
        // the text piece by piece.
        e.remove(QStringLiteral("[%1]").arg(number));
        static const QRegularExpression ref(QStringLiteral("\\[(\\d+)\\]"));
        QString out;
        int last = 0;
        auto it = ref.globalMatch(e);
        while (it.hasNext()) {
            const auto m = it.next();
            const int n = m.captured(1).toInt();
            out += e.mid(last, m.capturedStart() - last) + QStringLiteral("[%1]").arg(n > number ? n - 1 : n);
            last = m.capturedEnd();
        }
        return out + e.mid(last);
    }
    QList<Token> &t = *tokens;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i].type == Token::Ref && t[i].number == number) {
            // Removing row 2 from "[1] And [2] Or [3]" takes out [2] and the And before it, and
            // renumbering then gives "[1] Or [2]".
            t.removeAt(i);
            // its connector: the one before it, else the one after it
            if (i > 0 && isConnector(t[i - 1]))
                t.removeAt(i - 1);
            else if (i < t.size() && isConnector(t[i]))
                t.removeAt(i);
            break;
        }
    }
    for (Token &tok : t) {
        if (tok.type == Token::Ref && tok.number > number)
            --tok.number;
    }
    // Clears leftovers such as "()" when the removed reference stood alone in brackets: "([2]) And
    // [1]" ends as "[1]".
    tidy(t);
    return joinTokens(t);
}

QString setRowConnector(const QString &expression, int number, const QString &connector)
{
    auto tokens = tokenize(expression);
    // Only the two known connectors are accepted. Otherwise, or when the expression cannot be
    // read, it comes back unchanged.
    if (!tokens || (connector != connectors::And && connector != connectors::Or))
        return expression;
    QList<Token> &t = *tokens;
    for (int i = 0; i < t.size(); ++i) {
        if (t[i].type != Token::Ref || t[i].number != number)
            continue;
        // Walks back over opening brackets to the connector before the row's group, so setting row
        // 2 to Or in "[1] And ([2] And [3])" changes the first And. The first row, which has no
        // connector before it, is left unchanged.
        int j = i - 1;
        while (j >= 0 && t[j].type == Token::Open)
            --j;
        if (j >= 0 && isConnector(t[j])) {
            t[j].type = connector == connectors::And ? Token::And : Token::Or;
            // The text is rebuilt from the tokens, so the result uses `joinTokens` spacing instead
            // of the user's.
            return joinTokens(t);
        }
        return expression;
    }
    return expression;
}

// ---------------------------------------------------------------- dialog results

bool QueryDialogOptions::hasBase() const
{
    const QString b = baseCondition.trimmed();
    // The marker "<NONE>" counts as no base condition, the same as blank text.
    return !b.isEmpty() && b != QLatin1String("<NONE>");
}

QueryDialogResult composeQueryResult(const QString &newCondition, const QueryDialogOptions &options, bool further)
{
    QueryDialogResult r;
    r.furtherFilter = further;
    // Only a further filter with a base present keeps the base: "(new) And (base)". In every other
    // case the new condition replaces it.
    if (options.hasBase() && further)
        r.condition = QStringLiteral("(") + newCondition + QStringLiteral(") And (") + options.baseCondition.trimmed() + QLatin1Char(')');
    else
        r.condition = newCondition;
    return r;
}

} // namespace vt
