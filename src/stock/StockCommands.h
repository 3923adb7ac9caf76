#pragma once

namespace vt {
class CommandTable;
// The goods and stock menu rows and tool buttons.
void addStockCommands(CommandTable &table);
}
