#pragma once

namespace vt {

class CommandTable;

// The till's menu command and tool button.
void addSaleCommands(CommandTable &t);

} // namespace vt
