#pragma once
#include "GoodsLookup.h"
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vt {

// A scanned code (a run of digits longer than any goods name or pinyin code holds) to its
// goods rows in one statement: the rows its exact terms (编号, 条形码, 辅助条码 as the filter
// has them) name, whole, in 编号 order, at most `limit`, read together with the bound on the
// names' digit runs. `decided` is false when the text is no such code, or a name or pinyin
// code may contain it: FindGoodsSql then looks it up. Throws DbError.
struct ScannedGoodsRows {
    bool decided = false;
    QList<QVariantMap> rows;
};
ScannedGoodsRows scannedGoodsRows(const Database &db, const GoodsFilter &filter, const QString &text, int limit);

} // namespace vt
