// The XML parts of a workbook, packed as stored (uncompressed) zip entries so that every
// mutation reaches the XML readers: the input is split at "\n%%\n" into the sheet, the
// shared strings, the styles, the workbook and its relationships; a missing piece takes a
// plain default.
#include "FuzzFile.h"
#include "framework/ExcelReader.h"
#include <minizip/zip.h>

namespace {

const QByteArray kDefaults[] = {
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
    "<sst><si><t>a</t></si></sst>",
    "<styleSheet><cellXfs><xf numFmtId=\"14\"/></cellXfs></styleSheet>",
    "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></sheets></workbook>",
    "<Relationships>"
    "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>",
};
const char *const kNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
                              "xl/_rels/workbook.xml.rels"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> pieces = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x1e');
    const QString file = fuzz::writeInput(".xlsx", nullptr, 0);
    zipFile z = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return 0;
    for (int i = 0; i < 5; ++i) {
        const QByteArray part = i < pieces.size() ? pieces.at(i) : kDefaults[i];
        zip_fileinfo zi{};
        zipOpenNewFileInZip64(z, kNames[i], &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        zipWriteInFileInZip(z, part.constData(), unsigned(part.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    auto wb = vt::ExcelWorkbook::open(file);
    if (!wb)
        return 0;
    for (int s = 0; s < wb->sheetNames().size() && s < 4; ++s) {
        if (!wb->openSheet(s))
            continue;
        vt::ExcelRow row;
        while (wb->nextRow(row))
            for (const vt::ExcelCell &c : row.cells)
                (void)c.toText();
    }
    return 0;
}
