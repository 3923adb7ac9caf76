/*
 * Guards each maintenance operation with the kMaintainRight check before doing any work. Backup
 * and restore are handed to backupDatabaseTo and restoreDatabase. InitializeData accepts only
 * names that InitializableTables offers, then empties them in one transaction and reseeds their
 * auto numbers. CleanupData walks categories() in its fixed order and runs each category's delete
 * steps in a transaction of their own. If a category fails, the run stops there, but the
 * categories already committed stay deleted, and no log entry is written.
 */
#include "Maintenance.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/TextHelpers.h"

namespace vt {

namespace {

// Tables never offered for initialization. InitializableTables compares against this list
// case-insensitively.
const QStringList &neverOffered()
{
    static const QStringList t{
        QStringLiteral("管理员档案"), QStringLiteral("操作权限"), QStringLiteral("系统参数"), QStringLiteral("店面信息"),
        QStringLiteral("收件邮箱"), QStringLiteral("收款机"), QStringLiteral("数据导入导出"), QStringLiteral("管理员"),
        QStringLiteral("操作权限_基本项目"), QStringLiteral("操作权限_权限信息"), QStringLiteral("管理员权限范围"),
        QStringLiteral("数据字典"), QStringLiteral("字典类型"), QStringLiteral("数据指令"), QStringLiteral("数据表信息"),
        QStringLiteral("数据表项目"), QStringLiteral("数据表查询"), QStringLiteral("数据表打印模板"),
        QStringLiteral("数据表提醒"), QStringLiteral("数据表统计分析")};
    return t;
}

OpResult noRight()
{
    return OpResult::fail(kMsgNoRight);
}

// One delete of a category, filtered on dateColumn. When linesTable is set, its rows whose 挂单单号
// belongs to a header of table in the range are deleted first.
struct Step {
    QString table, dateColumn;
    QString linesTable;   // parked tickets: lines that belong to the headers in range
};

struct Category {
    QString caption;
    QList<Step> steps;
};

// The order here is both the order of CleanupCategories() and the order of processing. Sales and
// sales returns take two steps, one per table, each with its own date column.
const QList<Category> &categories()
{
    // Builds a step with no linesTable, so no line rows are deleted before it.
    auto s = [](const char *t, const char *c) { return Step{QString::fromUtf8(t), QString::fromUtf8(c), {}}; };
    static const QList<Category> c{
        {QStringLiteral("会员充值信息"), {s("会员充值", "充值日期")}},
        {QStringLiteral("会员充次信息"), {s("会员充次", "充次日期")}},
        {QStringLiteral("会员积分送礼"), {s("会员积分送礼信息", "操作日期")}},
        {QStringLiteral("会员注销信息"), {s("会员注销信息", "注销日期")}},
        {QStringLiteral("办卡押金处理"), {s("会员办卡押金处理", "处理日期")}},
        {QStringLiteral("会员事件提醒"), {s("会员事件提醒", "登记日期")}},
        {QStringLiteral("会员换卡信息"), {s("会员换卡信息", "换卡日期")}},
        {QStringLiteral("盘点信息"), {s("商品盘点", "盘点日期")}},
        {QStringLiteral("报损信息"), {s("商品报损", "报损日期")}},
        {QStringLiteral("进货信息"), {s("商品进货信息", "进货日期")}},
        {QStringLiteral("退货信息"), {s("商品退货信息", "退货日期")}},
        {QStringLiteral("销售信息"), {s("销售单", "开单时间"), s("销售单信息", "销售时间")}},
        {QStringLiteral("销售退货信息"), {s("退货单", "开单时间"), s("退货单信息", "退货时间")}},
        {QStringLiteral("销售挂单信息"), {Step{QStringLiteral("销售挂单"), QStringLiteral("挂单时间"), QStringLiteral("销售挂单信息")}}},
        {QStringLiteral("退货挂单信息"), {Step{QStringLiteral("退货挂单"), QStringLiteral("挂单时间"), QStringLiteral("退货挂单信息")}}},
        {QStringLiteral("日常收支信息"), {s("日常收支信息", "登记日期")}},
        {QStringLiteral("操作日志信息"), {s("操作日志", "操作时间")}},
    };
    return c;
}

// New rows go on above the highest kept ID.
void reseed(Database &db, const QString &table)
{
    // A table the schema doesn't know is left as it is.
    const TableDef *def = schema::table(table);
    if (!def)
        return;
    for (const ColumnDef &c : def->columns) {
        if (c.type != ColType::AutoNumber)
            continue;
        if (db.kind() == DbKind::Sqlite) {
            // Without its sqlite_sequence row SQLite numbers on from the highest ID present.
            db.run(db.dialect().resetAutoNumberSql(table, c.name));
        } else {
            // PostgreSQL branch. With is_called false, the next ID is exactly the value set: a
            // kept maximum of 41 sets 42 and yields 42, and an empty table yields 1. The sequence
            // is looked up by table name and lower-cased column name, passed as parameters.
            db.run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?,?),COALESCE(max(%1),0)+1,false) FROM %2")
                       .arg(Dialect::ident(c.name), Dialect::ident(table)),
                   {table, c.name.toLower()});
        }
    }
}

} // namespace

BackupResult BackupData(TDM &dm, const QString &file)
{
    if (!dm.HasRight(kMaintainRight)) {
        // A result with only the message set, so no backup is attempted.
        BackupResult r;
        r.message = kMsgNoRight;
        return r;
    }
    return backupDatabaseTo(dm.db(), file);
}

RestoreResult RestoreData(TDM &dm, const QString &file)
{
    if (!dm.HasRight(kMaintainRight)) {
        RestoreResult r;
        r.message = kMsgNoRight;
        return r;
    }
    return restoreDatabase(dm, file);
}

QStringList InitializableTables(TDM &dm)
{
    QStringList out;
    for (const QString &t : dm.db().tables()) {
        // Only the system's own tables: internal ones (schema version, text indexes) stay.
        if (!schema::table(t) || neverOffered().contains(t, Qt::CaseInsensitive))
            continue;
        // Returns the schema's spelling of the name, not the database's.
        out << schema::table(t)->name;
    }
    return out;
}

OpResult InitializeData(TDM &dm, const QStringList &tables)
{
    if (!dm.HasRight(kMaintainRight))
        return noRight();
    if (tables.isEmpty())
        return OpResult::fail(kMsgInitEmpty);
    const QStringList offered = InitializableTables(dm);
    // Every requested name must be on the offered list before anything is deleted. The first one
    // missing refuses the whole request.
    for (const QString &t : tables)
        if (!offered.contains(t, Qt::CaseInsensitive))
            return OpResult::fail(QStringLiteral("数据表[%1]不能初始化").arg(t));
    Database &db = dm.db();
    try {
        Transaction tx(db);
        for (const QString &t : tables) {
            // Uses the schema's name, since the caller's name matched only case-insensitively.
            const QString name = schema::table(t)->name;
            if (name == QStringLiteral("会员档案"))
                db.run(QStringLiteral("DELETE FROM 会员档案 WHERE 类型 IS NULL OR 类型<>?"), {schema::kWalkInName});
            else if (name == QStringLiteral("会员级别"))
                db.run(QStringLiteral("DELETE FROM 会员级别 WHERE 级别名称 IS NULL OR 级别名称<>?"), {schema::kWalkInName});
            else
                db.run(QStringLiteral("DELETE FROM %1").arg(Dialect::ident(name)));
            // Reseeding inside the same transaction, so the numbering follows only the rows that
            // remain.
            reseed(db, name);
        }
        tx.commit();
    } catch (const DbError &e) {
        // Nothing is committed, and the database's message is passed on.
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

const QStringList &CleanupCategories()
{
    // Built once, on first use, from categories().
    static const QStringList out = [] {
        QStringList l;
        for (const Category &c : categories())
            l << c.caption;
        return l;
    }();
    return out;
}

OpResult CleanupData(TDM &dm, const CleanupRequest &request)
{
    if (!dm.HasRight(kMaintainRight))
        return noRight();
    if (!request.from.isValid() || !request.to.isValid())
        return OpResult::fail(kMsgCleanupDatesEmpty);
    // Captions must match exactly (case-sensitive), and all are checked before any deletion.
    for (const QString &c : request.categories)
        if (!CleanupCategories().contains(c))
            return OpResult::fail(QStringLiteral("没有这个清除项目：%1").arg(c));
    Database &db = dm.db();
    // A day range on the column itself: dates and date-times alike, and indexes serve it.
    const QVariantList range{dateText(request.from), dateText(request.to.addDays(1))};
    for (const Category &c : categories()) {
        if (!request.categories.contains(c.caption))
            continue;
        try {
            Transaction tx(db);
            for (const Step &s : c.steps) {
                // A half-open range: day D to day E becomes column >= D and column < E+1. A
                // date-time late on day E is included, and nothing from E+1 is.
                const QString cond = QStringLiteral("%1>=? AND %1<?").arg(Dialect::ident(s.dateColumn));
                if (!s.linesTable.isEmpty())
                    db.run(QStringLiteral("DELETE FROM %1 WHERE 挂单单号 IN (SELECT 单号 FROM %2 WHERE %3)")
                               .arg(Dialect::ident(s.linesTable), Dialect::ident(s.table), cond),
                           range);
                db.run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Dialect::ident(s.table), cond), range);
            }
            tx.commit();
        } catch (const DbError &e) {
            // Stops at the failing category. Categories processed before it were already
            // committed.
            return OpResult::fail(QStringLiteral("[%1]清除失败：%2").arg(c.caption, e.message()));
        }
    }
    dm.WriteOperationLog(QStringLiteral("进行[过期数据清除]，处理日期段：%1 至 %2")
                             .arg(dateText(request.from), dateText(request.to)));
    return OpResult::success(kMsgCleanupDone);
}

} // namespace vt
