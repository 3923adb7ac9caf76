/*
 * Builds the warning statements. warningQueries appends one WarningQuery per enabled kind in a
 * fixed order, each carrying SQL, positional binds and export settings. The event tab comes from a
 * function registered through setEventReminderSource. birthdayKeys produces the month-day texts
 * that the birthday statement matches.
 */
#include "Warnings.h"
#include "Parameters.h"
#include "Workstations.h"
#include "framework/Dialect.h"
#include <QSet>

namespace vt {

namespace {
WarningSource &eventSource()
{
    // A function-local static exists before any registration. While unset, the empty std::function
    // tests false and the events tab is skipped.
    static WarningSource source;
    return source;
}
} // namespace

void setEventReminderSource(WarningSource source)
{
    eventSource() = std::move(source);
}

QString weekdayColumn(const QDate &d)
{
    static const char *names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the minus one.
    return QString::fromUtf8(names[d.dayOfWeek() - 1]);
}

QStringList birthdayKeys(const QDate &today, int n)
{
    // A negative n becomes 0, which leaves only today.
    n = qBound(0, n, 183); // beyond half a year every day of the year qualifies anyway
    QStringList keys;
    QSet<QString> seen;
    // Example: today 2023-03-01 with n=1 gives 02-28, then 02-29 because 2023 is not a leap year,
    // then 03-01 and 03-02.
    for (int i = -n; i <= n; ++i) {
        const QDate d = today.addDays(i);
        const QString k = d.toString(QStringLiteral("MM-dd"));
        // The seen set drops repeats; at n=183 the span is 367 days, so some month-days come round
        // twice.
        if (!seen.contains(k)) {
            seen.insert(k);
            keys << k;
        }
        if (d.month() == 2 && d.day() == 28 && !QDate::isLeapYear(d.year()) && !seen.contains(QStringLiteral("02-29"))) {
            seen.insert(QStringLiteral("02-29"));
            keys << QStringLiteral("02-29");
        }
    }
    return keys;
}

bool anyStartupWarning(const Parameters &p)
{
    return p.启动显示库存报警信息 || p.启动显示会员事件提醒 || p.启动显示欠款会员信息 || p.启动储值卡会员余额不足提醒 ||
           p.启动显示会员生日提醒 || p.启动显示会员卡到期提醒;
}

QList<WarningQuery> warningQueries(const Dialect &d, const Parameters &p, const QDate &today, bool startUp,
                                   bool tillsShared)
{
    QList<WarningQuery> out;
    const QString t = today.toString(QStringLiteral("yyyy-MM-dd"));

    if (!startUp || p.启动显示库存报警信息)
        out << WarningQuery{WarningQuery::Kind::Stock, QStringLiteral(">库存报警信息<"), QStringLiteral("库存报警信息"),
                            QStringLiteral("SELECT * FROM 商品档案 WHERE 是否注销=? AND 属性<>'服务类' AND 库存数量<库存下限 ORDER BY 编号"),
                            {false}, false};
    if (!startUp || p.启动显示欠款会员信息)
        out << WarningQuery{WarningQuery::Kind::Debt, QStringLiteral(">欠款会员信息<"), QStringLiteral("欠款会员信息"),
                            QStringLiteral("SELECT * FROM 会员档案 WHERE 状态<>'已注销' AND 卡内金额<0 ORDER BY 编号"), {}, true};
    if (!startUp || p.启动显示会员生日提醒) {
        // One placeholder per key, bound in the same order.
        const QStringList keys = birthdayKeys(today, p.会员生日提醒提前天数);
        QStringList marks;
        QVariantList binds;
        for (const QString &k : keys) {
            marks << QStringLiteral("?");
            binds << k;
        }
        out << WarningQuery{WarningQuery::Kind::Birthday, QStringLiteral(">会员生日提醒<"), QStringLiteral("会员生日信息"),
                            QStringLiteral("SELECT * FROM 会员档案 WHERE 出生日期 IS NOT NULL AND %1 IN (%2) ORDER BY 编号")
                                .arg(d.isSqlite() ? QStringLiteral("substr(出生日期,6,5)") : QStringLiteral("to_char(出生日期,'MM-DD')"),
                                     marks.join(QLatin1Char(','))),
                            binds, true};
    }
    if ((!startUp || p.启动显示会员事件提醒) && eventSource())
        out << eventSource()(d, today);
    if (!startUp || p.启动储值卡会员余额不足提醒)
        out << WarningQuery{WarningQuery::Kind::LowBalance, QStringLiteral(">储值卡余额不足<"), QStringLiteral("储值卡余额不足信息"),
                            QStringLiteral("SELECT * FROM 会员档案 WHERE 状态<>'已注销' AND 类型='储值卡' AND 卡内金额<? ORDER BY 编号"),
                            {p.余额提醒限值.toVariant()}, true};
    // Includes every limited card whose date is on or before today plus the lead days, so cards
    // already expired are listed too.
    if (!startUp || p.启动显示会员卡到期提醒)
        out << WarningQuery{WarningQuery::Kind::Expiring, QStringLiteral(">到期会员卡信息<"), QStringLiteral("到期会员卡信息"),
                            QStringLiteral("SELECT * FROM 会员档案 WHERE 状态<>'已注销' AND 是否有期限限制=? AND 到期日期<=? ORDER BY 编号"),
                            {true, today.addDays(p.会员卡到期提醒提前天数).toString(QStringLiteral("yyyy-MM-dd"))}, true};
    // This tab depends only on tillsShared, not on startUp or any flag.
    if (tillsShared) {
        // Both placeholders get the same midnight kTillSeenDays days back. Only tills started
        // since then are counted for duplicates and listed.
        const QString since = today.addDays(-kTillSeenDays).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        out << WarningQuery{WarningQuery::Kind::Tills, QStringLiteral(">收银台编号重复<"), QStringLiteral("收银台编号重复信息"),
                            QStringLiteral("SELECT ID,编号,名称,最后启动,标识 FROM 收款机 WHERE 最后启动>=? AND 编号 IN "
                                           "(SELECT 编号 FROM 收款机 WHERE 最后启动>=? GROUP BY 编号 HAVING COUNT(*)>1) "
                                           "ORDER BY 编号,最后启动"),
                            {since, since}, false};
    }
    return out;
}

} // namespace vt
