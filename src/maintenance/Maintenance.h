#pragma once
#include "app/Backup.h"
#include "app/RightCheck.h"
#include "framework/OpResult.h"
#include <QDate>
#include <QString>
#include <QStringList>

namespace vt {

class TDM;

inline const QString kMsgInitEmpty = QStringLiteral("数据表信息为空,不能进行初始化");
inline const QString kMsgCleanupDatesEmpty = QStringLiteral("要清除的日期段不能为空,请您重新选择");
inline const QString kMsgCleanupDone = QStringLiteral("过期数据清除完毕");

// Backup and restore with the operator's right checked; the work is app/Backup's.
BackupResult BackupData(TDM &dm, const QString &file);
RestoreResult RestoreData(TDM &dm, const QString &file);

// The tables the initialization offers, in the database's order: the shop's own data,
// never the operators, rights, parameters, shop and mail settings or tills.
QStringList InitializableTables(TDM &dm);
// Empties the given tables in one transaction, keeping the walk-in member and its level;
// the numbering of each table goes on above the highest kept ID.
OpResult InitializeData(TDM &dm, const QStringList &tables);

// The categories of the clean-up, in processing order.
const QStringList &CleanupCategories();

struct CleanupRequest {
    QDate from, to;
    QStringList categories;   // captions of CleanupCategories()
};

// Deletes the documents of the day range [from, to] of each category, one transaction per
// category; member, goods, operator and parameter tables are never touched. The log entry
// is written last (after the log itself may have been cleaned).
OpResult CleanupData(TDM &dm, const CleanupRequest &request);

} // namespace vt
