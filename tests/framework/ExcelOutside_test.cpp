// Workbooks as the outside world meets them: files other programs wrote (openpyxl,
// gnumeric), files crafted to hurt the reader, and the program's own files read back by
// those programs.
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelReader.h"
#include "framework/ExcelSource.h"
#include "framework/Photo.h"
#include "support/TestDb.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace vt;

namespace {

// Short wrapper for UTF-8 literals holding Chinese text.
QString S(const char *s) { return QString::fromUtf8(s); }

const QString kPython = QStringLiteral("/usr/bin/python3");

// True only if the interpreter can import both openpyxl and xlrd; the tests that need either one
// skip otherwise.
bool haveOpenpyxl()
{
    return QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl, xlrd")}) == 0;
}

// ssconvert is gnumeric's converter; only its presence on PATH is checked.
bool haveSsconvert()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty();
}

// Runs a python script with the file names as sys.argv[1:]; its standard output (JSON).
QByteArray python(const QString &script, const QStringList &args)
{
    // Waits up to a minute. A non-zero exit records a failure with the script's stderr, but
    // whatever the script printed is still returned.
    QProcess p;
    p.start(kPython, QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QJsonValue pythonJson(const QString &script, const QStringList &args)
{
    const QByteArray out = python(script, args);
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(out, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << out.toStdString();
    // On a parse error the document is empty, which yields an empty object, so later lookups read
    // as missing rather than crash.
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// One sheet through ssconvert as CSV lines.
QStringList ssconvertCsv(const QString &file, const QTemporaryDir &dir, int sheet = 0)
{
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    QFile::remove(csv);
    QProcess p;
    // With --export-file-per-sheet and the .%n suffix, ssconvert writes one file per sheet
    // (out.csv.0, out.csv.1 and so on); the requested sheet's file is then read back.
    p.start(QStringLiteral("ssconvert"), {QStringLiteral("--export-type=Gnumeric_stf:stf_csv"),
                                          QStringLiteral("--export-file-per-sheet"), file, csv + QStringLiteral(".%n")});
    p.waitForFinished(60000);
    QFile f(csv + QLatin1Char('.') + QString::number(sheet));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing file gives an empty list; empty parts are dropped so the trailing newline adds no
    // line.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every entry of a zip: name → uncompressed bytes.
QMap<QString, QByteArray> zipParts(const QString &file)
{
    QMap<QString, QByteArray> out;
    // If the archive cannot be opened, the result is an empty map, which callers then compare
    // against.
    unzFile z = unzOpen64(QFile::encodeName(file).constData());
    if (!z)
        return out;
    // Each entry is read in full in 64 KiB chunks, with its name taken into a 1024-byte buffer.
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[1024];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data;
        unzOpenCurrentFile(z);
        char buf[65536];
        for (int n; (n = unzReadCurrentFile(z, buf, sizeof buf)) > 0;)
            data.append(buf, n);
        unzCloseCurrentFile(z);
        // If an entry name repeats, only the last entry's bytes are kept.
        out.insert(QString::fromUtf8(name), data);
    }
    unzClose(z);
    return out;
}

QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- crafted packages

struct Entry {
    QString name;
    QByteArray data;
    qint64 declaredSize = -1;   // >= 0: the size the zip claims, whatever the data is
};

// Entries without a declared size are deflated normally and the zip records their true size. The
// others are deflated by hand and written raw, then closed with the declared uncompressed size and
// the real CRC. Their stored data is therefore valid, but the directory misreports its size.
void writeZip(const QString &file, const QList<Entry> &entries)
{
    QFile::remove(file);
    zipFile z = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(z);
    for (const Entry &e : entries) {
        zip_fileinfo zi{};
        if (e.declaredSize < 0) {
            zipOpenNewFileInZip64(z, e.name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1);
            zipWriteInFileInZip(z, e.data.constData(), unsigned(e.data.size()));
            zipCloseFileInZip(z);
            continue;
        }
        // Raw deflate bytes written as they are, under a size of our choosing.
        QByteArray raw(int(compressBound(uLong(e.data.size())) + 64), '\0');
        z_stream s{};
        // A negative window size gives raw deflate with no zlib header or trailer, which is the
        // form zip entries store.
        deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(e.data.constData()));
        s.avail_in = uInt(e.data.size());
        s.next_out = reinterpret_cast<Bytef *>(raw.data());
        s.avail_out = uInt(raw.size());
        deflate(&s, Z_FINISH);
        raw.resize(int(s.total_out));
        deflateEnd(&s);
        // The trailing raw flag of 1 tells minizip to store the bytes as given rather than
        // compress them again.
        zipOpenNewFileInZip2_64(z, e.name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1, 1);
        zipWriteInFileInZip(z, raw.constData(), unsigned(raw.size()));
        // The declared size replaces the real one here; for example, 3ll << 30 claims 3 GiB for a
        // body of a few bytes.
        zipCloseFileInZipRaw64(z, ZPOS64_T(e.declaredSize), crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size())));
    }
    zipClose(z, nullptr);
}

// Package root relationships pointing at xl/workbook.xml; cases edit the target with replace to
// build bad packages.
const QByteArray kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// A workbook with one sheet named S, reached through rId1.
const QByteArray kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// rId1 leads to worksheets/sheet1.xml; extra relationship elements, such as kSharedRel, are
// appended before the closing tag.
QByteArray workbookRels(const QByteArray &extra = {})
{
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
           "Target=\"worksheets/sheet1.xml\"/>"
        + extra + "</Relationships>";
}
const QByteArray kSharedRel =
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>";
QByteArray sheetOf(const QByteArray &rows)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
        + "</sheetData></worksheet>";
}
// A1 refers to shared string 0, whether or not a shared strings part exists.
const QByteArray kOneCell = sheetOf("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");

// What reading the whole workbook (names, then every row of every sheet) ends with: "" or
// the reader's message.
QString readEverything(const QString &file)
{
    // Opens the workbook, then drains every row of every sheet, stopping at the first open or read
    // error; an empty result means the whole file was read.
    QString err;
    auto wb = ExcelWorkbook::open(file, &err);
    if (!wb)
        return err.isEmpty() ? QStringLiteral("unreadable") : err;
    for (int s = 0; s < wb->sheetNames().size(); ++s) {
        if (!wb->openSheet(s, &err))
            return err;
        ExcelRow row;
        while (wb->nextRow(row)) {
        }
        if (!wb->error().isEmpty())
            return wb->error();
    }
    return {};
}

// Runs `work` in a child process held to `extraMegabytes` more address space than the test
// has now and to `cpuSeconds` of processor time; the child's text, or a note on how it died.
QString boundedChild(const std::function<QString()> &work, int extraMegabytes = 768, int cpuSeconds = 30)
{
    // The pipe carries the child's result text back to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        qint64 vsz = 0;
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly))
            vsz = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        const rlim_t as = rlim_t(vsz) + rlim_t(extraMegabytes) * 1024 * 1024;
        const rlimit mem{as, as};
        const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
        setrlimit(RLIMIT_AS, &mem);
        // Passing the CPU limit delivers SIGXCPU, which by default ends the child; the parent
        // reports that as a signal.
        setrlimit(RLIMIT_CPU, &cpu);
        const QByteArray out = work().toUtf8();
        if (write(fds[1], out.constData(), size_t(out.size())) < 0)
            _exit(3);
        // _exit ensures nothing inherited from the parent, such as the test framework's exit work,
        // runs in the child.
        _exit(0);
    }
    close(fds[1]);
    QByteArray out;
    char buf[4096];
    // Reading to end of file before waitpid stops a child with more output than the pipe holds
    // from blocking forever.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, int(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    // Exit 3 means the child could not write its result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("exit %1").arg(WEXITSTATUS(status));
    return QString::fromUtf8(out);
}

} // namespace

// Relationship targets that climb out of the package name no part: the relationship is
// passed over (the workbook part then has its usual name), never a crash.
TEST(ExcelCrafted, RelationshipTargetsOutsideThePackage)
{
    QTemporaryDir dir;
    // A target that climbs above the package root.
    const QByteArray escape = "../../../../etc/passwd";
    // In the first case the root target escapes, and the reader falls back to xl/workbook.xml and
    // finds sheet S. In the second, both the sheet and the shared-strings targets escape, so the
    // sheet relationship is dropped and no sheet remains. In the third, an absolute target climbs
    // out while the sheet is renamed T, and the outcome is still sheets.
    struct Case {
        const char *name;
        QList<Entry> entries;
        const char *outcome;
    } cases[] = {
        {"root relationships",
         {{QStringLiteral("_rels/.rels"), QByteArray(kRootRels).replace("xl/workbook.xml", escape)},
          {QStringLiteral("xl/workbook.xml"), kWorkbook}, {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
          {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         "sheets"},
        {"workbook relationships",
         {{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
          {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels(QByteArray(kSharedRel).replace("sharedStrings.xml", escape)).replace("worksheets/sheet1.xml", escape)},
          {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         "no sheets"},
        {"absolute target climbing out", 
         {{QStringLiteral("_rels/.rels"), QByteArray(kRootRels).replace("xl/workbook.xml", "/xl/../../workbook.xml")},
          {QStringLiteral("xl/workbook.xml"), QByteArray(kWorkbook).replace("name=\"S\"", "name=\"T\"")},
          {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()}},
         "sheets"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("crafted.xlsx"));
        writeZip(file, c.entries);
        // Runs in a bounded child so that a crash or runaway shows up as signal or exit text in
        // the comparison instead of ending the whole test run.
        const QString outcome = boundedChild([&] {
            QString err;
            auto wb = ExcelWorkbook::open(file, &err);
            if (!wb)
                return QStringLiteral("refused");
            return wb->sheetNames().isEmpty() ? QStringLiteral("no sheets") : QStringLiteral("sheets");
        });
        EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
    }
}

// Workbooks built to exhaust memory or time are refused with the reader's message, in a
// child held to 768 MB more address space and 30 s of processor time.
TEST(ExcelCrafted, BombsAreRefusedWithinBounds)
{
    QTemporaryDir dir;
    // Package frame shared by most cases: root relationships, the workbook, and workbook
    // relationships that also name a shared strings part.
    const QList<Entry> frame{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                             {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels(kSharedRel)}};
    auto strings = [](const QByteArray &items) {
        return "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
    };
    QByteArray manyStrings;
    // 2,000,001 short distinct strings; the expected message shows that the string-count limit is
    // what stops this part.
    for (int i = 0; i < 2000001; ++i)
        manyStrings += "<si><t>" + QByteArray::number(i, 36) + "</t></si>";
    // Parts whose zip entry claims 3 GiB are refused from the declared size, each against its own
    // bound: 256 for shared strings, 64 for the workbook and 1024 for a sheet. Highly repetitive
    // parts trip the compression ratio. Overlong shared or inline strings, an unterminated tag and
    // a 15 MB value trip the cell length limit at their row and column. Row 2000000000 is out of
    // range, huge column and style references read without error, and a sheet holding far more
    // than its declared 200 bytes reads as damaged.
    struct Case {
        const char *name;
        QList<Entry> entries;
        QString message;   // what the reader says (its start)
    } cases[] = {
        {"one 3 GB shared string (the size the zip declares)",
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings("<si><t>" + QByteArray(1 << 20, 'a') + "</t></si>"), 3ll << 30},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kPartTooLarge.arg(QStringLiteral("xl/sharedStrings.xml")).arg(256)},
        {"a 3 GB workbook part",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook, 3ll << 30},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()}, {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kPartTooLarge.arg(QStringLiteral("xl/workbook.xml")).arg(64)},
        {"a 3 GB sheet",
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings("<si><t>a</t></si>")},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell, 3ll << 30}},
         excellimit::kPartTooLarge.arg(QStringLiteral("xl/worksheets/sheet1.xml")).arg(1024)},
        {"20 MB of one letter (ratio)",
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings("<si><t>" + QByteArray(20 << 20, 'a') + "</t></si>")},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kRatio.arg(QStringLiteral("xl/sharedStrings.xml")).arg(excellimit::kMaxRatio)},
        {"two million empty strings (ratio)",
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings(QByteArray("<si><t/></si>").repeated(2000000))},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kRatio.arg(QStringLiteral("xl/sharedStrings.xml")).arg(excellimit::kMaxRatio)},
        {"more strings than allowed", 
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings(manyStrings)},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kTooManyStrings.arg(excellimit::kMaxStrings)},
        {"a shared string longer than a cell",
         frame + QList<Entry>{{QStringLiteral("xl/sharedStrings.xml"), strings("<si><t>" + QByteArray(40000, 'b') + "</t></si>")},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), kOneCell}},
         excellimit::kStringTooLong.arg(excellimit::kMaxCellChars)},
        {"an inline cell longer than a cell",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf("<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>" + QByteArray(40000, 'c') + "</t></is></c></row>")}},
         excellimit::kCellTooLong.arg(3).arg(2).arg(excellimit::kMaxCellChars)},
        {"a cell of 15 MB without markup",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf("<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(15 << 20, '7') + "</v></c></row>")}},
         excellimit::kCellTooLong.arg(1).arg(1).arg(excellimit::kMaxCellChars)},
        {"a tag that never ends",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf("<row r=\"1\"><c r=\"A1\" x=\"" + QByteArray(15 << 20, 'x'))}},
         excellimit::kCellTooLong.arg(1).arg(1).arg(excellimit::kMaxCellChars)},
        {"a row beyond the last row",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>")}},
         excellimit::kRowOutOfRange.arg(QStringLiteral("2000000000")).arg(excellimit::kMaxRows)},
        {"references past every column and style",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"),
                       "<worksheet><dimension ref=\"A1:ZZZZZZZZZZZZZZ9\"/><sheetData><row r=\"1\"><c r=\"ZZZZZZZZZZZZZZ1\" s=\"99999999999999999\">"
                       "<v>1</v></c><c r=\"B1\" s=\"99999999999999999\"><v>2</v></c></row></sheetData></worksheet>"}},
         QString()},
        {"a part holding more than it declares",
         QList<Entry>{{QStringLiteral("_rels/.rels"), kRootRels}, {QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels()},
                      {QStringLiteral("xl/worksheets/sheet1.xml"), sheetOf(QByteArray("<row><c><v>1</v></c></row>").repeated(400000)), 200}},
         QStringLiteral("damaged sheet data")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("bomb.xlsx"));
        writeZip(file, c.entries);
        // Compared as std::string so that a mismatch prints both messages in full.
        EXPECT_EQ(boundedChild([&] { return readEverything(file); }).toStdString(), c.message.toStdString()) << c.name;
    }
    // The import says the same, and nothing is imported.
    const QString file = dir.filePath(QStringLiteral("bomb.xlsx"));
    // The import entry point reports the shared-strings case with the same message and lists no
    // sheet names.
    writeZip(file, cases[0].entries);
    QString message;
    EXPECT_TRUE(ExcelSheetNames(file, &message).isEmpty());
    EXPECT_EQ(message, cases[0].message);
}

// .xls files are read whole (FreeXL, the bare record stream): a file beyond the bound is
// refused before it is read.
TEST(ExcelCrafted, LargeXlsFilesAreRefusedUnread)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray head;
        qint64 max;
    } cases[] = {{QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), excellimit::kMaxXlsBytes},
                 {QByteArray("\x09\x08\x08\x00\x00\x00\x10\x00", 8), excellimit::kMaxRecordStreamBytes}};
    for (const Case &c : cases) {
        const QString file = dir.filePath(QStringLiteral("big.xls"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.head);
        // Exactly one byte over the bound.
        ASSERT_TRUE(f.resize(c.max + 1));   // sparse: no disk used
        f.close();
        QString err;
        // Held to 256 MB of extra address space, so reading the file whole would fail. The message
        // gives the bound shifted right by 20; for example, a bound of 100 << 20 bytes reports
        // 100.
        EXPECT_EQ(boundedChild([&] {
                      QString e;
                      return ExcelWorkbook::open(file, &e) ? QStringLiteral("opened") : e;
                  }, 256),
                  excellimit::kFileTooLarge.arg(c.max >> 20));
    }
}

// A picture file is read only up to its bound: a 1.5 GB "photo" is refused unread.
TEST(PhotoBounds, HugePictureFilesAreRefused)
{
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts like a JPEG, then is extended to 1536 << 20 bytes, the 1.5 GB of the test name.
    f.write(QByteArray("\xFF\xD8\xFF\xE0", 4));
    ASSERT_TRUE(f.resize(1536ll << 20));
    f.close();
    const QString outcome = boundedChild([&] {
        PhotoRow row;
        row.key = QStringLiteral("M1");
        const QString stored = StorePhoto(row, dir.filePath(QStringLiteral("Images")), QStringLiteral("MEM"), S("编号"), huge);
        PhotoRow shown;
        shown.photoPath = huge;
        const ShownPhoto s = ShowStoredPhoto(shown, dir.filePath(QStringLiteral("Images")), QStringLiteral("MEM"), S("编号"));
        // Joins the store result, the stored blob's size and the display message, so one
        // comparison checks that both paths refuse and that nothing was stored.
        return stored + QLatin1Char('|') + QString::number(row.blob.size()) + QLatin1Char('|') + s.message;
    }, 256);
    EXPECT_EQ(outcome, kPhotoTooLarge + QStringLiteral("|0|") + kPhotoTooLarge);
}

// ---- the program's exports read by other programs

TEST(ExcelOutside, ExportReadByOpenpyxlXlrdAndGnumeric)
{
    // Skips rather than fails where the outside readers are not installed.
    if (!haveOpenpyxl() || !haveSsconvert())
        GTEST_SKIP() << "python3-openpyxl, python3-xlrd and gnumeric (ssconvert) are needed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    // One column of each kind. The dates sit on both sides of 1900-02-29, the day Excel's 1900
    // serial numbering counts although it never existed, and the last row leaves its date-time
    // empty.
    ListRowSource src({{S("名称"), {}, ExcelKind::Text}, {S("金额"), {}, ExcelKind::Money}, {S("数量"), {}, ExcelKind::Integer},
                       {S("日期"), {}, ExcelKind::Date}, {S("时间"), {}, ExcelKind::DateTime}, {S("启用"), {}, ExcelKind::Boolean}},
                      {{S("茶"), QVariant(3.5), QVariant(7), QVariant(QDate(2024, 2, 29)), QVariant(QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5))), QVariant(true)},
                       {S("古董"), QVariant(12345678.9), QVariant(-2), QVariant(QDate(1900, 1, 1)), QVariant(QDateTime(QDate(1900, 2, 28), QTime(6, 0))), QVariant(false)},
                       {S("三月"), QVariant(-0.5), QVariant(0), QVariant(QDate(1900, 3, 1)), QVariant(), QVariant(false)}});
    ExcelExportOptions o;
    o.fileName = file;
    o.title = S("出口");
    ASSERT_TRUE(ExportToExcel(src, o).ok);

    // For each cell below the header, openpyxl reports its Python type, its value (date-times as
    // ISO text) and its number format.
    const QJsonValue seen = pythonJson(QStringLiteral(R"(
import sys, json, openpyxl, datetime
ws = openpyxl.load_workbook(sys.argv[1]).active
out = []
for row in ws.iter_rows(min_row=2):
    out.append([[type(c.value).__name__, c.value.isoformat() if isinstance(c.value, datetime.datetime) else c.value, c.number_format] for c in row])
print(json.dumps({"title": ws.title, "rows": out}))
)"), {file});
    EXPECT_EQ(seen[QStringLiteral("title")].toString(), S("出口"));
    const QJsonArray rows = seen[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 3);
    auto cell = [&](int r, int c) { return rows.at(r).toArray().at(c).toArray(); };
    EXPECT_EQ(cell(0, 0).at(1).toString(), S("茶"));
    // Money comes out as a float shown with the 0.00 format.
    EXPECT_EQ(cell(0, 1).at(0).toString(), QStringLiteral("float"));
    EXPECT_EQ(cell(0, 1).at(1).toDouble(), 3.5);
    EXPECT_EQ(cell(0, 1).at(2).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(cell(1, 1).at(1).toDouble(), 12345678.9);
    EXPECT_EQ(cell(0, 2).at(1).toDouble(), 7);
    EXPECT_EQ(cell(0, 3).at(1).toString(), QStringLiteral("2024-02-29T00:00:00"));
    EXPECT_EQ(cell(0, 4).at(1).toString(), QStringLiteral("2024-01-02T13:04:05"));
    EXPECT_EQ(cell(1, 3).at(1).toString(), QStringLiteral("1900-01-01T00:00:00"));
    EXPECT_EQ(cell(1, 4).at(1).toString(), QStringLiteral("1900-02-28T06:00:00"));
    EXPECT_EQ(cell(2, 3).at(1).toString(), QStringLiteral("1900-03-01T00:00:00"));
    // A true boolean is written as the text 是.
    EXPECT_EQ(cell(0, 5).at(1).toString(), S("是"));

    // xlrd: the same numbers and the money format.
    const QJsonValue x = pythonJson(QStringLiteral(R"(
import sys, json, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=False)
s = b.sheet_by_index(0)
print(json.dumps([[s.cell_type(r, c), s.cell_value(r, c)] for r in range(1, s.nrows) for c in (1, 3)]))
)"), {file});
    // Only the money and date columns of the three data rows are read, giving six pairs; each pair
    // is a cell type and a value.
    const QJsonArray xa = x.toArray();
    ASSERT_EQ(xa.size(), 6);
    EXPECT_EQ(xa.at(0).toArray().at(1).toDouble(), 3.5);
    EXPECT_EQ(xa.at(1).toArray().at(0).toInt(), 3);   // XL_CELL_DATE
    EXPECT_EQ(xa.at(3).toArray().at(1).toDouble(), 1.0);   // 1900-01-01 is day 1

    // gnumeric: the same days (its CSV writes dates with "/").
    const QStringList csv = ssconvertCsv(file, dir);
    // The header plus three data rows.
    ASSERT_EQ(csv.size(), 4) << csv.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(csv.at(2), S("古董,12345678.9,-2,1900/01/01,\"1900/02/28 06:00:00\",否"));
    // The empty date-time becomes an empty field.
    EXPECT_EQ(csv.at(3), S("三月,-0.5,0,1900/03/01,,否"));
}

// Dates openpyxl writes before 1900-03-01 read as the same days here.
TEST(ExcelOutside, EarlyDatesWrittenByOpenpyxl)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is needed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("early.xlsx"));
    // openpyxl writes four dates, one per row, three of them around 1900-02-29.
    python(QStringLiteral(R"(
import sys, openpyxl, datetime
wb = openpyxl.Workbook(); ws = wb.active
for d in (datetime.datetime(1900, 1, 1), datetime.datetime(1900, 2, 28), datetime.datetime(1900, 3, 1), datetime.datetime(2024, 5, 6)):
    ws.append([d])
wb.save(sys.argv[1])
)"), {file});
    auto wb = ExcelWorkbook::open(file);
    ASSERT_TRUE(wb);
    ASSERT_TRUE(wb->openSheet(0));
    QStringList dates;
    ExcelRow row;
    // Each date cell is read back as yyyy-MM-dd text.
    while (wb->nextRow(row))
        dates << row.cells.value(0).toText();
    EXPECT_EQ(dates, (QStringList{QStringLiteral("1900-01-01"), QStringLiteral("1900-02-28"), QStringLiteral("1900-03-01"),
                                  QStringLiteral("2024-05-06")}));
}

// ---- adding a sheet to a workbook another program wrote

namespace {

// A workbook with what an append must not touch: formulas, merges, fonts, widths, a
// defined name, two sheets.
const char *const kMakeWorkbook = R"(
import sys, openpyxl
from openpyxl.styles import Font
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active; ws.title = "账目"
ws["A1"] = "标题"; ws.merge_cells("A1:C1"); ws["A1"].font = Font(bold=True, size=16)
ws.append(["a", 1.5, 2]); ws["C3"] = "=B2*C2"
ws.column_dimensions["A"].width = 33
ws2 = wb.create_sheet("Sheet")
ws2["A1"] = 42; ws2["A1"].number_format = "0.000"
wb.defined_names.append(DefinedName("总额", attr_text="'账目'!$C$3"))
wb.save(sys.argv[1])
)";

// Reports what the append must keep on the first sheet (formula, merge, column width, bold title
// and defined name), plus the last sheet's cells and the number formats of its second row.
const char *const kReadBack = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": wb.sheetnames}
a = wb[wb.sheetnames[0]]
out["formula"] = a["C3"].value
out["merged"] = [str(r) for r in a.merged_cells.ranges]
out["width"] = a.column_dimensions["A"].width
out["bold"] = a["A1"].font.b
out["names"] = [n.name for n in wb.defined_names.definedName]
n = wb[wb.sheetnames[-1]]
out["new"] = [[c.value if not hasattr(c.value, "isoformat") else c.value.isoformat() for c in r] for r in n.iter_rows()]
out["formats"] = [c.number_format for c in n[2]]
print(json.dumps(out, ensure_ascii=False))
)";

} // namespace

TEST(ExcelOutside, AppendKeepsEveryPartOfOpenpyxlAndGnumericWorkbooks)
{
    if (!haveOpenpyxl() || !haveSsconvert())
        GTEST_SKIP() << "python3-openpyxl and gnumeric (ssconvert) are needed";
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("openpyxl.xlsx"));
    python(QString::fromUtf8(kMakeWorkbook), {made});
    const QString gnumeric = dir.filePath(QStringLiteral("gnumeric.xlsx"));
    // gnumeric re-saves the openpyxl workbook as its own xlsx, so the append is tried on packages
    // from both writers.
    QProcess::execute(QStringLiteral("ssconvert"), {QStringLiteral("--export-type=Gnumeric_Excel:xlsx2"), made, gnumeric});
    ASSERT_TRUE(QFile::exists(gnumeric));

    for (const QString &file : {made, gnumeric}) {
        SCOPED_TRACE(file.toStdString());
        const QMap<QString, QByteArray> before = zipParts(file);
        const QStringList sheetsBefore = ExcelSheetNames(file);
        // The original bytes, to compare with the .bak file the append leaves behind.
        const QByteArray originalBytes = fileBytes(file);
        ListRowSource src({{S("名称"), {}, ExcelKind::Text}, {S("金额"), {}, ExcelKind::Money}, {S("日期"), {}, ExcelKind::Date}},
                          {{S("茶"), QVariant(3.5), QVariant(QDate(2024, 2, 29))}});
        ExcelExportOptions o;
        o.fileName = file;
        o.title = S("账目");   // taken: the new sheet gets its own name
        o.appendToExisting = true;
        const OpResult r = ExportToExcel(src, o);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.message, excelmsg::kKeptAs.arg(file + QStringLiteral(".bak")));
        EXPECT_EQ(fileBytes(file + QStringLiteral(".bak")), originalBytes);

        const QMap<QString, QByteArray> after = zipParts(file);
        // Only these four parts may change, to list the new sheet and its styles; every other part
        // must come back byte for byte.
        const QStringList changing{QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml"),
                                   QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/styles.xml")};
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!changing.contains(it.key()))
                EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        // Exactly one new part: the appended sheet.
        EXPECT_EQ(after.size(), before.size() + 1);
        // Because the title is taken, the new sheet gets the title followed by (2).
        EXPECT_EQ(ExcelSheetNames(file), sheetsBefore + QStringList{S("账目(2)")});

        const QJsonValue seen = pythonJson(QString::fromUtf8(kReadBack), {file});
        EXPECT_EQ(seen[QStringLiteral("formula")].toString(), QStringLiteral("=B2*C2"));
        EXPECT_EQ(seen[QStringLiteral("merged")].toArray().first().toString(), QStringLiteral("A1:C1"));
        EXPECT_NEAR(seen[QStringLiteral("width")].toDouble(), 33, 1);
        EXPECT_TRUE(seen[QStringLiteral("bold")].toBool());
        EXPECT_TRUE(seen[QStringLiteral("names")].toArray().contains(S("总额")));
        const QJsonArray rows = seen[QStringLiteral("new")].toArray();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0).toArray().at(0).toString(), S("名称"));
        EXPECT_EQ(rows.at(1).toArray().at(0).toString(), S("茶"));
        EXPECT_EQ(rows.at(1).toArray().at(1).toDouble(), 3.5);
        EXPECT_EQ(rows.at(1).toArray().at(2).toString(), QStringLiteral("2024-02-29T00:00:00"));
        const QJsonArray formats = seen[QStringLiteral("formats")].toArray();
        // Formats of the second row: money uses 0.00 and the date uses yyyy-mm-dd; index 0 is the
        // text column.
        EXPECT_EQ(formats.at(1).toString(), QStringLiteral("0.00"));
        EXPECT_EQ(formats.at(2).toString(), QStringLiteral("yyyy-mm-dd"));
    }
}

// A workbook that cannot take a sheet is refused with a message and left byte for byte.
TEST(ExcelOutside, AppendRefusalsLeaveTheFileAlone)
{
    QTemporaryDir dir;
    ListRowSource first({{S("名称"), {}, ExcelKind::Text}}, {{S("茶")}});
    ExcelExportOptions o;
    o.fileName = dir.filePath(QStringLiteral("good.xlsx"));
    ASSERT_TRUE(ExportToExcel(first, o).ok);
    const QByteArray good = fileBytes(o.fileName);

    QByteArray corrupted = good;
    const qsizetype at = corrupted.indexOf("sheet1.xml") + 40;   // inside the sheet's compressed bytes
    // Flips four bits of that byte; the expected message treats the result as damaged.
    corrupted[at] = char(corrupted.at(at) ^ 0x55);
    // The cases are a compound-document header, half of a valid file, one altered byte, a bare zip
    // signature followed by text, and a good file made read-only whose message names the file.
    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
        bool readOnly = false;
    } cases[] = {
        {"encrypted (a compound document)", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(4096, '\0'),
         excelmsg::kAppendEncryptedOrOld},
        {"cut short", good.left(good.size() / 2), excelmsg::kAppendDamaged},
        {"damaged sheet bytes", corrupted, excelmsg::kAppendDamaged},
        {"not a workbook", QByteArray("PK\x03\x04 hello"), excelmsg::kAppendDamaged},
        {"read-only", good, excelmsg::kFileInUse.arg(dir.filePath(QStringLiteral("x.xlsx"))), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("x.xlsx"));
        // Gives the owner write access back, since the read-only case may have left the file
        // unwritable, then clears the file and any .bak.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".bak"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Only the read-only case drops write permission, and only after its bytes are written.
        if (c.readOnly)
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        ListRowSource src({{S("名称"), {}, ExcelKind::Text}}, {{S("新")}});
        ExcelExportOptions a;
        a.fileName = file;
        a.appendToExisting = true;
        EXPECT_EQ(ExportToExcel(src, a).message, c.message);
        // Each refusal leaves the bytes exactly as written, with no .bak or .tmp file behind.
        EXPECT_EQ(fileBytes(file), c.bytes);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bak")));
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tmp")));
    }
}

// ---- importing what people type into Excel

class ExcelOutsideDb : public test::DbTest {};

TEST_P(ExcelOutsideDb, LongNumbersAndTitleRows)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is needed";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("members.xlsx"));
    // Sheet title puts a merged caption and a blank row above the headers and holds a long ID as
    // text. Sheet id stores M4's ID as a number, which loses digits beyond double precision.
    python(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active; ws.title = "title"
ws["A1"] = "2024年会员名单"; ws.merge_cells("A1:C1")
ws.append([])
ws.append(["编号", "姓名", "证件号码"])
ws.append(["M1", "张三", "110101198801010011"])
ws.append(["M2", "李四", "12"])
ws2 = wb.create_sheet("id")
ws2.append(["编号", "姓名", "证件号码"])
ws2.append(["M3", "王五", "1"])
ws2.append(["M4", "赵六", 110101198812312345])
wb.save(sys.argv[1])
)"), {file});

    ExcelImportSettings settings;
    settings.table = S("会员档案");
    settings.insertDefaults = {{S("状态"), S("正常")}};
    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("title");
    // Headers are found below the title rows, with or without the expected column names given as a
    // hint.
    EXPECT_EQ(ExcelSheetHeaders(file, r.sheet, nullptr, {S("编号"), S("姓名")}), (QStringList{S("编号"), S("姓名"), S("证件号码")}));
    EXPECT_EQ(ExcelSheetHeaders(file, r.sheet), (QStringList{S("编号"), S("姓名"), S("证件号码")}));
    const auto titled = ImportFromExcel(db(), settings, r);
    ASSERT_TRUE(titled.ok) << titled.message.toStdString();
    EXPECT_EQ(titled.inserted, 2);
    QSqlQuery q = db().query();
    ASSERT_TRUE(q.exec(S("SELECT 证件号码 FROM 会员档案 WHERE 编号='M1'")) && q.next());
    // The 18-digit ID typed as text keeps every digit.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("110101198801010011"));

    r.sheet = QStringLiteral("id");
    const auto refused = ImportFromExcel(db(), settings, r);
    EXPECT_FALSE(refused.ok);
    // Row 3 is M4's row, with the header on row 1 and M3 on row 2.
    EXPECT_EQ(refused.failedRow, 3);
    // The message gives the general format error, then the row, the column and the digits the
    // number kept.
    EXPECT_EQ(refused.message.toStdString(), (importmsg::kBadFormat + QLatin1Char('\n')
                                   + importmsg::kCellDigitsLost.arg(3).arg(S("证件号码"), QStringLiteral("110101198812312000"))).toStdString());
    ASSERT_TRUE(q.exec(S("SELECT COUNT(*) FROM 会员档案 WHERE 编号 IN ('M3','M4')")) && q.next());
    // Neither M3 nor M4 was written, so the earlier good row is not stored when a later one is
    // refused.
    EXPECT_EQ(q.value(0).toInt(), 0);
}

VT_INSTANTIATE_DB_TEST(ExcelOutsideDb);
