/*
 * Tests the spreadsheet reading, export and import code end to end. Workbooks are built by hand
 * (raw record streams, libxlsxwriter, or XML parts zipped with minizip) or produced by
 * ExportToExcel. They are then read back through ExcelWorkbook's openSheet/nextRow cursor, or
 * imported into a test database with ImportFromExcel. Small helpers turn sheets into string grids
 * so a whole sheet can be compared in one assertion. The ExcelDb fixture is parameterized and
 * instantiated by VT_INSTANTIATE_DB_TEST, so each TEST_P import expectation has to hold for every
 * database parameter that macro supplies.
 */
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelReader.h"
#include "framework/ExcelSource.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QStringEncoder>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

using namespace vt;

namespace {

// Decodes a UTF-8 literal; every non-ASCII table, column or text literal goes through it so it
// compares equal to the QStrings the code under test returns.
QString S(const char *s) { return QString::fromUtf8(s); }

// Spaces are removed before decoding, so byte groups can be written spaced out and split over
// adjacent string literals.
QByteArray hex(const char *h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

// Every row of a sheet as texts, for comparisons.
QList<QStringList> sheetTexts(const QString &file, const QString &sheet)
{
    QList<QStringList> out;
    auto wb = ExcelWorkbook::open(file);
    // A workbook or sheet that fails to open yields an empty list rather than a test failure, so a
    // wrong sheet name shows up as a mismatch in the caller's EXPECT_EQ.
    if (!wb || !wb->openSheet(wb->sheetIndex(sheet)))
        return out;
    ExcelRow row;
    // Each row the reader yields becomes one list; rows the reader passes over leave no gap, so
    // list positions are not sheet row numbers.
    while (wb->nextRow(row)) {
        QStringList r;
        for (const ExcelCell &c : row.cells)
            r << c.toText();
        out << r;
    }
    return out;
}

// Reopens the file on every call and matches the zero-based row by row.index, not by how many rows
// were read, so skipped rows don't shift the lookup; a missing row, or a column past the end
// (QList::value), gives a default ExcelCell.
ExcelCell cellAt(const QString &file, int sheet, int rowIndex, int col)
{
    auto wb = ExcelWorkbook::open(file);
    if (!wb || !wb->openSheet(sheet))
        return {};
    ExcelRow row;
    while (wb->nextRow(row))
        if (row.index == rowIndex)
            return row.cells.value(col);
    return {};
}

} // namespace

// ---- legacy worksheet bytes (as earlier versions exported them; still read)

namespace {

// A bare record stream of LABEL cells in GBK, the way earlier versions wrote ".xls".
QByteArray legacyStream(const QList<QStringList> &rows)
{
    // The stream opens with a fixed record, then each cell is appended as one record made of
    // 16-bit little-endian fields followed by the text bytes.
    QByteArray b = hex("09 08 08 00 00 00 10 00 00 00 00 00");
    // Only the low two bytes of a value are written, so row, column and text sizes passed here
    // have to stay within 16 bits.
    auto u16 = [&](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // Cell text is stored as GBK bytes, so only characters GBK can represent come back unchanged.
    QStringEncoder gbk("GBK");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QByteArray t = gbk.encode(rows.at(r).at(c));
            u16(0x0204);
            // The length counts the four 16-bit fields after it (row, column, zero, text size: 8
            // bytes) plus the text; a two-character name that is 4 GBK bytes gives 12.
            u16(8 + int(t.size()));
            u16(r);
            u16(c);
            u16(0);
            u16(int(t.size()));
            b.append(t);
        }
    // A fixed trailing record closes the stream after the last cell.
    return b + hex("0A 00 00 00");
}

// Truncate makes a rewrite replace old content. ASSERT_TRUE in a void helper only returns from the
// helper, so on failure the calling test keeps running and fails later on the missing file.
void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// The sheet of a bare record stream takes its name from the file's base name, t here and hand in
// the numbering test.
TEST(ExcelXls, LegacyRecordStreamsStillRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xls"));
    writeBytes(file, hex("09 08 08 00 00 00 10 00 00 00 00 00"             // beginning of file
                         "04 02 0C 00 00 00 00 00 00 00 04 00 C3 FB B3 C6"  // 名称
                         "04 02 0C 00 00 00 01 00 00 00 04 00 BD F0 B6 EE"  // 金额
                         "04 02 0A 00 01 00 00 00 00 00 02 00 B2 E8"        // 茶
                         "03 02 0E 00 01 00 01 00 00 00 00 00 00 00 00 00 29 40"  // 12.5
                         "04 02 09 00 02 00 00 00 00 00 01 00 41"           // A
                         "01 02 06 00 02 00 01 00 17 00"                    // blank
                         "7E 02 0A 00 03 00 02 00 00 00 16 00 00 00"        // RK 5
                         "7E 02 0A 00 04 00 00 00 00 00 FE FF FF FF"        // RK -1
                         "04 02 0B 00 05 00 00 00 00 00 03 00 61 3F 80"     // a?€
                         "0A 00 00 00"));                                   // end of file
    // Cells missing before a later cell become empty texts (row 3 yields two empties before 5),
    // while a blank cell at the end of a row adds nothing (row 2 is just A).
    EXPECT_EQ(sheetTexts(file, QStringLiteral("t")),
              (QList<QStringList>{{S("名称"), S("金额")}, {S("茶"), QStringLiteral("12.5")}, {QStringLiteral("A")},
                                  {QString(), QString(), QStringLiteral("5")}, {QStringLiteral("-1")}, {S("a?€")}}));
}

// Exports are .xlsx only: an ".xls" name is refused and nothing is written; the proposed
// name is .xlsx.
TEST(ExcelXls, ExportToAnXlsNameIsRefused)
{
    QTemporaryDir dir;
    ListRowSource src({{S("名称"), {}, ExcelKind::Text}}, {{S("茶")}});
    ExcelExportOptions o;
    o.fileName = dir.filePath(QStringLiteral("t.xls"));
    // The name is refused before anything is written.
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kNoXlsExport);
    EXPECT_FALSE(QFile::exists(o.fileName));
    // Neither the target nor a .tmp file of the same name may be left behind.
    EXPECT_FALSE(QFile::exists(o.fileName + QStringLiteral(".tmp")));
    // The proposed name from a title must end in .xlsx, the only kind export accepts.
    EXPECT_TRUE(DefaultExcelFileName(S("会员档案")).endsWith(QLatin1String(".xlsx")));
}

// ---- reading

TEST(ExcelRead, SharedStringsDatesBooleansAndFormats)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.xlsx"));
    {
        // A workbook as Excel writes it: shared strings (no constant-memory mode), styled dates.
        lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "资料");
        // A second sheet checks that sheetNames keeps workbook order and that openSheet(0) picks
        // the first one.
        workbook_add_worksheet(wb, "Other");
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
        lxw_format *money = workbook_add_format(wb);
        format_set_num_format(money, "0.00");
        worksheet_write_string(ws, 0, 0, "名称", nullptr);
        worksheet_write_string(ws, 0, 2, "日期", nullptr);
        worksheet_write_string(ws, 2, 0, "老王\"茶'", nullptr);
        worksheet_write_number(ws, 2, 1, 12.5, money);
        worksheet_write_number(ws, 2, 2, 45306, date);  // 2024-01-15
        worksheet_write_boolean(ws, 2, 3, 1, nullptr);
        worksheet_write_number(ws, 2, 4, 100, nullptr);
        // workbook_close writes the file, so it has to succeed before the reader opens it.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    auto wb = ExcelWorkbook::open(file);
    ASSERT_TRUE(wb);
    EXPECT_EQ(wb->sheetNames(), (QStringList{S("资料"), QStringLiteral("Other")}));
    ASSERT_TRUE(wb->openSheet(0));
    ExcelRow row;
    ASSERT_TRUE(wb->nextRow(row));
    EXPECT_EQ(row.index, 0);
    // Row 0 has cells in columns 0 and 2 only; the reader fills column 1 with an empty cell,
    // giving three.
    EXPECT_EQ(row.cells.size(), 3);
    EXPECT_TRUE(row.cells.at(1).isEmpty());
    ASSERT_TRUE(wb->nextRow(row));   // the empty row 2 is passed over
    EXPECT_EQ(row.index, 2);
    EXPECT_EQ(row.cells.at(0).text, S("老王\"茶'"));
    EXPECT_EQ(row.cells.at(1).format, QStringLiteral("0.00"));
    // The 0.00 format is kept as text on the cell but does not make it a date; only the date
    // format sets isDate and dateTime.
    EXPECT_FALSE(row.cells.at(1).isDate);
    EXPECT_TRUE(row.cells.at(2).isDate);
    EXPECT_EQ(row.cells.at(2).dateTime.date(), QDate(2024, 1, 15));
    EXPECT_EQ(row.cells.at(3).type, ExcelCell::Type::Boolean);
    // A whole number under the default format reads back as plain 100 with no decimals.
    EXPECT_EQ(row.cells.at(4).toText(), QStringLiteral("100"));
    EXPECT_FALSE(wb->nextRow(row));
    // A complete read leaves error() empty; damaged parts report through it, as the hand-made
    // sheet cases show.
    EXPECT_TRUE(wb->error().isEmpty());

    // Three unreadable inputs: a file with a zip-style start and garbage after it, plain text, and
    // an empty file (writing "" leaves zero bytes). Each must give no sheet names and the
    // unreadable message.
    for (const char *bad : {"PK\x03\x04garbage", "plain text", ""}) {
        QFile f(dir.filePath(QStringLiteral("bad.xlsx")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        QString msg;
        EXPECT_TRUE(ExcelSheetNames(f.fileName(), &msg).isEmpty()) << bad;
        EXPECT_EQ(msg, importmsg::kUnreadable) << bad;
    }
}

TEST(ExcelRead, SerialDaysAndDateFormats)
{
    EXPECT_EQ(ExcelSerialToDateTime(1).date(), QDate(1900, 1, 1));
    EXPECT_EQ(ExcelSerialToDateTime(61).date(), QDate(1900, 3, 1));
    // The fraction is the time of day: .5 is noon, and the result is compared as UTC.
    EXPECT_EQ(ExcelSerialToDateTime(45306.5), QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC));
    // The second argument selects the 1904 date system, in which serial 0 is 1904-01-01.
    EXPECT_EQ(ExcelSerialToDateTime(0, true).date(), QDate(1904, 1, 1));
    // A QDateTime built from date and time fields must give back 45306 days plus .5 for noon.
    EXPECT_DOUBLE_EQ(ExcelDateTimeToSerial(QDateTime(QDate(2024, 1, 15), QTime(12, 0))), 45306.5);
    // Excel counts a 1900-02-29 that never was (day 60): the days before it are one lower.
    for (const auto &[date, serial] : {std::pair{QDate(1900, 1, 1), 1}, {QDate(1900, 2, 28), 59}, {QDate(1900, 3, 1), 61}}) {
        EXPECT_EQ(ExcelDateTimeToSerial(QDateTime(date, QTime(0, 0))), serial) << date.toString().toStdString();
        EXPECT_EQ(ExcelSerialToDateTime(serial).date(), date);
    }
    // Date codes are recognised even behind a bracketed elapsed-hour code, a bracketed locale
    // prefix or quoted literal text.
    for (const char *code : {"yyyy-mm-dd", "m/d/yy h:mm", "[h]:mm", "[$-804]yyyy\"年\"m\"月\"", "d-mmm"})
        EXPECT_TRUE(ExcelFormatIsDate(S(code))) << code;
    // A quoted "d", colour sections and the text marker @ must not count, so the check has to look
    // past quoted and bracketed text before finding d, m, y or h codes.
    for (const char *code : {"General", "0.00", "#,##0.00_);[Red](#,##0.00)", "\"d\"0", "@"})
        EXPECT_FALSE(ExcelFormatIsDate(S(code))) << code;
}

// A workbook of one sheet whose sheet part is given as written, the way other programs
// write them (prefixes, inline and rich strings, entities, comments).
QString workbookWithSheet(const QTemporaryDir &dir, const QByteArray &sheetXml)
{
    // The file name is fixed, so each call replaces the previous workbook; the earlier one is
    // removed first so every case starts from a fresh archive.
    const QString file = dir.filePath(QStringLiteral("hand.xlsx"));
    QFile::remove(file);
    zipFile z = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    // Each part is written deflated at level 6 as its own zip entry.
    auto put = [&](const char *name, const QByteArray &data) {
        zipOpenNewFileInZip64(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(z, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(z);
    };
    // Only the workbook part, its relationships and the sheet are written, so reading has to work
    // from this minimal set: sheet S is linked through rId1 to worksheets/sheet1.xml.
    put("xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    put("xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    put("xl/worksheets/sheet1.xml", sheetXml);
    zipClose(z, nullptr);
    return file;
}

TEST(ExcelRead, SheetPartsAsOtherProgramsWriteThem)
{
    QTemporaryDir dir;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const QByteArray tail = "</sheetData></worksheet>";
    // sheet is either a complete part (the prefixed case) or head plus rows plus tail; damaged
    // marks parts cut off midway, where error() must be set yet the rows read before the cut still
    // come back.
    struct Case {
        const char *name;
        QByteArray sheet;   // complete part, or the rows between head and tail
        QList<QStringList> rows;
        bool damaged = false;
    } cases[] = {
        {"prefixed names",
         "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
         "<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>甲</x:t></x:is></x:c><x:c r=\"B1\"><x:v>2.50</x:v></x:c>"
         "</x:row></x:sheetData></x:worksheet>",
         {{S("甲"), S("2.5")}}},
        {"entities and character references",
         head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b &lt;&#x4E2D;&#25991;&gt; &quot;q&apos; &bogus;</t></is></c></row>" + tail,
         {{S("a&b <中文> \"q' &bogus;")}}},
        {"rich runs without the phonetic guide",
         head + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>王</t></r>"
                "<r><t xml:space=\"preserve\"> 五 </t></r><rPh sb=\"0\" eb=\"1\"><t>wang</t></rPh></is></c></row>" + tail,
         {{S("王 五 ")}}},
        {"empty rows and cells without references",
         head + "<row r=\"2\"/><row r=\"3\"><c/><c><v>7</v></c><c t=\"b\"><v>1</v></c></row><row><c><v>8</v></c></row>" + tail,
         {{S(""), S("7"), S("TRUE")}, {S("8")}}},
        {"comments, CDATA, quotes and > in attributes",
         head + "<!-- <row r=\"9\"><c><v>0</v></c></row> --><row r='4' x=\"a>b\"><c r=\"B4\" t=\"str\"><v><![CDATA[x<y]]></v></c>"
                "<c r=\"C4\"><f>A1+1</f><v>3</v></c></row>" + tail,
         {{S(""), S("x<y"), S("3")}}},
        {"cut off inside a tag", head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A", {{S("1")}}, true},
        {"cut off after a row", head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", {{S("1")}}, true},
    };
    // Every case reuses the same file name in dir, and SCOPED_TRACE names the case in any failure
    // inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = workbookWithSheet(dir, c.sheet);
        auto wb = ExcelWorkbook::open(file);
        ASSERT_TRUE(wb);
        ASSERT_TRUE(wb->openSheet(0));
        QList<QStringList> rows;
        ExcelRow row;
        while (wb->nextRow(row)) {
            QStringList r;
            for (const ExcelCell &cell : row.cells)
                r << cell.toText();
            rows << r;
        }
        // The expected grids spell out the rules: 2.50 reads as 2.5; an unknown entity stays
        // literal; the phonetic rPh run is dropped; an empty row is skipped; a row without r takes
        // the next number; cells without r fill columns in order; a commented-out row is ignored;
        // a formula gives its cached value.
        EXPECT_EQ(rows, c.rows);
        // Whole parts must leave error() empty and cut-off parts must set it; the message is
        // printed when the two disagree.
        EXPECT_EQ(!wb->error().isEmpty(), c.damaged) << wb->error().toStdString();
    }
}

// ---- export to .xlsx

TEST(ExcelXlsx, ExistingWorkbookKeepsItsSheets)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.xlsx"));
    // The money value 3.456 is stored rounded to 3.46 with a 0.00 format, and the ISO date text
    // becomes a real date cell.
    ListRowSource first({{S("名称"), {}, ExcelKind::Text}, {S("金额"), {}, ExcelKind::Money}, {S("日期"), {}, ExcelKind::Date}},
                        {{S("甲"), QVariant(3.456), QVariant(QStringLiteral("2024-02-29"))}});
    ExcelExportOptions o;
    o.fileName = file;
    o.title = S("第一");
    ASSERT_TRUE(ExportToExcel(first, o).ok);
    EXPECT_EQ(cellAt(file, 0, 1, 1).format, QStringLiteral("0.00"));
    // The stored number itself is rounded, not only its display, so an exact comparison with 3.46
    // holds.
    EXPECT_EQ(cellAt(file, 0, 1, 1).number, 3.46);
    EXPECT_EQ(cellAt(file, 0, 1, 2).dateTime.date(), QDate(2024, 2, 29));

    // The header written is the caption 数量, not the name x, as the second sheet's texts show.
    ListRowSource second({{QStringLiteral("x"), S("数量"), ExcelKind::Number}}, {{QVariant(1.5)}});
    o.title = S("第一");   // same title: the new sheet gets another name
    o.appendToExisting = true;
    // For an existing workbook with append asked for, the check agrees to append and raises no
    // overwrite question.
    const auto check = CheckExcelTarget(file, true);
    EXPECT_TRUE(check.append);
    EXPECT_FALSE(check.askOverwrite);
    ASSERT_TRUE(ExportToExcel(second, o).ok);

    // The clashing title gets a (2) suffix, while the first sheet keeps its name, its contents and
    // its number format.
    EXPECT_EQ(ExcelSheetNames(file), (QStringList{S("第一"), S("第一(2)")}));
    EXPECT_EQ(sheetTexts(file, S("第一")), (QList<QStringList>{{S("名称"), S("金额"), S("日期")}, {S("甲"), QStringLiteral("3.46"), QStringLiteral("2024-02-29")}}));
    EXPECT_EQ(cellAt(file, 0, 1, 1).format, QStringLiteral("0.00"));
    EXPECT_EQ(sheetTexts(file, S("第一(2)")), (QList<QStringList>{{S("数量")}, {QStringLiteral("1.5")}}));
    // Appending to an existing file leaves a .bak file beside it.
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".bak")));
}

TEST(ExcelXlsx, TargetChecksAndFailures)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.xlsx"));
    const auto c = CheckExcelTarget(missing, true);
    // A missing file turns append off, with a notice saying there is nothing to append to.
    EXPECT_FALSE(c.append);
    EXPECT_EQ(c.notice, excelmsg::kNoFileToAppend);
    EXPECT_FALSE(c.askOverwrite);
    // The default name puts the given date in parentheses as yyyy-MM-dd before .xlsx.
    EXPECT_EQ(DefaultExcelFileName(S("会员档案"), QDate(2024, 3, 5)), S("会员档案(2024-03-05).xlsx"));

    ListRowSource src({{QStringLiteral("a"), {}, ExcelKind::Text}}, {{QStringLiteral("x")}});
    ExcelExportOptions o;
    // Options start with an empty fileName, which is refused.
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kEmptyPath);
    o.fileName = dir.filePath(QStringLiteral("a.xlsx"));
    o.fields = QStringList{QStringLiteral("nope")};
    // fields naming a column the source lacks is refused.
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kBadArguments);
    o.fields.clear();
    o.excludedFields = QStringList{QStringLiteral("A")};
    // Matching is case-sensitive: excluding A when the column is a counts as an unknown name and
    // is refused.
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kBadArguments);
    o.excludedFields.clear();

    o.fileName = dir.filePath(QStringLiteral("no/such/folder/a.xlsx"));
    // A path whose folder doesn't exist fails with the cannot-write message carrying that path.
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kCannotWrite.arg(o.fileName));

    // Open in LibreOffice (its lock file beside it): nothing is touched.
    o.fileName = dir.filePath(QStringLiteral("open.xlsx"));
    // The lock name is .~lock. plus the target's file name plus #; its presence alone blocks the
    // export.
    QFile lock(dir.filePath(QStringLiteral(".~lock.open.xlsx#")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kFileInUse.arg(o.fileName));
    EXPECT_FALSE(QFile::exists(o.fileName));

    // A sheet cannot be added to a legacy .xls file.
    o.fileName = dir.filePath(QStringLiteral("old.xls"));
    // The file is a record-stream .xls, so append reaches the .xls refusal instead of the
    // missing-file notice.
    writeBytes(o.fileName, legacyStream({{QStringLiteral("a")}}));
    o.appendToExisting = true;
    EXPECT_EQ(ExportToExcel(src, o).message, excelmsg::kAppendToXls);

    // Cancelling leaves neither a half file nor a changed one.
    o.appendToExisting = false;
    o.fileName = dir.filePath(QStringLiteral("c.xlsx"));
    // 600 rows leave room to cancel midway: the callback keeps returning true only while fewer
    // than 300 rows are done.
    QList<QVariantList> many(600, QVariantList{QStringLiteral("x")});
    ListRowSource big({{QStringLiteral("a"), {}, ExcelKind::Text}}, many);
    EXPECT_EQ(ExportToExcel(big, o, [](qint64 done, qint64) { return done < 300; }).message, excelmsg::kCancelled);
    // A cancelled export to a new name leaves neither the target nor its .tmp file.
    EXPECT_FALSE(QFile::exists(o.fileName));
    EXPECT_FALSE(QFile::exists(o.fileName + QStringLiteral(".tmp")));
}

// ---- round trips through the database

namespace {

// One goods record in the text form the round-trip tests compare; row() and goodsRows() both
// produce this form, so expected and actual rows line up field by field.
struct Goods {
    QString no, name, barcode;
    QString price;   // "0.00"
    double stock;
    bool points;
    QString date;    // "" for NULL
};

// The auxiliary barcode is always bound as a null QString and an empty date as a NULL QVariant;
// Money::parse's result is dereferenced, so price must be parseable money text.
void insertGoods(Database &db, const Goods &g)
{
    db.run(S("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,零售价,库存数量,是否参与积分,登记日期) VALUES (?,?,?,?,?,?,?,?)"),
           {g.no, g.name, g.barcode, QString(), Money::parse(g.price)->toVariant(), g.stock, g.points,
            g.date.isEmpty() ? QVariant() : QVariant(g.date)});
}

// Reads the table back in the Goods form: money as two-decimal text, stock via QString::number
// (7.5 stays 7.5, 0 stays 0), points as 1/0, date as dateText or empty. Sorting by ID after 编号
// keeps equal numbers in insertion order, which is why AddAll expects k1Changed before k1.
QList<QStringList> goodsRows(Database &db)
{
    QList<QStringList> out;
    QSqlQuery q = db.run(S("SELECT 编号,名称,条形码,零售价,库存数量,是否参与积分,登记日期 FROM 商品档案 ORDER BY 编号, ID"));
    while (q.next()) {
        const QDate d = variantToDate(q.value(6));
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           Money::fromVariant(q.value(3)).toString(), QString::number(q.value(4).toDouble()),
                           q.value(5).toBool() ? QStringLiteral("1") : QStringLiteral("0"),
                           d.isValid() ? dateText(d) : QString()};
    }
    return out;
}

// Builds the same text form straight from a Goods value, so expected rows can be written as
// row(k1).
QStringList row(const Goods &g)
{
    return {g.no, g.name, g.barcode, g.price, QString::number(g.stock), g.points ? QStringLiteral("1") : QStringLiteral("0"), g.date};
}

// Import settings for the goods table: the numbering test shows that with 00010000007 present, new
// rows without a number get 00010000008 and 00010000009.
ExcelImportSettings goodsSettings()
{
    ExcelImportSettings s;
    s.table = S("商品档案");
    s.numberColumn = S("编号");
    s.numberStart = QStringLiteral("0000001");
    s.numberWidth = 7;
    s.numberPrefix = QStringLiteral("0001");
    s.numberPattern = QStringLiteral("NO");
    // The four required fields also serve as the default key fields.
    s.requiredFields = S("编号,条形码,辅助条码,名称").split(QLatin1Char(','));
    s.excludedFields = QStringList{QStringLiteral("ID")};
    s.defaultKeyFields = s.requiredFields;
    return s;
}

} // namespace

// SetUp empties the goods table, so each test starts with no goods; dir gives each test its own
// temporary folder.
class ExcelDb : public test::DbTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first; the delete below goes through its db().
        test::DbTest::SetUp();
        db().run(S("DELETE FROM 商品档案"));
    }
    QTemporaryDir dir;
};

TEST_P(ExcelDb, RoundTripInEachMode)
{
    // k1's name holds both quote kinds, so quoting has to survive export and import.
    const Goods k1{QStringLiteral("00010000001"), S("老王\"特价'茶"), QStringLiteral("690001"), QStringLiteral("12.35"), 7.5, true, QStringLiteral("2024-01-15")};
    const Goods k2{QStringLiteral("00010000002"), S("绿茶"), QStringLiteral("690002"), QStringLiteral("0.10"), 0, false, QString()};
    // k1Changed shares k1's number and barcode, so with keys 编号 and 条形码 it is the existing record
    // that the sheet's k1 matches.
    const Goods k1Changed{k1.no, S("改过的"), k1.barcode, QStringLiteral("9.99"), 1, false, QStringLiteral("2023-12-31")};
    const Goods k3{QStringLiteral("00010000003"), S("红茶"), QStringLiteral("690003"), QStringLiteral("5.00"), 2, true, QStringLiteral("2024-02-01")};
    insertGoods(db(), k1);
    insertGoods(db(), k2);

    const QString file = dir.filePath(QStringLiteral("goods.xlsx"));
    // The column kinds are taken from the query: 零售价 comes out as money, 是否参与积分 as boolean and
    // 登记日期 as date.
    SqlRowSource src(db(), S("SELECT ID,编号,名称,条形码,辅助条码,零售价,库存数量,是否参与积分,登记日期 FROM 商品档案 ORDER BY 编号"));
    {
        const auto cols = src.columns();
        ASSERT_EQ(cols.size(), 9);
        EXPECT_EQ(cols.at(5).kind, ExcelKind::Money);
        EXPECT_EQ(cols.at(7).kind, ExcelKind::Boolean);
        EXPECT_EQ(cols.at(8).kind, ExcelKind::Date);
    }
    ExcelExportOptions o;
    o.fileName = file;
    o.title = S("商品档案");
    // With ID excluded, sheet column 4 is 零售价 and column 6 is 是否参与积分.
    o.excludedFields = QStringList{QStringLiteral("ID")};
    ASSERT_TRUE(ExportToExcel(src, o).ok);
    EXPECT_EQ(cellAt(file, 0, 1, 4).format, QStringLiteral("0.00"));   // 零售价
    // Row 1 is k1, whose true flag is written as the word 是.
    EXPECT_EQ(cellAt(file, 0, 1, 6).text, S("是"));

    struct Case {
        ExcelImportMode mode;
        QList<QStringList> expected;
        qint64 inserted, updated, skipped;
    };
    // The sheet holds k1 and k2, and the table holds k1Changed and k3. AddAll inserts both, even
    // though k1 repeats a number. AddNew inserts k2 and skips k1. UpdateExisting overwrites
    // k1Changed with k1 and skips k2. AddOrUpdate does both, and k3 is never touched.
    const Case cases[] = {
        {ExcelImportMode::AddAll, {row(k1Changed), row(k1), row(k2), row(k3)}, 2, 0, 0},
        {ExcelImportMode::AddNew, {row(k1Changed), row(k2), row(k3)}, 1, 0, 1},
        {ExcelImportMode::UpdateExisting, {row(k1), row(k3)}, 0, 1, 1},
        {ExcelImportMode::AddOrUpdate, {row(k1), row(k2), row(k3)}, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Each mode starts from the same table, so its counts don't depend on the previous case.
        db().run(S("DELETE FROM 商品档案"));
        insertGoods(db(), k1Changed);
        insertGoods(db(), k3);
        ExcelImportRequest r;
        r.fileName = file;
        r.sheet = S("商品档案");
        r.mode = c.mode;
        r.keyFields = QStringList{S("编号"), S("条形码")};
        const auto res = ImportFromExcel(db(), goodsSettings(), r);
        ASSERT_TRUE(res.ok) << res.message.toStdString();
        EXPECT_EQ(res.message, importmsg::kDone);
        EXPECT_EQ(goodsRows(db()), c.expected);
        EXPECT_EQ(res.inserted, c.inserted);
        EXPECT_EQ(res.updated, c.updated);
        EXPECT_EQ(res.skipped, c.skipped);
    }
}

TEST_P(ExcelDb, LegacyXlsRoundTripAndRecordNumbering)
{
    insertGoods(db(), {QStringLiteral("00010000007"), S("旧"), QStringLiteral("1"), QStringLiteral("1.00"), 1, false, {}});
    // A sheet typed by hand: an empty number, booleans and dates as words and day numbers.
    ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}, {S("条形码"), {}, ExcelKind::Text},
                       {S("辅助条码"), {}, ExcelKind::Text}, {S("零售价"), {}, ExcelKind::Text},
                       {S("是否参与积分"), {}, ExcelKind::Text}, {S("登记日期"), {}, ExcelKind::Text},
                       {S("备注列"), {}, ExcelKind::Text}},
                      {{QString(), S("新品"), QStringLiteral("42"), QString(), QStringLiteral("3.005"), S("是"), QStringLiteral("2024/1/5"), QStringLiteral("x")},
                       {QString(), S("新品2"), QStringLiteral("43"), QString(), QStringLiteral("1"), QStringLiteral("false"), QStringLiteral("45306"), QString()}});
    const QString file = dir.filePath(QStringLiteral("hand.xls"));
    // The first list is the header, built from the column captions; the data rows follow.
    QList<QStringList> sheet{{}};
    for (const ExcelColumn &c : src.columns())
        sheet[0] << c.caption();
    // start must come before next and value; every value is taken as text, so the import has to
    // parse numbers, booleans and dates itself.
    src.start(nullptr);
    while (src.next()) {
        QStringList r;
        for (int c = 0; c < sheet.at(0).size(); ++c)
            r << src.value(c).toString();
        sheet << r;
    }
    // The .xls file gets a bare record stream, so its single sheet is named hand after the file.
    writeBytes(file, legacyStream(sheet));
    ASSERT_EQ(ExcelSheetNames(file), QStringList{QStringLiteral("hand")});
    // All eight headers are found, 备注列 included.
    EXPECT_EQ(ExcelSheetHeaders(file, QStringLiteral("hand")).size(), 8);

    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("hand");
    const auto res = ImportFromExcel(db(), goodsSettings(), r);
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    const auto rows = goodsRows(db());
    ASSERT_EQ(rows.size(), 3);
    // Empty numbers continue after the highest existing one (…07 gives …08, then …09). 3.005
    // rounds to 3.01, 是 and false become 1 and 0, and 2024/1/5 and serial 45306 become ISO dates.
    // Stock, absent from the sheet, reads back as 0.
    EXPECT_EQ(rows.at(1), (QStringList{QStringLiteral("00010000008"), S("新品"), QStringLiteral("42"), QStringLiteral("3.01"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2024-01-05")}));
    EXPECT_EQ(rows.at(2), (QStringList{QStringLiteral("00010000009"), S("新品2"), QStringLiteral("43"), QStringLiteral("1.00"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2024-01-15")}));
}

TEST_P(ExcelDb, InsertedRowsGetTheDefaultsOfColumnsTheSheetLacks)
{
    // M1 exists before the import, with status 已挂失 and balance 5.
    db().run(S("INSERT INTO 会员档案 (编号,姓名,状态,卡内金额) VALUES ('M1','老会员','已挂失',5)"));
    ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("卡号"), {}, ExcelKind::Text}, {S("姓名"), {}, ExcelKind::Text}},
                      {{QStringLiteral("M1"), QStringLiteral("C1"), S("改名")}, {QStringLiteral("M2"), QString(), S("新会员")}});
    const QString file = dir.filePath(QStringLiteral("members.xlsx"));
    ExcelExportOptions o;
    o.fileName = file;
    ASSERT_TRUE(ExportToExcel(src, o).ok);
    ExcelImportSettings s;
    s.table = S("会员档案");
    s.excludedFields = QStringList{QStringLiteral("ID")};
    // The sheet's own column wins over a default of the same name.
    s.insertDefaults = {{S("编号"), QStringLiteral("X")}, {S("状态"), S("生效中")}, {S("卡内金额"), Money().toVariant()}};
    ExcelImportRequest r;
    r.fileName = file;
    // No title was given to the export, so whatever name it chose for the first sheet is used.
    r.sheet = ExcelSheetNames(file).value(0);
    r.mode = ExcelImportMode::AddOrUpdate;
    r.keyFields = QStringList{S("编号")};
    const auto res = ImportFromExcel(db(), s, r);
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    // M1 matches on 编号 and is updated; M2 is new and inserted.
    EXPECT_EQ(res.updated, 1);
    EXPECT_EQ(res.inserted, 1);
    auto q = db().run(S("SELECT 编号,姓名,状态,卡内金额 FROM 会员档案 WHERE 编号 IN ('M1','M2') ORDER BY 编号"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), S("改名"));
    EXPECT_EQ(q.value(2).toString(), S("已挂失"));   // an updated row keeps what it had
    EXPECT_EQ(Money::fromVariant(q.value(3)).toString(), QStringLiteral("5.00"));
    ASSERT_TRUE(q.next());
    // M2's 状态 and 卡内金额 come from insertDefaults because the sheet lacks them, while its 编号 is the
    // sheet's M2, not the default X, or the query would not find it.
    EXPECT_EQ(q.value(2).toString(), S("生效中"));
    EXPECT_EQ(Money::fromVariant(q.value(3)).toString(), QStringLiteral("0.00"));
}

TEST_P(ExcelDb, CompoundXlsThroughFreeXLWithMapping)
{
    // The workbook is a file kept beside this source and found through __FILE__, so the test
    // relies on the source path at build time.
    const QString file = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("data/goods_biff5.xls"));
    ASSERT_EQ(ExcelSheetNames(file), (QStringList{QStringLiteral("Goods"), QStringLiteral("Filler")}));
    ExcelImportSettings s = goodsSettings();
    // Only number and name are required here, so a sheet without barcode columns is accepted.
    s.requiredFields = QStringList{S("编号"), S("名称")};
    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("Goods");
    // Each English header is mapped to its table column.
    r.columnMap = {{QStringLiteral("No"), S("编号")}, {QStringLiteral("Name"), S("名称")}, {QStringLiteral("Price"), S("零售价")},
                   {QStringLiteral("Points"), S("是否参与积分")}, {QStringLiteral("Date"), S("登记日期")}};
    const auto res = ImportFromExcel(db(), s, r);
    ASSERT_TRUE(res.ok) << res.message.toStdString();
    // Neither row has a barcode, and stock reads back as 0 for both.
    EXPECT_EQ(goodsRows(db()), (QList<QStringList>{
                                   {QStringLiteral("00010000001"), S("Tea \"special'"), QString(), QStringLiteral("12.35"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2024-01-15")},
                                   {QStringLiteral("00010000002"), QStringLiteral("Green"), QString(), QStringLiteral("0.10"), QStringLiteral("0"), QStringLiteral("0"), QString()}}));
}

TEST_P(ExcelDb, BadRowRollsBackTheWholeImport)
{
    // The third data row's stock is the text 十个, not a number; with the header as row 1 that is
    // sheet row 4.
    ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}, {S("条形码"), {}, ExcelKind::Text},
                       {S("辅助条码"), {}, ExcelKind::Text}, {S("库存数量"), {}, ExcelKind::Text}},
                      {{QStringLiteral("A1"), S("一"), QStringLiteral("1"), QString(), QStringLiteral("5")},
                       {QStringLiteral("A2"), S("二"), QStringLiteral("2"), QString(), QStringLiteral("2.5")},
                       {QStringLiteral("A3"), S("三"), QStringLiteral("3"), QString(), S("十个")}});
    const QString file = dir.filePath(QStringLiteral("bad.xlsx"));
    ExcelExportOptions o;
    o.fileName = file;
    o.title = QStringLiteral("S");
    ASSERT_TRUE(ExportToExcel(src, o).ok);
    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("S");
    // Both an insert-only mode and an update mode must undo the rows already written.
    for (ExcelImportMode mode : {ExcelImportMode::AddAll, ExcelImportMode::AddOrUpdate}) {
        r.mode = mode;
        r.keyFields = QStringList{S("编号")};
        const auto res = ImportFromExcel(db(), goodsSettings(), r);
        EXPECT_FALSE(res.ok);
        // The message names the one-based sheet row and the column, and failedRow and failedColumn
        // carry the same.
        EXPECT_EQ(res.message, importmsg::kBadFormat + QLatin1Char('\n') + S("第 4 行 [ 库存数量 ] 的内容 \"十个\" 不是有效的数字"));
        EXPECT_EQ(res.failedRow, 4);
        EXPECT_EQ(res.failedColumn, S("库存数量"));
        // The valid rows A1 and A2 are gone as well.
        EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), 0);
    }
    // The connection is usable afterwards.
    insertGoods(db(), {QStringLiteral("1"), S("后"), QStringLiteral("9"), QStringLiteral("1.00"), 1, false, {}});
    EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), 1);
}

TEST_P(ExcelDb, TooLongTextStopsTheImportOnBothDatabases)
{
    // One character longer than schema::kTextLength.
    const QString longName(schema::kTextLength + 1, QChar(0x957F));   // 长
    ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}, {S("条形码"), {}, ExcelKind::Text},
                       {S("辅助条码"), {}, ExcelKind::Text}},
                      {{QStringLiteral("A1"), S("一"), QStringLiteral("1"), QString()},
                       {QStringLiteral("A2"), longName, QStringLiteral("2"), QString()}});
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    ExcelExportOptions o;
    o.fileName = file;
    o.title = QStringLiteral("S");
    ASSERT_TRUE(ExportToExcel(src, o).ok);
    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("S");
    r.mode = ExcelImportMode::AddAll;
    const auto res = ImportFromExcel(db(), goodsSettings(), r);
    EXPECT_FALSE(res.ok);
    // Row 3 is the second data row, with the header counted as row 1.
    EXPECT_EQ(res.message, importmsg::kBadFormat + QLatin1Char('\n') + S("第 3 行 [ 名称 ] 的内容太长，最多只能有 255 个字"));
    EXPECT_EQ(res.failedColumn, S("名称"));
    EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), 0);
}

TEST_P(ExcelDb, RefusalsNameTheProblem)
{
    const QString file = dir.filePath(QStringLiteral("s.xlsx"));
    {
        ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}}, {{QStringLiteral("1"), S("甲")}});
        ExcelExportOptions o;
        o.fileName = file;
        o.title = QStringLiteral("S");
        ASSERT_TRUE(ExportToExcel(src, o).ok);
        // A source with a header and no rows, appended as sheet Empty, gives the empty-sheet case.
        ListRowSource header({{S("编号"), {}, ExcelKind::Text}}, {});
        o.title = QStringLiteral("Empty");
        o.appendToExisting = true;
        ASSERT_TRUE(ExportToExcel(header, o).ok);
    }
    struct Case {
        const char *name;
        std::function<void(ExcelImportSettings &, ExcelImportRequest &)> change;
        QString message;
    };
    // Each case changes one thing. AddNew with no keyFields in the request is refused even though
    // goodsSettings has defaultKeyFields. A key the sheet lacks (条形码) is refused. Mapping every
    // sheet column to an empty name leaves no column in common with the table.
    const Case cases[] = {
        {"no table", [](auto &s, auto &) { s.table.clear(); }, importmsg::kNoTable},
        {"unknown table", [](auto &s, auto &) { s.table = S("没有的表"); }, importmsg::kNoSuchTable.arg(S("没有的表"))},
        {"unreadable", [&](auto &, auto &r) { r.fileName = dir.filePath(QStringLiteral("none.xlsx")); }, importmsg::kUnreadable},
        {"no sheet", [](auto &, auto &r) { r.sheet.clear(); }, importmsg::kNoSheet},
        {"empty sheet", [](auto &, auto &r) { r.sheet = QStringLiteral("Empty"); }, importmsg::kEmptySheet},
        {"required missing", [](auto &s, auto &) { s.requiredFields = QStringList{S("编号"), S("条形码")}; },
         importmsg::kMissingRequired.arg(S("商品档案"), S("条形码"))},
        {"number column missing", [](auto &s, auto &) { s.numberColumn = S("号码"); },
         importmsg::kNoNumberColumn.arg(S("号码"), S("商品档案"))},
        {"no key chosen", [](auto &, auto &r) { r.mode = ExcelImportMode::AddNew; }, importmsg::kNoKeys},
        {"keys not in sheet", [](auto &, auto &r) { r.mode = ExcelImportMode::UpdateExisting; r.keyFields = QStringList{S("条形码")}; },
         importmsg::kKeysNotInSheet},
        {"mapped away", [](auto &s, auto &r) { s.requiredFields.clear(); r.columnMap = {{S("编号"), QString()}, {S("名称"), QString()}}; },
         importmsg::kNoCommonColumns.arg(S("商品档案"))},
    };
    for (const Case &c : cases) {
        ExcelImportSettings s = goodsSettings();
        // Every case starts from settings requiring only 编号, which sheet S has, so only the case's
        // own change makes the import fail.
        s.requiredFields = QStringList{S("编号")};
        ExcelImportRequest r;
        r.fileName = file;
        r.sheet = QStringLiteral("S");
        c.change(s, r);
        EXPECT_EQ(ImportFromExcel(db(), s, r).message, c.message) << c.name;
    }
    // None of the refused imports wrote a row.
    EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), 0);

    // A mapping sends a sheet column to a differently named table column.
    ExcelImportSettings s = goodsSettings();
    s.requiredFields.clear();
    ExcelImportRequest r;
    r.fileName = file;
    r.sheet = QStringLiteral("S");
    // 名称 is mapped to 简介, so the sheet's 甲 lands in 简介.
    r.columnMap = {{S("名称"), S("简介")}};
    ASSERT_TRUE(ImportFromExcel(db(), s, r).ok);
    EXPECT_EQ(db().scalar(S("SELECT 简介 FROM 商品档案 WHERE 编号='1'")).toString(), S("甲"));
}

// Rows go to the database a block at a time: a later row of the sheet with the key of an
// earlier one must still find it, and a block the database refuses must name the same row
// as an import of one row per statement.
TEST_P(ExcelDb, BlocksOfRowsActAsOneRowAtATime)
{
    const QString file = dir.filePath(QStringLiteral("blocks.xlsx"));
    {
        QList<QVariantList> rows;
        // 700 distinct rows, so the import spans several blocks.
        for (int i = 0; i < 700; ++i)
            rows << QVariantList{QStringLiteral("B%1").arg(i), S("货%1").arg(i), QStringLiteral("69%1").arg(i), QString()};
        // The same key again further down, in the same block and in a later one.
        rows << QVariantList{QStringLiteral("B5"), S("再来"), QStringLiteral("dup5"), QString()};
        rows << QVariantList{QStringLiteral("B600"), S("又来"), QStringLiteral("dup600"), QString()};
        ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}, {S("条形码"), {}, ExcelKind::Text},
                           {S("辅助条码"), {}, ExcelKind::Text}},
                          rows);
        ExcelExportOptions o;
        o.fileName = file;
        o.title = QStringLiteral("S");
        ASSERT_TRUE(ExportToExcel(src, o).ok);
    }
    struct Case {
        ExcelImportMode mode;
        qint64 count, inserted, updated, skipped;
        QString nameOfB5;
    };
    // The sheet has 702 rows. AddAll inserts all of them, repeats included. AddNew skips the two
    // repeats, so B5 keeps 货5. AddOrUpdate turns the repeats into updates, so B5 ends with the
    // later 再来.
    const Case cases[] = {
        {ExcelImportMode::AddAll, 702, 702, 0, 0, QString()},
        {ExcelImportMode::AddNew, 700, 700, 0, 2, S("货5")},
        {ExcelImportMode::AddOrUpdate, 700, 700, 2, 0, S("再来")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        db().run(S("DELETE FROM 商品档案"));
        ExcelImportRequest r;
        r.fileName = file;
        r.sheet = QStringLiteral("S");
        r.mode = c.mode;
        r.keyFields = QStringList{S("编号")};
        const auto res = ImportFromExcel(db(), goodsSettings(), r);
        ASSERT_TRUE(res.ok) << res.message.toStdString();
        EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), c.count);
        EXPECT_EQ(res.inserted, c.inserted);
        EXPECT_EQ(res.updated, c.updated);
        EXPECT_EQ(res.skipped, c.skipped);
        // AddAll leaves two B5 rows, so its name is not checked.
        if (!c.nameOfB5.isEmpty())
            EXPECT_EQ(db().scalar(S("SELECT 名称 FROM 商品档案 WHERE 编号='B5'")).toString(), c.nameOfB5);
    }
    // Rows in sheet order: the numbers of the table follow the sheet.
    EXPECT_EQ(db().scalar(S("SELECT 编号 FROM 商品档案 ORDER BY ID") + db().dialect().limitClause(1)).toString(),
              QStringLiteral("B0"));

    // The database refuses row 402 of the sheet (a barcode made unique here): the same
    // message as a row-per-statement import gives, nothing imported.
    db().run(S("DELETE FROM 商品档案"));
    // A unique index on the barcode makes the database itself refuse a row.
    db().run(S("CREATE UNIQUE INDEX excel_test_barcode ON 商品档案 (条形码)"));
    const QString dupFile = dir.filePath(QStringLiteral("dup.xlsx"));
    {
        QList<QVariantList> rows;
        for (int i = 0; i < 500; ++i)
            rows << QVariantList{QStringLiteral("D%1").arg(i), S("货"), i == 400 ? QStringLiteral("69-7") : QStringLiteral("69-%1").arg(i),
                                 QString()};
        ListRowSource src({{S("编号"), {}, ExcelKind::Text}, {S("名称"), {}, ExcelKind::Text}, {S("条形码"), {}, ExcelKind::Text},
                           {S("辅助条码"), {}, ExcelKind::Text}},
                          rows);
        ExcelExportOptions o;
        o.fileName = dupFile;
        o.title = QStringLiteral("S");
        ASSERT_TRUE(ExportToExcel(src, o).ok);
    }
    ExcelImportRequest r;
    r.fileName = dupFile;
    r.sheet = QStringLiteral("S");
    const auto res = ImportFromExcel(db(), goodsSettings(), r);
    // The index is dropped right after the import, before any check, so the table is back as it
    // was.
    db().run(S("DROP INDEX excel_test_barcode"));
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.failedRow, 402);
    // Only the first line of the row-failed text for row 402 has to match, as a prefix of the
    // message.
    EXPECT_TRUE(res.message.startsWith(importmsg::kRowFailed.arg(402).section(QLatin1Char('\n'), 0, 0))) << res.message.toStdString();
    EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 商品档案")).toInt(), 0);
}

// Runs every TEST_P of ExcelDb once for each database parameter the macro supplies.
VT_INSTANTIATE_DB_TEST(ExcelDb);
