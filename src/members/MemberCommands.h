#pragma once

namespace vt {
class CommandTable;
// Member archive, levels and member dictionaries.
void addMemberCommands(CommandTable &table);
} // namespace vt
