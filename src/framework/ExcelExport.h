#pragma once
#include "ExcelSource.h"
#include "OpResult.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace vt {

namespace excelmsg {
inline const QString kEmptyPath = QStringLiteral("保存路径不能为空");
inline const QString kBadArguments = QStringLiteral("数据参数有误,没法进行导出数据到EXCEL");
inline const QString kOverwrite = QStringLiteral("该文件已经存在,您是否确定要覆盖原来的文件");
inline const QString kNoFileToAppend = QStringLiteral(
    "该EXCEL文件并不存在，不能进行【导出到已存在的EXCEL文件中】模式导入，只能按【导出到新的EXCEL文件中】模式导入");
inline const QString kExporting = QStringLiteral("正在进行数据导出操作,请稍候......");
inline const QString kNothingChosen = QStringLiteral("不能不选择任何导出项目,请选择您要导出的项目");
inline const QString kUnreadable = QStringLiteral("您所打开的EXCEL文件有误,不能识别");
// Failures the original program left to Excel's own dialogs.
inline const QString kFileInUse = QStringLiteral("该EXCEL文件 [ %1 ] 正被其它程序打开或不允许写入,请先关闭该文件或另选保存路径");
inline const QString kCannotWrite = QStringLiteral("无法写入EXCEL文件 [ %1 ],请检查保存路径是否存在并允许写入");
inline const QString kNoXlsExport = QStringLiteral("数据只能导出为 .xlsx 文件(EXCEL 2007 及以后的格式),请把文件名的扩展名改为 .xlsx");
inline const QString kXlsxTooLarge = QStringLiteral("导出的数据超出EXCEL工作表的容量(最多 1048576 行、16384 列)");
inline const QString kAppendToXls = QStringLiteral("旧版 .xls 文件不能追加工作表,请选择 .xlsx 文件,或按【导出到新的EXCEL文件中】模式导出");
inline const QString kCancelled = QStringLiteral("数据导出已取消");
inline const QString kAppendDamaged = QStringLiteral("该EXCEL文件已损坏或不是 .xlsx 工作簿,不能追加工作表;文件没有任何改动");
inline const QString kAppendEncryptedOrOld = QStringLiteral(
    "该EXCEL文件已加密或是旧版格式,不能追加工作表;文件没有任何改动。请先在EXCEL中取消密码并另存为 .xlsx 文件");
inline const QString kKeptAs = QStringLiteral("原来的文件已保存为 [ %1 ]");
} // namespace excelmsg

// Called now and then with the rows done and the total (-1 when unknown); false cancels.
using ExcelProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExcelExportOptions {
    QString fileName;          // an .xlsx workbook (a ".xls" name is refused)
    QStringList fields;        // chosen field names in export order; empty → all not excluded
    QStringList excludedFields;
    QString title;             // sheet name (and the proposed file name)
    bool appendToExisting = false;  // add a sheet to an existing .xlsx workbook
};

// What the window must tell or ask before exporting to a chosen file.
struct ExcelTargetCheck {
    bool append = false;       // the mode that will be used
    QString notice;            // shown first when not empty (the existing-file mode fell back)
    bool askOverwrite = false; // ask excelmsg::kOverwrite; "否" stops
};
ExcelTargetCheck CheckExcelTarget(const QString &fileName, bool appendToExisting);
// title + "(yyyy-MM-dd)" + ".xlsx"
QString DefaultExcelFileName(const QString &title, const QDate &today = QDate::currentDate());

// Writes the rows into an .xlsx workbook. A new file replaces an existing one only when the
// export succeeded. Appending adds a sheet (its name unique in the workbook) to the existing
// package: every part already there is copied as it is; only the content types, the
// workbook's sheet list and relationships, and the cell formats (three added at the end)
// change. A workbook that is encrypted, damaged, old .xls or not writable is refused and left
// as it was. The file replaced or appended to is kept as file + ".bak" (the success message
// names it).
OpResult ExportToExcel(ExcelRowSource &source, const ExcelExportOptions &options,
                       const ExcelProgress &progress = {});

} // namespace vt
