#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vt {

class Database;
class TDM;

inline const QString kMsgLevelNameEmpty = QStringLiteral("级别名称不能为空");
inline const QString kMsgLevelLowerEmpty = QStringLiteral("积分区间(下限)不能为空");
inline const QString kMsgLevelUpperEmpty = QStringLiteral("积分区间(上限)不能为空");
inline const QString kMsgLevelRateEmpty = QStringLiteral("折扣率不能为空");
inline const QString kMsgLevelUpperBelowLower =
    QStringLiteral("积分区间(上限)不能小于积分区间(下限)，请您重新输入");
inline const QString kMsgLevelRateRange = QStringLiteral("折扣率不能大于100%或是小于零，请您重新输入");
inline const QString kMsgLevelWalkInNoDelete = QStringLiteral("无卡会员的级别不能被删除");
inline const QString kMsgLevelWalkInNoRename = QStringLiteral("无卡会员的级别名称不能被修改");
// "<column>" + this: a bound or rate that is not a whole number.
inline const QString kMsgLevelNotWholeSuffix = QStringLiteral("必须是整数，请您重新输入");

// Columns of 会员级别 (also the field names a refusal names).
inline const QString kLevelName = QStringLiteral("级别名称");
inline const QString kLevelLower = QStringLiteral("积分区间(下限)");
inline const QString kLevelUpper = QStringLiteral("积分区间(上限)");
inline const QString kLevelRate = QStringLiteral("折扣率");

struct LevelRow {
    qint64 id = 0;
    QString name;
    QString lower, upper, rate;   // as stored, whole numbers as text ("" for NULL)
};

// Every level in ID order. Throws DbError.
QList<LevelRow> ListLevels(const Database &db);
// Every 级别名称 in ID order (the member editor's choices). Throws DbError.
QStringList LevelNames(const Database &db);
// 折扣率 of the first level with this name, or 100 when there is none. Throws DbError.
int LevelRate(const Database &db, const QString &levelName);

// Bounds a new level starts with: an empty table gives upper 0 (lower empty); otherwise the
// lower bound is the upper bound of the last level in ID order (upper empty).
struct LevelBounds {
    std::optional<int> lower;
    std::optional<int> upper;
};
LevelBounds NewLevelBounds(const Database &db);

struct LevelEdit {
    qint64 id = 0;                     // 0 = new row
    QString name, lower, upper, rate;  // the window's texts
    QString oldName;                   // 级别名称 when editing began (edited rows)
};

// Checks in order (field = the column): name, lower, upper, rate empty; not whole numbers;
// upper < lower; rate outside 0..100; renaming "无卡会员". Then stores the row and, for an
// edited row whose name changed, rewrites 会员档案.级别 from the old name to the new one,
// all in one transaction; the log entry follows the commit. Needs the right 会员级别设置.
OpResult SaveLevel(TDM &dm, const LevelEdit &edit, qint64 *newId = nullptr);
// Refuses "无卡会员"; logs and deletes. Members keep their level text.
OpResult DeleteLevel(TDM &dm, qint64 id);

// Clamps negative 积分 and purchase totals (a negative 购买数量 resets both totals, a
// negative 购买总额 alone only that total), then gives every member with
// 是否根据积分自动升级 on the level whose band [下限, 上限] holds its points. When several
// bands hold them, the band with the highest ID wins (the last one the update reaches).
// Members in no band, and members with automatic upgrade off, keep their level. Joins an
// open transaction (one of its own otherwise); throws DbError.
void FixMemberPointsAndLevels(Database &db);
// The same for the named members only (编号, trimmed): what a posting that changed these
// members' points needs, by index instead of a pass over every member.
void FixMemberPointsAndLevels(Database &db, const QStringList &memberNumbers);

} // namespace vt
