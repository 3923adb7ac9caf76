/*
 * Registers the maintenance commands in the command table: the operation log as a report and as
 * today's list, data initialization under two menus, clean-up, import and export, the chain's shop
 * info, backup, restore and the ledger check. All but the log and shop entries require
 * kMaintainRight. Initialization, clean-up and restore also ask for the login password again
 * before opening their dialogs.
 */
#include "MaintenanceCommands.h"
#include "TfrmDataBackup.h"
#include "TfrmDataInAndOutTool.h"
#include "TfrmDelTimes.h"
#include "TfrmFShopClass.h"
#include "TfrmLedgerCheck.h"
#include "TfrmLogInfoRec.h"
#include "TfrmSysDataInitialization.h"
#include "app/Commands.h"
#include "app/TDM.h"
#include "app/TfrmConf.h"
#include "app/TfrmMain.h"
#include "maintenance/Maintenance.h"

namespace vt {

void addMaintenanceCommands(CommandTable &t)
{
    const QStringList logRight{QStringLiteral("查看操作日志信息")};
    // One factory serves both log entries; only the ListMode passed differs.
    auto log = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmLogInfoRec(dm); };
    const QString key = QStringLiteral("TfrmLogInfoRec");
    t.separator(QStringLiteral("系统报表"), 265);
    t.list(QStringLiteral("系统报表"), 270, QStringLiteral("操作日志报表"), logRight, key, ListMode::Report, log);
    t.separator(QStringLiteral("今日信息"), 205);
    t.list(QStringLiteral("今日信息"), 210, QStringLiteral("今日操作日志信息报表"), logRight, key, ListMode::Today, log);

    const QStringList maintain{kMaintainRight};
    // Shared by 系统初始化 and 数据初始化. A failed or cancelled password confirmation opens nothing.
    auto initialize = [](CommandHost &h) {
        if (!ConfirmLoginPassword(h.dm(), h.window()))
            return;
        TfrmSysDataInitialization dlg(h.dm(), h.window());
        dlg.exec();
    };
    t.action(QStringLiteral("系统管理"), 80, QStringLiteral("系统初始化"), maintain, initialize);
    const QString menu = QStringLiteral("系统维护");
    t.action(menu, 10, QStringLiteral("数据初始化"), maintain, initialize);
    t.action(menu, 20, QStringLiteral("过期数据清理"), maintain, [](CommandHost &h) {
        if (!ConfirmLoginPassword(h.dm(), h.window()))
            return;
        TfrmDelTimes dlg(h.dm(), h.window());
        dlg.exec();
    });
    t.child(menu, 30, QStringLiteral("数据导入导出"), maintain, QStringLiteral("TfrmDataInAndOutTool"),
            [](TDM &dm) { return new TfrmDataInAndOutTool(dm); });
    // Guarded by the 分店信息设置 right rather than kMaintainRight.
    t.child(QStringLiteral("基本设置"), 100, QStringLiteral("连锁店信息"), {QStringLiteral("分店信息设置")},
            QStringLiteral("TfrmFShopClass"), [](TDM &dm) { return new TfrmFShopClass(dm); });
    // Backup, unlike restore, runs without the password confirmation.
    t.action(menu, 40, QStringLiteral("数据备份"), maintain, [](CommandHost &h) { maint::RunDataBackup(h.dm(), h.window()); });
    t.action(menu, 50, QStringLiteral("数据还原"), maintain, [](CommandHost &h) {
        if (!ConfirmLoginPassword(h.dm(), h.window()))
            return;
        // A restart happens only when the database was actually replaced. If the window is not the
        // main window, qobject_cast gives null and no restart happens.
        if (!maint::RunDataRestore(h.dm(), h.window()))
            return;
        // The program starts again on the restored database.
        if (auto *main = qobject_cast<TfrmMain *>(h.window()))
            main->restartProgram();
    });
    t.action(menu, 60, QStringLiteral("账目核对"), maintain, [](CommandHost &h) {
        TfrmLedgerCheck dlg(h.dm(), h.window());
        dlg.exec();
    });
}

} // namespace vt
