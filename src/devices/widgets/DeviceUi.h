#pragma once

namespace vt {

// Installs the window side of the device layer, once at program start: system printers
// for receipts, the "请刷卡" prompt with Esc while a card reader waits, the dialog of the
// simulated card reader/writer, and message-box questions (GHC715 time-out).
void installDeviceUi();

} // namespace vt
