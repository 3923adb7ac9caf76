#pragma once
#include "SaleTicket.h"
#include <QString>
#include <optional>

namespace vt {

class TDM;

// A scanned code to its goods in one statement, with this workstation's filter: decided when
// that settles it (no goods, or the one goods the code names); otherwise the caller looks the
// text up with FindGoodsSql (a name may contain it, or several goods share the code).
// Throws DbError.
struct ScannedGoods {
    bool decided = false;
    std::optional<GoodsItem> goods;
};
ScannedGoods ScanGoods(const TDM &dm, const QString &text);

} // namespace vt
