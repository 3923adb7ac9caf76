/*
 * Reads Excel workbooks of three kinds behind the ExcelWorkbook interface: zip-packaged .xlsx,
 * compound-document .xls through FreeXL in a forked child process, and bare BIFF record streams.
 * ExcelWorkbook::open picks the reader from the file's first bytes and loads the sheet list. The
 * caller then calls openSheet with an index and calls nextRow until it returns false. The .xlsx
 * reader streams each row from the inflated sheet part through SheetScanner. The other two readers
 * parse the whole sheet into a row/column map inside openSheet and replay it. Shared helpers
 * convert date serials, recognise date formats and parse cell references, and excellimit bounds
 * stop reading with a message in m_error.
 */
#include "ExcelReader.h"
#include <cctype>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>
#include <functional>
#include <freexl.h>
#include <minizip/unzip.h>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// AddressSanitizer builds are detected by clang's __has_feature test here or by GCC's
// __SANITIZE_ADDRESS__ below. The child process in XlsWorkbook then skips the address-space limit,
// which the sanitizer's shadow memory would exceed.
#define VT_HAS_ASAN 1
#endif
#endif
#if !defined(VT_HAS_ASAN) && defined(__SANITIZE_ADDRESS__)
#define VT_HAS_ASAN 1
#endif
#ifndef VT_HAS_ASAN
// Defined as 0 otherwise, so every "#if VT_HAS_ASAN" below is well formed.
#define VT_HAS_ASAN 0
#endif
#if VT_HAS_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace vt {

// ---- helpers

QString ExcelCell::toText() const
{
    // The text a cell shows. Dates follow their time part, whole numbers print without a decimal
    // point, and other numbers print to 15 significant digits. For example 12.0 gives "12" and
    // 0.1+0.2 gives "0.3".
    switch (type) {
    case Type::Empty: return {};
    case Type::Text:
    case Type::Error: return text;
    // Any nonzero number counts as TRUE. This matches how readers below fill Boolean cells with 1
    // or 0.
    case Type::Boolean: return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Number:
        // A date at exactly midnight prints without its time, so a date-only cell does not gain "
        // 00:00:00".
        if (isDate && dateTime.isValid()) {
            if (dateTime.time() == QTime(0, 0))
                return dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
            return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        // The integer form is used only below 1e15, where the qint64 cast is exact and every digit
        // is one Excel keeps. 1e15 itself goes through the 'g' form and prints "1e+15".
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    return {};
}

// Splits a serial into whole days after a base day and a fraction of a day in milliseconds. For
// example 45000.75 gives 45000 days and 64800000 ms, which is 18:00. Non-finite or negative
// serials and serials above 2958466 give an invalid QDateTime, which callers test with isValid().
QDateTime ExcelSerialToDateTime(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return {};
    qint64 days = static_cast<qint64>(std::floor(serial));
    double frac = serial - double(days);
    qint64 ms = std::llround(frac * 86400000.0);
    // Rounding can reach a whole day, for example a fraction of 0.9999999999. QTime::addMSecs
    // would wrap that to midnight of the same day, so the day is carried forward instead.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++days;
    }
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (days < 60)
        base = QDate(1899, 12, 31); // before Excel's phantom 1900-02-29
    else
        base = QDate(1899, 12, 30);
    // Wall-clock fields, no zone: a local time would cost a time-zone look-up per cell and
    // shift a time that falls into a daylight-saving gap.
    return QDateTime(base.addDays(days), QTime(0, 0).addMSecs(int(ms)), Qt::UTC);
}

// Inverse of ExcelSerialToDateTime for the 1900 system only. It always gives a 1900-system serial,
// whatever system the workbook uses. The time adds milliseconds over 86400000, so noon adds 0.5.
double ExcelDateTimeToSerial(const QDateTime &dt)
{
    qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    // Day 60 is the phantom 1900-02-29: the days before it count from 1899-12-31.
    if (days > 0 && days <= 60)
        --days;
    return double(days) + double(dt.time().msecsSinceStartOfDay()) / 86400000.0;
}

// Decides whether a number format code shows a date or time. Only its first section is read, and
// quoted text, escaped characters and bracketed colour or locale tags are skipped. "yyyy-mm-dd"
// and "[h]:mm" are dates. "0.00", "[Red]0" and "0\"d\"" are not. An unterminated "[" makes the
// code count as no date.
bool ExcelFormatIsDate(const QString &code)
{
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    bool inQuote = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        // A backslash escapes the next character, "_" reserves the width of the next one and "*"
        // repeats it. Either way the next character is literal, so it is stepped over.
        if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // escaped or padding character
            continue;
        }
        if (c == QLatin1Char('[')) { // [Red], [$-804], but [h] [mm] [ss] are elapsed times
            const int end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                return false;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Only a bracket holding one repeated h, m or s letter ("[h]", "[mm]", "[ss]") is an
            // elapsed time. "[$-804]" or "[Red]" only moves i to the closing bracket.
            if (!inner.isEmpty() && (inner.at(0) == QLatin1Char('h') || inner.at(0) == QLatin1Char('m') || inner.at(0) == QLatin1Char('s'))
                && inner.count(inner.at(0)) == inner.size())
                return true;
            i = end;
            continue;
        }
        // Later sections (negative, zero, text) cannot make a format a date, so "0;[Red]-0" is
        // read as "0" alone.
        if (c == QLatin1Char(';')) // only the first section decides
            break;
        // The test ignores case. 'E' of "0.00E+00" and the letters of "AM/PM" are not in the list,
        // but "h:mm AM/PM" is caught at its 'h'.
        switch (c.toLower().unicode()) {
        case 'y': case 'm': case 'd': case 'h': case 's':
            return true;
        default: break;
        }
        // Chinese date formats: 年 月 日 时 分 秒
        if (c == QChar(0x5E74) || c == QChar(0x6708) || c == QChar(0x65E5))
            return true;
    }
    return false;
}

// Reads the leading letters as a bijective base-26 column and the digits after them as the row,
// both 0-based. "AB12" gives A=1, then 1*26+2=28, so it returns column 27 and row 11. Without
// letters the column is -1. Without digits the row is -1, since toInt yields 0.
int ExcelColumnIndex(const QString &ref, int *row)
{
    int col = 0;
    int i = 0;
    for (; i < ref.size(); ++i) {
        const QChar c = ref.at(i).toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        // Past the last column the letters only say "too far": no overflow.
        col = qMin(col * 26 + (c.unicode() - 'A' + 1), excellimit::kMaxColumns * 26);
    }
    if (row)
        *row = ref.mid(i).toInt() - 1;
    return col - 1;
}

// The first sheet whose name matches without regard to case, or -1. Two names that differ only in
// case resolve to the earlier one.
int ExcelWorkbook::sheetIndex(const QString &name) const
{
    const QStringList names = sheetNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// Workbook texts write characters XML cannot carry as "_xHHHH_" ("_x0001_", "_x000D_"), and a
// literal "_x" that would read as one as "_x005F_x". Undone here, so such a cell reads as
// the text that was written (and the import's own checks see its control characters).
QString unescapeXstring(const QString &text)
{
    // Text without "_x" is returned as it is, which avoids a copy for nearly every cell.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes exactly seven characters, "_xHHHH_". This needs i+6 inside the text and
        // both underscores in place.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = true;
            for (qsizetype k = i + 2; k < i + 6; ++k)
                ok = ok && text.at(k).unicode() < 128 && std::isxdigit(text.at(k).unicode());
            const uint code = ok ? QStringView(text).mid(i + 2, 4).toUInt(&ok, 16) : 0;
            if (ok) {
                // Four hex digits always fit one UTF-16 unit, so "_x000D_" becomes a carriage
                // return. "_x005F_x" becomes "_" followed by a plain "x", because scanning resumes
                // after the escape.
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

bool isBuiltinDateFormat(int id)
{
    // Built-in number format ids that the code treats as dates or times when the styles part gives
    // them no code of their own.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

QString builtinFormatCode(int id)
{
    // Codes for the common built-in ids, used as a cell's format text. Any other date id is
    // reported as "yyyy-mm-dd", and any remaining id has no code.
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd hh:mm");
    case 49: return QStringLiteral("@");
    default: break;
    }
    if (isBuiltinDateFormat(id))
        return QStringLiteral("yyyy-mm-dd");
    return {};
}

// ---- zip access through minizip

class Zip {
public:
    // Owns one minizip handle and at most one open entry at a time. The file name goes through
    // QFile::encodeName for the local file system. A null handle means the file is not a zip, and
    // isOpen() reports that.
    explicit Zip(const QString &file) { m_zip = unzOpen64(QFile::encodeName(file).constData()); }
    ~Zip()
    {
        // The current entry is closed before the archive, which minizip requires.
        if (m_zip) {
            if (m_entryOpen)
                unzCloseCurrentFile(m_zip);
            unzClose(m_zip);
        }
    }
    // The handle is owned, so a copy would close it twice.
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;
    bool isOpen() const { return m_zip != nullptr; }

    // Opens a part no larger than maxBytes once inflated; a larger one, one that inflates
    // suspiciously far or an encrypted one sets limitError() and is not opened.
    bool openEntry(const QString &name, qint64 maxBytes)
    {
        // Opening a part ends any entry still open, so a reader left halfway through a sheet is
        // closed first.
        closeEntry();
        // Case-sensitivity argument 2 makes minizip match part names without regard to case.
        if (name.isEmpty() || unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        // Bit 0 of the zip general-purpose flag marks an encrypted entry, whose bytes could not be
        // inflated.
        if (info.flag & 1) {
            m_limitError = excellimit::kEncrypted;
            return false;
        }
        // The declared size is capped at 2^62 so the cast to qint64 cannot turn negative.
        // m_limitError is never cleared here, so limitError() keeps the last refusal even after
        // later parts open.
        const qint64 size = qint64(qMin<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(1) << 62));
        if (size > maxBytes) {
            m_limitError = excellimit::kPartTooLarge.arg(name).arg(maxBytes >> 20);
            return false;
        }
        // The inflation ratio is tested only for parts above kRatioCheckedFrom. qMax(1, …) avoids
        // a division by zero when the compressed size is 0. For example a million bytes declared
        // from a thousand compressed is a ratio of 1000, refused when above kMaxRatio.
        if (size > excellimit::kRatioCheckedFrom && size / qMax<qint64>(1, qint64(info.compressed_size)) > excellimit::kMaxRatio) {
            m_limitError = excellimit::kRatio.arg(name).arg(excellimit::kMaxRatio);
            return false;
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return false;
        m_entryOpen = true;
        return true;
    }
    // Bytes read, 0 at the end, -1 on a damaged entry. Never more than the size the zip
    // declares for the part (minizip stops there).
    int read(char *buf, int size) { return m_entryOpen ? unzReadCurrentFile(m_zip, buf, unsigned(size)) : -1; }
    void closeEntry()
    {
        if (m_entryOpen)
            unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
    }
    // Reads a whole part into *out. *out is untouched when the part is refused, and cleared first
    // once the part opens.
    bool readAll(const QString &name, QByteArray *out, qint64 maxBytes = excellimit::kMaxPartBytes)
    {
        if (!openEntry(name, maxBytes))
            return false;
        out->clear();
        char buf[65536];
        for (;;) {
            const int n = read(buf, sizeof buf);
            // The inflated bytes are checked against maxBytes again as they arrive. The declared
            // size alone is not relied on, and a read error (-1) also fails.
            if (n < 0 || out->size() + n > maxBytes) {
                closeEntry();
                return false;
            }
            if (n == 0)
                break;
            out->append(buf, n);
        }
        closeEntry();
        return true;
    }
    // Why the last part was refused, when a bound refused it.
    QString limitError() const { return m_limitError; }

private:
    unzFile m_zip = nullptr;
    bool m_entryOpen = false;
    QString m_limitError;
};

} // namespace

// Resolves a relationship target against the directory of its source part. Base "xl" with target
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml". "/xl/a.xml" ignores the base, and
// "../b.xml" from "xl" gives "b.xml".
QString ExcelResolvePart(const QString &base, const QString &target)
{
    QStringList parts;
    if (!target.startsWith(QLatin1Char('/')))
        parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            // A ".." above the package root gives an empty name, which callers drop as no part.
            if (parts.isEmpty())
                return {};
            parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Maps each relationship Id to its Type and resolved part name. External targets and targets that
// do not resolve are left out, and a repeated Id keeps its last entry. *ok is false after an XML
// error, while the entries read before the error are still returned.
QMap<QString, QPair<QString, QString>> ExcelRelationships(const QByteArray &relsXml, const QString &baseDir, bool *ok)
{
    QMap<QString, QPair<QString, QString>> out;
    QXmlStreamReader x(relsXml);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship")) {
            const auto a = x.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString part = ExcelResolvePart(baseDir, a.value(QLatin1String("Target")).toString());
            if (!part.isEmpty())
                out.insert(a.value(QLatin1String("Id")).toString(), {a.value(QLatin1String("Type")).toString(), part});
        }
    }
    if (ok)
        *ok = !x.hasError();
    return out;
}

namespace {

// Any read failure gives an empty map and XML errors are ignored. A size refusal still reaches
// Zip::limitError, which XlsxWorkbook::load checks afterwards.
QMap<QString, QPair<QString, QString>> readRels(Zip &zip, const QString &relsPart, const QString &baseDir)
{
    QByteArray data;
    if (!zip.readAll(relsPart, &data))
        return {};
    return ExcelRelationships(data, baseDir);
}

// ---- worksheet data, scanned directly
//
// Sheet data is a long run of a few elements (row, c, v, is/t); a general XML reader spends
// most of an import's time on it. This scanner reads the bytes as they come out of the zip
// and knows just those elements: names may carry a namespace prefix, attributes either
// quote, text the five named entities and character references; comments, processing
// instructions and CDATA are understood too. Anything else is passed over.
class SheetScanner {
public:
    // The elements sheet data is made of; everything else is Other.
    enum class Element { Other, Worksheet, Row, C, V, T, RPh, Dimension };
    // name and attrs point into the scanner's buffer. They stay valid only until the next call to
    // next(), because fill() moves the unread bytes to the front.
    struct Tag {
        enum Kind { Open, Close, Empty } kind = Open;
        Element element = Element::Other;
        QByteArrayView name;   // without prefix
        QByteArrayView attrs;  // raw attribute text
    };

    // Switches on length before comparing bytes, which spares a string comparison for most tags.
    // Names match case-sensitively; "rPh" is a phonetic run whose text is not cell content.
    static Element classify(QByteArrayView n)
    {
        const char *d = n.data();
        switch (n.size()) {
        case 1: return d[0] == 'c' ? Element::C : d[0] == 'v' ? Element::V : d[0] == 't' ? Element::T : Element::Other;
        case 3:
            if (d[0] == 'r' && d[1] == 'o' && d[2] == 'w')
                return Element::Row;
            return d[0] == 'r' && d[1] == 'P' && d[2] == 'h' ? Element::RPh : Element::Other;
        case 9:
            if (memcmp(d, "worksheet", 9) == 0)
                return Element::Worksheet;
            return memcmp(d, "dimension", 9) == 0 ? Element::Dimension : Element::Other;
        default: return Element::Other;
        }
    }
    enum class Step { Tag, End, Error };

    // The source returns bytes read, 0 at the end and a negative number on error, as Zip::read
    // does.
    void setSource(std::function<int(char *, int)> read) { m_read = std::move(read); }

    // The next tag; text before it goes to *text when text is not null.
    Step next(Tag &tag, QByteArray *text)
    {
        for (;;) {
            // Looks for the next '<' from m_pos. Everything before it is character data.
            const void *hit = memchr(m_buf.constData() + m_pos, '<', size_t(m_buf.size() - m_pos));
            const qsizetype lt = hit ? static_cast<const char *>(hit) - m_buf.constData() : -1;
            // No tag in the buffer yet. All remaining bytes are text, so they go to *text and more
            // bytes are read.
            if (lt < 0) {
                if (text)
                    text->append(m_buf.constData() + m_pos, m_buf.size() - m_pos);
                m_pos = m_buf.size();
                // Pending text is capped at kMaxPending. A cell value without an end would
                // otherwise grow *text without bound.
                if (text && text->size() > kMaxPending) {
                    m_tooLong = true;
                    return Step::Error;
                }
                // A clean end of data is End, a failed read is Error. Text seen before the end is
                // already in *text.
                if (!fill())
                    return m_eof && !m_failed ? Step::End : Step::Error;
                continue;
            }
            if (text && lt > m_pos)
                text->append(m_buf.constData() + m_pos, lt - m_pos);
            m_pos = lt;
            const qsizetype end = tagEnd(lt);
            // The tag's closing '>' has not arrived. kMaxPending limits how far an endless tag,
            // comment or CDATA section can grow the buffer.
            if (end < 0) {
                if (m_buf.size() - m_pos > kMaxPending) {
                    m_tooLong = true;   // a tag, comment or CDATA section without end
                    return Step::Error;
                }
                // The data ends inside a tag. That is Error even when the stream itself ended
                // cleanly.
                if (!fill())
                    return Step::Error;   // a tag cut off
                continue;
            }
            const char *t = m_buf.constData() + lt + 1;   // between < and >
            qsizetype len = end - lt - 1;
            m_pos = end + 1;
            if (len > 0 && (t[0] == '!' || t[0] == '?')) {
                // CDATA content is copied raw to the text. In "<![CDATA[a<b]]>" len is 13, since t
                // runs from "!" to "]]", so 13-10 = 3 bytes "a<b" are copied after the 8 bytes
                // "![CDATA[".
                if (text && len >= 10 && memcmp(t, "![CDATA[", 8) == 0)
                    text->append(t + 8, len - 10);
                continue;   // comment, declaration, processing instruction
            }
            tag.kind = Tag::Open;
            // "</row>" is a Close tag, "<c r=\"A1\"/>" is Empty, and anything else is Open.
            if (len > 0 && t[0] == '/') {
                tag.kind = Tag::Close;
                ++t;
                --len;
            } else if (len > 0 && t[len - 1] == '/') {
                tag.kind = Tag::Empty;
                --len;
            }
            // The name runs to the first whitespace, and a prefix before the last colon is
            // dropped, so "x:row" classifies as Row.
            qsizetype n = 0;
            qsizetype colon = -1;
            while (n < len && !isSpace(t[n])) {
                if (t[n] == ':')
                    colon = n;
                ++n;
            }
            tag.name = QByteArrayView(t + colon + 1, n - colon - 1);
            tag.element = classify(tag.name);
            // The rest after the name, usually starting with a space, is left for attributes() or
            // attribute() to read when needed.
            tag.attrs = QByteArrayView(t + n, len - n);
            return Step::Tag;
        }
    }

    // Raw values (entities not decoded) of the attributes named, in one pass; a missing one
    // stays empty.
    template <size_t N>
    static void attributes(QByteArrayView attrs, const QByteArrayView (&names)[N], QByteArrayView (&values)[N])
    {
        for (auto &v : values)
            v = {};
        qsizetype i = 0;
        const qsizetype n = attrs.size();
        const char *d = attrs.data();
        while (i < n) {
            while (i < n && isSpace(d[i]))
                ++i;
            const qsizetype start = i;
            while (i < n && d[i] != '=' && !isSpace(d[i]))
                ++i;
            QByteArrayView key(d + start, i - start);
            while (i < n && (isSpace(d[i]) || d[i] == '='))
                ++i;
            if (i >= n || (d[i] != '"' && d[i] != '\''))
                return;
            const char quote = d[i];
            const void *close = memchr(d + i + 1, quote, size_t(n - i - 1));
            if (!close)
                return;
            const qsizetype end = static_cast<const char *>(close) - d;
            const qsizetype colon = key.lastIndexOf(':');
            // A prefix is dropped unless the key is a namespace declaration. Otherwise "xmlns:r"
            // would read as an attribute "r".
            if (colon >= 0 && !key.startsWith("xmlns"))
                key = key.sliced(colon + 1);
            for (size_t k = 0; k < N; ++k)
                if (key == names[k])
                    values[k] = QByteArrayView(d + i + 1, end - i - 1);
            i = end + 1;
        }
    }

    // The value of an attribute (local name, any prefix), entities decoded.
    static QByteArray attribute(QByteArrayView attrs, QByteArrayView name)
    {
        qsizetype i = 0;
        const qsizetype n = attrs.size();
        while (i < n) {
            while (i < n && isSpace(attrs.at(i)))
                ++i;
            const qsizetype start = i;
            while (i < n && attrs.at(i) != '=' && !isSpace(attrs.at(i)))
                ++i;
            QByteArrayView key = attrs.sliced(start, i - start);
            while (i < n && (isSpace(attrs.at(i)) || attrs.at(i) == '='))
                ++i;
            if (i >= n)
                break;
            const char quote = attrs.at(i);
            if (quote != '"' && quote != '\'')
                break;
            const qsizetype close = attrs.indexOf(quote, i + 1);
            if (close < 0)
                break;
            const qsizetype colon = key.lastIndexOf(':');
            if (colon >= 0 && !key.startsWith("xmlns"))
                key = key.sliced(colon + 1);
            if (key == name) {
                QByteArray out;
                appendRaw(&out, attrs.sliced(i + 1, close - i - 1));
                return decode(out);
            }
            i = close + 1;
        }
        return {};
    }

    // The five named entities and numeric character references.
    static QByteArray decode(const QByteArray &raw)
    {
        if (!raw.contains('&'))
            return raw;
        QByteArray out;
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw.at(i);
            if (c != '&') {
                out += c;
                continue;
            }
            const qsizetype semi = raw.indexOf(';', i);
            if (semi < 0 || semi - i > 12) {
                out += c;
                continue;
            }
            const QByteArrayView ent(raw.constData() + i + 1, semi - i - 1);
            if (ent == "amp") out += '&';
            else if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (ent.startsWith('#')) {
                bool ok = false;
                const uint code = ent.size() > 1 && (ent.at(1) == 'x' || ent.at(1) == 'X')
                    ? ent.sliced(2).toByteArray().toUInt(&ok, 16)
                    : ent.sliced(1).toByteArray().toUInt(&ok, 10);
                if (!ok || code > 0x10FFFF) {
                    out.append(raw.constData() + i, semi - i + 1);
                } else {
                    const char32_t ch = code;
                    out += QString::fromUcs4(&ch, 1).toUtf8();
                }
            } else {
                out.append(raw.constData() + i, semi - i + 1);   // unknown: kept as written
            }
            // Continues after the ';', so a decoded "&amp;lt;" gives "&lt;" and is not decoded
            // twice.
            i = semi;
        }
        return out;
    }

    bool failed() const { return m_failed; }
    // Stopped at a piece of text or markup longer than any cell may be.
    bool tooLong() const { return m_tooLong; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static void appendRaw(QByteArray *out, QByteArrayView v) { out->append(v.data(), v.size()); }

    // Position of the '>' closing the tag at `lt`, -1 when it is not in the buffer yet.
    qsizetype tagEnd(qsizetype lt) const
    {
        // At least the character after '<' is needed to tell a comment or CDATA from a tag.
        if (lt + 1 >= m_buf.size())
            return -1;
        if (m_buf.at(lt + 1) == '!') {
            const QByteArrayView rest(m_buf.constData() + lt, m_buf.size() - lt);
            if (rest.startsWith("<!--")) {
                const qsizetype e = rest.indexOf("-->");
                // The index e points at the first '-' of "-->", so lt+e+2 is its '>'. The same
                // holds for "]]>" below.
                return e < 0 ? -1 : lt + e + 2;
            }
            if (rest.startsWith("<![CDATA[")) {
                const qsizetype e = rest.indexOf("]]>");
                return e < 0 ? -1 : lt + e + 2;
            }
            // A buffer that holds only the start of "<!--" or "<![CDATA[" waits for more bytes.
            // Otherwise such a start would be read as a plain tag ending at the first '>'. Other
            // "<!" forms such as a DOCTYPE fall through as ordinary tags.
            if (rest.size() < 9 && (QByteArrayView("<![CDATA[").startsWith(rest) || QByteArrayView("<!--").startsWith(rest)))
                return -1;   // cannot tell yet
        }
        // The usual tag has no '>' inside a quoted value: take the first '>' when no quote
        // comes before it.
        const char *d = m_buf.constData();
        const qsizetype size = m_buf.size();
        const void *gt = memchr(d + lt + 1, '>', size_t(size - lt - 1));
        if (!gt)
            return -1;
        const qsizetype gtAt = static_cast<const char *>(gt) - d;
        // Fast path: no quote lies between '<' and the first '>', so that '>' ends the tag.
        if (!memchr(d + lt + 1, '"', size_t(gtAt - lt - 1)) && !memchr(d + lt + 1, '\'', size_t(gtAt - lt - 1)))
            return gtAt;
        // Slow path: it tracks quotes across the whole buffer. A '>' inside a quoted value is
        // skipped, and an unclosed quote returns -1 to wait for more data.
        char quote = 0;
        for (qsizetype i = lt + 1; i < size; ++i) {
            const char c = d[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
        return -1;
    }

    // Appends the next piece of the part, keeping what is not read yet.
    bool fill()
    {
        if (m_eof)
            return false;
        m_buf.remove(0, m_pos);
        m_pos = 0;
        char chunk[65536];
        const int n = m_read ? m_read(chunk, int(sizeof chunk)) : -1;
        if (n < 0) {
            m_failed = true;
            m_eof = true;
            return false;
        }
        if (n == 0) {
            m_eof = true;
            return false;
        }
        m_buf.append(chunk, n);
        return true;
    }

    // Ten bytes per character covers the longest reference, "&#x10FFFF;". The extra 65536 leaves
    // room for one chunk read.
    static constexpr qsizetype kMaxPending = qsizetype(excellimit::kMaxCellChars) * 10 + 65536;
    std::function<int(char *, int)> m_read;
    bool m_tooLong = false;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_failed = false;
};

// ---- .xlsx

class XlsxWorkbook : public ExcelWorkbook {
public:
    // The zip is opened here. load must succeed before openSheet or nextRow are used.
    explicit XlsxWorkbook(const QString &file) : m_zip(file) {}

    bool load(QString *error)
    {
        if (!m_zip.isOpen())
            return fail(error, QStringLiteral("not a zip file"));
        // The root relationships may point the officeDocument elsewhere. Without them the usual
        // "xl/workbook.xml" is read.
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const auto &r : readRels(m_zip, QStringLiteral("_rels/.rels"), QString()))
            if (r.first.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.second;
        // "xl/workbook.xml" gives directory "xl" and relationships part
        // "xl/_rels/workbook.xml.rels". A workbook part at the root uses
        // "_rels/workbook.xml.rels".
        const QString dir = workbookPart.section(QLatin1Char('/'), 0, -2);
        const QString relsPart = (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/")
            + workbookPart.section(QLatin1Char('/'), -1) + QStringLiteral(".rels");
        const auto rels = readRels(m_zip, relsPart, dir);

        QByteArray data;
        if (!m_zip.readAll(workbookPart, &data))
            return fail(error, m_zip.limitError().isEmpty() ? QStringLiteral("no workbook part") : m_zip.limitError());
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                // Either "1" or "true" selects the 1904 date system for the number cells of every
                // sheet.
                m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (x.name() == QLatin1String("sheet")) {
                QString id;
                // The relationship id is read by its local name "id". That matches it whatever
                // prefix the file binds to the relationships namespace, which value("id") would
                // not.
                for (const auto &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        id = a.value().toString();
                const auto rel = rels.value(id);
                // A sheet whose relationship is missing or is not a worksheet is left out of both
                // lists. This keeps m_names and m_parts in step, so index i names part i.
                if (!rel.first.endsWith(QLatin1String("/worksheet")))
                    continue; // chart sheets hold no cells
                m_names << x.attributes().value(QLatin1String("name")).toString();
                m_parts << rel.second;
            }
        }
        if (x.hasError())
            return fail(error, x.errorString());
        // Shared strings and styles are loaded after the sheet list. Their errors land in m_error,
        // and load returns false after this loop.
        for (const auto &r : rels) {
            if (r.first.endsWith(QLatin1String("/sharedStrings")))
                loadSharedStrings(r.second);
            else if (r.first.endsWith(QLatin1String("/styles")))
                loadStyles(r.second);
        }
        // A bound that refused any earlier part also fails the load here. That includes a
        // relationships part, whose refusal readRels did not report.
        if (m_error.isEmpty())
            m_error = m_zip.limitError();
        if (!m_error.isEmpty())
            return fail(error, m_error);
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    // Resets the scan state and reopens the sheet part, so any sheet can be opened again and in
    // any order. Rows are then read straight from the zip as nextRow asks.
    bool openSheet(int index, QString *error) override
    {
        m_error.clear();
        m_rowHint = -1;
        m_lastRow = -1;
        m_scan = SheetScanner();
        // The lambda captures this, so the scanner reads only through this workbook's zip and
        // entry.
        m_scan.setSource([this](char *buf, int size) { return m_zip.read(buf, size); });
        m_atEnd = false;
        m_sawWorksheetEnd = false;
        m_typeBytes.clear();
        m_kind = CellKind::Number;
        if (index < 0 || index >= m_parts.size())
            return fail(error, QStringLiteral("sheet not found"));
        if (!m_zip.openEntry(m_parts.at(index), excellimit::kMaxSheetBytes)) {
            m_atEnd = true;
            return fail(error, m_zip.limitError().isEmpty() ? QStringLiteral("sheet not found") : m_zip.limitError());
        }
        return true;
    }

    qint64 rowCountHint() const override { return m_rowHint; }

    // Returns the next row that holds at least one non-empty cell. row.index is 0-based, and cells
    // sit at their column index with Empty cells filling gaps. False means the end of the sheet or
    // an error. An error leaves its text in m_error, so callers must tell the two apart.
    bool nextRow(ExcelRow &row) override
    {
        row.cells.clear();
        row.index = -1;
        if (m_atEnd)
            return false;
        bool inRow = false;
        SheetScanner::Tag tag;
        QByteArray &text = m_text;
        for (;;) {
            // Text is collected only inside <v> or <t> and not inside a phonetic run. Markup
            // between cells costs no copying.
            const bool collect = m_inV || (m_inT && !m_inPh);
            text.resize(0);
            const auto step = m_scan.next(tag, collect ? &text : nullptr);
            if (collect && !text.isEmpty()) {
                QByteArray &into = m_inV ? m_vBytes : m_tBytes;
                into += text;
                // Raw bytes: a character takes at most 10 (a character reference).
                if (into.size() > qsizetype(excellimit::kMaxCellChars) * 10)
                    return cellTooLong();
            }
            if (step != SheetScanner::Step::Tag) {
                if (m_scan.tooLong())
                    return cellTooLong();
                // A stream that ends without </worksheet> is reported as damaged, so a cut-off
                // part is not read as a shorter sheet.
                if (step == SheetScanner::Step::Error || !m_sawWorksheetEnd)
                    m_error = QStringLiteral("damaged sheet data");
                m_atEnd = true;
                m_zip.closeEntry();
                return false;
            }
            using E = SheetScanner::Element;
            const E n = tag.element;
            const bool open = tag.kind != SheetScanner::Tag::Close;
            // An empty-element tag both opens and closes. <c r="A1"/> resets the buffers, then
            // yields an Empty cell that is not stored.
            const bool close = tag.kind != SheetScanner::Tag::Open;
            if (n == E::Other)
                continue;
            if (n == E::Worksheet) {
                if (close) {
                    m_sawWorksheetEnd = true;
                    m_atEnd = true;
                    m_zip.closeEntry();
                    return false;
                }
            }
            if (open) {
                if (n == E::Row) {
                    inRow = true;
                    const QByteArray r = SheetScanner::attribute(tag.attrs, "r");
                    // Without an r attribute a row follows the previous one. Rows r="3" then a
                    // bare <row> give indexes 2 and 3. An unreadable r yields 0, so the index is
                    // -1 and the range error below applies.
                    row.index = r.isEmpty() ? m_lastRow + 1 : r.toInt() - 1;
                    if (row.index < 0 || row.index >= excellimit::kMaxRows) {
                        m_error = excellimit::kRowOutOfRange.arg(QString::fromLatin1(r.left(20))).arg(excellimit::kMaxRows);
                        m_atEnd = true;
                        m_zip.closeEntry();
                        return false;
                    }
                    m_lastRow = row.index;
                    m_nextCol = 0;
                } else if (n == E::C && inRow) {
                    static const QByteArrayView names[] = {"r", "t", "s"};
                    QByteArrayView values[3];
                    SheetScanner::attributes(tag.attrs, names, values);
                    // A cell without r takes the column after the previous cell of the row,
                    // starting from 0.
                    m_col = values[0].isEmpty() ? m_nextCol : columnOfRef(values[0]);
                    m_nextCol = m_col + 1;
                    // The kind is recomputed only when the t attribute changes, since neighbouring
                    // cells usually share it. The bytes are copied because the view dies on the
                    // next scan.
                    if (QByteArrayView(m_typeBytes) != values[1]) {
                        m_typeBytes = values[1].toByteArray();
                        m_kind = kindOf(m_typeBytes);
                    }
                    m_style = 0;
                    // Only digits count, and the style index is capped at 2^24 so a long run
                    // cannot overflow int. s="12" gives style 12.
                    for (char c : values[2])
                        if (c >= '0' && c <= '9')
                            m_style = qMin(m_style * 10 + (c - '0'), 1 << 24);
                    m_vBytes.resize(0);
                    m_tBytes.resize(0);
                } else if (n == E::V) {
                    m_inV = true;
                } else if (n == E::T) {
                    m_inT = true;
                } else if (n == E::RPh) {
                    m_inPh = true;
                } else if (n == E::Dimension) {
                    // The last reference of the range gives the row hint. "A1:D20" gives row 19,
                    // so the hint is 20. A range without row digits leaves the hint at -1.
                    const QString ref = QString::fromLatin1(SheetScanner::attribute(tag.attrs, "ref"));
                    int last = -1;
                    ExcelColumnIndex(ref.section(QLatin1Char(':'), -1), &last);
                    m_rowHint = last >= 0 ? last + 1 : -1;
                }
            }
            if (close) {
                if (n == E::V) {
                    m_inV = false;
                } else if (n == E::T) {
                    m_inT = false;
                } else if (n == E::RPh) {
                    m_inPh = false;
                } else if (n == E::C && inRow) {
                    // Entities are decoded only when an '&' appears. An absent <t> leaves m_t
                    // null, so inline cells without text read as empty text.
                    m_v = QString::fromUtf8(m_vBytes.contains('&') ? SheetScanner::decode(m_vBytes) : m_vBytes);
                    m_t = m_tBytes.isEmpty() ? QString()
                                             : QString::fromUtf8(m_tBytes.contains('&') ? SheetScanner::decode(m_tBytes) : m_tBytes);
                    ExcelCell cell = makeCell();
                    // The character limit is checked after shared strings are looked up and
                    // entities decoded, on the text the cell will really hold.
                    if ((cell.type == ExcelCell::Type::Text || cell.type == ExcelCell::Type::Error)
                        && cell.text.size() > excellimit::kMaxCellChars)
                        return cellTooLong();
                    // Empty cells and cells whose column is negative or at kMaxColumns and beyond
                    // are dropped without error.
                    if (cell.type != ExcelCell::Type::Empty && m_col >= 0 && m_col < excellimit::kMaxColumns) {
                        while (row.cells.size() <= m_col)
                            row.cells.append(ExcelCell());
                        row.cells[m_col] = cell;
                    }
                } else if (n == E::Row) {
                    inRow = false;
                    // A row with no stored cells is passed over and the loop reads on. The next
                    // row's index then replaces this one.
                    if (!row.cells.isEmpty())
                        return true;
                }
            }
        }
    }

private:
    bool fail(QString *error, const QString &text)
    {
        m_error = text;
        if (error)
            *error = text;
        return false;
    }

    // Ends the sheet with the 1-based row and column of the cell that was too long. nextRow then
    // returns false with m_error set.
    bool cellTooLong()
    {
        m_error = excellimit::kCellTooLong.arg(m_lastRow + 1).arg(m_col + 1).arg(excellimit::kMaxCellChars);
        m_atEnd = true;
        m_zip.closeEntry();
        return false;
    }

    // Builds a cell from the current kind and the collected text. Shared: an out-of-range index
    // gives empty Text, not Empty. Boolean: only "1" is true. Date ("d"): the text must be ISO,
    // else the number stays 0 with isDate false. Number: text that is not a number becomes Text,
    // and a date style turns the serial into dateTime, so "45000.5" is noon of that day.
    ExcelCell makeCell() const
    {
        ExcelCell c;
        if (m_kind == CellKind::Shared) {
            bool ok = false;
            const int i = m_v.trimmed().toInt(&ok);
            c.type = ExcelCell::Type::Text;
            c.text = ok && i >= 0 && i < m_strings.size() ? m_strings.at(i) : QString();
        } else if (m_kind == CellKind::Inline) {
            c.type = ExcelCell::Type::Text;
            c.text = unescapeXstring(m_t);
        } else if (m_kind == CellKind::Formula) {
            c.type = ExcelCell::Type::Text;
            // The cached result of a string formula is kept as written. Unlike inline and shared
            // text, it is not unescaped.
            c.text = m_v;
        } else if (m_kind == CellKind::Boolean) {
            if (m_v.isEmpty())
                return c;
            c.type = ExcelCell::Type::Boolean;
            c.number = m_v.trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (m_kind == CellKind::Error) {
            c.type = ExcelCell::Type::Error;
            c.text = m_v;
        } else if (m_kind == CellKind::Date) {
            c.type = ExcelCell::Type::Number;
            c.dateTime = QDateTime::fromString(m_v.trimmed(), Qt::ISODate);
            c.isDate = c.dateTime.isValid();
            c.number = c.isDate ? ExcelDateTimeToSerial(c.dateTime) : 0;
            c.format = m_formats.value(m_style);
        } else {
            if (m_v.isEmpty())
                return c;
            bool ok = false;
            c.number = m_v.trimmed().toDouble(&ok);
            if (!ok) {
                c.type = ExcelCell::Type::Text;
                c.text = m_v;
                return c;
            }
            c.type = ExcelCell::Type::Number;
            c.format = m_formats.value(m_style);
            if (m_dateStyles.value(m_style)) {
                c.dateTime = ExcelSerialToDateTime(c.number, m_date1904);
                c.isDate = c.dateTime.isValid();
            }
        }
        return c;
    }

    // Streams the shared strings part into QXmlStreamReader chunk by chunk.
    // PrematureEndOfDocumentError only means more bytes are needed. m_strings[i] is the i-th <si>,
    // as the s cells index it. A limit or XML error stops loading and keeps the strings read so
    // far. Rich-text runs of one <si> are joined into one string.
    void loadSharedStrings(const QString &part)
    {
        if (!m_zip.openEntry(part, excellimit::kMaxStringsPartBytes))
            return;
        QXmlStreamReader x;
        qint64 chars = 0;
        bool inT = false, inPh = false;
        QString cur;
        char buf[65536];
        for (;;) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::Invalid) {
                if (x.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                    const int n = m_zip.read(buf, sizeof buf);
                    if (n > 0) {
                        x.addData(QByteArray(buf, n));
                        continue;
                    }
                    m_error = QStringLiteral("damaged shared strings");
                } else {
                    m_error = x.errorString();
                }
                break;
            }
            if (tok == QXmlStreamReader::EndDocument)
                break;
            if (tok == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("si"))
                    cur.clear();
                else if (x.name() == QLatin1String("t"))
                    inT = true;
                else if (x.name() == QLatin1String("rPh"))
                    inPh = true;
            } else if (tok == QXmlStreamReader::Characters) {
                if (inT && !inPh) {
                    cur += x.text();
                    if (cur.size() > excellimit::kMaxCellChars) {
                        m_error = excellimit::kStringTooLong.arg(excellimit::kMaxCellChars);
                        break;
                    }
                }
            } else if (tok == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("si")) {
                    chars += cur.size();
                    if (m_strings.size() >= excellimit::kMaxStrings) {
                        m_error = excellimit::kTooManyStrings.arg(excellimit::kMaxStrings);
                        break;
                    }
                    if (chars > excellimit::kMaxStringChars) {
                        // The total is given in MiB of UTF-16, two bytes per character.
                        m_error = excellimit::kStringsTooLarge.arg(excellimit::kMaxStringChars * 2 >> 20);
                        break;
                    }
                    m_strings << unescapeXstring(cur);
                }
                else if (x.name() == QLatin1String("t"))
                    inT = false;
                else if (x.name() == QLatin1String("rPh"))
                    inPh = false;
            }
        }
        m_zip.closeEntry();
    }

    // Custom numFmt codes are collected by id. Each <xf> inside <cellXfs> then takes the next
    // style index in document order, which is the index a cell's s attribute names. A numFmt read
    // after the xf that uses it is not seen. For example, numFmt 164 "yyyy/m/d" on the fourth xf
    // makes style 3 a date.
    void loadStyles(const QString &part)
    {
        QByteArray data;
        if (!m_zip.readAll(part, &data))
            return;
        QHash<int, QString> codes;
        QXmlStreamReader x(data);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("numFmt")) {
                    codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                 x.attributes().value(QLatin1String("formatCode")).toString());
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (x.name() == QLatin1String("xf") && inCellXfs) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    const QString code = codes.contains(id) ? codes.value(id) : builtinFormatCode(id);
                    const int index = m_formats.size();
                    m_formats.insert(index, code);
                    // A custom code is tested by its text. A built-in id is tested by its range,
                    // so a custom code stored under a built-in id overrides it.
                    m_dateStyles.insert(index, codes.contains(id) ? ExcelFormatIsDate(code) : isBuiltinDateFormat(id));
                }
            } else if (tok == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    Zip m_zip;
    // Parallel to m_parts: sheet i of sheetNames() reads part i.
    QStringList m_names;
    QStringList m_parts;
    QStringList m_strings;
    // Keyed by cellXfs index, so a cell whose style is not listed gets an empty format and no
    // date.
    QHash<int, QString> m_formats;
    QHash<int, bool> m_dateStyles;
    bool m_date1904 = false;

    // "AB12" → 27, without building a string.
    static int columnOfRef(QByteArrayView ref)
    {
        int col = 0;
        for (char c : ref) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            if (c < 'A' || c > 'Z')
                break;
            col = qMin(col * 26 + (c - 'A' + 1), excellimit::kMaxColumns * 26);
        }
        return col - 1;
    }

    // The cell types ("t" attribute) told apart.
    enum class CellKind { Number, Shared, Inline, Formula, Boolean, Error, Date };
    // An absent or unknown t, including the explicit "n", reads as a number.
    static CellKind kindOf(const QByteArray &t)
    {
        if (t == "s") return CellKind::Shared;
        if (t == "inlineStr") return CellKind::Inline;
        if (t == "str") return CellKind::Formula;
        if (t == "b") return CellKind::Boolean;
        if (t == "e") return CellKind::Error;
        if (t == "d") return CellKind::Date;
        return CellKind::Number;
    }

    SheetScanner m_scan;
    QByteArray m_typeBytes;   // the last cell type seen, as written
    CellKind m_kind = CellKind::Number;
    // Reused for each scan step, so reading text needs no new allocation per tag.
    QByteArray m_text;
    bool m_atEnd = true;
    bool m_sawWorksheetEnd = false;   // a part cut short is damaged, not a shorter sheet
    QByteArray m_vBytes;
    QByteArray m_tBytes;
    // Taken from <dimension>. It stays -1 until that element is read or when it names no row.
    qint64 m_rowHint = -1;
    int m_lastRow = -1;
    int m_nextCol = 0;
    // The column of the cell being read, also used to place the cell and to name it in
    // cellTooLong.
    int m_col = 0;
    int m_style = 0;
    QString m_v;
    QString m_t;
    bool m_inV = false;
    bool m_inT = false;
    bool m_inPh = false;
};

// ---- sheets read whole (.xls): rows kept in order

class MemoryWorkbook : public ExcelWorkbook {
public:
    QStringList sheetNames() const override { return m_names; }
    // Last row index plus one, not the count of rows held. Rows 0 and 5 give 6.
    qint64 rowCountHint() const override { return m_rows.isEmpty() ? 0 : m_rows.lastKey() + 1; }
    // Replays one stored row per call in row order, padding gaps before each stored column with
    // Empty cells. Stored rows always hold a cell, since put keeps no Empty ones.
    bool nextRow(ExcelRow &row) override
    {
        if (m_it == m_rows.cend())
            return false;
        row.index = m_it.key();
        row.cells.clear();
        for (auto c = m_it->cbegin(); c != m_it->cend(); ++c) {
            while (row.cells.size() <= c.key())
                row.cells.append(ExcelCell());
            row.cells[c.key()] = c.value();
        }
        ++m_it;
        return true;
    }

protected:
    // False once the sheet holds more cells than a sheet read whole may.
    bool put(int r, int c, const ExcelCell &cell)
    {
        // Empty cells and negative positions are ignored. Every stored cell counts toward
        // kMaxXlsCells, a cell written twice included.
        if (cell.type == ExcelCell::Type::Empty || r < 0 || c < 0)
            return true;
        if (++m_cells > excellimit::kMaxXlsCells) {
            m_error = excellimit::kTooManyCells.arg(excellimit::kMaxXlsCells);
            return false;
        }
        m_rows[r][c] = cell;
        return true;
    }
    void clear()
    {
        m_rows.clear();
        m_error.clear();
        m_cells = 0;
    }
    // Must follow each parse: nextRow walks m_it, which is valid only for the map as it stands.
    void rewind() { m_it = m_rows.cbegin(); }
    static bool tooLarge(const QString &file, qint64 max, QString *error)
    {
        // The file size on disk is checked before any byte is parsed. The message gives the limit
        // in MiB.
        if (QFileInfo(file).size() <= max)
            return false;
        if (error)
            *error = excellimit::kFileTooLarge.arg(max >> 20);
        return true;
    }

    qint64 m_cells = 0;

    QStringList m_names;
    QMap<int, QMap<int, ExcelCell>> m_rows;
    QMap<int, QMap<int, ExcelCell>>::const_iterator m_it;
};

// .xls in a compound document, through FreeXL. FreeXL reads past its buffers on some
// damaged files (found by fuzzing), so it runs in a child process held to a memory and
// time bound; the child sends the sheet names or one sheet's cells through a pipe, and a
// child that crashes or runs out of its bounds is a file that cannot be read.
class XlsWorkbook : public MemoryWorkbook {
public:
    // Reads only the sheet names, by running the child with sheet -1. Each name arrives as a
    // 32-bit length followed by UTF-8 bytes, and a cut-off name makes the file damaged.
    bool load(const QString &file, QString *error)
    {
        if (tooLarge(file, excellimit::kMaxXlsBytes, error))
            return false;
        // Kept in local encoding because the forked child passes it to freexl_open as a C string.
        m_file = QFile::encodeName(file);
        QByteArray data;
        if (!runFreeXL(-1, &data, error))
            return false;
        Input in(data);
        while (!in.atEnd()) {
            const QByteArray name = in.bytes();
            if (!in.ok())
                return failed(error);
            m_names << QString::fromUtf8(name);
        }
        return true;
    }
    // Each open forks a new child for that sheet. On any error the map is emptied, so nextRow
    // yields nothing while m_error says why.
    bool openSheet(int index, QString *error) override
    {
        clear();
        QByteArray data;
        if (index < 0 || index >= m_names.size()) {
            m_error = QStringLiteral("sheet not found");
        } else if (runFreeXL(index, &data, &m_error)) {
            parseSheet(data);
        }
        if (!m_error.isEmpty()) {
            m_rows.clear();
            if (error)
                *error = m_error;
        }
        rewind();
        return m_error.isEmpty();
    }

private:
    // Record types of the pipe stream. They start at 1, so a zero byte is never a valid type.
    // TooMany and TooLarge end the stream.
    enum : quint8 { Int = 1, Double, Text, Date, DateTime, TooMany, TooLarge };

    // Reads values in the layout the forked child wrote them. It is the same program image, so
    // sizes and byte order match. Any short read sets ok() false and jumps to the end, which stops
    // every loop.
    class Input {
    public:
        explicit Input(const QByteArray &d) : m_d(d) {}
        bool atEnd() const { return m_pos >= m_d.size(); }
        bool ok() const { return m_ok; }
        template <typename T> T get()
        {
            T v{};
            if (m_pos + qsizetype(sizeof v) > m_d.size()) {
                m_ok = false;
                m_pos = m_d.size();
                return v;
            }
            std::memcpy(&v, m_d.constData() + m_pos, sizeof v);
            m_pos += sizeof v;
            return v;
        }
        QByteArray bytes()
        {
            const quint32 n = get<quint32>();
            if (!m_ok || m_pos + qsizetype(n) > m_d.size()) {
                m_ok = false;
                m_pos = m_d.size();
                return {};
            }
            const QByteArray out = m_d.mid(m_pos, n);
            m_pos += n;
            return out;
        }

    private:
        // Held by reference: an Input must not outlive the QByteArray it was built on.
        const QByteArray &m_d;
        qsizetype m_pos = 0;
        bool m_ok = true;
    };

    bool failed(QString *error)
    {
        if (error)
            *error = QStringLiteral("FreeXL: damaged file");
        return false;
    }

    // Each record is a type byte, a 32-bit row and a 16-bit column, then a payload. The payload is
    // a qint64, a double, or a length-prefixed UTF-8 text. An Int 7 at row 2, column 1 takes
    // 1+4+2+8 = 15 bytes.
    void parseSheet(const QByteArray &data)
    {
        Input in(data);
        while (!in.atEnd()) {
            const quint8 type = in.get<quint8>();
            if (type == TooMany || type == TooLarge) {
                m_error = type == TooMany ? excellimit::kTooManyCells.arg(excellimit::kMaxXlsCells)
                                          : excellimit::kRowOutOfRange.arg(65536).arg(65536);
                return;
            }
            const quint32 r = in.get<quint32>();
            const quint16 c = in.get<quint16>();
            ExcelCell cell;
            if (type == Int) {
                cell.type = ExcelCell::Type::Number;
                cell.number = double(in.get<qint64>());
            } else if (type == Double) {
                cell.type = ExcelCell::Type::Number;
                cell.number = in.get<double>();
            } else if (type == Text) {
                cell.type = ExcelCell::Type::Text;
                cell.text = QString::fromUtf8(in.bytes());
            } else if (type == Date || type == DateTime) {
                const QString t = QString::fromUtf8(in.bytes());
                QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
                // FreeXL's date-time text is tried first, then a date alone at midnight. Text that
                // fits neither is kept as a Text cell.
                if (!dt.isValid())
                    dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
                if (dt.isValid()) {
                    cell.type = ExcelCell::Type::Number;
                    cell.isDate = true;
                    cell.dateTime = dt;
                    cell.number = ExcelDateTimeToSerial(dt);
                    cell.format = type == Date ? QStringLiteral("yyyy-mm-dd") : QStringLiteral("yyyy-mm-dd hh:mm:ss");
                } else {
                    cell.type = ExcelCell::Type::Text;
                    cell.text = t;
                }
            } else {
                in.get<quint8>();   // unknown type: the stream is damaged
                m_error = QStringLiteral("FreeXL: damaged file");
                return;
            }
            if (!in.ok()) {
                m_error = QStringLiteral("FreeXL: damaged file");
                return;
            }
            // A row above 65535 ends parsing and keeps the cells read before it. So does put
            // refusing a cell over the limit, which sets m_error.
            if (r > 65535 || !put(int(r), int(c), cell))
                return;
        }
    }

    // In the child: buffered writes to the pipe, nothing but plain C.
    class Output {
    public:
        // Used only in the forked child. It buffers 64 KiB and writes with ::write, and a failed
        // write ends the child with status 2, which the parent reports as damaged. The destructor
        // flushes what is left.
        explicit Output(int fd) : m_fd(fd) {}
        ~Output() { flush(); }
        template <typename T> void put(T v) { raw(&v, sizeof v); }
        void bytes(const char *s)
        {
            // A missing text counts as length 0. The scan for the terminator stops at
            // kMaxCellChars*4 bytes, the most UTF-8 such a cell can need.
            const quint32 n = s ? quint32(strnlen(s, size_t(excellimit::kMaxCellChars) * 4)) : 0;
            put(n);
            raw(s, n);
        }
        void raw(const void *p, size_t n)
        {
            const char *c = static_cast<const char *>(p);
            while (n > 0) {
                const size_t take = qMin(n, sizeof m_buf - m_used);
                std::memcpy(m_buf + m_used, c, take);
                m_used += take;
                c += take;
                n -= take;
                if (m_used == sizeof m_buf)
                    flush();
            }
        }
        void flush()
        {
            // Loops over partial writes until the whole buffer is in the pipe.
            for (size_t done = 0; done < m_used;) {
                const ssize_t w = ::write(m_fd, m_buf + done, m_used - done);
                if (w <= 0)
                    _exit(2);
                done += size_t(w);
            }
            m_used = 0;
        }

    private:
        int m_fd;
        char m_buf[65536];
        size_t m_used = 0;
    };

    // With sheet < 0 it streams up to 4096 sheet names, and an unnamed sheet is sent as "Sheet"
    // with its 1-based number. Otherwise it streams one sheet's cells row by row. Cells FreeXL
    // cannot read, and cell types outside the switch, are skipped. Time values are sent as text.
    static void childWork(const char *file, int sheet, int fd)
    {
        const void *h = nullptr;
        if (freexl_open(file, &h) != FREEXL_OK || !h)
            _exit(1);
        Output out(fd);
        if (sheet < 0) {
            unsigned int count = 0;
            freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
            for (unsigned int i = 0; i < count && i < 4096; ++i) {
                const char *name = nullptr;
                if (freexl_get_worksheet_name(h, static_cast<unsigned short>(i), &name) == FREEXL_OK && name) {
                    out.bytes(name);
                } else {
                    char fallback[32];
                    snprintf(fallback, sizeof fallback, "Sheet%u", i + 1);
                    out.bytes(fallback);
                }
            }
            return;
        }
        if (freexl_select_active_worksheet(h, static_cast<unsigned short>(sheet)) != FREEXL_OK)
            _exit(1);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        // A BIFF8 sheet has at most 65536 rows of 256 columns.
        if (quint64(rows) * cols > 65536ull * 256) {
            out.put<quint8>(TooLarge);
            return;
        }
        qint64 cells = 0;
        // Both loops include rows and cols themselves.
        for (unsigned int r = 0; r <= rows; ++r)
            for (unsigned int c = 0; c <= cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, static_cast<unsigned short>(c), &v) != FREEXL_OK)
                    continue;
                quint8 type = 0;
                switch (v.type) {
                case FREEXL_CELL_INT: type = Int; break;
                case FREEXL_CELL_DOUBLE: type = Double; break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_TIME: type = Text; break;
                case FREEXL_CELL_DATE: type = Date; break;
                case FREEXL_CELL_DATETIME: type = DateTime; break;
                default: continue;
                }
                // The count bound is checked before the record is written, so the parent sees
                // TooMany in place of the cell past the limit.
                if (++cells > excellimit::kMaxXlsCells) {
                    out.put<quint8>(TooMany);
                    return;
                }
                out.put<quint8>(type);
                out.put<quint32>(r);
                out.put<quint16>(static_cast<quint16>(c));
                if (type == Int)
                    out.put<qint64>(v.value.int_value);
                else if (type == Double)
                    out.put<double>(v.value.double_value);
                else
                    out.bytes(v.value.text_value);
            }
    }

    // Runs FreeXL in a child: the sheet names (sheet < 0) or one sheet's cells.
    bool runFreeXL(int sheet, QByteArray *out, QString *error)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return failed(error);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return failed(error);
        }
        if (pid == 0) {
            close(fds[0]);
            // Soft and hard CPU limits are equal, so a child past 60 seconds of CPU is ended by
            // SIGXCPU.
            const rlimit cpu{rlim_t(kChildSeconds), rlim_t(kChildSeconds)};
            setrlimit(RLIMIT_CPU, &cpu);
#if VT_HAS_ASAN
            // A fault of FreeXL is this child's end, not a finding of the instrumented
            // parent (AddressSanitizer's shadow memory is beyond any address bound).
            __sanitizer_set_death_callback(nullptr);
#else
            const rlimit mem{rlim_t(kChildMemory), rlim_t(kChildMemory)};
            // Limits the child's address space to kChildMemory, so runaway allocation fails inside
            // the child.
            setrlimit(RLIMIT_AS, &mem);
#endif
            {
                // childWork returns before _exit, so its Output is destroyed and flushed. _exit
                // then ends the child without running the parent's exit handlers or flushing stdio
                // buffers copied by fork.
                childWork(m_file.constData(), sheet, fds[1]);
            }
            _exit(0);
        }
        // The parent closes its write end, so read() returns 0 once the child exits and the loop
        // ends.
        close(fds[1]);
        out->clear();
        char buf[65536];
        bool tooMuch = false;
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            // Output beyond kMaxTransfer kills the child, and waitpid below reaps it, which leaves
            // no zombie.
            if (out->size() + n > kMaxTransfer) {
                tooMuch = true;
                kill(pid, SIGKILL);
                break;
            }
            out->append(buf, int(n));
        }
        close(fds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (tooMuch) {
            if (error)
                *error = excellimit::kTooManyCells.arg(excellimit::kMaxXlsCells);
            return false;
        }
        // A child ended by its CPU limit or by SIGKILL, for example after running out of memory,
        // is reported as a file too large to read.
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
            if (error)
                *error = excellimit::kFileTooLarge.arg(excellimit::kMaxXlsBytes >> 20);
            return false;
        }
        // Any other signal or a nonzero exit status, such as 1 from a failed freexl_open, means
        // the file is damaged.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return failed(error);
        return true;
    }

    // Two GiB of address space, sixty CPU seconds and 512 MiB of piped data for each child.
    static constexpr qint64 kChildMemory = 2ll << 30;      // address space of the child
    static constexpr int kChildSeconds = 60;
    static constexpr qint64 kMaxTransfer = 512ll << 20;
    QByteArray m_file;
};

// A bare worksheet record stream (no compound document), as our own .xls export and old
// programs write it: BIFF2 to BIFF4 style cell records.
class BiffStreamWorkbook : public MemoryWorkbook {
public:
    // Reads the whole file into memory after the size check. It becomes one sheet named after the
    // file's complete base name, so "report.v2.xls" gives "report.v2".
    bool load(const QString &file, QString *error)
    {
        if (tooLarge(file, excellimit::kMaxRecordStreamBytes, error))
            return false;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return false;
        }
        m_data = f.readAll();
        m_names << QFileInfo(file).completeBaseName();
        return true;
    }
    // Only sheet 0 exists. Each open parses m_data again from its start.
    bool openSheet(int index, QString *error) override
    {
        clear();
        if (index != 0) {
            m_error = QStringLiteral("sheet not found");
            if (error)
                *error = m_error;
            rewind();
            return false;
        }
        parse();
        if (!m_error.isEmpty())
            m_rows.clear();
        rewind();
        if (!m_error.isEmpty() && error)
            *error = m_error;
        return m_error.isEmpty();
    }

private:
    // Little-endian reads from raw bytes, independent of the host's byte order and alignment.
    static quint16 u16(const char *p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
    static quint32 u32(const char *p) { return quint32(u16(p)) | (quint32(u16(p + 2)) << 16); }
    static double f64(const char *p)
    {
        double d;
        quint64 bits = quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // RK value: bit 1 marks a 30-bit signed integer in the upper bits, otherwise the upper 30 bits
    // are the high bits of a double. Bit 0 divides by 100. (123<<2)|2 gives 123, and with bit 0
    // set it gives 1.23.
    static double rk(quint32 v)
    {
        double d;
        if (v & 2) {
            d = double(qint32(v) >> 2);
        } else {
            const quint64 bits = quint64(v & 0xFFFFFFFCu) << 32;
            std::memcpy(&d, &bits, sizeof d);
        }
        return (v & 1) ? d / 100.0 : d;
    }

    // Walks the record stream: a 16-bit id, a 16-bit length, then the payload. Unknown records are
    // skipped and EOF ends the walk. Text decodes as GBK until a CODEPAGE record changes that.
    // 1200 selects UTF-16LE; 936, 0x8000 and 367 keep the current decoder. Any other page becomes
    // "windows-N" if Qt knows it.
    void parse()
    {
        QStringDecoder decoder("GBK");
        const char *p = m_data.constData();
        const qsizetype size = m_data.size();
        qsizetype pos = 0;
        while (pos + 4 <= size) {
            const quint16 id = u16(p + pos);
            const quint16 len = u16(p + pos + 2);
            const char *d = p + pos + 4;
            // A record that claims more bytes than remain ends parsing with an error. openSheet
            // then drops every cell already stored.
            if (pos + 4 + len > size) {
                m_error = QStringLiteral("truncated record");
                return;
            }
            pos += 4 + len;
            ExcelCell cell;
            switch (id) {
            case 0x0042: // CODEPAGE
                if (len >= 2) {
                    const quint16 cp = u16(d);
                    if (cp == 1200)
                        decoder = QStringDecoder(QStringDecoder::Utf16LE);
                    else if (cp != 936 && cp != 0x8000 && cp != 367) {
                        QStringDecoder other(QStringLiteral("windows-%1").arg(cp).toLatin1().constData());
                        if (other.isValid())
                            decoder = std::move(other);
                    }
                }
                break;
            case 0x0204: // LABEL
                if (len >= 8) {
                    // A LABEL holds row, column, format index, then a 16-bit length at offset 6
                    // and text at 8. The length is capped to the record, so a length of 50 in a
                    // 20-byte record reads 12 bytes.
                    const int n = qMin<int>(u16(d + 6), len - 8);
                    cell.type = ExcelCell::Type::Text;
                    cell.text = decoder.decode(QByteArrayView(d + 8, n));
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x0004: // BIFF2 LABEL
                if (len >= 8) {
                    // The BIFF2 form keeps 3 attribute bytes after the position, so its length is
                    // one byte at offset 7.
                    const int n = qMin<int>(quint8(d[7]), len - 8);
                    cell.type = ExcelCell::Type::Text;
                    cell.text = decoder.decode(QByteArrayView(d + 8, n));
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x0203: // NUMBER
                if (len >= 14) {
                    cell.type = ExcelCell::Type::Number;
                    cell.number = f64(d + 6);
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x0003: // BIFF2 NUMBER
                if (len >= 15) {
                    cell.type = ExcelCell::Type::Number;
                    // The 3 BIFF2 attribute bytes move the double to offset 7, where the later
                    // NUMBER record has it at 6.
                    cell.number = f64(d + 7);
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x027E: // RK
                if (len >= 10) {
                    cell.type = ExcelCell::Type::Number;
                    cell.number = rk(u32(d + 6));
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x0002: // BIFF2 INTEGER
                if (len >= 9) {
                    cell.type = ExcelCell::Type::Number;
                    cell.number = u16(d + 7);
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x0205: // BOOLERR
            case 0x0005:
                if (len >= (id == 0x0205 ? 8 : 9)) {
                    const int off = id == 0x0205 ? 6 : 7;
                    // The byte after the value says what it is: 0 makes the cell a Boolean,
                    // anything else an error cell shown as "#ERROR".
                    if (d[off + 1] == 0) {
                        cell.type = ExcelCell::Type::Boolean;
                        cell.number = d[off] ? 1 : 0;
                    } else {
                        cell.type = ExcelCell::Type::Error;
                        cell.text = QStringLiteral("#ERROR");
                    }
                    if (!put(u16(d), u16(d + 2), cell))
                        return;
                }
                break;
            case 0x000A: // EOF
                return;
            default:
                break;
            }
        }
    }

    QByteArray m_data;
};

} // namespace

// The first bytes decide the reader, whatever the file's extension. "PK\x03\x04" opens the zip
// reader and D0 CF 11 E0 opens the compound-document reader. A first byte of 0x09 with an even
// second byte up to 8 opens the record-stream reader. Failure returns null with *error set when
// error is given.
std::unique_ptr<ExcelWorkbook> ExcelWorkbook::open(const QString &fileName, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return nullptr;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK\x03\x04")) {
        auto wb = std::make_unique<XlsxWorkbook>(fileName);
        if (wb->load(error))
            return wb;
        return nullptr;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0")) {
        auto wb = std::make_unique<XlsWorkbook>();
        if (wb->load(fileName, error))
            return wb;
        return nullptr;
    }
    // This matches a first record id whose low byte is 0x09 and whose high byte is 0, 2, 4, 6 or
    // 8.
    if (head.size() >= 4 && quint8(head.at(0)) == 0x09 && (quint8(head.at(1)) <= 0x08) && quint8(head.at(1)) % 2 == 0) {
        auto wb = std::make_unique<BiffStreamWorkbook>();
        if (wb->load(fileName, error))
            return wb;
        return nullptr;
    }
    if (error)
        *error = QStringLiteral("unknown file format");
    return nullptr;
}

} // namespace vt
