/*
 * Resolves scanned text to a single goods row, using the goods filter built from this
 * workstation's parameters.
 */
#include "ScanGoods.h"
#include "app/TDM.h"
#include "stock/ScannedGoods.h"

namespace vt {

ScannedGoods ScanGoods(const TDM &dm, const QString &text)
{
    ScannedGoods out;
    const ScannedGoodsRows found = scannedGoodsRows(dm.db(), GoodsFilter::fromParameters(dm.params), text, 2);
    // An unsettled lookup or several rows stay undecided; zero rows decide on no goods.
    if (!found.decided || found.rows.size() > 1)
        return out;
    out.decided = true;
    if (!found.rows.isEmpty())
        out.goods = GoodsFromRow(found.rows.first());
    return out;
}

} // namespace vt
