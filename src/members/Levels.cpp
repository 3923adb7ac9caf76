#include "Levels.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "members/Members.h"
#include <QSqlQuery>

namespace vt {

namespace {

const QString kRight = QStringLiteral("会员级别设置");

QString wholeText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(qint64(d)) : v.toString().trimmed();
}

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

QList<LevelRow> ListLevels(const Database &db)
{
    QList<LevelRow> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率 FROM 会员级别 ORDER BY ID"));
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), wholeText(q.value(2)), wholeText(q.value(3)),
                    wholeText(q.value(4))});
    return out;
}

QStringList LevelNames(const Database &db)
{
    QStringList out;
    QSqlQuery q = db.run(QStringLiteral("SELECT 级别名称 FROM 会员级别 ORDER BY ID"));
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

int LevelRate(const Database &db, const QString &levelName)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT 折扣率 FROM 会员级别 WHERE 级别名称=? ORDER BY ID"),
                                 {levelName.trimmed()});
    return v.isValid() && !v.isNull() ? v.toInt() : 100;
}

LevelBounds NewLevelBounds(const Database &db)
{
    LevelBounds b;
    QSqlQuery q = db.run(QStringLiteral("SELECT \"积分区间(上限)\" FROM 会员级别 ORDER BY ID DESC") +
                         db.dialect().limitClause(1));
    if (!q.next()) {
        b.upper = 0;
        return b;
    }
    b.lower = q.value(0).isNull() ? 0 : int(q.value(0).toDouble());
    return b;
}

OpResult SaveLevel(TDM &dm, const LevelEdit &edit, qint64 *newId)
{
    if (!dm.HasRight(kRight))
        return OpResult::fail(kMsgNoRight);
    const QString name = edit.name.trimmed();
    if (name.isEmpty())
        return OpResult::fail(kMsgLevelNameEmpty, kLevelName);
    if (const OpResult r = schema::checkText(name, kLevelName); !r)
        return r;
    if (edit.lower.trimmed().isEmpty())
        return OpResult::fail(kMsgLevelLowerEmpty, kLevelLower);
    if (edit.upper.trimmed().isEmpty())
        return OpResult::fail(kMsgLevelUpperEmpty, kLevelUpper);
    if (edit.rate.trimmed().isEmpty())
        return OpResult::fail(kMsgLevelRateEmpty, kLevelRate);
    const auto lower = wholeNumber(edit.lower);
    if (!lower)
        return OpResult::fail(kLevelLower + kMsgLevelNotWholeSuffix, kLevelLower);
    const auto upper = wholeNumber(edit.upper);
    if (!upper)
        return OpResult::fail(kLevelUpper + kMsgLevelNotWholeSuffix, kLevelUpper);
    const auto rate = wholeNumber(edit.rate);
    if (!rate)
        return OpResult::fail(kLevelRate + kMsgLevelNotWholeSuffix, kLevelRate);
    if (*upper < *lower)
        return OpResult::fail(kMsgLevelUpperBelowLower, kLevelUpper);
    if (*rate < 0 || *rate > 100)
        return OpResult::fail(kMsgLevelRateRange, kLevelRate);

    Database &db = dm.db();
    qint64 id = edit.id;
    try {
        Transaction tx(db);
        if (id == 0) {
            QSqlQuery q = db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) "
                                                "VALUES (?,?,?,?) RETURNING ID"),
                                 {name, *lower, *upper, *rate});
            id = q.next() ? q.value(0).toLongLong() : 0;
        } else {
            const QVariant stored = db.scalar(QStringLiteral("SELECT 级别名称 FROM 会员级别 WHERE ID=?"), {id});
            if (!stored.isValid())
                return OpResult::fail(kMsgRecordGone);
            const QString storedName = stored.toString().trimmed();
            if (storedName == schema::kWalkInName && name != storedName)
                return OpResult::fail(kMsgLevelWalkInNoRename, kLevelName);
            db.run(QStringLiteral("UPDATE 会员级别 SET 级别名称=?,\"积分区间(下限)\"=?,\"积分区间(上限)\"=?,折扣率=? WHERE ID=?"),
                   {name, *lower, *upper, *rate, id});
            const QString oldName = edit.oldName.trimmed().isEmpty() ? storedName : edit.oldName.trimmed();
            if (oldName != name)
                db.run(QStringLiteral("UPDATE 会员档案 SET 级别=? WHERE 级别=?"), {name, oldName});
        }
        // Postings refit only the members they touch, so a changed band is applied to
        // every auto-upgrading member here.
        FixMemberPointsAndLevels(db);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    const QString bounds = QStringLiteral(",，积分下限：%1；积分上限：%2；打折率：%3").arg(*lower).arg(*upper).arg(*rate);
    dm.WriteOperationLog(edit.id == 0 ? QStringLiteral("添加新的[积分兑打折率]") + bounds
                                      : QStringLiteral("修改[积分兑打折率]信息") + bounds);
    dm.PostFlag = QStringLiteral("P");
    if (newId)
        *newId = id;
    return OpResult::success();
}

OpResult DeleteLevel(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    LevelRow row;
    try {
        // The row checked is the row deleted: the check runs inside the transaction.
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率 FROM 会员级别 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgRecordGone);
        row = {id, q.value(0).toString().trimmed(), wholeText(q.value(1)), wholeText(q.value(2)), wholeText(q.value(3))};
        if (row.name == schema::kWalkInName)
            return OpResult::fail(kMsgLevelWalkInNoDelete);
        q.finish();
        db.run(QStringLiteral("DELETE FROM 会员级别 WHERE ID=?"), {id});
        // Members whose points another band holds move there; the rest keep their level.
        FixMemberPointsAndLevels(db);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(QStringLiteral("删除该[会员级别]，积分区间(下限)：%1；积分区间(上限)：%2；折扣率：%3")
                             .arg(row.lower, row.upper, row.rate));
    return OpResult::success();
}

namespace {

// The walk-in member's level (0 to 0 points) is for the walk-in member alone: a card
// member with no points keeps the level he has instead of getting its price.
const QString kNotWalkInLevel = QStringLiteral(" AND (l.级别名称<>'无卡会员' OR 会员档案.类型='无卡会员')");

// Every member.
void fixUp(Database &db)
{
    // The band holding a member's points; of overlapping bands the one created last.
    const QString band = QStringLiteral(
        "FROM 会员级别 l WHERE 会员档案.积分>=l.\"积分区间(下限)\" AND 会员档案.积分<=l.\"积分区间(上限)\"") + kNotWalkInLevel;
    const QString level = QStringLiteral("(SELECT l.级别名称 ") + band + QStringLiteral(" ORDER BY l.ID DESC") +
                          db.dialect().limitClause(1) + QLatin1Char(')');
    Transaction tx(db);
    // The three clamps in one pass over the members: negative points become 0, a negative
    // 购买数量 resets both purchase totals, a negative 购买总额 alone only that total.
    db.runPrepared(QStringLiteral("UPDATE 会员档案 SET "
                          "积分=CASE WHEN 积分<0 THEN 0 ELSE 积分 END,"
                          "购买数量=CASE WHEN 购买数量<0 THEN 0 ELSE 购买数量 END,"
                          "购买总额=CASE WHEN 购买数量<0 OR 购买总额<0 THEN 0 ELSE 购买总额 END "
                          "WHERE (积分<0 OR 购买数量<0 OR 购买总额<0)"));
    // Rows already at their level are left alone, so a fix-up after one sale writes one row.
    db.runPrepared(QStringLiteral("UPDATE 会员档案 SET 级别=") + level +
               QStringLiteral(" WHERE 是否根据积分自动升级=? AND EXISTS (SELECT 1 ") + band +
               QStringLiteral(") AND (级别 IS NULL OR 级别<>") + level + QLatin1Char(')'),
           QVariantList{true});
    tx.commit();
}

} // namespace

void FixMemberPointsAndLevels(Database &db)
{
    fixUp(db);
}

void FixMemberPointsAndLevels(Database &db, const QStringList &memberNumbers)
{
    // The same clamps and level as fixUp() in one statement (a posting's members are a
    // handful of rows: one round trip fewer). The level is taken from the clamped points,
    // as fixUp() takes it after its first statement; rows needing neither are not written.
    QStringList marks;
    QVariantList binds;
    for (const QString &n : memberNumbers) {
        if (n.trimmed().isEmpty() || binds.contains(n.trimmed()))
            continue;
        marks << QStringLiteral("?");
        binds << n.trimmed();
    }
    if (binds.isEmpty())
        return;
    const QString points = QStringLiteral("(CASE WHEN 会员档案.积分<0 THEN 0 ELSE 会员档案.积分 END)");
    const QString band = QStringLiteral("FROM 会员级别 l WHERE %1>=l.\"积分区间(下限)\" AND %1<=l.\"积分区间(上限)\"")
                             .arg(points) + kNotWalkInLevel;
    const QString level = QStringLiteral("(SELECT l.级别名称 ") + band + QStringLiteral(" ORDER BY l.ID DESC") +
                          db.dialect().limitClause(1) + QLatin1Char(')');
    const QString inBand = QStringLiteral("是否根据积分自动升级=? AND EXISTS (SELECT 1 ") + band + QLatin1Char(')');
    db.runPrepared(QStringLiteral("UPDATE 会员档案 SET "
                                  "积分=CASE WHEN 积分<0 THEN 0 ELSE 积分 END,"
                                  "购买数量=CASE WHEN 购买数量<0 THEN 0 ELSE 购买数量 END,"
                                  "购买总额=CASE WHEN 购买数量<0 OR 购买总额<0 THEN 0 ELSE 购买总额 END,"
                                  "级别=CASE WHEN ") + inBand + QStringLiteral(" THEN ") + level +
                       QStringLiteral(" ELSE 级别 END WHERE 编号 IN (%1) AND (积分<0 OR 购买数量<0 OR 购买总额<0 OR (")
                           .arg(marks.join(QLatin1Char(','))) +
                       inBand + QStringLiteral(" AND (级别 IS NULL OR 级别<>") + level + QStringLiteral(")))"),
                   QVariantList{true} + binds + QVariantList{true});
}

} // namespace vt
