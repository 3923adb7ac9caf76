#pragma once

namespace vt {
class CommandTable;
// Member accounts: top-ups.
void addAccountCommands(CommandTable &table);
} // namespace vt
