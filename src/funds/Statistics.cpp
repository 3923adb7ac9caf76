/*
 * Keeps saved funds statistics rows in 信息统计, one per shop choice and period. shopChoices and
 * shopNumberOf build and parse the shop combo texts. statsAttribute and defaultStatsName give the
 * stored attribute and the dialog's default name. runStatistics checks the right and the inputs,
 * looks for a row with the same shop and dates, computes the totals through computeFunds, and
 * replaces the row with a log entry in one transaction. deleteStatistics reads a row's fields for
 * its log entry, then deletes the row in its own transaction.
 */
#include "Statistics.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include <QSqlQuery>

namespace vt {

QStringList shopChoices(const Database &db)
{
    // The all-shops entry comes first, so a combo filled from this list starts on all shops.
    QStringList out{kAllShops};
    QSqlQuery q = db.run(QStringLiteral("SELECT 编号,名称 FROM 店面信息 ORDER BY ID"));
    while (q.next())
        out << q.value(0).toString().trimmed() + QLatin1Char('|') + q.value(1).toString().trimmed();
    return out;
}

QString shopNumberOf(const QString &choice)
{
    const QString c = choice.trimmed();
    if (c.isEmpty() || c == kAllShops)
        return {};
    // section(...,0,0) returns the whole text when there is no '|', so a bare number passes
    // through unchanged.
    return c.section(QLatin1Char('|'), 0, 0).trimmed();
}

QString statsAttribute(StatsKind kind)
{
    switch (kind) {
    case StatsKind::Month: return QStringLiteral("月度统计");
    case StatsKind::Year: return QStringLiteral("年度统计");
    case StatsKind::Day: break;
    }
    return QStringLiteral("日常统计");
}

QString defaultStatsName(StatsKind kind, const QString &shopChoice, const QDate &first)
{
    switch (kind) {
    case StatsKind::Month: return shopChoice + first.toString(QStringLiteral("(yyyy-MM月度)统计"));
    case StatsKind::Year: return shopChoice + first.toString(QStringLiteral("(yyyy年度)统计"));
    case StatsKind::Day: break;
    }
    return shopChoice + QStringLiteral("(") + dateText(first) + QStringLiteral(")统计");
}

namespace {

// Three messages per kind: empty date, row already present on add, and row absent on refresh. They
// are kept as UTF-8 char pointers and turned into QString with fromUtf8 where used.
struct KindTexts {
    const char *empty;
    const char *exists;
    const char *missing;
};

KindTexts textsOf(StatsKind kind)
{
    switch (kind) {
    case StatsKind::Month:
        return {"统计月度的年份不能为空,请您重新输入",
                "关于该月度的统计信息已经存在,不能进行该月度的统计操作,如需要重新统计,请进入[月度统计]->[刷新]",
                "关于该月度的统计信息并不存在,不能进行[刷新]操作,如需要添加,请进入[月度统计]->[新增]"};
    case StatsKind::Year:
        return {"统计年度不能为空,请您重新输入",
                "关于该年度的统计信息已经存在,不能进行该日期的统计操作,如需要重新统计,请进入[年度统计]->[刷新]",
                "关于该年度的统计信息并不存在,不能进行[刷新]操作,如需要添加,请进入[年度统计]->[新增]"};
    case StatsKind::Day: break;
    }
    return {"统计日期不能为空,请您重新输入",
            "关于该统计日期的统计信息已经存在,不能进行该日期的统计操作,如需要重新统计,请进入[日常统计]->[刷新]",
            "关于该统计日期的统计信息并不存在,不能进行[刷新]操作,如需要添加,请进入[日常统计]->[新增]"};
}

// Rows of the same shop choice and dates, whatever their attribute. Dates compare by day.
QString sameRowCondition()
{
    return QStringLiteral("统计店面=? AND 开始日期>=? AND 开始日期<? AND 结束日期>=? AND 结束日期<?");
}

QVariantList sameRowBinds(const StatsRequest &r)
{
    // The bind order follows sameRowCondition: shop, then the start day and the next day, then the
    // end day and the next day. The shop is trimmed the same way runStatistics stores it.
    return {r.shopChoice.trimmed(), dateText(r.period.first), dateText(r.period.first.addDays(1)),
            dateText(r.period.last), dateText(r.period.last.addDays(1))};
}

} // namespace

OpResult runStatistics(TDM &dm, const StatsRequest &r)
{
    // The right is checked before any input, so a user without it sees only the no-right message.
    if (!dm.HasRight(kStatsRight))
        return OpResult::fail(kMsgNoRight);
    const KindTexts texts = textsOf(r.kind);
    // Checks run in the dialog's field order. The first one that fails returns the key of the
    // field to focus.
    if (!r.period.first.isValid() || !r.period.last.isValid())
        return OpResult::fail(QString::fromUtf8(texts.empty), QStringLiteral("date"));
    if (r.monthMissing)
        return OpResult::fail(QStringLiteral("统计月度的月份不能为空,请您重新输入"), QStringLiteral("month"));
    if (r.name.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("统计名称不能为空,请您重新输入"), QStringLiteral("name"));
    if (r.shopChoice.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("统计店面不能为空,请您重新输入"), QStringLiteral("shop"));

    Database &db = dm.db();
    const QString shop = r.shopChoice.trimmed();
    const QString attribute = statsAttribute(r.kind);
    try {
        // The transaction spans the existence check, the totals, the delete, the insert and the
        // log. Any early return or throw before commit leaves it uncommitted.
        Transaction tx(db);
        // The condition ignores the attribute, so a day row and a month row with the same shop and
        // dates count as the same row.
        const bool exists = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 信息统计 WHERE ") + sameRowCondition(),
                                      sameRowBinds(r))
                                .toLongLong() > 0;
        if (exists && !r.refresh)
            return OpResult::fail(QString::fromUtf8(texts.exists));
        if (!exists && r.refresh)
            return OpResult::fail(QString::fromUtf8(texts.missing));

        FundsRequest fr;
        fr.period = r.period;
        // The full choice text is what gets stored, while the totals get only its number; all
        // shops gives an empty number.
        fr.shop = shopNumberOf(shop);
        const QList<FundsItem> items = fundsItems(computeFunds(db, fr));

        // Old row and new row go together: a failing insert leaves the old one in place.
        db.run(QStringLiteral("DELETE FROM 信息统计 WHERE ") + sameRowCondition(), sameRowBinds(r));
        QStringList cols{QStringLiteral("统计名称"), QStringLiteral("统计属性"), QStringLiteral("统计店面"),
                         QStringLiteral("开始日期"), QStringLiteral("结束日期")};
        QVariantList binds{r.name.trimmed(), attribute, shop, dateText(r.period.first), dateText(r.period.last)};
        for (const FundsItem &i : items) {
            // Column names come from the funds items, quoted by Dialect::ident, while the values
            // are bound. cols and binds grow in step, so the placeholder list below matches their
            // count.
            cols << Dialect::ident(i.column());
            binds << i.value();
        }
        // For example, five fixed columns plus N items give 5+N '?' placeholders.
        db.run(QStringLiteral("INSERT INTO 信息统计 (%1) VALUES (%2)")
                   .arg(cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
               binds);
        // The log entry is written inside the transaction, before commit.
        dm.WriteOperationLog(QStringLiteral("%1[统计信息];统计名称:%2;统计属性:%3;统计店面:%4;开始日期:%5;结束日期:%6")
                                 .arg(r.refresh ? QStringLiteral("刷新") : QStringLiteral("新增"), r.name.trimmed(),
                                      attribute, shop, dateText(r.period.first), dateText(r.period.last)));
        tx.commit();
    } catch (const DbError &e) {
        // Any DbError from the check through the log ends here, with the operation's message put
        // in front.
        return OpResult::fail(QStringLiteral("数据统计操作出错,没法执行....\n") + e.message());
    }
    return OpResult::success(QStringLiteral("操作完毕"));
}

OpResult deleteStatistics(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kStatsRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 统计名称,统计属性,统计店面,开始日期,结束日期 FROM 信息统计 WHERE ID=?"), {id});
        // An unknown ID counts as success, with nothing deleted and no log entry.
        if (!q.next())
            return OpResult::success();
        const QString log = QStringLiteral("删除[统计信息];统计名称:%1;统计属性:%2;统计店面:%3;开始日期:%4;结束日期:%5")
                                .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                     dateText(variantToDate(q.value(3))), dateText(variantToDate(q.value(4))));
        // The reading query is finished so its result set is released before the delete runs on
        // the same database.
        q.finish();
        db.run(QStringLiteral("DELETE FROM 信息统计 WHERE ID=?"), {id});
        dm.WriteOperationLog(log);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
