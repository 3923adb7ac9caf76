#pragma once
#include "Database.h"
#include "ExcelExport.h"
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vt {

namespace importmsg {
inline const QString kNoTable = QStringLiteral("没有指定数据源,没法确定导入对象");
inline const QString kNoSuchTable = QStringLiteral("该数据表 [ %1 ] 并不存在,不能导入");
inline const QString kUnreadable = QStringLiteral("您所打开的EXCEL文件有误,不能识别");
inline const QString kNoSheet = QStringLiteral("请选择您要导入的EXCEL工作表");
inline const QString kChooseKeys = QStringLiteral("请先选择您要作为识别的标识项目");
inline const QString kEmptySheet = QStringLiteral("该 EXCEL - Sheet 是空表,不能导入");
inline const QString kMissingRequired = QStringLiteral("EXCEL表中缺少该数据表 [ %1 ] 所必须有的关键项目字段 [ %2 ]");
inline const QString kNoNumberColumn = QStringLiteral("该数据自动编号字段 [ %1 ] 并不存在于数据表 [ %2 ]之中");
inline const QString kKeysNotInSheet = QStringLiteral("您所选择的标识项目字段都不存在于EXCEL表之中,没法作区分识别");
inline const QString kNoKeys = QStringLiteral("您没有选择任何标识项目字段,请先选择您要作为识别的项目字段");
inline const QString kDone = QStringLiteral("数据导入完毕!!");
inline const QString kBadFormat = QStringLiteral("格式有误,导入失败!");
// Details the original program did not give: which row and column, and why.
inline const QString kBadCell = QStringLiteral("第 %1 行 [ %2 ] 的内容 \"%3\" 不是有效的%4");
inline const QString kCellControlChars = QStringLiteral("第 %1 行 [ %2 ] 的内容含有不能保存的控制字符");
inline const QString kCellNegative = QStringLiteral("第 %1 行 [ %2 ] 的内容不能为负数");
inline const QString kCellDigitsLost = QStringLiteral(
    "第 %1 行 [ %2 ] 的数字 %3 超过 15 位有效数字,EXCEL 已经丢失了它后面的数字;请把该列设为文本格式后重新输入");
inline const QString kCellTooLong = QStringLiteral("第 %1 行 [ %2 ] 的内容太长，最多只能有 %3 个字");
inline const QString kRowFailed = QStringLiteral("第 %1 行导入失败,没有导入任何数据:\n%2");
inline const QString kNoCommonColumns = QStringLiteral("EXCEL表中没有任何可以导入数据表 [ %1 ] 的项目字段");
inline const QString kCancelled = QStringLiteral("数据导入已取消,没有导入任何数据");
} // namespace importmsg

// What the calling list fixes about its table.
struct ExcelImportSettings {
    QString table;
    // Filled by record numbering where the sheet's cell is empty; empty name: none.
    QString numberColumn;
    QString numberStart;
    int numberWidth = 0;
    QString numberPrefix;
    QString numberPattern;
    QStringList requiredFields;
    QStringList excludedFields;
    QStringList defaultKeyFields;
    // Values of inserted rows for columns the sheet does not carry (a new row must not
    // miss what the program's own new records always have).
    QVariantMap insertDefaults;
    // Columns whose value can never be below zero (what the table's editor refuses too).
    QStringList nonNegativeFields;
    // The calling list's right check, asked before the workbook is opened; a refusal
    // stops the import with its message.
    std::function<OpResult()> permission;
};

enum class ExcelImportMode {
    AddAll = 0,          // insert every row
    AddNew = 1,          // insert rows whose key is not in the table yet
    UpdateExisting = 2,  // update the rows whose key is in the table
    AddOrUpdate = 3,     // update rows with a known key, insert the others
};

struct ExcelImportRequest {
    QString fileName;
    QString sheet;
    ExcelImportMode mode = ExcelImportMode::AddAll;
    QStringList keyFields;
    // Sheet caption → table column; captions not named map to the column of that name;
    // a caption mapped to "" is not imported.
    QMap<QString, QString> columnMap;
    QDateTime now = QDateTime::currentDateTime();   // for record numbering
};

struct ExcelImportResult {
    bool ok = false;
    QString message;
    qint64 rows = 0;       // data rows read
    qint64 inserted = 0;
    qint64 updated = 0;
    qint64 skipped = 0;    // key already present (mode 1), or no key match (mode 2), or empty
    int failedRow = -1;    // sheet row (1-based) that stopped the import
    QString failedColumn;
    explicit operator bool() const { return ok; }
};

// The sheets of a workbook; empty with *message = importmsg::kUnreadable when it cannot be read.
QStringList ExcelSheetNames(const QString &fileName, QString *message = nullptr);
// The captions of a sheet's header row: among its first rows (a title may stand above it),
// the first that names the most of `known` (column names), else the first of the widest.
QStringList ExcelSheetHeaders(const QString &fileName, const QString &sheet, QString *message = nullptr,
                              const QStringList &known = {});
// The table columns an import may write (not excluded, not autonumber, not binary).
QStringList ExcelImportableColumns(const Database &db, const ExcelImportSettings &settings);

// Writes the sheet's rows into the table in one transaction: any bad cell or failed
// statement stops it, names the row and column, and leaves the table as it was.
ExcelImportResult ImportFromExcel(Database &db, const ExcelImportSettings &settings, const ExcelImportRequest &request,
                                  const ExcelProgress &progress = {});

} // namespace vt
