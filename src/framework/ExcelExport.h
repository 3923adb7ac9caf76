#pragma once
#include "ExcelSource.h"
#include "OpResult.h"
#include <QDate>
#include <QIODevice>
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
inline const QString kXlsTooLarge = QStringLiteral("导出的数据超出 .xls 文件的容量(最多 65536 行、256 列),请选择 .xlsx 文件格式导出");
inline const QString kXlsxTooLarge = QStringLiteral("导出的数据超出EXCEL工作表的容量(最多 1048576 行、16384 列)");
inline const QString kAppendToXls = QStringLiteral("旧版 .xls 文件不能追加工作表,请选择 .xlsx 文件,或按【导出到新的EXCEL文件中】模式导出");
inline const QString kCancelled = QStringLiteral("数据导出已取消");
} // namespace excelmsg

// Called now and then with the rows done and the total (-1 when unknown); false cancels.
using ExcelProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExcelExportOptions {
    QString fileName;          // ".xls" → legacy worksheet records; anything else → .xlsx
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
// title + "(yyyy-MM-dd)" + ".xls"
QString DefaultExcelFileName(const QString &title, const QDate &today = QDate::currentDate());

// Writes the rows into the workbook. A new file replaces an existing one only when the
// export succeeded; the replaced file is kept as file + ".bak". Appending rewrites the
// existing workbook's sheets (cell values and number formats; not formulas, merged cells,
// pictures or column widths) into a new file with the new sheet after them.
OpResult ExportToExcel(ExcelRowSource &source, const ExcelExportOptions &options,
                       const ExcelProgress &progress = {});

// The legacy binary worksheet records; all integers little-endian.
class BiffWriter {
public:
    explicit BiffWriter(QIODevice *out) : m_out(out) {}
    void begin();
    void end();
    void blank(quint16 row, quint16 col);
    void number(quint16 row, quint16 col, double v);
    // 30-bit integers only (RK); callers write others as number().
    void integer(quint16 row, quint16 col, qint32 v);
    void text(quint16 row, quint16 col, const QString &s);
    bool ok() const { return m_ok; }
    static bool fitsInteger(qint64 v) { return v >= -(qint64(1) << 29) && v < (qint64(1) << 29); }
    // GBK bytes; characters GBK lacks become "?".
    static QByteArray gbk(const QString &s);

private:
    void put(const QByteArray &b);
    QIODevice *m_out;
    bool m_ok = true;
};

} // namespace vt
