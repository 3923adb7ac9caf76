/*
 * Pages through the result of one SELECT by its key column rather than by offset, and holds the
 * current page in a table model. splitStatement uses KeywordScanner, which marks the characters
 * lying outside quotes, brackets and parentheses, to cut the statement into fields, source,
 * condition and order. countAndSums fills the row count, page count and key bounds, and the page
 * moves depend on these. firstPage, nextPage, priorPage and lastPage each build a statement that
 * appends the key under the alias vt_pagekey, then filter on keys greater or less than the bounds
 * of the page already loaded. load() reads the rows into PageModel::setPage, which sorts them by
 * key and then by the order part.
 */
#include "PageShow.h"
#include "Money.h"
#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <numeric>

namespace vt {

namespace {

// Alias of the key column appended to every page statement, so the page keys are known
// whatever the field list holds (qualified keys, "*" over joins, derived tables).
const QString kKeyAlias = QStringLiteral("vt_pagekey");

// Letters (CJK included), digits and '_' count as word characters, so "from" inside "fromdate" or
// directly next to a Chinese name is not taken as a keyword.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Only these integer and floating types count as numeric. Text of any kind does not, so text that
// holds a number needs the column's numeric flag to be compared as a number.
bool isNumericType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// An invalid QVariant and a null one are both treated as SQL NULL.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Positions of top-level keywords: outside '…', "…", […] and parentheses, whole words.
class KeywordScanner {
public:
    // The opening quote or bracket, each '(' and ')', and every character between a quote and its
    // closing mark are marked as not top-level. A doubled '' inside a string closes the string and
    // opens it again, so the text stays masked.
    explicit KeywordScanner(const QString &text) : m_text(text)
    {
        m_topLevel.resize(text.size());
        int depth = 0;
        // The closing character awaited (' " or ]), or null when outside any quote.
        QChar quote;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) {
                m_topLevel[i] = false;
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('[')) {
                quote = QLatin1Char(']');
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')')) {
                // A stray ')' never drives depth below zero, so the text after it can still be
                // top-level.
                if (depth > 0)
                    --depth;
                m_topLevel[i] = false;
                continue;
            }
            m_topLevel[i] = depth == 0 && quote.isNull();
        }
    }

    // Index of the first whole word `word` at top level from `from`, or -1.
    int find(const QString &word, int from) const
    {
        // `word` must be lowercase: the first character is checked against the text's character
        // lowered, and only then comes the full case-insensitive compare. Only the starting
        // position has to be top-level.
        for (int i = qMax(0, from); i + word.size() <= m_text.size(); ++i) {
            if (!m_topLevel[i] || m_text.at(i).toLower() != word.at(0))
                continue;
            // Word boundary before the match: "xorder" does not match "order".
            if (i > 0 && isWordChar(m_text.at(i - 1)))
                continue;
            const int end = i + word.size();
            // Word boundary after the match: "orders" does not match "order".
            if (end < m_text.size() && isWordChar(m_text.at(end)))
                continue;
            if (QStringView(m_text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // "order" followed by blanks and "by": returns the index of "order", sets *after to
    // the first index after "by".
    int findOrderBy(int from, int *after) const
    {
        // Needs at least one blank between "order" and "by". For "order  by x", j is i+7 and
        // *after is i+9. Without blanks, or when "by" does not follow, the search resumes five
        // characters on.
        int i = from;
        while ((i = find(QStringLiteral("order"), i)) >= 0) {
            int j = i + 5;
            while (j < m_text.size() && m_text.at(j).isSpace())
                ++j;
            if (j > i + 5 && find(QStringLiteral("by"), j) == j) {
                *after = j + 2;
                return i;
            }
            i += 5;
        }
        return -1;
    }

private:
    // A reference only: the scanned string must outlive the scanner, as the local statement in
    // splitStatement does.
    const QString &m_text;
    QVector<bool> m_topLevel;
};

// The items of an ORDER BY text: column name (unqualified, unquoted) and direction.
struct SortKey {
    QString column;
    bool descending = false;
};

// Removes one surrounding pair of [] or "" after trimming, so "[编号]" becomes 编号. Other quoting
// stays as it is.
QString unquoteName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && ((name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
                             || (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))))
        name = name.mid(1, name.size() - 2);
    return name;
}

// For "销售单信息.编号 desc, [日期]" this yields {编号, descending} and {日期, ascending}. The direction is
// taken from the word after the last space, and any other last word is left as part of the name.
QList<SortKey> parseOrder(const QString &order)
{
    QList<SortKey> keys;
    // Split at commas outside quotes and parentheses.
    QStringList items;
    int depth = 0;
    QChar quote;
    QString cur;
    for (QChar c : order) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    items << cur;
    // Blank items, such as those between two commas, are skipped.
    for (QString item : items) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        SortKey k;
        const int sp = item.lastIndexOf(QLatin1Char(' '));
        if (sp > 0) {
            const QString dir = item.mid(sp + 1).trimmed();
            if (dir.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
                k.descending = true;
                item = item.left(sp).trimmed();
            } else if (dir.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
                item = item.left(sp).trimmed();
            }
        }
        // Qualified names sort by their column: "销售单信息.编号" → 编号.
        const int dot = item.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && dot + 1 < item.size())
            item = item.mid(dot + 1);
        k.column = unquoteName(item);
        keys << k;
    }
    return keys;
}

// Returns -1, 0 or 1. Comparisons are tried in this order: NULL, numeric, date/time, bool, then
// text. In a numeric column, the texts "9" and "10" compare as 9 < 10. If either value does not
// convert to a number, the text compare is used instead, and it is case-sensitive by code unit.
int compareValues(const QVariant &a, const QVariant &b, bool numeric)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);   // NULLs first, as the databases sort them ascending
    const int ta = a.metaType().id(), tb = b.metaType().id();
    if (numeric || (isNumericType(ta) && isNumericType(tb))) {
        bool oka = false, okb = false;
        const double x = a.toDouble(&oka), y = b.toDouble(&okb);
        if (oka && okb)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if ((ta == QMetaType::QDate || ta == QMetaType::QDateTime) && (tb == QMetaType::QDate || tb == QMetaType::QDateTime)) {
        const QDateTime x = variantToDateTime(a), y = variantToDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::Bool && tb == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    return QString::compare(a.toString(), b.toString());
}

// Treats a sum item as money when its text contains any of these marks, so that item's total is
// formatted with two decimals through Money.
bool isMoneyItem(const QString &item)
{
    static const QStringList marks{QStringLiteral("金"), QStringLiteral("额"), QStringLiteral("利润"),
                                   QStringLiteral("价"), QStringLiteral("值"), QStringLiteral("资")};
    for (const QString &m : marks) {
        if (item.contains(m))
            return true;
    }
    return false;
}

// An item containing * + - / or . is used raw, as an expression or a qualified name, for example
// "单价*数量". A plain name is quoted through Dialect::ident instead.
bool isExpressionItem(const QString &item)
{
    for (QChar c : QStringLiteral("*+-/."))
        if (item.contains(c))
            return true;
    return false;
}

// Trailing zeros are stripped only after a decimal point, so "100" stays while "12.5000" becomes
// "12.5" and "3.0000" becomes "3". A result of "-0" or empty becomes "0".
QString trimNumberText(QString s)
{
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0") || s.isEmpty())
        s = QStringLiteral("0");
    return s;
}

// A sum that is not money: integers as they are, fractions without trailing zeros.
QString plainNumber(const QVariant &v)
{
    // A double goes through four decimals, so 2.5 becomes "2.5000" and then "2.5". Integer types
    // are printed as they are. For text: anything that is not a number is returned unchanged, and
    // text with an exponent or more than four decimals is reformatted. All other text is only
    // trimmed, so "12.50" becomes "12.5".
    if (isNullValue(v))
        return QStringLiteral("0");
    const int t = v.metaType().id();
    if (t == QMetaType::Double || t == QMetaType::Float)
        return trimNumberText(QString::number(v.toDouble(), 'f', 4));
    if (isNumericType(t))
        return QString::number(v.toLongLong());
    // PostgreSQL numeric arrives as exact text.
    const QString s = v.toString().trimmed();
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        return s;
    if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return trimNumberText(QString::number(d, 'f', 4));
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0 && s.size() - dot - 1 > 4)
        return trimNumberText(QString::number(d, 'f', 4));
    return trimNumberText(s);
}

} // namespace

// ---------------------------------------------------------------- PageModel

int PageModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// EditRole gives the raw value for sorting and editing. DisplayRole formats dates and date-times
// through dateText/dateTimeText, and every other role gives nothing.
QVariant PageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const QVariant &v = m_rows[index.row()][index.column()];
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole) {
        if (v.metaType().id() == QMetaType::QDate)
            return dateText(v.toDate());
        if (v.metaType().id() == QMetaType::QDateTime)
            return dateTimeText(v.toDateTime());
        return v;
    }
    return {};
}

QVariant PageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
    // Vertical headers number the rows of this page from 1; they are not positions in the whole
    // result.
    return section + 1;
}

// Removes from m_rows and m_keys together so that each row keeps its key. An out-of-range span or
// a child parent changes nothing.
bool PageModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_rows.remove(row, count);
    m_keys.remove(row, count);
    endRemoveRows();
    return true;
}

// Case-insensitive on the trimmed name; the first matching column wins, and -1 means the name is
// not found.
int PageModel::columnIndex(const QString &name) const
{
    const QString n = name.trimmed();
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(n, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PageModel::value(int row, int column) const
{
    // A column of -1, as given by an unknown name, yields an invalid QVariant.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row][column];
}

QVariant PageModel::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

qint64 PageModel::key(int row) const
{
    // -1 outside the page, the same value the paging code uses for "no key".
    return row >= 0 && row < m_keys.size() ? m_keys[row] : -1;
}

int PageModel::rowOfKey(qint64 key) const
{
    // A linear search; the first row holding the key wins.
    const auto it = std::find(m_keys.cbegin(), m_keys.cend(), key);
    return it == m_keys.cend() ? -1 : int(it - m_keys.cbegin());
}

bool PageModel::isNumericColumn(int column) const
{
    return column >= 0 && column < m_numeric.size() && m_numeric[column];
}

void PageModel::setPage(const QStringList &columns, const QVector<bool> &numeric,
                        QVector<QVector<QVariant>> rows, QVector<qint64> keys, const QString &order)
{
    beginResetModel();
    m_columns = columns;
    m_numeric = numeric;
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    // Sorting before endResetModel means views only ever see the sorted rows.
    sortBy(order);
    endResetModel();
}

void PageModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    endResetModel();
}

// priorPage and lastPage deliver keys such as 30, 29, 28; the first sort turns these into 28, 29,
// 30. The second sort is stable, so rows tied on every order column stay in key order. Order
// columns missing from the page are ignored, and an empty order leaves plain key order.
void PageModel::sortBy(const QString &order)
{
    // Rows arrive by key (ascending or descending); they are shown by key ascending,
    // then stably by the order part.
    QVector<int> idx(m_rows.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [this](int a, int b) { return m_keys[a] < m_keys[b]; });

    struct Key { int column; bool desc; };
    QVector<Key> sortKeys;
    for (const SortKey &k : parseOrder(order)) {
        const int c = columnIndex(k.column);
        if (c >= 0)
            sortKeys.push_back({c, k.descending});
    }
    if (!sortKeys.isEmpty()) {
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) {
            for (const Key &k : sortKeys) {
                const int r = compareValues(m_rows[a][k.column], m_rows[b][k.column], isNumericColumn(k.column));
                if (r != 0)
                    return k.desc ? r > 0 : r < 0;
            }
            return false;
        });
    }
    QVector<QVector<QVariant>> rows;
    QVector<qint64> keys;
    rows.reserve(idx.size());
    keys.reserve(idx.size());
    for (int i : idx) {
        // Moving leaves m_rows[i] empty, which is harmless because m_rows is replaced right after
        // the loop.
        rows.push_back(std::move(m_rows[i]));
        keys.push_back(m_keys[i]);
    }
    m_rows = std::move(rows);
    m_keys = std::move(keys);
}

// ---------------------------------------------------------------- splitting

StatementParts splitStatement(const QString &statement)
{
    // "select a,b from t where x=1 order by a desc" gives fields "a,b", source "t", condition
    // "x=1" and order "a desc". Without "select" the fields start at 0; without "from" only the
    // fields are set. Keywords inside parentheses, such as those of a subquery, are skipped.
    StatementParts p;
    const QString &s = statement;
    const KeywordScanner scan(s);
    const int sel = scan.find(QStringLiteral("select"), 0);
    const int fieldsStart = sel >= 0 ? sel + 6 : 0;
    const int from = scan.find(QStringLiteral("from"), fieldsStart);
    if (from < 0) {
        p.fields = s.mid(fieldsStart).trimmed();
        return p;
    }
    p.fields = s.mid(fieldsStart, from - fieldsStart).trimmed();
    const int sourceStart = from + 4;
    const int where = scan.find(QStringLiteral("where"), sourceStart);
    int orderAfter = -1;
    // The search for "order by" starts after "where" when there is one, otherwise right after
    // "from".
    const int order = scan.findOrderBy(where >= 0 ? where + 5 : sourceStart, &orderAfter);
    // The source ends at "where", else at "order by", else at the end of the text.
    const int sourceEnd = where >= 0 ? where : (order >= 0 ? order : s.size());
    p.source = s.mid(sourceStart, sourceEnd - sourceStart).trimmed();
    if (where >= 0)
        p.condition = s.mid(where + 5, (order >= 0 ? order : s.size()) - (where + 5)).trimmed();
    if (order >= 0)
        p.order = s.mid(orderAfter).trimmed();
    return p;
}

// ---------------------------------------------------------------- TPageShow

TPageShow::TPageShow(Database &db, QObject *parent) : QObject(parent), m_db(db)
{
}

void TPageShow::setStatement(const QString &statement)
{
    // Splits the statement only while automatic splitting is on; parts given through setParts stay
    // in place.
    m_statement = statement;
    if (m_autoSplit)
        m_parts = splitStatement(statement);
}

void TPageShow::split(const QString &statement)
{
    m_statement = statement;
    // Always splits, but leaves the automatic flag unchanged.
    m_parts = splitStatement(statement);
}

void TPageShow::setParts(const StatementParts &parts)
{
    m_parts.fields = parts.fields.trimmed();
    m_parts.source = parts.source.trimmed();
    m_parts.condition = parts.condition.trimmed();
    m_parts.order = parts.order.trimmed();
    // Turning off automatic splitting stops ensureParts from overwriting these parts.
    m_autoSplit = false;
}

// Runs before each statement is built, so while splitting is automatic the parts always come from
// the current m_statement.
void TPageShow::ensureParts()
{
    if (m_autoSplit)
        m_parts = splitStatement(m_statement);
}

// Clears every count and key bound. m_empty becomes true, so page moves load only headers until
// countAndSums runs again.
void TPageShow::reset()
{
    m_allCount = 0;
    m_pageCount = 0;
    m_currentPage = 0;
    m_maxId = 0;
    m_minId = 0;
    m_firstKey = -1;
    m_lastKey = -1;
    m_loadedRows = 0;
    m_empty = true;
    m_lastPageSql.clear();
    m_model.clear();
    emit stateChanged();
}

void TPageShow::setPageSize(int n)
{
    // Zero or a negative size falls back to 100.
    m_pageSize = n > 0 ? n : 100;
}

QString TPageShow::keyExpr() const
{
    // The key column is "ID" unless a main id is set; it must be an integer column for the paging
    // filters.
    return m_mainId.isEmpty() ? QStringLiteral("ID") : m_mainId;
}

// " where <keyTest> and (<condition>)"; the condition is bracketed so that an OR inside
// it cannot escape the key range.
QString TPageShow::whereClause(const QString &keyTest) const
{
    // With keyTest "ID>50" and condition "a=1 or b=2" this gives " where ID>50 and (a=1 or b=2)".
    const QString &c = m_parts.condition;
    if (keyTest.isEmpty())
        return c.isEmpty() ? QString() : QStringLiteral(" where ") + c;
    if (c.isEmpty())
        return QStringLiteral(" where ") + keyTest;
    return QStringLiteral(" where ") + keyTest + QStringLiteral(" and (") + c + QLatin1Char(')');
}

void TPageShow::setCount(qint64 count)
{
    // Rounds up: 250 rows with a page size of 100 give 3 pages. A negative count is clamped to 0.
    m_allCount = int(qMax<qint64>(0, count));
    m_pageCount = m_allCount / m_pageSize + (m_allCount % m_pageSize ? 1 : 0);
    m_empty = m_allCount == 0;
}

QStringList TPageShow::countAndSums(const QString &itemsSeparatedByBar)
{
    QStringList items;
    // "金额|数量||" yields two items; empty and blank pieces are dropped.
    for (const QString &i : itemsSeparatedByBar.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (!i.trimmed().isEmpty())
            items << i.trimmed();
    }
    return countAndSums(items);
}

QStringList TPageShow::countAndSums(const QStringList &items)
{
    ensureParts();
    const QString k = keyExpr();
    const QString from = QStringLiteral(" from ") + m_parts.source + whereClause({});
    QString sql;
    // The figures come back as columns: 0 is Num, 1 is MaxID, 2 is MinID, and 3+i holds item i's
    // sum.
    if (items.isEmpty() && m_parts.condition.isEmpty()) {
        // Without a condition or sums, each figure has its own cheap plan: count(*) over the
        // smallest index, max and min straight from the key's index.
        sql = QStringLiteral("select (select count(*)%1) as Num,(select max(%2)%1) as MaxID,(select min(%2)%1) as MinID")
                  .arg(from, k);
    } else {
        QStringList sums;
        for (int i = 0; i < items.size(); ++i) {
            const QString item = items[i].trimmed();
            const QString expr = isExpressionItem(item) ? item : Dialect::ident(item);
            // Each sum is aliased SUM0, SUM1, … in item order.
            sums << QStringLiteral(" sum(%1) as SUM%2").arg(expr).arg(i);
        }
        sql = QStringLiteral("select count(*) as Num,max(%1) as MaxID,min(%1) as MinID").arg(k);
        if (!sums.isEmpty())
            sql += QLatin1Char(',') + sums.join(QLatin1Char(','));
        sql += from;
    }
    // The statement is kept in m_lastCountSql.
    m_lastCountSql = sql;
    QSqlQuery q = m_db.run(sql);
    QStringList out;
    // With no result row the count drops to 0, while m_maxId and m_minId keep their earlier
    // values.
    if (!q.next()) {
        setCount(0);
    } else {
        setCount(q.value(0).toLongLong());
        // A NULL max or min, as from an empty table, is stored as 0.
        m_maxId = isNullValue(q.value(1)) ? 0 : q.value(1).toLongLong();
        m_minId = isNullValue(q.value(2)) ? 0 : q.value(2).toLongLong();
    }
    for (int i = 0; i < items.size(); ++i) {
        if (m_empty) {
            // Money reads as money in the status bar, rows or none.
            out << (isMoneyItem(items[i]) ? QStringLiteral("0.00") : QStringLiteral("0"));
            continue;
        }
        // There is one output string per item, in the items' order. A query not positioned on a
        // row gives an invalid value, which is formatted as zero.
        const QVariant v = q.isValid() ? q.value(3 + i) : QVariant();
        if (isMoneyItem(items[i]))
            out << (isNullValue(v) ? QStringLiteral("0.00") : Money::fromVariant(v).toString());
        else
            out << plainNumber(v);
    }
    emit stateChanged();
    return out;
}

void TPageShow::loadEmpty()
{
    ensureParts();
    // Filtering on key = -1 returns the field list's columns, so the grid gets headers, but only
    // rows whose key is -1 can come back.
    const QString sql = QStringLiteral("select %1,%2 as %3 from %4 where %2=-1")
                            .arg(m_parts.fields, keyExpr(), kKeyAlias, m_parts.source);
    m_currentPage = 0;
    load(sql, m_parts.order);
}

void TPageShow::load(const QString &sql, const QString &order)
{
    m_lastPageSql = sql;
    m_lastPageOrder = order;
    QSqlQuery q = m_db.run(sql);
    const QSqlRecord rec = q.record();
    // Every page statement ends with the key alias, so the last column is the key and never
    // appears in the model.
    const int n = rec.count() - 1;   // the last column is the key
    QStringList columns;
    QVector<bool> numeric;
    for (int i = 0; i < n; ++i) {
        columns << rec.fieldName(i);
        // The numeric flag is taken from the driver's field type and is later used to choose
        // numeric comparison when sorting.
        numeric << isNumericType(rec.field(i).metaType().id());
    }
    QVector<QVector<QVariant>> rows;
    QVector<qint64> keys;
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        rows.push_back(std::move(row));
        keys.push_back(q.value(n).toLongLong());
    }
    // An empty result leaves m_firstKey and m_lastKey unchanged, so the bounds still describe the
    // last page that had rows.
    if (!keys.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(keys.cbegin(), keys.cend());
        m_firstKey = *lo;
        m_lastKey = *hi;
    }
    m_loadedRows = int(rows.size());
    m_model.setPage(columns, numeric, std::move(rows), std::move(keys), order);
    emit stateChanged();
}

void TPageShow::firstPage()
{
    if (m_empty)
        return loadEmpty();
    ensureParts();
    const QString k = keyExpr();
    // The lowest keys first, limited to one page.
    const QString sql = QStringLiteral("select %1,%2 as %3 from %4%5 order by %2 asc%6")
                            .arg(m_parts.fields, k, kKeyAlias, m_parts.source, whereClause({}),
                                 m_db.dialect().limitClause(m_pageSize));
    m_currentPage = 1;
    load(sql, m_parts.order);
}

void TPageShow::nextPage()
{
    if (m_empty)
        return loadEmpty();
    // Does nothing on the last page. Otherwise it fetches the keys just above the current page's
    // highest key.
    if (m_currentPage >= m_pageCount)
        return;
    ensureParts();
    const QString k = keyExpr();
    const QString sql = QStringLiteral("select %1,%2 as %3 from %4%5 order by %2 asc%6")
                            .arg(m_parts.fields, k, kKeyAlias, m_parts.source,
                                 whereClause(QStringLiteral("%1>%2").arg(k).arg(m_lastKey)),
                                 m_db.dialect().limitClause(m_pageSize));
    ++m_currentPage;
    load(sql, m_parts.order);
}

void TPageShow::priorPage()
{
    if (m_empty)
        return loadEmpty();
    // Does nothing on the first page. Sorting descending below the page's lowest key and limiting
    // to one page gives the page just before; the model then sorts it ascending again.
    if (m_currentPage <= 1)
        return;
    ensureParts();
    const QString k = keyExpr();
    const QString sql = QStringLiteral("select %1,%2 as %3 from %4%5 order by %2 desc%6")
                            .arg(m_parts.fields, k, kKeyAlias, m_parts.source,
                                 whereClause(QStringLiteral("%1<%2").arg(k).arg(m_firstKey)),
                                 m_db.dialect().limitClause(m_pageSize));
    --m_currentPage;
    load(sql, m_parts.order);
}

void TPageShow::lastPage()
{
    if (m_empty)
        return loadEmpty();
    ensureParts();
    const QString k = keyExpr();
    // The last page holds the remainder: 250 rows with a page size of 100 take the 50 highest
    // keys. With 200 rows the remainder is 0, so a full 100 is taken.
    const int rest = m_allCount % m_pageSize;
    const QString sql = QStringLiteral("select %1,%2 as %3 from %4%5 order by %2 desc%6")
                            .arg(m_parts.fields, k, kKeyAlias, m_parts.source, whereClause({}),
                                 m_db.dialect().limitClause(rest == 0 ? m_pageSize : rest));
    m_currentPage = m_pageCount;
    load(sql, m_parts.order);
}

void TPageShow::reloadCurrentPage()
{
    // Reruns the exact last statement, including its key bounds; a statement changed since then is
    // not used until a page move.
    if (m_lastPageSql.isEmpty())
        return;
    load(m_lastPageSql, m_lastPageOrder);
}

void TPageShow::reloadAfterDelete()
{
    // Acts only after every row of the page has been removed through removeRows.
    if (m_model.rowCount() > 0)
        return;
    // With 250 rows in pages of 100, deleting page 2 leaves 150 rows and 2 pages. Since that page
    // was not the last, the page becomes 1 and nextPage loads the keys above the deleted page's
    // highest key as page 2.
    const bool wasLast = m_currentPage >= m_pageCount;
    // The rows of the page are gone: they leave the count, so the page count and the
    // buttons stay right without counting again.
    setCount(qint64(m_allCount) - m_loadedRows);
    m_loadedRows = 0;
    if (m_empty) {
        m_currentPage = 0;
        m_model.clear();
        emit stateChanged();
        return;
    }
    if (!wasLast) {
        // The rows above the deleted ones now form this page.
        m_currentPage -= 1;
        nextPage();
    } else {
        // The last page vanished; the one before it is the new last page.
        m_currentPage = m_pageCount + 1;
        priorPage();
    }
}

} // namespace vt
