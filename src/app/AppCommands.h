#pragma once

namespace vt {
class CommandTable;
// The frame's own commands: shop, operators, rights, parameters, lock, warnings, exit, help.
void addAppCommands(CommandTable &table);
} // namespace vt
