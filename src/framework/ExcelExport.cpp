#include "ExcelExport.h"
#include "Dialect.h"
#include "ExcelReader.h"
#include "Money.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <xlsxwriter.h>

namespace vt {

// ---- legacy worksheet records

void BiffWriter::put(const QByteArray &b)
{
    if (m_ok && m_out->write(b) != b.size())
        m_ok = false;
}

namespace {
void addU16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
QByteArray record(quint16 id, quint16 len)
{
    QByteArray b;
    b.reserve(4 + len);
    addU16(b, id);
    addU16(b, len);
    return b;
}
} // namespace

void BiffWriter::begin()
{
    QByteArray b = record(0x0809, 8);
    addU16(b, 0);
    addU16(b, 0x0010);
    addU16(b, 0);
    addU16(b, 0);
    put(b);
}

void BiffWriter::end()
{
    put(record(0x000A, 0));
}

void BiffWriter::blank(quint16 row, quint16 col)
{
    QByteArray b = record(0x0201, 6);
    addU16(b, row);
    addU16(b, col);
    addU16(b, 0x0017);
    put(b);
}

void BiffWriter::number(quint16 row, quint16 col, double v)
{
    QByteArray b = record(0x0203, 14);
    addU16(b, row);
    addU16(b, col);
    addU16(b, 0);
    char d[8];
    qToLittleEndian(v, d);
    b.append(d, 8);
    put(b);
}

void BiffWriter::integer(quint16 row, quint16 col, qint32 v)
{
    QByteArray b = record(0x027E, 10);
    addU16(b, row);
    addU16(b, col);
    addU16(b, 0);
    char d[4];
    qToLittleEndian(quint32(v) * 4u + 2u, d);
    b.append(d, 4);
    put(b);
}

void BiffWriter::text(quint16 row, quint16 col, const QString &s)
{
    // A record holds at most 2080 bytes; longer texts are cut on a character boundary.
    constexpr int kMaxText = 2080 - 8;
    QByteArray t = gbk(s);
    if (t.size() > kMaxText) {
        QString cut = s;
        while (t.size() > kMaxText) {
            cut.chop(qMax<qsizetype>(1, (t.size() - kMaxText) / 2));
            if (!cut.isEmpty() && cut.back().isHighSurrogate())
                cut.chop(1);
            t = gbk(cut);
        }
    }
    QByteArray b = record(0x0204, quint16(8 + t.size()));
    addU16(b, row);
    addU16(b, col);
    addU16(b, 0);
    addU16(b, quint16(t.size()));
    b.append(t);
    put(b);
}

QByteArray BiffWriter::gbk(const QString &s)
{
    // The ICU converter substitutes "?" for characters GBK lacks.
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

// ---- export

ExcelTargetCheck CheckExcelTarget(const QString &fileName, bool appendToExisting)
{
    ExcelTargetCheck c;
    const bool exists = QFileInfo::exists(fileName);
    c.append = appendToExisting;
    if (appendToExisting && !exists) {
        c.notice = excelmsg::kNoFileToAppend;
        c.append = false;
    }
    c.askOverwrite = !c.append && exists;
    return c;
}

QString DefaultExcelFileName(const QString &title, const QDate &today)
{
    return title + QLatin1Char('(') + today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(").xls");
}

namespace {

struct Chosen {
    int index;
    ExcelColumn column;
};

bool chooseColumns(const QList<ExcelColumn> &all, const ExcelExportOptions &o, QList<Chosen> &out)
{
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
            if (i < 0)
                return false;
            if (all.at(i).kind != ExcelKind::Binary)
                out.append({i, all.at(i)});
        }
    }
    return !out.isEmpty();
}

bool isLegacyXls(const QString &file)
{
    return file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive);
}

// Another program holds the file open for writing (LibreOffice leaves a lock file beside
// it), or we may not write it.
bool fileInUse(const QString &file)
{
    const QFileInfo fi(file);
    if (QFileInfo::exists(fi.dir().filePath(QStringLiteral(".~lock.") + fi.fileName() + QLatin1Char('#'))))
        return true;
    return fi.exists() && !fi.isWritable();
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
    if (n.isEmpty())
        n = QStringLiteral("Sheet%1").arg(taken.size() + 1);
    QString candidate = n;
    for (int k = 2; taken.contains(candidate, Qt::CaseInsensitive); ++k) {
        const QString suffix = QStringLiteral("(%1)").arg(k);
        candidate = n.left(31 - suffix.size()) + suffix;
    }
    return candidate;
}

QString boolText(const QVariant &v)
{
    const QString s = v.toString().trimmed().toLower();
    const bool b = s == QLatin1String("true") || s == QLatin1String("1") || s == QStringLiteral("是") || v.toBool();
    return b ? QStringLiteral("是") : QStringLiteral("否");
}

QString dateValueText(const QVariant &v, bool withTime)
{
    if (withTime) {
        const QDateTime dt = variantToDateTime(v);
        return dt.isValid() ? dateTimeText(dt) : v.toString();
    }
    const QDate d = variantToDate(v);
    return d.isValid() ? dateText(d) : v.toString();
}

int displayWidth(const QString &s)
{
    int w = 0;
    for (const QChar c : s)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

class ProgressTicker {
public:
    ProgressTicker(const ExcelProgress &p, qint64 total) : m_p(p), m_total(total) {}
    bool tick(qint64 done)
    {
        if (!m_p || (done % 256) != 0)
            return true;
        return m_p(done, m_total);
    }
    bool finish(qint64 done) { return !m_p || m_p(done, m_total); }

private:
    const ExcelProgress &m_p;
    qint64 m_total;
};

OpResult writeXls(ExcelRowSource &src, const QList<Chosen> &cols, const QString &tmp, const QString &file,
                  const ExcelProgress &progress)
{
    if (cols.size() > 256)
        return OpResult::fail(excelmsg::kXlsTooLarge);
    const qint64 total = src.sizeHint();
    if (total > 65535)
        return OpResult::fail(excelmsg::kXlsTooLarge);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    QString err;
    if (!src.start(&err)) {
        out.close();
        out.remove();
        return OpResult::fail(excelmsg::kBadArguments + QLatin1Char('\n') + err);
    }
    BiffWriter w(&out);
    w.begin();
    for (int c = 0; c < cols.size(); ++c)
        w.text(0, quint16(c), cols.at(c).column.caption());
    ProgressTicker ticker(progress, total);
    qint64 row = 0;
    auto failWith = [&](const QString &m) {
        out.close();
        out.remove();
        return OpResult::fail(m);
    };
    while (src.next()) {
        if (++row > 65535)
            return failWith(excelmsg::kXlsTooLarge);
        const quint16 r = quint16(row);
        for (int c = 0; c < cols.size(); ++c) {
            const quint16 cc = quint16(c);
            const QVariant v = src.value(cols.at(c).index);
            if (v.isNull() || !v.isValid()) {
                w.blank(r, cc);
                continue;
            }
            switch (cols.at(c).column.kind) {
            case ExcelKind::Money:
                w.number(r, cc, Money::fromVariant(v).toDouble());
                break;
            case ExcelKind::Number: {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok && std::isfinite(d))
                    w.number(r, cc, d);
                else
                    w.text(r, cc, v.toString());
                break;
            }
            case ExcelKind::Integer: {
                bool ok = false;
                const qint64 i = v.toLongLong(&ok);
                if (!ok) {
                    const double d = v.toDouble(&ok);
                    if (ok)
                        w.number(r, cc, d);
                    else
                        w.text(r, cc, v.toString());
                } else if (BiffWriter::fitsInteger(i)) {
                    w.integer(r, cc, qint32(i));
                } else {
                    w.number(r, cc, double(i));
                }
                break;
            }
            case ExcelKind::Date: w.text(r, cc, dateValueText(v, false)); break;
            case ExcelKind::DateTime: w.text(r, cc, dateValueText(v, true)); break;
            case ExcelKind::Boolean: w.text(r, cc, boolText(v)); break;
            case ExcelKind::Text:
            case ExcelKind::Binary: w.text(r, cc, v.toString()); break;
            }
        }
        if (!ticker.tick(row))
            return failWith(excelmsg::kCancelled);
        if (!w.ok())
            break;
    }
    w.end();
    ticker.finish(row);
    if (!w.ok() || !out.flush()) {
        return failWith(excelmsg::kCannotWrite.arg(file));
    }
    out.close();
    return OpResult::success();
}

// The new workbook: formats and sheets through libxlsxwriter in constant-memory mode, so
// each sheet streams to a temporary file row by row.
class XlsxOut {
public:
    explicit XlsxOut(const QString &path)
    {
        lxw_workbook_options o{};
        o.constant_memory = LXW_TRUE;
        o.tmpdir = nullptr;
        o.use_zip64 = LXW_TRUE;
        m_path = QFile::encodeName(path);
        m_wb = workbook_new_opt(m_path.constData(), &o);
        if (m_wb) {
            m_bold = workbook_add_format(m_wb);
            format_set_bold(m_bold);
            m_money = addFormat("0.00");
            m_date = addFormat("yyyy-mm-dd");
            m_dateTime = addFormat("yyyy-mm-dd hh:mm:ss");
        }
    }
    ~XlsxOut()
    {
        if (m_wb)
            workbook_close(m_wb);
    }
    bool ok() const { return m_wb != nullptr; }
    lxw_format *format(const QString &code)
    {
        if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            return nullptr;
        auto it = m_formats.find(code);
        if (it != m_formats.end())
            return it.value();
        lxw_format *f = workbook_add_format(m_wb);
        format_set_num_format(f, code.toUtf8().constData());
        m_formats.insert(code, f);
        return f;
    }
    lxw_worksheet *addSheet(const QString &name)
    {
        return workbook_add_worksheet(m_wb, name.toUtf8().constData());
    }
    static void text(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, const QString &s, lxw_format *f = nullptr)
    {
        QString t = s;
        if (t.size() > 32767)
            t.truncate(32767);
        worksheet_write_string(ws, r, c, t.toUtf8().constData(), f);
    }
    // Closes the workbook; false when the file could not be written.
    bool close()
    {
        lxw_workbook *wb = m_wb;
        m_wb = nullptr;
        return wb && workbook_close(wb) == LXW_NO_ERROR;
    }

    lxw_format *m_bold = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;

private:
    lxw_format *addFormat(const char *code)
    {
        lxw_format *f = workbook_add_format(m_wb);
        format_set_num_format(f, code);
        m_formats.insert(QString::fromLatin1(code), f);
        return f;
    }
    QByteArray m_path;
    lxw_workbook *m_wb = nullptr;
    QHash<QString, lxw_format *> m_formats;
};

// Copies every sheet of the existing workbook into the new one.
bool copySheets(ExcelWorkbook &in, XlsxOut &out, QStringList *names)
{
    const QStringList sheets = in.sheetNames();
    for (int s = 0; s < sheets.size(); ++s) {
        lxw_worksheet *ws = out.addSheet(sheets.at(s));
        if (!ws || !in.openSheet(s))
            return false;
        names->append(sheets.at(s));
        ExcelRow row;
        while (in.nextRow(row)) {
            if (row.index < 0 || row.index >= 1048576)
                continue;
            for (int c = 0; c < row.cells.size() && c < 16384; ++c) {
                const ExcelCell &cell = row.cells.at(c);
                switch (cell.type) {
                case ExcelCell::Type::Empty: break;
                case ExcelCell::Type::Text:
                case ExcelCell::Type::Error: XlsxOut::text(ws, lxw_row_t(row.index), lxw_col_t(c), cell.text); break;
                case ExcelCell::Type::Number:
                    worksheet_write_number(ws, lxw_row_t(row.index), lxw_col_t(c), cell.number, out.format(cell.format));
                    break;
                case ExcelCell::Type::Boolean:
                    worksheet_write_boolean(ws, lxw_row_t(row.index), lxw_col_t(c), cell.number != 0 ? 1 : 0, nullptr);
                    break;
                }
            }
        }
        if (!in.error().isEmpty())
            return false;
    }
    return true;
}

OpResult writeXlsx(ExcelRowSource &src, const QList<Chosen> &cols, const QString &tmp, const QString &file,
                   const QString &title, ExcelWorkbook *existing, const ExcelProgress &progress)
{
    if (cols.size() > 16384)
        return OpResult::fail(excelmsg::kXlsxTooLarge);
    const qint64 total = src.sizeHint();
    if (total >= 1048576)
        return OpResult::fail(excelmsg::kXlsxTooLarge);
    {
        // Find out now, not after minutes of rows, that the folder takes no file.
        QFile probe(tmp);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return OpResult::fail(excelmsg::kCannotWrite.arg(file));
        probe.close();
        probe.remove();
    }
    XlsxOut out(tmp);
    if (!out.ok())
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    auto failWith = [&](const QString &m) {
        out.close();
        QFile::remove(tmp);
        return OpResult::fail(m);
    };
    QStringList names;
    if (existing && !copySheets(*existing, out, &names))
        return failWith(excelmsg::kUnreadable);
    QString err;
    if (!src.start(&err))
        return failWith(excelmsg::kBadArguments + QLatin1Char('\n') + err);
    lxw_worksheet *ws = out.addSheet(sheetName(title, names));
    if (!ws)
        return failWith(excelmsg::kBadArguments);

    for (int c = 0; c < cols.size(); ++c) {
        int w = displayWidth(cols.at(c).column.caption()) + 2;
        const ExcelKind k = cols.at(c).column.kind;
        if (k == ExcelKind::Date)
            w = qMax(w, 12);
        else if (k == ExcelKind::DateTime)
            w = qMax(w, 20);
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), qBound(8, w, 50), nullptr);
    }
    for (int c = 0; c < cols.size(); ++c)
        XlsxOut::text(ws, 0, lxw_col_t(c), cols.at(c).column.caption(), out.m_bold);

    ProgressTicker ticker(progress, total);
    qint64 row = 0;
    while (src.next()) {
        if (++row >= 1048576)
            return failWith(excelmsg::kXlsxTooLarge);
        const lxw_row_t r = lxw_row_t(row);
        for (int c = 0; c < cols.size(); ++c) {
            const lxw_col_t cc = lxw_col_t(c);
            const QVariant v = src.value(cols.at(c).index);
            if (v.isNull() || !v.isValid())
                continue;
            switch (cols.at(c).column.kind) {
            case ExcelKind::Money:
                worksheet_write_number(ws, r, cc, Money::fromVariant(v).toDouble(), out.m_money);
                break;
            case ExcelKind::Number:
            case ExcelKind::Integer: {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok && std::isfinite(d))
                    worksheet_write_number(ws, r, cc, d, nullptr);
                else
                    XlsxOut::text(ws, r, cc, v.toString());
                break;
            }
            case ExcelKind::Date:
            case ExcelKind::DateTime: {
                const bool withTime = cols.at(c).column.kind == ExcelKind::DateTime;
                const QDateTime dt = withTime ? variantToDateTime(v) : QDateTime(variantToDate(v), QTime(0, 0));
                if (dt.isValid() && dt.date().year() >= 1900 && dt.date().year() <= 9999)
                    worksheet_write_number(ws, r, cc, ExcelDateTimeToSerial(dt), withTime ? out.m_dateTime : out.m_date);
                else
                    XlsxOut::text(ws, r, cc, v.toString());
                break;
            }
            case ExcelKind::Boolean: XlsxOut::text(ws, r, cc, boolText(v)); break;
            case ExcelKind::Text:
            case ExcelKind::Binary: XlsxOut::text(ws, r, cc, v.toString()); break;
            }
        }
        if (!ticker.tick(row))
            return failWith(excelmsg::kCancelled);
    }
    ticker.finish(row);
    if (!out.close()) {
        QFile::remove(tmp);
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    }
    return OpResult::success();
}

// Puts the finished file in place; the file it replaces is kept as file + ".bak".
OpResult replaceWith(const QString &tmp, const QString &file)
{
    const QString bak = file + QStringLiteral(".bak");
    const bool had = QFileInfo::exists(file);
    if (had) {
        QFile::remove(bak);
        if (!QFile::rename(file, bak)) {
            QFile::remove(tmp);
            return OpResult::fail(excelmsg::kFileInUse.arg(file));
        }
    }
    if (!QFile::rename(tmp, file)) {
        if (had)
            QFile::rename(bak, file);
        QFile::remove(tmp);
        return OpResult::fail(excelmsg::kCannotWrite.arg(file));
    }
    return OpResult::success();
}

} // namespace

OpResult ExportToExcel(ExcelRowSource &source, const ExcelExportOptions &options, const ExcelProgress &progress)
{
    const QString file = options.fileName.trimmed();
    if (file.isEmpty())
        return OpResult::fail(excelmsg::kEmptyPath);
    QList<Chosen> cols;
    if (!chooseColumns(source.columns(), options, cols))
        return OpResult::fail(excelmsg::kBadArguments);
    if (fileInUse(file))
        return OpResult::fail(excelmsg::kFileInUse.arg(file));

    const bool append = options.appendToExisting && QFileInfo::exists(file);
    const QString tmp = file + QStringLiteral(".tmp");
    OpResult r;
    if (append) {
        if (isLegacyXls(file))
            return OpResult::fail(excelmsg::kAppendToXls);
        auto existing = ExcelWorkbook::open(file);
        if (!existing)
            return OpResult::fail(excelmsg::kUnreadable);
        r = writeXlsx(source, cols, tmp, file, options.title, existing.get(), progress);
    } else if (isLegacyXls(file)) {
        r = writeXls(source, cols, tmp, file, progress);
    } else {
        r = writeXlsx(source, cols, tmp, file, options.title, nullptr, progress);
    }
    if (!r)
        return r;
    return replaceWith(tmp, file);
}

} // namespace vt
