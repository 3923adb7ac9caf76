#pragma once

namespace vt {
class CommandTable;
// The parameter window, which tests this workstation's devices from its own tab.
void addDeviceCommands(CommandTable &table);
} // namespace vt
