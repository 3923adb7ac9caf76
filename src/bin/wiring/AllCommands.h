#pragma once

namespace vt {
class CommandTable;

// Adds every subsystem's menu commands to `table`. The one place that knows them all.
void addAllCommands(CommandTable &table);
// Fills CommandTable::installed() once; the programs and the window tests call it at start.
void installAllCommands();
} // namespace vt
