#pragma once

namespace vt {
class CommandTable;
// Maintenance: the operation log.
void addMaintenanceCommands(CommandTable &table);
} // namespace vt
