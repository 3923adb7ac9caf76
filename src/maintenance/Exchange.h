#pragma once
#include "framework/OpResult.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vt {

class TDM;

// Messages of the chain-store exchange.
inline const QString kMsgExportNoPath = QStringLiteral("请先选择您要导出的文件的保存路径");
inline const QString kMsgExportNoDates = QStringLiteral("导出日期不能为空,请您重新输入");
inline const QString kMsgExportDone = QStringLiteral("导出完毕");
inline const QString kMsgImportNoFile = QStringLiteral("请先选择您要导入的文件路径");
inline const QString kMsgImportFileMissing = QStringLiteral("该要导入的文件路径不存在,请您选择正常的文件路径");
inline const QString kMsgImportNothing = QStringLiteral("您所选择的要导入的文件并没有任何可导入的信息");
inline const QString kMsgImportDone = QStringLiteral("数据导入完毕");

// The exchanged tables in workbook order.
const QStringList &ExchangeTables();

struct ExchangeExportRequest {
    QDate from, to;
    QString folder;           // the export path
    QStringList tables;       // ticked tables; exported in ExchangeTables() order
    QDate today = QDate::currentDate();
};

struct ExchangeExportResult {
    OpResult status;
    QString file;             // <folder>/<yyyyMMdd>数据.xlsx
    explicit operator bool() const { return status.ok; }
};

// Writes one sheet per ticked table with its rows of the day range, then logs and records
// the export in 数据导入导出.
ExchangeExportResult ExportExchange(TDM &dm, const ExchangeExportRequest &request);

// The sheets of a workbook (empty with *message set when it cannot be read or holds none).
QStringList ExchangeSheets(const QString &file, QString *message = nullptr);

// The table a sheet of that name goes into, or empty.
QString ExchangeTableForSheet(const QString &sheet);

struct ExchangeImportRequest {
    QString file;
    QStringList sheets;       // ticked sheets
    QDate today = QDate::currentDate();
};

// Imports the ticked sheets in one transaction: goods, members and cancellations are
// matched on their key columns and updated, other documents are added. A missing key
// column, a bad cell or a failed statement leaves the database as it was.
OpResult ImportExchange(TDM &dm, const ExchangeImportRequest &request);

// The settings row of the exchange (created when missing).
struct ExchangeState {
    QString exportPath;
    QDateTime lastExport, lastImport;
    QString lastExportOperator, lastImportOperator;
};
ExchangeState ReadExchangeState(TDM &dm);
OpResult SaveExportPath(TDM &dm, const QString &path);
// "注：最后一次导出的时间为[<date>]，操作员为[<operator>]" and the import's likewise.
QString LastExportNote(const ExchangeState &s);
QString LastImportNote(const ExchangeState &s);

} // namespace vt
