#pragma once

namespace vt {
class CommandTable;
// The funds windows: totals, per-operator totals, stored statistics, shift handover,
// daily income and expenses, rankings.
void addFundsCommands(CommandTable &t);
} // namespace vt
