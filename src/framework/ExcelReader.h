#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt {

// What the reader accepts from a workbook. A file beyond them is refused before it is read
// (sizes the zip declares; the zip layer never hands out more than it declares) or when the
// bound is reached, with one of the texts below; nothing is imported.
namespace excellimit {
constexpr qint64 kMaxPartBytes = 64ll << 20;        // workbook, relationships, styles
constexpr qint64 kMaxStringsPartBytes = 256ll << 20; // shared strings
constexpr qint64 kMaxSheetBytes = 1ll << 30;        // one worksheet, streamed
constexpr qint64 kRatioCheckedFrom = 16ll << 20;    // parts smaller than this are not held to:
constexpr qint64 kMaxRatio = 250;                   // uncompressed / compressed
constexpr qint64 kMaxStrings = 2000000;
constexpr qint64 kMaxStringChars = 64ll << 20;      // all shared strings together
constexpr int kMaxCellChars = 32767;                // Excel's own limit
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qint64 kMaxXlsBytes = 128ll << 20;        // .xls (read whole by FreeXL)
constexpr qint64 kMaxXlsCells = 4000000;            // cells of an .xls sheet held at once
constexpr qint64 kMaxRecordStreamBytes = 64ll << 20;

inline const QString kHead = QStringLiteral("该EXCEL文件超出了可以读取的范围,没有读取任何数据:");
inline const QString kPartTooLarge = kHead + QStringLiteral("其中的 [ %1 ] 解压后超过 %2 MB");
inline const QString kRatio = kHead + QStringLiteral("其中的 [ %1 ] 压缩比超过 %2 倍,可能是被人为构造的文件");
inline const QString kTooManyStrings = kHead + QStringLiteral("文本条目超过 %1 条");
inline const QString kStringsTooLarge = kHead + QStringLiteral("文本总量超过 %1 MB");
inline const QString kCellTooLong = kHead + QStringLiteral("第 %1 行第 %2 列的内容超过 %3 个字");
inline const QString kStringTooLong = kHead + QStringLiteral("其中一条文本超过 %1 个字");
inline const QString kRowOutOfRange = kHead + QStringLiteral("行号 %1 超过 %2");
inline const QString kFileTooLarge = kHead + QStringLiteral("文件超过 %1 MB");
inline const QString kTooManyCells = kHead + QStringLiteral("一张工作表的单元格超过 %1 个");
inline const QString kEncrypted = QStringLiteral("该EXCEL文件已加密,请先在EXCEL中取消密码再使用");
inline bool isLimit(const QString &error) { return error.startsWith(kHead) || error == kEncrypted; }
} // namespace excellimit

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
// The package part a relationship target names, relative to the folder of the part that
// names it (or absolute); empty when the target climbs above the package root.
QString ExcelResolvePart(const QString &baseDir, const QString &target);
// The internal relationships of a part's ".rels" XML: id → (type, part). Targets that
// name no part are left out; *ok is false when the XML is not well formed.
QMap<QString, QPair<QString, QString>> ExcelRelationships(const QByteArray &relsXml, const QString &baseDir,
                                                           bool *ok = nullptr);
// "A" → 0, "AB" → 27; the letters of a cell reference like "AB12".
int ExcelColumnIndex(const QString &cellRef, int *row = nullptr);

} // namespace vt
