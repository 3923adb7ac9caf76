/*
 * Registers the system parameter window twice with the same 40 and caption 系统参数: as a child under
 * 系统管理 with a factory that builds TfrmParam from the given TDM, and as a toolbar button.
 */
#include "DeviceCommands.h"
#include "TfrmParam.h"
#include "app/Commands.h"

namespace vt {

void addDeviceCommands(CommandTable &t)
{
    t.child(QStringLiteral("系统管理"), 40, QStringLiteral("系统参数"), {QStringLiteral("系统参数设置")},
            QStringLiteral("TfrmParam"), [](TDM &dm) { return new TfrmParam(dm); });
    t.toolButton(40, QStringLiteral("系统参数"), {QStringLiteral("系统参数")}, QStringLiteral("parameters"));
}

} // namespace vt
