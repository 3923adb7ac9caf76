#include "MaintenanceCommands.h"
#include "TfrmLogInfoRec.h"
#include "app/Commands.h"

namespace vt {

void addMaintenanceCommands(CommandTable &t)
{
    const QStringList logRight{QStringLiteral("查看操作日志信息")};
    auto log = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmLogInfoRec(dm); };
    const QString key = QStringLiteral("TfrmLogInfoRec");
    t.separator(QStringLiteral("系统报表"), 265);
    t.list(QStringLiteral("系统报表"), 270, QStringLiteral("操作日志报表"), logRight, key, ListMode::Report, log);
    t.separator(QStringLiteral("今日信息"), 205);
    t.list(QStringLiteral("今日信息"), 210, QStringLiteral("今日操作日志信息报表"), logRight, key, ListMode::Today, log);
}

} // namespace vt
