/*
 * Loads one operator type's rights row into a flag map and turns right column names into check-box
 * captions.
 */
#include "Rights.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include <QSqlRecord>

namespace vt {

std::optional<OperatorRights> LoadRights(const Database &db, const QString &typeName)
{
    // Names are trimmed on both sides of the comparison. When several rows match, the lowest ID is
    // used.
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 操作权限 WHERE TRIM(类型名称)=? ORDER BY ID"), {typeName.trimmed()});
    if (!q.next())
        return std::nullopt;
    OperatorRights r;
    const QSqlRecord rec = q.record();
    r.typeName = q.value(rec.indexOf(QStringLiteral("类型名称"))).toString().trimmed();
    for (const QString &c : schema::rightColumns()) {
        const int i = rec.indexOf(c);
        // A right column the table lacks reads as off, so a table missing newer columns still
        // loads.
        r.flags.insert(c, i >= 0 && q.value(i).toBool());
    }
    return r;
}

QString RightCaption(const QString &column)
{
    static const QMap<QString, QString> special = {
        {QStringLiteral("会员换卡管理_读写"), QStringLiteral("会员换卡[读写]")},
        {QStringLiteral("会员换卡管理_浏览"), QStringLiteral("会员换卡[浏览]")},
        {QStringLiteral("会员事件提醒_读写"), QStringLiteral("会员事件提醒管理[读写]")},
        {QStringLiteral("会员事件提醒_浏览"), QStringLiteral("会员事件提醒管理[浏览]")},
        {QStringLiteral("允许销售时指定单价"), QStringLiteral("允许销售时指定\"单价\"")},
        {QStringLiteral("允许销售时指定赠送"), QStringLiteral("允许销售时指定\"赠送\"")},
        {QStringLiteral("允许销售时指定折率"), QStringLiteral("允许销售时指定\"折率\"")},
        {QStringLiteral("排行榜信息查询"), QStringLiteral("统计排行信息查询")},
        {QStringLiteral("分店信息设置"), QStringLiteral("连锁/加盟店设置")},
        {QStringLiteral("会员单位类型设置"), QStringLiteral("单位类型设置")},
        {QStringLiteral("会员部门类型设置"), QStringLiteral("部门类型设置")},
    };
    // Special captions win. Otherwise the suffix becomes a bracketed tag: "X_读写" becomes "X[读写]",
    // since chopped(3) drops the three characters "_读写".
    const auto it = special.constFind(column);
    if (it != special.cend())
        return it.value();
    if (column.endsWith(QStringLiteral("_读写")))
        return column.chopped(3) + QStringLiteral("[读写]");
    if (column.endsWith(QStringLiteral("_浏览")))
        return column.chopped(3) + QStringLiteral("[浏览]");
    return column;
}

} // namespace vt
