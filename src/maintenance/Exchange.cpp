/*
 * Exports chosen tables of a day range into one workbook and imports the sheets of such a workbook
 * back. The tables() list drives both directions: its date columns select exported rows and its
 * key columns decide whether an import updates or only adds. The settings row of 数据导入导出 holds the
 * export path and the last export and import with their operators; ensureStateRow creates it
 * before each read or write. Export writes the sheets into one file in turn, appending after the
 * first, while import runs all sheets in a single transaction.
 */
#include "Exchange.h"
#include "Maintenance.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/ExcelExport.h"
#include "framework/ExcelImport.h"
#include "framework/ExcelSource.h"
#include "framework/Schema.h"
#include <QDir>
#include <QFileInfo>

namespace vt {

namespace {

struct ExchangeTable {
    QString table, dateColumn, orColumn;   // orColumn: a second date that also selects a row
    bool byNumber = false;                 // ordered by 编号
    QStringList keys;                      // matched on import; empty: rows are added
};

const QList<ExchangeTable> &tables()
{
    // Shorthand for a plain document table: one date column, no second date, ordered by ID and
    // without keys, so its rows are always added on import.
    auto t = [](const char *n, const char *c) { return ExchangeTable{QString::fromUtf8(n), QString::fromUtf8(c), {}, false, {}}; };
    // The static list lives for the whole program, so the pointers tableDef returns into it stay
    // valid.
    static const QList<ExchangeTable> list{
        {QStringLiteral("商品档案"), QStringLiteral("登记日期"), {}, true, {QStringLiteral("编号"), QStringLiteral("名称")}},
        {QStringLiteral("会员档案"), QStringLiteral("登记日期"), {}, true,
         {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("店号")}},
        t("商品进货信息", "进货日期"),
        t("商品退货信息", "退货日期"),
        t("商品盘点", "盘点日期"),
        t("商品报损", "报损日期"),
        t("销售单", "开单时间"),
        t("销售单信息", "销售时间"),
        t("退货单", "开单时间"),
        t("退货单信息", "退货时间"),
        t("会员充值", "充值日期"),
        t("会员充次", "充次日期"),
        t("会员换卡信息", "换卡日期"),
        t("会员办卡押金处理", "处理日期"),
        t("会员积分送礼信息", "操作日期"),
        {QStringLiteral("会员注销信息"), QStringLiteral("注销日期"), QStringLiteral("恢复日期"), false,
         {QStringLiteral("会员编号"), QStringLiteral("会员姓名"), QStringLiteral("店号"), QStringLiteral("注销日期")}},
        t("日常收支信息", "登记日期"),
    };
    return list;
}

const ExchangeTable *tableDef(const QString &name)
{
    for (const ExchangeTable &t : tables())
        if (t.table == name)
            return &t;
    return nullptr;
}

// Inserts a row with an empty export path when the table is empty; the UPDATEs that follow have no
// WHERE and set every row.
void ensureStateRow(Database &db)
{
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 数据导入导出")).toInt() == 0)
        db.run(QStringLiteral("INSERT INTO 数据导入导出 (导出路径) VALUES ('')"));
}

QString note(const char *what, const QDateTime &when, const QString &op)
{
    // An invalid time, as before any export or import, leaves the first brackets empty.
    return QStringLiteral("注：最后一次%1的时间为[%2]，操作员为[%3]")
        .arg(QString::fromUtf8(what), when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString(), op);
}

} // namespace

const QStringList &ExchangeTables()
{
    // Built once on first call, in the order of tables().
    static const QStringList out = [] {
        QStringList l;
        for (const ExchangeTable &t : tables())
            l << t.table;
        return l;
    }();
    return out;
}

ExchangeExportResult ExportExchange(TDM &dm, const ExchangeExportRequest &request)
{
    ExchangeExportResult r;
    // Checks run in order: right, folder given, both dates, folder exists; the field name tells
    // the window where to put the focus.
    if (!dm.HasRight(kMaintainRight)) {
        r.status = OpResult::fail(kMsgNoRight);
        return r;
    }
    if (request.folder.trimmed().isEmpty()) {
        r.status = OpResult::fail(kMsgExportNoPath, QStringLiteral("path"));
        return r;
    }
    if (!request.from.isValid() || !request.to.isValid()) {
        r.status = OpResult::fail(kMsgExportNoDates, QStringLiteral("from"));
        return r;
    }
    if (!QFileInfo(request.folder.trimmed()).isDir()) {
        r.status = OpResult::fail(QStringLiteral("导出路径不存在：%1").arg(request.folder), QStringLiteral("path"));
        return r;
    }
    // Named after the request's day: 2024-03-05 gives "20240305数据.xlsx" in the chosen folder.
    r.file = QDir(request.folder.trimmed()).filePath(request.today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("数据.xlsx"));
    Database &db = dm.db();
    // The upper bound is the day after the last date and exclusive, so the whole last day is
    // included: 2024-03-01 to 2024-03-31 selects from 2024-03-01 up to but not including
    // 2024-04-01.
    const QVariantList range{dateText(request.from), dateText(request.to.addDays(1))};
    bool first = true;
    for (const ExchangeTable &t : tables()) {
        // Walking tables() rather than the request fixes the sheet order; ticked names not in the
        // list are ignored.
        if (!request.tables.contains(t.table))
            continue;
        auto in = [](const QString &c) { return QStringLiteral("(%1>=? AND %1<?)").arg(Dialect::ident(c)); };
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(Dialect::ident(t.table), in(t.dateColumn));
        QVariantList binds = range;
        // A row also qualifies when its second date falls in the range, so the range is bound
        // twice.
        if (!t.orColumn.isEmpty()) {
            sql += QStringLiteral(" OR ") + in(t.orColumn);
            binds += range;
        }
        sql += t.byNumber ? QStringLiteral(" ORDER BY 编号") : QStringLiteral(" ORDER BY ID");
        SqlRowSource source(db, sql, binds);
        ExcelExportOptions o;
        o.fileName = r.file;
        o.title = t.table;
        // The first exported sheet starts the workbook and each later one is added to it.
        o.appendToExisting = !first;
        const OpResult done = ExportToExcel(source, o);
        // A failing sheet ends the export at once, before the export is recorded or logged.
        if (!done) {
            r.status = OpResult::fail(QStringLiteral("[%1]导出失败：%2").arg(t.table, done.message));
            return r;
        }
        first = false;
    }
    // Nothing exported means no ticked table matched; the export is not recorded.
    if (first) {
        r.status = OpResult::fail(excelmsg::kNothingChosen);
        return r;
    }
    // The record and the log entry are written together; a database error here fails the export
    // even though the workbook was written.
    try {
        Transaction tx(db);
        ensureStateRow(db);
        db.run(QStringLiteral("UPDATE 数据导入导出 SET 最后一次导出时间=?, 最后一次导出操作员=?"),
               {dateTimeText(QDateTime::currentDateTime()), dm.CurrentOperatorName});
        dm.WriteOperationLog(QStringLiteral("数据导出：统计日期(%1 - %2)").arg(dateText(request.from), dateText(request.to)));
        tx.commit();
    } catch (const DbError &e) {
        r.status = OpResult::fail(e.message());
        return r;
    }
    r.status = OpResult::success(kMsgExportDone);
    return r;
}

QStringList ExchangeSheets(const QString &file, QString *message)
{
    if (file.trimmed().isEmpty()) {
        if (message)
            *message = kMsgImportNoFile;
        return {};
    }
    if (!QFileInfo(file).isFile()) {
        if (message)
            *message = kMsgImportFileMissing;
        return {};
    }
    QString m;
    const QStringList sheets = ExcelSheetNames(file, &m);
    // Cleared on success; on failure the reader's own message wins over the generic one.
    if (message)
        *message = sheets.isEmpty() ? (m.isEmpty() ? kMsgImportNothing : m) : QString();
    return sheets;
}

QString ExchangeTableForSheet(const QString &sheet)
{
    // The longest table name the sheet's name contains: "销售单信息" is not "销售单".
    QString best;
    // A sheet whose name contains no table name yields an empty string, and the import skips that
    // sheet.
    for (const ExchangeTable &t : tables())
        if (sheet.contains(t.table) && t.table.size() > best.size())
            best = t.table;
    return best;
}

OpResult ImportExchange(TDM &dm, const ExchangeImportRequest &request)
{
    if (!dm.HasRight(kMaintainRight))
        return OpResult::fail(kMsgNoRight);
    QString message;
    // Reading the sheet list again checks that the file is still there and readable before
    // anything is written.
    const QStringList sheets = ExchangeSheets(request.file, &message);
    if (sheets.isEmpty())
        return OpResult::fail(message, QStringLiteral("file"));
    Database &db = dm.db();
    try {
        // One transaction for the workbook: each sheet's import joins it, and a sheet that
        // fails undoes the sheets before it too.
        Transaction tx(db);
        for (const QString &sheet : request.sheets) {
            // A ticked sheet missing from the workbook fails the whole import; returning before
            // commit leaves the transaction uncommitted.
            if (!sheets.contains(sheet))
                return OpResult::fail(QStringLiteral("该文件中没有工作表 [ %1 ]").arg(sheet));
            const QString table = ExchangeTableForSheet(sheet);
            if (table.isEmpty())
                continue;
            // Never null here, because the table name came from tables().
            const ExchangeTable *def = tableDef(table);
            ExcelImportSettings s;
            s.table = table;
            // Tables with a 编号 column get the numbering settings: start 00001, five digits wide.
            if (schema::table(table)->hasColumn(QStringLiteral("编号"))) {
                s.numberColumn = QStringLiteral("编号");
                s.numberStart = QStringLiteral("00001");
                s.numberWidth = 5;
            }
            // The ID column is never taken from the sheet.
            s.excludedFields = {QStringLiteral("ID")};
            s.requiredFields = def->keys;
            s.defaultKeyFields = def->keys;
            ExcelImportRequest ir;
            ir.fileName = request.file;
            ir.sheet = sheet;
            // Tables without keys add every row; goods, members and cancellations are matched on
            // their keys and updated.
            ir.mode = def->keys.isEmpty() ? ExcelImportMode::AddAll : ExcelImportMode::AddOrUpdate;
            ir.keyFields = def->keys;
            const ExcelImportResult res = ImportFromExcel(db, s, ir);
            // An empty sheet is not an error and the next sheet follows.
            if (!res.ok && res.message != importmsg::kEmptySheet)
                return OpResult::fail(QStringLiteral("[%1]导入失败，没有导入任何数据：%2").arg(sheet, res.message));
        }
        // The import is recorded inside the same transaction, so a failed sheet also leaves the
        // record unchanged.
        ensureStateRow(db);
        db.run(QStringLiteral("UPDATE 数据导入导出 SET 最后一次导入时间=?, 最后一次导入操作员=?"),
               {dateTimeText(QDateTime::currentDateTime()), dm.CurrentOperatorName});
        dm.WriteOperationLog(QStringLiteral("数据导入：导入(%1)").arg(dateText(request.today)));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(QStringLiteral("数据导入失败，没有导入任何数据：%1").arg(e.message()));
    }
    return OpResult::success(kMsgImportDone);
}

// Any database error is swallowed and the defaults are returned; even a read may insert the
// settings row.
ExchangeState ReadExchangeState(TDM &dm)
{
    ExchangeState s;
    try {
        ensureStateRow(dm.db());
        QSqlQuery q = dm.db().run(QStringLiteral("SELECT 导出路径, 最后一次导出时间, 最后一次导出操作员, 最后一次导入时间, "
                                                 "最后一次导入操作员 FROM 数据导入导出"));
        // Only the first row is read.
        if (q.next()) {
            s.exportPath = q.value(0).toString();
            s.lastExport = variantToDateTime(q.value(1));
            s.lastExportOperator = q.value(2).toString();
            s.lastImport = variantToDateTime(q.value(3));
            s.lastImportOperator = q.value(4).toString();
        }
    } catch (const DbError &) {
    }
    return s;
}

OpResult SaveExportPath(TDM &dm, const QString &path)
{
    if (OpResult r = RequireRight(dm, kMaintainRight); !r)
        return r;
    try {
        Transaction tx(dm.db());
        ensureStateRow(dm.db());
        dm.db().run(QStringLiteral("UPDATE 数据导入导出 SET 导出路径=?"), {path});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

QString LastExportNote(const ExchangeState &s)
{
    return note("导出", s.lastExport, s.lastExportOperator);
}

QString LastImportNote(const ExchangeState &s)
{
    return note("导入", s.lastImport, s.lastImportOperator);
}

} // namespace vt
