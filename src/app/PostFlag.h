#pragma once
#include "app/TDM.h"

namespace vt {

// True once after an editor stored a row (PostFlag "P"); clears the mark, so a list
// reloads only when something was saved.
inline bool TakePosted(TDM &dm)
{
    if (dm.PostFlag != QStringLiteral("P"))
        return false;
    dm.PostFlag = QStringLiteral("C");
    return true;
}

} // namespace vt
