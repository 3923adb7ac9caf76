#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt {

struct ExcelCell {
    enum class Type { Empty, Text, Number, Boolean, Error };
    Type type = Type::Empty;
    QString text;          // Text and Error cells
    double number = 0;     // Number cells (dates: the serial day number), Boolean 0/1
    bool isDate = false;   // a number shown as a date or time
    QDateTime dateTime;    // set when isDate
    QString format;        // number format code as the workbook gives it; empty for General

    bool isEmpty() const { return type == Type::Empty || (type == Type::Text && text.isEmpty()); }
    // The value as a person reads it: numbers without a needless ".0", dates "yyyy-MM-dd".
    QString toText() const;
};

struct ExcelRow {
    int index = -1;            // zero-based row of the sheet
    QList<ExcelCell> cells;    // by zero-based column; missing cells are Empty
};

// Reads a workbook sheet by sheet, row by row, without holding a sheet of an .xlsx file in
// memory. The kind is told by the file's first bytes, not by its name: .xlsx (zip),
// .xls (compound document, through FreeXL) and the bare worksheet stream our own
// .xls export writes.
class ExcelWorkbook {
public:
    virtual ~ExcelWorkbook() = default;
    // nullptr with *error set (a technical text) when the file cannot be read.
    static std::unique_ptr<ExcelWorkbook> open(const QString &fileName, QString *error = nullptr);

    virtual QStringList sheetNames() const = 0;
    int sheetIndex(const QString &name) const;
    // Positions before the first row of a sheet.
    virtual bool openSheet(int index, QString *error = nullptr) = 0;
    // The next row that has any cell; false at the end of the sheet or on a read error
    // (then error() says what).
    virtual bool nextRow(ExcelRow &row) = 0;
    // Last row number of the sheet when the file tells it, else -1.
    virtual qint64 rowCountHint() const { return -1; }
    QString error() const { return m_error; }

protected:
    QString m_error;
};

// Excel day numbers (1900 system with its phantom 1900-02-29, or the 1904 system). The
// result carries the sheet's wall-clock date and time as a UTC QDateTime (read its date()
// and time(); no zone applies).
QDateTime ExcelSerialToDateTime(double serial, bool date1904 = false);
double ExcelDateTimeToSerial(const QDateTime &dt);
// Whether a number format code shows a date or time ("yyyy-mm-dd", "m/d/yy h:mm" …).
bool ExcelFormatIsDate(const QString &formatCode);
// "A" → 0, "AB" → 27; the letters of a cell reference like "AB12".
int ExcelColumnIndex(const QString &cellRef, int *row = nullptr);

} // namespace vt
