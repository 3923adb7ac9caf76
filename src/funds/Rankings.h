#pragma once
#include "FundsTotals.h"

namespace vt {

// The four rankings: goods, goods categories, members, member card types.
enum class RankKind { Goods, GoodsClass, Member, MemberClass };

struct RankRow {
    QString group;
    double quantity = 0;
    Money amount;
};

// Captions: group column, quantity and amount ("销售数量"/"销售金额" or "购买数量"/"购买金额").
struct RankCaptions {
    QString group, quantity, amount;
};
RankCaptions rankCaptions(RankKind kind);

// All groups of the period, best first by amount or by quantity; ties by group name. A sale
// without a member ranks under an empty name. Throws DbError.
QList<RankRow> computeRanking(const Database &db, RankKind kind, const Period &period, bool byAmount);
// The day of the first sale line, or today when there is none (the history mode's start).
QDate firstSaleDay(const Database &db, const QDate &today = QDate::currentDate());

} // namespace vt
