// Any bytes as a workbook file: zip (.xlsx), compound document (.xls through FreeXL) or a
// bare record stream, told apart by their first bytes.
#include "FuzzFile.h"
#include "framework/ExcelReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::writeInput(".xlsx", data, size);
    QString error;
    auto wb = vt::ExcelWorkbook::open(file, &error);
    if (!wb)
        return 0;
    const QStringList names = wb->sheetNames();
    for (int s = 0; s < names.size() && s < 8; ++s) {
        if (!wb->openSheet(s))
            continue;
        vt::ExcelRow row;
        while (wb->nextRow(row))
            for (const vt::ExcelCell &c : row.cells)
                (void)c.toText();
    }
    return 0;
}
