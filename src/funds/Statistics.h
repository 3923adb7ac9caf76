#pragma once
#include "FundsTotals.h"
#include "framework/OpResult.h"
#include <QStringList>

namespace vt {

class Database;
class TDM;

inline const QString kAllShops = QStringLiteral("所有店面");
inline const QString kStatsRight = QStringLiteral("信息统计管理_读写");

// "所有店面" and every shop as "<编号>|<名称>".
QStringList shopChoices(const Database &db);
// The shop number of a choice: the text before "|"; empty for all shops.
QString shopNumberOf(const QString &choice);

enum class StatsKind { Day, Month, Year };
QString statsAttribute(StatsKind kind);  // "日常统计", "月度统计", "年度统计"
// The default name of the dialogs, e.g. "所有店面(2024-03月度)统计".
QString defaultStatsName(StatsKind kind, const QString &shopChoice, const QDate &first);

struct StatsRequest {
    StatsKind kind = StatsKind::Day;
    Period period;       // invalid first/last: the date (or year, month) was left empty
    bool monthMissing = false;  // month dialog: the month was left empty
    QString name;
    QString shopChoice;
    bool refresh = false;  // refresh an existing row instead of adding one
};

// Adds or refreshes one stored statistics row: the totals of the period and shop replace
// any row of the same shop and dates, in one transaction, with its log entry.
OpResult runStatistics(TDM &dm, const StatsRequest &request);
// Deletes one stored row (asked for by the window) with its log entry.
OpResult deleteStatistics(TDM &dm, qint64 id);

} // namespace vt
