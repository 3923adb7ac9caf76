#pragma once

namespace vt {

class TDM;

// How this workstation's till starts and takes scans (param.ini, section 收银台).
struct TillOptions {
    bool walkInFirst = false;    // each ticket starts with the walk-in member: scan at once
    bool mergeRepeats = false;   // the same goods scanned again adds to the last line's quantity
};

TillOptions LoadTillOptions(TDM &dm);
// False when param.ini cannot be written.
bool SaveTillOptions(TDM &dm, const TillOptions &o);

} // namespace vt
