/*
 * Exports rows from an ExcelRowSource to an .xlsx file, either as a new workbook written with
 * libxlsxwriter or as one more sheet added to an existing workbook by rewriting its zip package
 * with minizip. ExportToExcel picks the columns and refuses .xls targets and files in use. It then
 * builds the result in file + ".tmp" and moves it over the target with replaceWith only when
 * everything has succeeded, keeping the old file as ".bak". Both paths hand a SheetSink to
 * writeRows, which turns column kinds into numbers, dates or text. The append path reads and
 * checks the whole package first, edits only the content types, workbook, relationships and
 * styles, and copies every other entry's compressed bytes unchanged.
 */
#include "ExcelExport.h"
#include "Dialect.h"
#include "ExcelReader.h"
#include "Money.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

namespace vt {

// ---- export

ExcelTargetCheck CheckExcelTarget(const QString &fileName, bool appendToExisting)
{
    // Starts from the caller's wish to append; that wish is dropped, with a notice, when there is
    // no file to append to.
    ExcelTargetCheck c;
    const bool exists = QFileInfo::exists(fileName);
    c.append = appendToExisting;
    if (appendToExisting && !exists) {
        c.notice = excelmsg::kNoFileToAppend;
        c.append = false;
    }
    // Overwrite needs confirming only when a new workbook would replace a file that already
    // exists; appending never asks.
    c.askOverwrite = !c.append && exists;
    return c;
}

// Builds "title(yyyy-MM-dd).xlsx" from the given day; the title is used exactly as given.
QString DefaultExcelFileName(const QString &title, const QDate &today)
{
    return title + QLatin1Char('(') + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(").xlsx");
}

namespace {

// A chosen column together with its position in the source's column list, which is the index later
// passed to ExcelRowSource::value.
struct Chosen {
    int index;
    ExcelColumn column;
};

// Fills out with the columns to export and returns false when a named field does not exist or no
// column remains. With no fields listed, every column is taken in source order except excluded and
// Binary ones. With a list, the list's order is kept, exclusions are not applied, and Binary
// columns are dropped silently.
bool chooseColumns(const QList<ExcelColumn> &all, const ExcelExportOptions &o, QList<Chosen> &out)
{
    // Matches case-insensitively after trimming the requested name; the first column with that
    // name wins, and -1 means it is absent.
    auto find = [&](const QString &name) {
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i).name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    auto excluded = [&](const QString &name) {
        for (const QString &e : o.excludedFields)
            if (e.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (o.fields.isEmpty()) {
        for (int i = 0; i < all.size(); ++i)
            if (!excluded(all.at(i).name) && all.at(i).kind != ExcelKind::Binary)
                out.append({i, all.at(i)});
    } else {
        for (const QString &f : o.fields) {
            const int i = find(f);
            // One unknown field name fails the whole export rather than exporting fewer columns.
            if (i < 0)
                return false;
            if (all.at(i).kind != ExcelKind::Binary)
                out.append({i, all.at(i)});
        }
    }
    // A field list that named only Binary columns also fails here.
    return !out.isEmpty();
}

// Only the extension is checked; the file's contents are never opened.
bool isLegacyXls(const QString &file)
{
    return file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive);
}

// Another program holds the file open for writing (LibreOffice leaves a lock file beside
// it), or it may not be written: a file marked read-only (also when we run as root, who
// may write anything) or a folder that takes no new file.
bool fileInUse(const QString &file)
{
    const QFileInfo fi(file);
    // The lock file is checked first, so a lock beside a file that does not exist yet still counts
    // as in use.
    if (QFileInfo::exists(fi.dir().filePath(QStringLiteral(".~lock.") + fi.fileName() + QLatin1Char('#'))))
        return true;
    // A missing file cannot be in use, and the folder check below applies only to existing files.
    if (!fi.exists())
        return false;
    // Any one of three refusals is enough: the file is not writable for this process, it lacks the
    // owner-write bit, or its folder is not writable.
    return !fi.isWritable() || !(fi.permissions() & QFileDevice::WriteOwner) || !QFileInfo(fi.absolutePath()).isWritable();
}

QString sheetName(const QString &title, const QStringList &taken)
{
    QString n = title;
    static const QString bad = QStringLiteral("[]:*?/\\");
    for (QChar &c : n)
        if (bad.contains(c))
            c = QLatin1Char('_');
    while (n.startsWith(QLatin1Char('\'')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('\'')))
        n.chop(1);
    n = n.trimmed().left(31);
    // An empty result falls back to "Sheet" plus one more than the number of taken names, e.g.
    // "Sheet4" when three names are taken; that name still goes through the duplicate check.
    if (n.isEmpty())
        n = QStringLiteral("Sheet%1").arg(taken.size() + 1);
    QString candidate = n;
    for (int k = 2; taken.contains(candidate, Qt::CaseInsensitive); ++k) {
        const QString suffix = QStringLiteral("(%1)").arg(k);
        // The base is shortened so that base plus suffix stays within 31 characters: with suffix
        // "(12)", only the first 27 characters of the base remain.
        candidate = n.left(31 - suffix.size()) + suffix;
    }
    return candidate;
}

QString boolText(const QVariant &v)
{
    const QString s = v.toString().trimmed().toLower();
    // "true", "1" and "是" count as yes, and so does anything QVariant::toBool accepts; everything
    // else becomes "否".
    const bool b = s == QLatin1String("true") || s == QLatin1String("1") || s == QStringLiteral("是") || v.toBool();
    return b ? QStringLiteral("是") : QStringLiteral("否");
}

// Approximates the column width a string needs: each UTF-16 unit at or above 0x2E80 counts as two
// characters and all others count as one, so "ab" is 2.
int displayWidth(const QString &s)
{
    int w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

// Calls the progress callback only on every 256th row, so the callback does not run once per row;
// writeRows turns a false return into a cancellation.
class ProgressTicker {
public:
    ProgressTicker(const ExcelProgress &p, qint64 total) : m_p(p), m_total(total) {}
    bool tick(qint64 done)
    {
        // An empty callback never cancels. A count that is not a multiple of 256 skips the call:
        // done 512 calls it, 513 does not.
        if (!m_p || (done % 256) != 0)
            return true;
        return m_p(done, m_total);
    }
    // Reports the final count even when it is not a multiple of 256.
    bool finish(qint64 done) { return !m_p || m_p(done, m_total); }

private:
    // Held by reference, so the ExcelProgress passed in must outlive the ticker; the ticker local
    // to writeRows meets this.
    const ExcelProgress &m_p;
    qint64 m_total;
};

// Where the rows of an export go: a sheet of a new workbook, or a sheet added to an
// existing one. Widths come first, then the header, then the rows in order.
class SheetSink {
public:
    // Number formats that each sink maps to its own styles: None writes a plain number, and the
    // others use the 0.00, yyyy-mm-dd and yyyy-mm-dd hh:mm:ss formats.
    enum class Format { None, Money, Date, DateTime };
    virtual ~SheetSink() = default;
    virtual void width(int col, int chars) = 0;
    virtual void header(int col, const QString &text) = 0;
    virtual void text(qint64 row, int col, const QString &text) = 0;
    virtual void number(qint64 row, int col, double value, Format format) = 0;
    // False once the sink can no longer write; writeRows checks it after each row.
    virtual bool ok() const = 0;
};

// The one place where a column's kind decides how its values are written.
OpResult writeRows(ExcelRowSource &src, const QList<Chosen> &cols, SheetSink &sink, const ExcelProgress &progress)
{
    // 16384 columns and 1048576 rows are the xlsx sheet limits. The header takes one row, so a
    // source hinting 1048576 data rows is refused before any output.
    if (cols.size() > 16384)
        return OpResult::fail(excelmsg::kXlsxTooLarge);
    // sizeHint serves only the early check and the progress total; the row loop enforces the limit
    // again on the real count.
    const qint64 total = src.sizeHint();
    if (total >= 1048576)
        return OpResult::fail(excelmsg::kXlsxTooLarge);
    QString err;
    // The source is started only after the size checks, so a too-large export fails without
    // starting it.
    if (!src.start(&err))
        return OpResult::fail(excelmsg::kBadArguments + QLatin1Char('\n') + err);
    // Widths come before the header, as SheetSink requires. A width is the caption's display width
    // plus 2, at least 12 for dates and 20 for date-times, clamped to 8..50: caption "Amount"
    // gives 8, and a Date column named "Due" gives 12.
    for (int c = 0; c < cols.size(); ++c) {
        int w = displayWidth(cols.at(c).column.caption()) + 2;
        const ExcelKind k = cols.at(c).column.kind;
        if (k == ExcelKind::Date)
            w = qMax(w, 12);
        else if (k == ExcelKind::DateTime)
            w = qMax(w, 20);
        sink.width(c, qBound(8, w, 50));
    }
    for (int c = 0; c < cols.size(); ++c)
        sink.header(c, cols.at(c).column.caption());

    ProgressTicker ticker(progress, total);
    // Row 0 holds the header, so the first data row is row 1.
    qint64 row = 0;
    while (src.next()) {
        // The header is counted too: the data row that would land on index 1048576 (the 1048577th
        // sheet row) aborts the export, even when sizeHint said less.
        if (++row >= 1048576)
            return OpResult::fail(excelmsg::kXlsxTooLarge);
        for (int c = 0; c < cols.size(); ++c) {
            const QVariant v = src.value(cols.at(c).index);
            // Null or invalid values leave the cell empty instead of writing an empty string.
            if (v.isNull() || !v.isValid())
                continue;
            switch (cols.at(c).column.kind) {
            case ExcelKind::Money:
                // Money passes through Money::fromVariant before becoming a double, then takes the
                // money format.
                sink.number(row, c, Money::fromVariant(v).toDouble(), SheetSink::Format::Money);
                break;
            case ExcelKind::Number:
            case ExcelKind::Integer: {
                bool ok = false;
                const double d = v.toDouble(&ok);
                // Text that does not parse, NaN and infinities are written as text so nothing is
                // lost; "12a", for example, becomes a string cell.
                if (ok && std::isfinite(d))
                    sink.number(row, c, d, SheetSink::Format::None);
                else
                    sink.text(row, c, v.toString());
                break;
            }
            case ExcelKind::Date:
            case ExcelKind::DateTime: {
                const bool withTime = cols.at(c).column.kind == ExcelKind::DateTime;
                // A Date column drops any time of day by rebuilding the value at midnight.
                const QDateTime dt = withTime ? variantToDateTime(v) : QDateTime(variantToDate(v), QTime(0, 0));
                // Only years 1900 through 9999 become serial numbers; values outside that range,
                // and unreadable ones, are written as their text.
                if (dt.isValid() && dt.date().year() >= 1900 && dt.date().year() <= 9999)
                    sink.number(row, c, ExcelDateTimeToSerial(dt), withTime ? SheetSink::Format::DateTime : SheetSink::Format::Date);
                else
                    sink.text(row, c, v.toString());
                break;
            }
            case ExcelKind::Boolean: sink.text(row, c, boolText(v)); break;
            case ExcelKind::Text:
            case ExcelKind::Binary: sink.text(row, c, v.toString()); break;
            }
        }
        // Cancellation is checked after every row, but because of the ticker the callback is
        // consulted only every 256th row.
        if (!ticker.tick(row))
            return OpResult::fail(excelmsg::kCancelled);
        // A sink failure yields the write error with an empty file name; callers recognise that
        // exact message and fill in the file.
        if (!sink.ok())
            return OpResult::fail(excelmsg::kCannotWrite.arg(QString()));
    }
    // The final progress call's answer does not change the result, since all rows are already
    // written.
    ticker.finish(row);
    return OpResult::success();
}

// Cuts text to 32767 UTF-16 units, the most a cell may hold, so long values are truncated rather
// than rejected.
QString cellText(const QString &s)
{
    return s.size() > 32767 ? s.left(32767) : s;
}

// A new workbook through libxlsxwriter in constant-memory mode: the sheet streams to a
// temporary file row by row.
class XlsxSink : public SheetSink {
public:
    explicit XlsxSink(const QString &path)
    {
        // In constant-memory mode libxlsxwriter keeps only the current row, so rows must arrive in
        // ascending order; zip64 lets the package grow past 4 GB.
        lxw_workbook_options o{};
        o.constant_memory = LXW_TRUE;
        o.tmpdir = nullptr;
        o.use_zip64 = LXW_TRUE;
        m_path = QFile::encodeName(path);
        m_wb = workbook_new_opt(m_path.constData(), &o);
        // Formats are created once per workbook and shared by every cell; if the workbook could
        // not be created, all of them stay null and ok() is false.
        if (m_wb) {
            m_bold = workbook_add_format(m_wb);
            format_set_bold(m_bold);
            m_money = addFormat("0.00");
            m_date = addFormat("yyyy-mm-dd");
            m_dateTime = addFormat("yyyy-mm-dd hh:mm:ss");
        }
    }
    // Closes the workbook only if close() has not already done so.
    ~XlsxSink() override
    {
        if (m_wb)
            workbook_close(m_wb);
    }
    // Must be called once before width, header or cell calls, because those calls write to m_ws.
    bool addSheet(const QString &name)
    {
        m_ws = m_wb ? workbook_add_worksheet(m_wb, name.toUtf8().constData()) : nullptr;
        return m_ws != nullptr;
    }
    void width(int col, int chars) override { worksheet_set_column(m_ws, lxw_col_t(col), lxw_col_t(col), chars, nullptr); }
    void header(int col, const QString &t) override { put(0, col, t, m_bold); }
    void text(qint64 row, int col, const QString &t) override { put(row, col, t, nullptr); }
    void number(qint64 row, int col, double v, Format f) override
    {
        // Format::None writes the number without a format.
        lxw_format *fmt = f == Format::Money ? m_money : f == Format::Date ? m_date : f == Format::DateTime ? m_dateTime : nullptr;
        worksheet_write_number(m_ws, lxw_row_t(row), lxw_col_t(col), v, fmt);
    }
    bool ok() const override { return m_wb != nullptr; }
    // Closes the workbook; false when the file could not be written.
    bool close()
    {
        // m_wb is cleared first so the destructor does not close the same workbook again. The file
        // is actually written here, so a full disk shows up as false.
        lxw_workbook *wb = m_wb;
        m_wb = nullptr;
        return wb && workbook_close(wb) == LXW_NO_ERROR;
    }

private:
    void put(qint64 row, int col, const QString &t, lxw_format *f)
    {
        worksheet_write_string(m_ws, lxw_row_t(row), lxw_col_t(col), cellText(t).toUtf8().constData(), f);
    }
    // Called only from the constructor, after m_wb has been checked.
    lxw_format *addFormat(const char *code)
    {
        lxw_format *f = workbook_add_format(m_wb);
        format_set_num_format(f, code);
        return f;
    }
    QByteArray m_path;
    lxw_workbook *m_wb = nullptr;
    lxw_worksheet *m_ws = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
};

// Finds out now, not after minutes of rows, that the folder takes no file.
bool canCreate(const QString &tmp)
{
    // Creates the temporary file and removes it at once; a leftover file of the same name is
    // truncated first.
    QFile probe(tmp);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    probe.close();
    probe.remove();
    return true;
}

OpResult writeXlsx(ExcelRowSource &src, const QList<Chosen> &cols, const QString &tmp, const QString &file,
                   const QString &title, const ExcelProgress &progress)
{
    // Failures name the target file even though the temporary path is the one that was tried.
    if (!canCreate(tmp))
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    XlsxSink out(tmp);
    if (!out.ok())
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    // The only sheet takes the title, made valid by sheetName with no names taken.
    if (!out.addSheet(sheetName(title, {}))) {
        out.close();
        QFile::remove(tmp);
        return OpResult::fail(excelmsg::kBadArguments);
    }
    // The workbook is closed even when writeRows failed, and the partial temporary file is then
    // deleted below.
    OpResult r = writeRows(src, cols, out, progress);
    // A failure to close counts only when the rows succeeded, so an earlier message such as
    // cancellation is kept.
    if (!out.close() && r)
        r = OpResult::fail(excelmsg::kCannotWrite.arg(file));
    if (!r) {
        QFile::remove(tmp);
        // The generic write error from writeRows carries no file name, so it is replaced by one
        // that names the target.
        if (r.message == excelmsg::kCannotWrite.arg(QString()))
            r.message = excelmsg::kCannotWrite.arg(file);
    }
    return r;
}

// ---- a sheet added to an existing workbook
//
// The package is copied entry by entry, the compressed bytes of every part as they are,
// so nothing the program does not understand (formulas, merges, pictures, names, widths)
// is touched. Only the lists that name parts change: the content types, the workbook's
// relationships and sheet list, and the cell formats (three formats are added at the end
// of styles, so every existing format keeps its number).

const char *const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// kRelNs and kMainNs are the namespaces for the sheet, relationship and style XML written here;
// kRelNs also prefixes relationship Type values.
const char *const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Escapes text for XML content or, with attribute true, for a double-quoted attribute. Control
// characters other than tab, newline and carriage return, plus U+FFFE and U+FFFF, become the
// _xHHHH_ escape: code 0x1B becomes "_x001B_", with uppercase hex after a lowercase x.
QString xmlEscape(const QString &s, bool attribute)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '&') out += QLatin1String("&amp;");
        else if (u == '<') out += QLatin1String("&lt;");
        else if (u == '>') out += QLatin1String("&gt;");
        else if (attribute && u == '"') out += QLatin1String("&quot;");
        else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("_x%1_").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
        else out += c;
    }
    return out;
}

// Turns a 0-based column index into letters in bijective base 26. 0 gives A and 25 gives Z; 26
// gives AA because c runs 27 and then 1, adding A each time; 701 gives ZZ.
QString columnLetters(int col)
{
    QString s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// The prefix ("x:" or "") of the element whose closing tag `</name>` comes last, and the
// position of that tag; -1 when it is missing.
qsizetype closingTag(const QString &xml, const QString &name, QString *prefix)
{
    // The prefix group accepts any namespace prefix with its colon: "</x:sheets>" yields prefix
    // "x:", and "</sheets>" yields an empty one.
    const QRegularExpression re(QStringLiteral("</((?:[A-Za-z_][\\w.-]*:)?)%1\\s*>").arg(name));
    qsizetype at = -1;
    // Every match is visited so that the last one in the text wins.
    for (auto it = re.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        at = m.capturedStart();
        if (prefix)
            *prefix = m.captured(1);
    }
    return at;
}

struct Part {
    QString name;
    QByteArray data;
};

// Writes the new sheet's XML straight into the package entry, row by row.
class PackageSink : public SheetSink {
public:
    // The style numbers are cellXfs indices; an index of 0 writes no s attribute.
    PackageSink(zipFile zip, int bold, int money, int date, int dateTime)
        : m_zip(zip), m_styles{bold, money, date, dateTime} {}
    // Widths are only collected here; begin() later writes them as a cols element, which has to
    // come before sheetData.
    void width(int col, int chars) override { m_widths.append({col, chars}); }
    void header(int col, const QString &t) override
    {
        // Headers all go to row 0, shown as row 1, and are written as inline strings, so no
        // shared-strings part has to change.
        startRow(0);
        // A bold run: the header needs no cell format of its own.
        m_buf += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t xml:space=\"preserve\">%3</t></r></is></c>")
                     .arg(columnLetters(col)).arg(1).arg(xmlEscape(cellText(t), false)).toUtf8();
    }
    void text(qint64 row, int col, const QString &t) override
    {
        startRow(row);
        m_buf += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                     .arg(columnLetters(col)).arg(row + 1).arg(xmlEscape(cellText(t), false)).toUtf8();
        // Flushing is checked after each cell, which keeps the buffer near 64 KiB however many
        // rows follow.
        flushSome();
    }
    void number(qint64 row, int col, double v, Format f) override
    {
        startRow(row);
        // Chooses the cellXfs index handed to the constructor for money, date or date-time, and 0
        // otherwise.
        const int style = f == Format::Money ? m_styles[1] : f == Format::Date ? m_styles[2] : f == Format::DateTime ? m_styles[3] : 0;
        m_buf += "<c r=\"" + columnLetters(col).toLatin1() + QByteArray::number(row + 1) + '"';
        if (style)
            m_buf += " s=\"" + QByteArray::number(style) + '"';
        // Uses the shortest form that reads back to the same double, so 0.1 is written as "0.1";
        // date serials keep their fraction of a day.
        m_buf += "><v>" + QByteArray::number(v, 'g', QLocale::FloatingPointShortest) + "</v></c>";
        flushSome();
    }
    bool ok() const override { return m_ok; }
    // Closes the document: an export with no rows still gets the head and cols, an open row is
    // closed, and the rest is flushed. It must be called once, after the last cell.
    bool finish()
    {
        if (m_row < 0)
            begin();
        if (m_row >= 0 && m_open)
            m_buf += "</row>";
        m_buf += "</sheetData></worksheet>";
        write();
        return m_ok;
    }

private:
    // Writes the document head, the collected widths and the opening sheetData; it runs once,
    // started by the first cell or by finish().
    void begin()
    {
        m_buf += QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + kMainNs
            + "\" xmlns:r=\"" + kRelNs + "\">";
        if (!m_widths.isEmpty()) {
            m_buf += "<cols>";
            // Each width is the character count plus 0.71, written with two decimals, so 10
            // characters become width "10.71"; min and max both name the 1-based column.
            for (const auto &w : m_widths)
                m_buf += "<col min=\"" + QByteArray::number(w.first + 1) + "\" max=\"" + QByteArray::number(w.first + 1)
                    + "\" width=\"" + QByteArray::number(w.second + 0.71, 'f', 2) + "\" customWidth=\"1\"/>";
            m_buf += "</cols>";
        }
        m_buf += "<sheetData>";
        // Setting m_row away from -1 is what stops begin() from running twice.
        m_row = 0;
        m_open = false;
    }
    // Opens a row element unless the cell belongs to the row already open; a different row number
    // always closes the open row first.
    void startRow(qint64 row)
    {
        if (m_row < 0)
            begin();
        if (m_open && row == m_row)
            return;
        if (m_open)
            m_buf += "</row>";
        m_buf += "<row r=\"" + QByteArray::number(row + 1) + "\">";
        m_row = row;
        m_open = true;
    }
    void flushSome()
    {
        // Writes the buffer once 65536 bytes have collected.
        if (m_buf.size() >= 1 << 16)
            write();
    }
    void write()
    {
        // After the first failed write, m_ok stays false and later buffers are dropped, so ok()
        // and finish() report the failure.
        if (m_ok && !m_buf.isEmpty() && zipWriteInFileInZip(m_zip, m_buf.constData(), unsigned(m_buf.size())) != ZIP_OK)
            m_ok = false;
        m_buf.clear();
    }

    zipFile m_zip;
    // Indexed as bold, money, date and date-time.
    int m_styles[4];
    QList<QPair<int, int>> m_widths;
    QByteArray m_buf;
    // -1 until begin() has written the head; afterwards the 0-based index of the last row started.
    qint64 m_row = -1;
    bool m_open = false;
    bool m_ok = true;
};

// What the existing package says about itself, read before anything is written.
struct Package {
    QString workbookPart;            // "xl/workbook.xml"
    QString workbookRels;            // "xl/_rels/workbook.xml.rels"
    QString stylesPart;              // empty when the workbook has none
    QStringList entries;             // every entry, in order
    QStringList sheetNames;          // every sheet (charts too)
    // Largest sheetId in the workbook; the new sheet takes the next number.
    int maxSheetId = 0;
    // Holds content types and every .rels part, plus the workbook part and, when present, the
    // styles part.
    QHash<QString, QByteArray> parts; // the parts that change, as read
};

// Returns the folder of a part: "xl/workbook.xml" gives "xl", and a part at the root gives an
// empty string.
QString partDir(const QString &part)
{
    return part.section(QLatin1Char('/'), 0, -2);
}

// Returns the relationship target for part as seen from dir: dir "xl" with
// "xl/worksheets/sheet4.xml" gives "worksheets/sheet4.xml"; a part outside dir becomes an absolute
// "/..." path.
QString relativeTo(const QString &dir, const QString &part)
{
    return dir.isEmpty() ? part : (part.startsWith(dir + QLatin1Char('/')) ? part.mid(dir.size() + 1) : QLatin1Char('/') + part);
}

// Every entry read through once (each checked against its CRC, within the reader's
// bounds), the lists that change kept. Empty message when the package can take a sheet.
QString readPackage(const QString &file, Package *pkg)
{
    // A file that cannot be opened as a zip is reported as damaged.
    unzFile in = unzOpen64(QFile::encodeName(file).constData());
    if (!in)
        return excelmsg::kAppendDamaged;
    // Every early return goes through done so the archive is closed.
    auto done = [&](const QString &m) {
        unzClose(in);
        return m;
    };
    char buf[65536];
    // Walks the entries in archive order and records that order in pkg->entries; appendSheet
    // relies on it to match entries by index when copying.
    for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK
            || info.size_filename >= sizeof name)
            return done(excelmsg::kAppendDamaged);
        // Bit 0 of the general-purpose flag marks an encrypted entry, whose bytes cannot be read,
        // so the workbook is refused.
        if (info.flag & 1)
            return done(excellimit::kEncrypted);
        const QString entry = QString::fromUtf8(name, qsizetype(info.size_filename));
        pkg->entries << entry;
        // The lists that name parts are kept; the workbook and style parts are read below,
        // once the relationships have named them.
        const bool keep = entry == QLatin1String("[Content_Types].xml") || entry.endsWith(QLatin1String(".rels"));
        // Kept lists must fit within kMaxPartBytes, and any other entry within kMaxSheetBytes; the
        // message shows the limit in MiB (max >> 20).
        const qint64 max = keep ? excellimit::kMaxPartBytes : excellimit::kMaxSheetBytes;
        if (qint64(info.uncompressed_size) > max)
            return done(excellimit::kPartTooLarge.arg(entry).arg(max >> 20));
        if (unzOpenCurrentFile(in) != UNZ_OK)
            return done(excelmsg::kAppendDamaged);
        QByteArray data;
        // Every entry is read to its end even when it is not kept, so that minizip checks its CRC
        // on close.
        for (;;) {
            const int n = unzReadCurrentFile(in, buf, sizeof buf);
            if (n < 0) {
                unzCloseCurrentFile(in);
                return done(excelmsg::kAppendDamaged);
            }
            if (n == 0)
                break;
            if (keep)
                data.append(buf, n);
        }
        if (unzCloseCurrentFile(in) != UNZ_OK)   // a CRC that does not match
            return done(excelmsg::kAppendDamaged);
        if (keep)
            pkg->parts.insert(entry, data);
    }
    // A part named by the relationships, read whole within the bound.
    auto readPart = [&](const QString &part) {
        // The name lookup is case-sensitive.
        if (unzLocateFile(in, part.toUtf8().constData(), 1) != UNZ_OK || unzOpenCurrentFile(in) != UNZ_OK)
            return false;
        QByteArray data;
        for (int n; (n = unzReadCurrentFile(in, buf, sizeof buf)) > 0;) {
            // Stops reading at the bound instead of collecting an oversized part.
            if (data.size() + n > excellimit::kMaxPartBytes)
                break;
            data.append(buf, n);
        }
        const bool whole = unzCloseCurrentFile(in) == UNZ_OK && data.size() <= excellimit::kMaxPartBytes;
        if (whole)
            pkg->parts.insert(part, data);
        return whole;
    };
    // A package without content types cannot be an xlsx workbook.
    if (!pkg->parts.contains(QStringLiteral("[Content_Types].xml")))
        return done(excelmsg::kAppendDamaged);

    // The workbook part and its relationships.
    pkg->workbookPart = QStringLiteral("xl/workbook.xml");
    // Collects the relationships of relsPart, with targets resolved against base; the return value
    // tells whether the part parsed.
    auto relations = [&](const QString &relsPart, const QString &base, QList<QPair<QString, QString>> *out) {
        bool ok = false;
        for (const auto &r : ExcelRelationships(pkg->parts.value(relsPart), base, &ok))
            out->append(r);
        return ok;
    };
    QList<QPair<QString, QString>> rels;
    // The root relationships may place the officeDocument somewhere other than the default
    // xl/workbook.xml; the last such relationship wins.
    relations(QStringLiteral("_rels/.rels"), QString(), &rels);
    for (const auto &r : rels)
        if (r.first.endsWith(QLatin1String("/officeDocument")))
            pkg->workbookPart = r.second;
    const QString dir = partDir(pkg->workbookPart);
    // A workbook's relationships sit in _rels beside it: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    pkg->workbookRels = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/")
        + pkg->workbookPart.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");
    // The workbook part is not a .rels file, so the first pass did not keep it and it is read now.
    if (!readPart(pkg->workbookPart) || !pkg->parts.contains(pkg->workbookRels))
        return done(excelmsg::kAppendDamaged);
    rels.clear();
    if (!relations(pkg->workbookRels, dir, &rels))
        return done(excelmsg::kAppendDamaged);
    // The styles part may be missing; appendSheet then adds one.
    for (const auto &r : rels)
        if (r.first.endsWith(QLatin1String("/styles")))
            pkg->stylesPart = r.second;
    if (!pkg->stylesPart.isEmpty() && !readPart(pkg->stylesPart))
        return done(excelmsg::kAppendDamaged);
    // The archive is closed here; the checks below need only the kept bytes, so they return
    // without done.
    unzClose(in);

    // Every sheet element, charts included, adds a name the new sheet must not reuse and a sheetId
    // that raises the maximum.
    QXmlStreamReader x(pkg->parts.value(pkg->workbookPart));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("sheet")) {
            pkg->sheetNames << x.attributes().value(QLatin1String("name")).toString();
            pkg->maxSheetId = qMax(pkg->maxSheetId, x.attributes().value(QLatin1String("sheetId")).toInt());
        }
    // Workbook XML that does not parse, or that lists no sheet, counts as damaged.
    if (x.hasError() || pkg->sheetNames.isEmpty())
        return excelmsg::kAppendDamaged;
    return {};
}

// Inserts `text` before the last closing tag `</name>`; false when there is none.
bool insertBefore(QString &xml, const QString &name, const std::function<QString(const QString &prefix)> &text)
{
    QString prefix;
    const qsizetype at = closingTag(xml, name, &prefix);
    if (at < 0)
        return false;
    // The closing tag's prefix is passed to text so that inserted elements use the same namespace
    // prefix as their siblings.
    xml.insert(at, text(prefix));
    return true;
}

// Adds the money, date and date-time formats at the end of the cell formats; their
// numbers go to *styles (money, date, date-time). False when the part is not understood.
bool addFormats(QString &xml, int styles[3])
{
    QString prefix;
    // The closing tag is found first, then the opening tag with the same prefix; an opening tag
    // that comes after the close means the part is not understood.
    const qsizetype end = closingTag(xml, QStringLiteral("cellXfs"), &prefix);
    if (end < 0)
        return false;
    const QRegularExpression openRe(QStringLiteral("<%1cellXfs(\\s[^>]*)?>").arg(QRegularExpression::escape(prefix)));
    const auto open = openRe.match(xml);
    if (!open.hasMatch() || open.capturedStart() > end)
        return false;
    const QRegularExpression xfRe(QStringLiteral("<%1xf[\\s/>]").arg(QRegularExpression::escape(prefix)));
    int count = 0;
    // Counting the xf elements inside cellXfs gives the index of the first new format: with 5
    // existing formats, money is 5, date 6 and date-time 7.
    for (auto it = xfRe.globalMatch(QStringView(xml).mid(open.capturedEnd(), end - open.capturedEnd())); it.hasNext(); it.next())
        ++count;
    // Custom number formats take numbers from 164 on; ours follow the largest in use.
    int nextId = 164;
    // Every numFmtId in the part counts, including those on xf elements: ids 0, 14 and 166 give
    // nextId 167, while ids all below 164 give 164.
    const QRegularExpression idRe(QStringLiteral("numFmtId\\s*=\\s*[\"'](\\d+)[\"']"));
    for (auto it = idRe.globalMatch(xml); it.hasNext();)
        nextId = qMax(nextId, it.next().captured(1).toInt() + 1);
    const int dateId = nextId, dateTimeId = nextId + 1;
    const QString p = prefix;
    auto xf = [&](int id) {
        return QStringLiteral("<%1xf numFmtId=\"%2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>").arg(p).arg(id);
    };
    // Money uses built-in format 2, which is "0.00", so it needs no numFmt of its own; the three
    // xf elements go after the existing ones so no existing index moves.
    xml.insert(end, xf(2) + xf(dateId) + xf(dateTimeId));
    // A count attribute, when present, is raised by 3; a cellXfs without one stays without one.
    const QRegularExpression countRe(QStringLiteral("(<%1cellXfs[^>]*\\scount\\s*=\\s*[\"'])(\\d+)").arg(QRegularExpression::escape(prefix)));
    const auto cm = countRe.match(xml);
    if (cm.hasMatch())
        xml.replace(cm.capturedStart(2), cm.capturedLength(2), QString::number(cm.captured(2).toInt() + 3));
    styles[0] = count;
    styles[1] = count + 1;
    styles[2] = count + 2;

    const QString fmts = QStringLiteral("<%1numFmt numFmtId=\"%2\" formatCode=\"yyyy-mm-dd\"/><%1numFmt numFmtId=\"%3\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>")
                             .arg(p).arg(dateId).arg(dateTimeId);
    // When a numFmts list exists, both definitions go at its end and its count rises by 2.
    if (closingTag(xml, QStringLiteral("numFmts"), nullptr) >= 0) {
        insertBefore(xml, QStringLiteral("numFmts"), [&](const QString &) { return fmts; });
        const QRegularExpression nfCount(QStringLiteral("(<%1numFmts[^>]*\\scount\\s*=\\s*[\"'])(\\d+)").arg(QRegularExpression::escape(prefix)));
        const auto nm = nfCount.match(xml);
        if (nm.hasMatch())
            xml.replace(nm.capturedStart(2), nm.capturedLength(2), QString::number(nm.captured(2).toInt() + 2));
    } else {
        // numFmts comes first inside the style sheet; a lone empty "<numFmts/>" goes.
        xml.remove(QRegularExpression(QStringLiteral("<%1numFmts[^>]*/>").arg(QRegularExpression::escape(prefix))));
        // Otherwise a self-closing numFmts is removed, and a new list is placed directly after the
        // styleSheet opening tag.
        const QRegularExpression rootRe(QStringLiteral("<%1styleSheet(\\s[^>]*)?>").arg(QRegularExpression::escape(prefix)));
        const auto root = rootRe.match(xml);
        if (!root.hasMatch())
            return false;
        xml.insert(root.capturedEnd(), QStringLiteral("<%1numFmts count=\"2\">").arg(p) + fmts + QStringLiteral("</%1numFmts>").arg(p));
    }
    return true;
}

// A style part for a workbook that has none: the default format and our three.
QByteArray newStyles(int styles[3])
{
    // Index 0 is the default format, so money, date and date-time are 1, 2 and 3, matching the
    // cellXfs below; 164 and 165 are the first custom number-format ids.
    styles[0] = 1;
    styles[1] = 2;
    styles[2] = 3;
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"") + kMainNs + "\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

// Copies one entry's compressed bytes unchanged.
bool copyRaw(unzFile in, zipFile out)
{
    unz_file_info64 info{};
    char name[1024];
    if (unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK || info.size_filename >= sizeof name)
        return false;
    int method = 0, level = 0;
    // The final argument 1 opens the entry raw: its bytes arrive still compressed, and method and
    // level are reported so the copy declares the same compression.
    if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK)
        return false;
    zip_fileinfo zi{};
    zi.dosDate = info.dosDate;
    zi.internal_fa = info.internal_fa;
    zi.external_fa = info.external_fa;
    // Zip64 fields are needed once either size reaches 0xFFFFFFFF, the largest value a classic zip
    // header holds.
    const int zip64 = info.uncompressed_size >= 0xffffffffu || info.compressed_size >= 0xffffffffu ? 1 : 0;
    // The copy is opened raw as well, so the bytes are written exactly as read, without
    // recompressing.
    bool ok = zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1, zip64) == ZIP_OK;
    char buf[65536];
    while (ok) {
        const int n = unzReadCurrentFile(in, buf, sizeof buf);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = zipWriteInFileInZip(out, buf, unsigned(n)) == ZIP_OK;
    }
    unzCloseCurrentFile(in);
    // A raw entry needs its uncompressed size and CRC at close, and the original's values are
    // reused; the source entry is closed first in every case.
    return zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK && ok;
}

bool writeEntry(zipFile out, const QString &name, const QByteArray &data, int zip64 = 0)
{
    zip_fileinfo zi{};
    const QDateTime now = QDateTime::currentDateTime();
    // tmz_date counts months from 0, hence month() - 1.
    zi.tmz_date = {uInt(now.time().second()), uInt(now.time().minute()), uInt(now.time().hour()),
                   uInt(now.date().day()), uInt(now.date().month() - 1), uInt(now.date().year())};
    if (zipOpenNewFileInZip64(out, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, zip64) != ZIP_OK)
        return false;
    // An empty entry skips the write call but is still created.
    const bool ok = data.isEmpty() || zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) == ZIP_OK;
    return zipCloseFileInZip(out) == ZIP_OK && ok;
}

OpResult appendSheet(ExcelRowSource &src, const QList<Chosen> &cols, const QString &tmp, const QString &file,
                     const QString &title, const ExcelProgress &progress)
{
    {
        // The head is read in its own scope so the file is closed before minizip and the reader
        // open it again.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return OpResult::fail(excelmsg::kFileInUse.arg(file));
        const QByteArray head = f.read(8);
        // An encrypted workbook is a compound document around the encrypted package.
        if (head.startsWith("\xD0\xCF\x11\xE0"))
            return OpResult::fail(excelmsg::kAppendEncryptedOrOld);
        // Anything that does not start like a zip local file header cannot be an xlsx package.
        if (!head.startsWith("PK\x03\x04"))
            return OpResult::fail(excelmsg::kAppendDamaged);
    }
    Package pkg;
    const QString problem = readPackage(file, &pkg);
    // An encrypted entry gets the same message as an encrypted or old workbook.
    if (!problem.isEmpty())
        return OpResult::fail(problem == excellimit::kEncrypted ? excelmsg::kAppendEncryptedOrOld : problem);
    {
        // The reader must understand what it reads back later.
        QString err;
        // Limit messages from the reader pass through unchanged; any other failure counts as
        // damage.
        if (!ExcelWorkbook::open(file, &err))
            return OpResult::fail(excellimit::isLimit(err) ? err : excelmsg::kAppendDamaged);
    }

    const QString dir = partDir(pkg.workbookPart);
    QString sheetPart;
    // Sheet parts are numbered from the current sheet count plus one, skipping names already in
    // the package: with three sheets and an existing sheet4.xml, the new part is sheet5.xml.
    for (int k = pkg.sheetNames.size() + 1; sheetPart.isEmpty() || pkg.entries.contains(sheetPart); ++k)
        sheetPart = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("worksheets/sheet%1.xml").arg(k);
    QString rels = QString::fromUtf8(pkg.parts.value(pkg.workbookRels));
    QString relId;
    // Tries rIdVt1, rIdVt2 and so on until an id appears in the relationships in neither double
    // nor single quotes.
    for (int k = 1; relId.isEmpty() || rels.contains(QStringLiteral("\"%1\"").arg(relId)) || rels.contains(QStringLiteral("'%1'").arg(relId)); ++k)
        relId = QStringLiteral("rIdVt%1").arg(k);
    // The title becomes a name unique among the workbook's existing sheets.
    const QString name = sheetName(title, pkg.sheetNames);

    int styles[3] = {0, 0, 0};
    QString types = QString::fromUtf8(pkg.parts.value(QStringLiteral("[Content_Types].xml")));
    QString workbook = QString::fromUtf8(pkg.parts.value(pkg.workbookPart));
    QString styleXml;
    QString newStylesPart;
    bool understood = true;
    // Without a styles part, a new one named vtstyles.xml is added beside the workbook, together
    // with a relationship whose id is relId plus "s" and a content-type override.
    if (pkg.stylesPart.isEmpty()) {
        newStylesPart = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("vtstyles.xml");
        newStyles(styles);
        understood = insertBefore(rels, QStringLiteral("Relationships"), [&](const QString &p) {
                         return QStringLiteral("<%1Relationship Id=\"%2s\" Type=\"%3/styles\" Target=\"%4\"/>")
                             .arg(p, relId, QLatin1String(kRelNs), xmlEscape(relativeTo(dir, newStylesPart), true));
                     })
            && insertBefore(types, QStringLiteral("Types"), [&](const QString &p) {
                   return QStringLiteral("<%1Override PartName=\"/%2\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>")
                       .arg(p, xmlEscape(newStylesPart, true));
               });
    } else {
        styleXml = QString::fromUtf8(pkg.parts.value(pkg.stylesPart));
        // Formats are appended to the existing styles; if cellXfs or styleSheet cannot be found,
        // the append stops.
        understood = addFormats(styleXml, styles);
    }
    // The new sheet needs a relationship, a content-type override and a sheet element in the
    // workbook with the next sheetId, each using the prefix already in that part.
    understood = understood
        && insertBefore(rels, QStringLiteral("Relationships"), [&](const QString &p) {
               return QStringLiteral("<%1Relationship Id=\"%2\" Type=\"%3/worksheet\" Target=\"%4\"/>")
                   .arg(p, relId, QLatin1String(kRelNs), xmlEscape(relativeTo(dir, sheetPart), true));
           })
        && insertBefore(types, QStringLiteral("Types"), [&](const QString &p) {
               return QStringLiteral("<%1Override PartName=\"/%2\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                   .arg(p, xmlEscape(sheetPart, true));
           })
        && insertBefore(workbook, QStringLiteral("sheets"), [&](const QString &p) {
               return QStringLiteral("<%1sheet xmlns:r=\"%2\" name=\"%3\" sheetId=\"%4\" r:id=\"%5\"/>")
                   .arg(p, QLatin1String(kRelNs), xmlEscape(name, true)).arg(pkg.maxSheetId + 1).arg(relId);
           });
    // All edits are made in memory before anything is written, so a part that is not understood
    // fails without touching the disk.
    if (!understood)
        return OpResult::fail(excelmsg::kAppendDamaged);

    if (!canCreate(tmp))
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    // The original is opened a second time, now to copy it into the temporary file.
    zipFile out = zipOpen64(QFile::encodeName(tmp).constData(), APPEND_STATUS_CREATE);
    unzFile in = unzOpen64(QFile::encodeName(file).constData());
    // Closes whatever is open and deletes the temporary file, so a failure here leaves only the
    // original.
    auto failWith = [&](const QString &m) {
        if (out)
            zipClose(out, nullptr);
        if (in)
            unzClose(in);
        QFile::remove(tmp);
        return OpResult::fail(m);
    };
    if (!out || !in)
        return failWith(excelmsg::kCannotWrite.arg(file));
    // Holds the replacement contents of the changed parts; when there is no styles part its key is
    // empty and matches no entry.
    const QHash<QString, QByteArray> changed{
        {QStringLiteral("[Content_Types].xml"), types.toUtf8()},
        {pkg.workbookRels, rels.toUtf8()},
        {pkg.workbookPart, workbook.toUtf8()},
        {pkg.stylesPart, styleXml.toUtf8()},
    };
    int index = 0;
    // Entries are visited in the same order as in readPackage, so index picks the matching name
    // without reading the header again.
    for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in), ++index) {
        const QString entry = pkg.entries.value(index);
        // Changed parts are written fresh and compressed; all other entries are copied raw.
        const bool ok = changed.contains(entry) && !entry.isEmpty() ? writeEntry(out, entry, changed.value(entry)) : copyRaw(in, out);
        if (!ok)
            return failWith(excelmsg::kCannotWrite.arg(file));
    }
    // The new styles part is built a second time here, with the same bytes and indices as the
    // first call.
    if (!newStylesPart.isEmpty() && !writeEntry(out, newStylesPart, newStyles(styles)))
        return failWith(excelmsg::kCannotWrite.arg(file));

    zip_fileinfo zi{};
    // Zip64 is forced for the sheet entry because its size is not known until the rows have been
    // written.
    if (zipOpenNewFileInZip64(out, sheetPart.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1) != ZIP_OK)
        return failWith(excelmsg::kCannotWrite.arg(file));
    // Bold is passed as 0 because headers carry bold in their text run; the other numbers come
    // from styles.
    PackageSink sink(out, 0, styles[0], styles[1], styles[2]);
    OpResult r = writeRows(src, cols, sink, progress);
    // The sheet is finished and its entry closed even after a failed writeRows, before failWith
    // closes the archive.
    const bool finished = sink.finish();
    const bool closed = zipCloseFileInZip(out) == ZIP_OK;
    // A row error takes precedence over a later write error, and the generic write message is
    // given the file name.
    if (!r)
        return failWith(r.message == excelmsg::kCannotWrite.arg(QString()) ? excelmsg::kCannotWrite.arg(file) : r.message);
    if (!finished || !closed)
        return failWith(excelmsg::kCannotWrite.arg(file));
    // The input is closed and cleared first so that failWith does not close it twice if the final
    // close fails.
    unzClose(in);
    in = nullptr;
    // Closing the archive writes the central directory; only then is the temporary file a complete
    // package.
    const bool zipped = zipClose(out, nullptr) == ZIP_OK;
    out = nullptr;
    if (!zipped)
        return failWith(excelmsg::kCannotWrite.arg(file));
    return OpResult::success();
}

// Puts the finished file in place; the file it replaces is kept as file + ".bak".
OpResult replaceWith(const QString &tmp, const QString &file)
{
    // Only one backup is kept: an older .bak is deleted before the current file takes its name.
    const QString bak = file + QStringLiteral(".bak");
    const bool had = QFileInfo::exists(file);
    if (had) {
        QFile::remove(bak);
        // A current file that cannot be renamed is reported as in use; the temporary file is
        // dropped and the original is left untouched.
        if (!QFile::rename(file, bak)) {
            QFile::remove(tmp);
            return OpResult::fail(excelmsg::kFileInUse.arg(file));
        }
    }
    if (!QFile::rename(tmp, file)) {
        // The backup is moved back so the target keeps its old content when the new file cannot
        // take its place.
        if (had)
            QFile::rename(bak, file);
        QFile::remove(tmp);
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    }
    // On success the message names the backup, but only when a file was replaced.
    return OpResult::success(had ? excelmsg::kKeptAs.arg(bak) : QString());
}

} // namespace

OpResult ExportToExcel(ExcelRowSource &source, const ExcelExportOptions &options, const ExcelProgress &progress)
{
    // Surrounding spaces in the file name are ignored.
    const QString file = options.fileName.trimmed();
    if (file.isEmpty())
        return OpResult::fail(excelmsg::kEmptyPath);
    QList<Chosen> cols;
    if (!chooseColumns(source.columns(), options, cols))
        return OpResult::fail(excelmsg::kBadArguments);
    // Appending to a file that does not exist falls back to writing a new workbook, as
    // CheckExcelTarget announces.
    const bool append = options.appendToExisting && QFileInfo::exists(file);
    // .xls is refused in both modes, with a message that says which mode was requested.
    if (isLegacyXls(file))
        return OpResult::fail(append ? excelmsg::kAppendToXls : excelmsg::kNoXlsExport);
    if (fileInUse(file))
        return OpResult::fail(excelmsg::kFileInUse.arg(file));

    // Both paths build the result beside the target under file + ".tmp", so a failed or cancelled
    // export leaves the target as it was.
    const QString tmp = file + QStringLiteral(".tmp");
    const OpResult r = append ? appendSheet(source, cols, tmp, file, options.title, progress)
                              : writeXlsx(source, cols, tmp, file, options.title, progress);
    if (!r)
        return r;
    // The temporary file replaces the target only after the whole export has succeeded.
    return replaceWith(tmp, file);
}

} // namespace vt
