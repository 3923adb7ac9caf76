/*
 * Reads and writes two till switches as booleans in the 收银台 section of TDM's ini. Any exception on
 * load leaves both at their false defaults; on save it becomes a false return.
 */
#include "TillOptions.h"
#include "TDM.h"

namespace vt {

namespace {
const QString kTill = QStringLiteral("收银台");
const QString kWalkIn = QStringLiteral("每单默认无卡会员");
const QString kMerge = QStringLiteral("重复扫描累加数量");
} // namespace

TillOptions LoadTillOptions(TDM &dm)
{
    TillOptions o;
    try {
        o.walkInFirst = dm.ini().readBool(kTill, kWalkIn);
        o.mergeRepeats = dm.ini().readBool(kTill, kMerge);
    } catch (...) {
        // No param.ini: the defaults.
    }
    return o;
}

bool SaveTillOptions(TDM &dm, const TillOptions &o)
{
    try {
        dm.ini().writeBool(kTill, kWalkIn, o.walkInFirst);
        dm.ini().writeBool(kTill, kMerge, o.mergeRepeats);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vt
