/*
 * Gathers every subsystem's menu commands into one CommandTable, in a fixed order from application
 * commands to funds commands. installAllCommands fills the shared installed table only while it is
 * still empty, so repeated calls never add anything twice.
 */
#include "AllCommands.h"
#include "app/Commands.h"
#include "app/AppCommands.h"
#include "devices/DeviceCommands.h"
#include "stock/StockCommands.h"
#include "members/MemberCommands.h"
#include "accounts/AccountCommands.h"
#include "sales/SaleCommands.h"
#include "maintenance/MaintenanceCommands.h"
#include "funds/FundsCommands.h"

namespace vt {

void addAllCommands(CommandTable &table)
{
    addAppCommands(table);
    addDeviceCommands(table);
    addStockCommands(table);
    addMemberCommands(table);
    addAccountCommands(table);
    addSaleCommands(table);
    addMaintenanceCommands(table);
    addFundsCommands(table);
}

void installAllCommands()
{
    CommandTable &t = CommandTable::installed();
    if (t.all().empty())
        addAllCommands(t);
}

} // namespace vt
