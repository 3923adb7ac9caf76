/*
 * Imports the rows of one sheet of an Excel workbook into a database table, and lists a workbook's
 * sheets, header captions and importable columns. The importer finds the header row among the
 * first rows, maps captions to table columns through the request's column map, and converts each
 * cell to its column's type. It then inserts, skips or updates rows by key fields inside one
 * transaction. A single bad cell or failed statement ends the import with that sheet row named and
 * nothing kept. Inserts are sent in blocks of rows; when a block fails, the sheet is read again
 * and the whole import is rerun one row per statement.
 */
#include "ExcelImport.h"
#include "QueryStatistics.h"
#include "ExcelReader.h"
#include "Money.h"
#include "RecordNumber.h"
#include "Schema.h"
#include "TextHelpers.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <cmath>
#include <memory>
#include <optional>

namespace vt {

namespace {

bool sameName(const QString &a, const QString &b)
{
    // Case-insensitive and ignores surrounding blanks, so a caption "  Name " matches the column
    // "name".
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool listHas(const QStringList &l, const QString &name)
{
    for (const QString &s : l)
        if (sameName(s, name))
            return true;
    return false;
}

// Column types of a table: the schema's where it knows the table, else what Qt reports.
QList<ColumnDef> tableColumns(const Database &db, const QString &table)
{
    QList<ColumnDef> out;
    const QStringList names = db.columns(table);
    // Returns null when the schema has no definition for the table; the Qt record is then the only
    // source of types.
    const TableDef *def = schema::table(table);
    QSqlRecord rec = db.handle().record(table);
    // Retries with the lower-cased name when the first lookup yields no fields.
    if (rec.isEmpty())
        rec = db.handle().record(table.toLower());
    for (const QString &n : names) {
        std::optional<ColType> t;
        // When several schema columns match the name apart from case, the last one's type is kept.
        if (def)
            for (const ColumnDef &c : def->columns)
                if (sameName(c.name, n))
                    t = c.type;
        if (!t) {
            // Qt types not listed, and fields the record lacks, fall back to Text.
            switch (rec.field(n).metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong: t = ColType::Integer; break;
            case QMetaType::Double: t = ColType::Number; break;
            case QMetaType::Bool: t = ColType::Boolean; break;
            case QMetaType::QDate: t = ColType::Date; break;
            case QMetaType::QDateTime: t = ColType::DateTime; break;
            case QMetaType::QByteArray: t = ColType::Binary; break;
            default: t = ColType::Text; break;
            }
        }
        out.append({n, *t});
    }
    return out;
}

// The type's word as shown in the bad-cell message; AutoNumber shares the word for integers.
QString typeWord(ColType t)
{
    switch (t) {
    case ColType::Integer:
    case ColType::AutoNumber: return QStringLiteral("整数");
    case ColType::Number: return QStringLiteral("数字");
    case ColType::Money: return QStringLiteral("金额");
    case ColType::Boolean: return QStringLiteral("是否值(是/否)");
    case ColType::Date: return QStringLiteral("日期");
    case ColType::DateTime: return QStringLiteral("日期时间");
    default: return QStringLiteral("内容");
    }
}

std::optional<double> parseNumber(const QString &text)
{
    // Accepts an optional sign, digits with an optional point or a leading point, and an optional
    // exponent: "12", "12.", ".5" and "-3e2" pass, while "1,000", "0x10" and inner spaces fail.
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    // Rejects overflowing exponents such as "1e999", whose conversion is not finite.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QDateTime parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    // A four-digit year, month and day separated by -, / or . (or the year and month characters),
    // an optional day character, then an optional time of hours, minutes and optional seconds
    // after a space or T.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const auto m = re.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // A well-formed text naming an impossible day returns an invalid value and is not tried as
        // a day number.
        if (!d.isValid())
            return {};
        if (m.captured(4).isEmpty())
            return QDateTime(d, QTime(0, 0));
        const QTime tm(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        return tm.isValid() ? QDateTime(d, tm) : QDateTime();
    }
    // Eight digits in a row are read as year, month and day; if that date is invalid the result is
    // invalid, with no fallback to a day number.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const auto c = compact.match(t);
    if (c.hasMatch()) {
        const QDate d(c.captured(1).toInt(), c.captured(2).toInt(), c.captured(3).toInt());
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    // A day number typed or stored as text.
    if (auto n = parseNumber(t))
        return ExcelSerialToDateTime(*n);
    return {};
}

// The bound value for one cell, or nullopt when the cell does not fit the column.
std::optional<QVariant> convertCell(const ExcelCell &cell, ColType type)
{
    // Whitespace-only text counts as empty for every type except Text and Memo, which keep it as
    // typed.
    const bool empty = cell.isEmpty() || (cell.type == ExcelCell::Type::Text && cell.text.trimmed().isEmpty()
                                          && type != ColType::Text && type != ColType::Memo);
    switch (type) {
    case ColType::Text:
    case ColType::Memo:
        // Text and Memo accept any cell and store its text form; length and forbidden characters
        // are checked by the caller.
        return QVariant(cell.toText());
    case ColType::Integer:
    case ColType::AutoNumber: {
        // An empty cell stores 0 in integer columns, 0.0 in number columns and false in boolean
        // ones, not NULL.
        if (empty)
            return QVariant(qint64(0));
        double d = 0;
        if (cell.type == ExcelCell::Type::Number || cell.type == ExcelCell::Type::Boolean) {
            d = cell.number;
        } else if (cell.type == ExcelCell::Type::Text) {
            auto n = parseNumber(cell.text);
            if (!n)
                return std::nullopt;
            d = *n;
        } else {
            return std::nullopt;
        }
        // INTEGER is 32 bits on PostgreSQL: both databases take the same range.
        if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
            return std::nullopt;
        return QVariant(static_cast<qint64>(d));
    }
    case ColType::Number: {
        if (empty)
            return QVariant(0.0);
        // Quantities and counts: beyond 1e15 a double no longer holds every whole number.
        std::optional<double> n;
        if (cell.type == ExcelCell::Type::Number || cell.type == ExcelCell::Type::Boolean)
            n = cell.number;
        else if (cell.type == ExcelCell::Type::Text)
            n = parseNumber(cell.text);
        // The bound is exclusive: 999999999999999 passes, 1e15 fails.
        if (!n || !std::isfinite(*n) || std::fabs(*n) >= 1e15)
            return std::nullopt;
        return QVariant(*n);
    }
    case ColType::Money: {
        if (empty)
            return Money().toVariant();
        // Boolean cells are not accepted here, unlike in the integer and number branches.
        if (cell.type == ExcelCell::Type::Number && std::fabs(cell.number) < 1e15)
            return Money::fromDouble(cell.number).toVariant();
        if (cell.type == ExcelCell::Type::Text)
            if (auto m = Money::parse(cell.text))
                return m->toVariant();
        return std::nullopt;
    }
    case ColType::Boolean: {
        if (empty)
            return QVariant(false);
        if (cell.type == ExcelCell::Type::Boolean)
            return QVariant(cell.number != 0);
        // Lower-cased first, so "TRUE", "Yes" and "Y" are accepted as well.
        const QString t = cell.toText().trimmed().toLower();
        if (t == QStringLiteral("是") || t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes")
            || t == QLatin1String("y"))
            return QVariant(true);
        if (t == QStringLiteral("否") || t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")
            || t == QLatin1String("n"))
            return QVariant(false);
        return std::nullopt;
    }
    case ColType::Date:
    case ColType::DateTime: {
        // An empty date stores a null value, which the key condition turns into IS NULL.
        if (empty)
            return QVariant();
        QDateTime dt;
        if (cell.type == ExcelCell::Type::Number)
            dt = cell.isDate && cell.dateTime.isValid() ? cell.dateTime : ExcelSerialToDateTime(cell.number);
        else if (cell.type == ExcelCell::Type::Text)
            dt = parseDateText(cell.text);
        if (!dt.isValid())
            return std::nullopt;
        // Stored as text, formatted by the project's date helpers.
        return QVariant(type == ColType::Date ? dateText(dt.date()) : dateTimeText(dt));
    }
    case ColType::Binary:
        // Binary columns never take a cell value; such columns are also left out of the targets.
        break;
    }
    return std::nullopt;
}

// One mapped column: the index of the sheet column it is read from, and the table column's name
// and type.
struct Target {
    int sheetColumn;
    QString column;   // as the database spells it
    ColType type;
};

ExcelImportResult failure(const QString &message)
{
    ExcelImportResult r;
    r.message = message;
    return r;
}

// What the reader said, for the user: its bound when one was reached, else that the file
// cannot be read.
QString unreadable(const QString &readerError)
{
    // Messages the reader marks as a limit reach the user unchanged; every other read error
    // becomes one generic message.
    return excellimit::isLimit(readerError) ? readerError : importmsg::kUnreadable;
}

// The rows of a sheet after its header row. A title (merged or not) and blank lines may
// stand above the header: of the first kHeaderSearchRows rows, the header is the first
// that names the most known columns; when none names any, the first of the widest rows.
class SheetRows {
public:
    static constexpr int kHeaderSearchRows = 10;

    explicit SheetRows(ExcelWorkbook &wb) : m_wb(wb) {}

    // Returns false only when the sheet has no rows at all. Rows above the chosen header are
    // dropped; the rows after it, up to the tenth, are buffered for next(). headers keeps empty
    // captions so its indexes line up with cell positions.
    bool readHeader(const QStringList &known, QStringList *headers)
    {
        QList<ExcelRow> lead;
        ExcelRow row;
        while (lead.size() < kHeaderSearchRows && m_wb.nextRow(row))
            lead << row;
        if (lead.isEmpty())
            return false;
        int best = 0, bestScore = -1, widest = 0, widestCount = -1;
        for (int i = 0; i < lead.size(); ++i) {
            int score = 0, count = 0;
            for (const ExcelCell &c : lead.at(i).cells) {
                const QString t = c.toText().trimmed();
                if (t.isEmpty())
                    continue;
                ++count;
                score += listHas(known, t) ? 1 : 0;
            }
            // Strictly greater, so ties keep the earliest row: a title with one unknown word, then
            // a row naming five captions of which three are known, makes the second row the
            // header.
            if (score > bestScore) {
                best = i;
                bestScore = score;
            }
            if (count > widestCount) {
                widest = i;
                widestCount = count;
            }
        }
        // When no row names a known column, the row with the most non-empty cells wins, again the
        // earliest on a tie.
        const int header = bestScore > 0 ? best : widest;
        for (const ExcelCell &c : lead.at(header).cells)
            headers->append(c.toText().trimmed());
        m_pending = lead.mid(header + 1);
        return true;
    }
    bool next(ExcelRow &row)
    {
        // Buffered rows come first, then the workbook continues from where the header search
        // stopped.
        if (!m_pending.isEmpty()) {
            row = m_pending.takeFirst();
            return true;
        }
        return m_wb.nextRow(row);
    }

private:
    ExcelWorkbook &m_wb;
    QList<ExcelRow> m_pending;
};

// A number Excel keeps to 15 significant digits: from 10^15 on, its last digits are lost
// (an 18-digit ID typed as a number), so no column can take it as it was typed.
bool digitsLost(const ExcelCell &cell)
{
    // Date cells are excluded: their number is a day count, not a typed value.
    return cell.type == ExcelCell::Type::Number && !cell.isDate && std::isfinite(cell.number) && std::fabs(cell.number) >= 1e15;
}

// Such a number as Excel shows it: its first 15 digits, then zeros.
QString excelShown(double v)
{
    // Fourteen decimals in scientific form give fifteen significant digits before the exponent.
    const QString e = QString::number(std::fabs(v), 'e', 14);   // "1.10101198812312e+17"
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(at).remove(QLatin1Char('.'));
    const int exponent = e.mid(at + 1).toInt();
    // With "1.23456789012345e+17" the digits are "123456789012345" and the exponent 17 asks for 18
    // digits, so three zeros are appended: "123456789012345000".
    if (exponent + 1 > digits.size())
        digits += QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    return (v < 0 ? QStringLiteral("-") : QString()) + digits;
}

// Names a sheet's captions can match: the table's columns and the captions mapped.
QStringList knownCaptions(const QStringList &columns, const QMap<QString, QString> &columnMap)
{
    // Duplicates are harmless: the header search only asks whether a caption is in the list.
    return columns + columnMap.keys();
}

} // namespace

QStringList ExcelSheetNames(const QString &fileName, QString *message)
{
    QString err;
    auto wb = ExcelWorkbook::open(fileName, &err);
    // A workbook that opens but has no sheets is reported as unreadable too.
    if (!wb || wb->sheetNames().isEmpty()) {
        if (message)
            *message = unreadable(err);
        return {};
    }
    return wb->sheetNames();
}

QStringList ExcelSheetHeaders(const QString &fileName, const QString &sheet, QString *message, const QStringList &known)
{
    QString err;
    auto wb = ExcelWorkbook::open(fileName, &err);
    if (!wb) {
        if (message)
            *message = unreadable(err);
        return {};
    }
    QStringList headers;
    // An unknown sheet name yields an empty list, with the no-sheet message unless the reader hit
    // a limit.
    if (!wb->openSheet(wb->sheetIndex(sheet), &err)) {
        if (message)
            *message = excellimit::isLimit(err) ? err : importmsg::kNoSheet;
        return {};
    }
    SheetRows rows(*wb);
    rows.readHeader(known, &headers);
    // The header is still returned when a limit was reached while reading the first rows; the
    // message then carries the limit.
    if (message && excellimit::isLimit(wb->error()))
        *message = wb->error();
    return headers;
}

QStringList ExcelImportableColumns(const Database &db, const ExcelImportSettings &settings)
{
    QStringList out;
    // Same filters as the mapping in ImportFromExcel: auto-number, binary and excluded columns are
    // never filled from a sheet.
    for (const ColumnDef &c : tableColumns(db, settings.table))
        if (c.type != ColType::AutoNumber && c.type != ColType::Binary && !listHas(settings.excludedFields, c.name))
            out << c.name;
    return out;
}

ExcelImportResult ImportFromExcel(Database &db, const ExcelImportSettings &settings, const ExcelImportRequest &request,
                                  const ExcelProgress &progress)
{
    // Without a permission callback the import is allowed.
    if (const OpResult allowed = settings.permission ? settings.permission() : OpResult::success(); !allowed)
        return failure(allowed.message);
    const QString table = settings.table.trimmed();
    if (table.isEmpty())
        return failure(importmsg::kNoTable);
    if (!db.tableExists(table))
        return failure(importmsg::kNoSuchTable.arg(table));

    QString readError;
    auto wb = ExcelWorkbook::open(request.fileName, &readError);
    if (!wb)
        return failure(unreadable(readError));
    // Checked after the workbook opens, so an unreadable file is reported before a missing sheet
    // name.
    if (request.sheet.trimmed().isEmpty())
        return failure(importmsg::kNoSheet);
    const int sheet = wb->sheetIndex(request.sheet.trimmed());
    if (sheet < 0)
        return failure(importmsg::kNoSheet);
    if (!wb->openSheet(sheet, &readError))
        return failure(excellimit::isLimit(readError) ? readError : importmsg::kNoSheet);

    const QList<ColumnDef> columns = tableColumns(db, table);
    QStringList columnNames;
    for (const ColumnDef &c : columns)
        columnNames << c.name;
    const QStringList known = knownCaptions(columnNames, request.columnMap);
    auto rows = std::make_unique<SheetRows>(*wb);
    QStringList headers;
    ExcelRow first;
    // A sheet with a header but no row after it is reported as empty, unless the reader recorded
    // an error.
    if (!rows->readHeader(known, &headers) || !rows->next(first)) {
        if (!wb->error().isEmpty())
            return failure(unreadable(wb->error()));
        return failure(importmsg::kEmptySheet);
    }

    // Sheet columns → table columns.
    QList<Target> targets;
    for (int i = 0; i < headers.size(); ++i) {
        const QString h = headers.at(i);
        if (h.isEmpty())
            continue;
        QString wanted = h;
        // All map entries are tried; when two keys match the caption, the later one decides the
        // column.
        for (auto it = request.columnMap.cbegin(); it != request.columnMap.cend(); ++it)
            if (sameName(it.key(), h))
                wanted = it.value();
        if (wanted.trimmed().isEmpty() || listHas(settings.excludedFields, wanted))
            continue;
        for (const ColumnDef &c : columns) {
            if (!sameName(c.name, wanted) || c.type == ColType::AutoNumber || c.type == ColType::Binary)
                continue;
            bool taken = false;
            for (const Target &t : targets)
                taken = taken || sameName(t.column, c.name);
            // The first sheet column that reaches a table column keeps it; later captions mapping
            // to the same column are ignored.
            if (!taken)
                targets.append({i, c.name, c.type});
        }
    }
    auto mapped = [&](const QString &name) {
        for (int k = 0; k < targets.size(); ++k)
            if (sameName(targets.at(k).column, name))
                return k;
        return -1;
    };

    for (const QString &f : settings.requiredFields)
        if (!f.trimmed().isEmpty() && mapped(f) < 0)
            return failure(importmsg::kMissingRequired.arg(table, f.trimmed()));
    const QString numberColumn = settings.numberColumn.trimmed();
    // The numbering column must exist in the table but need not be in the sheet; when it is not
    // mapped, no numbers are generated.
    if (!numberColumn.isEmpty() && !db.columnExists(table, numberColumn))
        return failure(importmsg::kNoNumberColumn.arg(numberColumn, table));

    QList<int> keys;
    if (request.mode != ExcelImportMode::AddAll) {
        QStringList chosen;
        for (const QString &k : request.keyFields)
            if (!k.trimmed().isEmpty())
                chosen << k.trimmed();
        if (chosen.isEmpty())
            return failure(importmsg::kNoKeys);
        // Key fields that no sheet column fills are dropped silently; only when none remains is
        // the import refused.
        for (const QString &k : chosen) {
            const int m = mapped(k);
            if (m >= 0 && !keys.contains(m))
                keys << m;
        }
        if (keys.isEmpty())
            return failure(importmsg::kKeysNotInSheet);
    }
    // Checked after the keys, so in the key modes a sheet without common columns is reported as
    // missing keys.
    if (targets.isEmpty())
        return failure(importmsg::kNoCommonColumns.arg(table));
    const int numberTarget = numberColumn.isEmpty() ? -1 : mapped(numberColumn);

    // Statements, prepared once and bound per row.
    const QString tableSql = Dialect::ident(table);
    QStringList colSql, marks, sets;
    for (const Target &t : targets) {
        colSql << Dialect::ident(t.column);
        marks << QStringLiteral("?");
        sets << Dialect::ident(t.column) + QStringLiteral("=?");
    }
    QVariantList insertExtras;
    // A default is used only when the sheet does not fill that column and the table has it; the
    // values go after the sheet's in every insert and are never used by updates.
    for (auto it = settings.insertDefaults.cbegin(); it != settings.insertDefaults.cend(); ++it) {
        const bool inSheet = std::any_of(targets.cbegin(), targets.cend(), [&](const Target &t) {
            return t.column.compare(it.key(), Qt::CaseInsensitive) == 0;
        });
        if (inSheet || !db.columnExists(table, it.key()))
            continue;
        colSql << Dialect::ident(it.key());
        marks << QStringLiteral("?");
        insertExtras << it.value();
    }
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tableSql, colSql.join(QLatin1Char(',')),
                                                                                    marks.join(QLatin1Char(',')));
    // A key without a value (an empty date) matches rows without one.
    auto keyCondition = [&](const QVariantList &values) {
        QStringList parts;
        for (int k : keys)
            parts << Dialect::ident(targets.at(k).column)
                    + (values.at(k).isNull() ? QStringLiteral(" IS NULL") : QStringLiteral("=?"));
        return parts.join(QStringLiteral(" AND "));
    };
    auto keyBinds = [&](const QVariantList &values) {
        QVariantList b;
        for (int k : keys)
            if (!values.at(k).isNull())
                b << values.at(k);
        return b;
    };
    // An estimate that counts every row but one as data; -1 tells the progress callback the total
    // is unknown.
    const qint64 total = wb->rowCountHint() > 0 ? wb->rowCountHint() - 1 : -1;
    // Inserts go to the database a block of rows per statement (a round trip per block, not
    // per row). A block that fails is not taken apart: the whole pass runs again a row per
    // statement, which names the failing row as before.
    struct BlockFailed {};
    auto pass = [&](bool batched) -> ExcelImportResult {
        ExcelImportResult result;
        int sheetRow = -1;
        try {
            Transaction tx(db);
            // Declared after the transaction: statements end before it rolls back.
            QHash<QString, std::shared_ptr<QSqlQuery>> prepared;
            auto statement = [&](const QString &sql) {
                auto it = prepared.find(sql);
                if (it != prepared.end())
                    return it.value();
                auto q = std::make_shared<QSqlQuery>(db.query());
                if (!q->prepare(sql))
                    throw DbError(q->lastError(), sql);
                prepared.insert(sql, q);
                return q;
            };
            auto exec = [&](const QString &sql, const QVariantList &binds) {
                auto q = statement(sql);
                for (int i = 0; i < binds.size(); ++i)
                    q->bindValue(i, binds.at(i));
                if (!q->exec())
                    throw DbError(q->lastError(), sql);
                return q;
            };
            // Rows waiting for the next block insert, with their keys (a later row's key
            // statement must see them) and their count.
            const int insertWidth = int(colSql.size());
            // About 8000 bound values per block, at most 256 rows: with 10 columns that is 256
            // rows, with 50 columns 160, and with over 8000 columns a single row.
            const int blockRows = batched ? std::max(1, std::min(256, 8000 / std::max(1, insertWidth))) : 1;
            QVariantList pending;
            int pendingRows = 0;
            QSet<QString> pendingKeys;
            auto keyText = [&](const QVariantList &values) {
                QString t;
                for (int k : keys)
                    t += (values.at(k).isNull() ? QStringLiteral("\x01") : values.at(k).toString()) + QChar(u'\x1f');
                return t;
            };
            auto blockSql = [&](int rows) {
                QStringList tuples;
                const QString tuple = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
                for (int i = 0; i < rows; ++i)
                    tuples << tuple;
                return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(tableSql, colSql.join(QLatin1Char(',')),
                                                                            tuples.join(QLatin1Char(',')));
            };
            auto flush = [&] {
                if (pendingRows == 0)
                    return;
                try {
                    // A one-row remainder reuses the single-row statement instead of preparing
                    // another.
                    exec(pendingRows == 1 ? insertSql : blockSql(pendingRows), pending);
                } catch (const DbError &) {
                    // Rethrown as a type the pass's own handler does not catch, so it reaches the
                    // outer retry instead of being reported as a row failure.
                    throw BlockFailed{};
                }
                pending.clear();
                pendingRows = 0;
                pendingKeys.clear();
            };
            auto insert = [&](const QVariantList &values) {
                // Unbatched, each insert runs at once, so a failure is caught below with the
                // current sheet row.
                if (!batched) {
                    exec(insertSql, values + insertExtras);
                    return;
                }
                pending << values << insertExtras;
                ++pendingRows;
                if (!keys.isEmpty())
                    pendingKeys.insert(keyText(values));
                if (pendingRows >= blockRows)
                    flush();
            };
            ExcelRow row = first;
            bool have = true;
            while (have) {
                // The row number shown to the user is one more than the reader's index.
                sheetRow = row.index + 1;
                ++result.rows;
                QVariantList values;
                bool anyValue = false;
                for (const Target &t : targets) {
                    static const ExcelCell none;
                    const ExcelCell &cell = t.sheetColumn < row.cells.size() ? row.cells.at(t.sheetColumn) : none;
                    // Only mapped cells count: a row whose filled cells lie only in unmapped
                    // columns is skipped.
                    anyValue = anyValue || !cell.isEmpty();
                    // Checks run per cell in this order: lost digits, forbidden characters,
                    // over-long text (Text columns only, not Memo), failed conversion, then
                    // negatives; the first failure ends the whole import.
                    if (digitsLost(cell)) {
                        result.failedRow = sheetRow;
                        result.failedColumn = t.column;
                        result.message = importmsg::kBadFormat + QLatin1Char('\n')
                            + importmsg::kCellDigitsLost.arg(sheetRow).arg(headers.at(t.sheetColumn), excelShown(cell.number));
                        return result;   // the transaction rolls back
                    }
                    const auto v = convertCell(cell, t.type);
                    if (v && (t.type == ColType::Text || t.type == ColType::Memo) && HasForbiddenChars(v->toString())) {
                        result.failedRow = sheetRow;
                        result.failedColumn = t.column;
                        result.message = importmsg::kBadFormat + QLatin1Char('\n')
                            + importmsg::kCellControlChars.arg(sheetRow).arg(headers.at(t.sheetColumn));
                        return result;   // the transaction rolls back
                    }
                    if (v && t.type == ColType::Text && schema::textLength(v->toString()) > schema::kTextLength) {
                        result.failedRow = sheetRow;
                        result.failedColumn = t.column;
                        result.message = importmsg::kBadFormat + QLatin1Char('\n')
                            + importmsg::kCellTooLong.arg(sheetRow).arg(headers.at(t.sheetColumn)).arg(schema::kTextLength);
                        return result;   // the transaction rolls back
                    }
                    if (!v) {
                        result.failedRow = sheetRow;
                        result.failedColumn = t.column;
                        result.message = importmsg::kBadFormat + QLatin1Char('\n')
                            + importmsg::kBadCell.arg(sheetRow).arg(headers.at(t.sheetColumn), cell.toText(), typeWord(t.type));
                        return result;   // the transaction rolls back
                    }
                    if (settings.nonNegativeFields.contains(t.column, Qt::CaseInsensitive)
                        && (t.type == ColType::Money ? Money::fromVariant(*v).isNegative() : v->toDouble() < 0)) {
                        result.failedRow = sheetRow;
                        result.failedColumn = t.column;
                        result.message = importmsg::kBadFormat + QLatin1Char('\n')
                            + importmsg::kCellNegative.arg(sheetRow).arg(headers.at(t.sheetColumn));
                        return result;   // the transaction rolls back
                    }
                    values << *v;
                }
                if (!anyValue) {
                    ++result.skipped;
                } else {
                    if (numberTarget >= 0 && values.at(numberTarget).toString().trimmed().isEmpty()) {
                        // Pending rows are written first so the generated number takes them into
                        // account.
                        flush();   // the next number counts the rows inserted so far
                        values[numberTarget] = NextRecordNumber(db, table, targets.at(numberTarget).column, settings.numberStart,
                                                                settings.numberWidth, settings.numberPrefix,
                                                                settings.numberPattern, QString(), request.now);
                    }
                    const QString cond = keys.isEmpty() ? QString() : keyCondition(values);
                    if (!keys.isEmpty() && pendingKeys.contains(keyText(values)))
                        flush();
                    bool exists = false;
                    switch (request.mode) {
                    case ExcelImportMode::AddAll:
                        insert(values);
                        ++result.inserted;
                        break;
                    case ExcelImportMode::AddNew:
                    {
                        auto q = exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(tableSql, cond), keyBinds(values));
                        exists = q->next();
                        // Releases the result so the cached statement can be executed again for
                        // the next row.
                        q->finish();
                    }
                        if (exists) {
                            ++result.skipped;
                        } else {
                            insert(values);
                            ++result.inserted;
                        }
                        break;
                    case ExcelImportMode::UpdateExisting:
                    case ExcelImportMode::AddOrUpdate: {
                        auto q = exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tableSql, sets.join(QLatin1Char(',')), cond),
                                      values + keyBinds(values));
                        // When the keys match several table rows all are updated and all are
                        // counted.
                        const int n = q->numRowsAffected();
                        if (n > 0)
                            result.updated += n;
                        else if (request.mode == ExcelImportMode::AddOrUpdate) {
                            insert(values);
                            ++result.inserted;
                        } else {
                            ++result.skipped;
                        }
                        break;
                    }
                    }
                }
                // Asked every 256 rows; declining returns before the commit, so nothing imported
                // is kept.
                if (progress && (result.rows % 256) == 0 && !progress(result.rows, total))
                    return failure(importmsg::kCancelled);
                have = rows->next(row);
            }
            // A read error in the middle of the sheet also discards every row imported so far.
            if (!wb->error().isEmpty())
                return failure(unreadable(wb->error()));
            flush();
            // Prepared statements are released before the commit.
            prepared.clear();
            tx.commit();
        } catch (const DbError &e) {
            result.failedRow = sheetRow;
            // A failure to begin or commit is not tied to a row, so its message is shown alone.
            result.message = e.sql() == QLatin1String("BEGIN") || e.sql() == QLatin1String("COMMIT")
                ? e.message()
                : importmsg::kRowFailed.arg(sheetRow).arg(e.message());
            return result;
        } catch (const RecordNumberError &e) {
            result.failedRow = sheetRow;
            result.failedColumn = numberColumn;
            result.message = importmsg::kRowFailed.arg(sheetRow).arg(e.message());
            return result;
        }
        return result;
    };

    std::optional<ExcelImportResult> done;
    try {
        done = pass(true);
    } catch (const BlockFailed &) {
        // The transaction is rolled back: read the sheet again from its first data row.
        rows.reset();
        // The consumed rows cannot be read again through SheetRows, so the workbook is opened anew
        // and its header found again before the unbatched pass.
        wb = ExcelWorkbook::open(request.fileName, &readError);
        QStringList again;
        if (!wb || !wb->openSheet(sheet))
            return failure(unreadable(readError));
        rows = std::make_unique<SheetRows>(*wb);
        if (!rows->readHeader(known, &again) || !rows->next(first))
            return failure(importmsg::kUnreadable);
        done = pass(false);
    }
    ExcelImportResult result = *done;
    // A pass that set a failing row or a message, including a cancellation, is returned as it is.
    if (result.failedRow >= 0 || !result.message.isEmpty())
        return result;
    // Statistics are refreshed only when the table actually changed.
    if (result.inserted + result.updated > 0)
        statistics::refreshAfterBulk(db, {table});
    if (progress)
        progress(result.rows, total);
    result.ok = true;
    result.message = importmsg::kDone;
    return result;
}

} // namespace vt
