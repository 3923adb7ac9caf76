/*
 * Builds the first-start checklist of setup steps for a new shop and decides for each whether it
 * is done. Steps whose state shows in the data (member levels, goods types, income/expense types,
 * backup files, the shop name) are judged from the database, the parameters and the backup
 * folders. The till number and the receipt printer rely instead on a per-key flag in the 开店准备
 * section of param.ini, which MarkFirstStartOpened sets. The dismissed flag lives in the same
 * section. Every ini read and write swallows its errors, so an unreadable or read-only param.ini
 * reads as not opened and stores nothing.
 */
#include "FirstStart.h"
#include "TDM.h"
#include "framework/Schema.h"
#include <QDir>

namespace vt {

namespace {

const QString kSection = QStringLiteral("开店准备");
const QString kDismissed = QStringLiteral("不再自动显示");
// The shop name a new database starts with.
const QString kSeedShopName = QStringLiteral("维拓会员店");

// Any failure reading param.ini counts as not opened, so a missing or broken file leaves the items
// that depend on it open.
bool opened(TDM &dm, const QString &key)
{
    try {
        return dm.ini().readBool(kSection, key);
    } catch (...) {
        return false;
    }
}

// True when the query yields at least one row; a database error, such as a missing table, counts
// as no row.
bool anyRow(TDM &dm, const QString &sql, const QVariantList &binds = {})
{
    try {
        return dm.db().scalar(sql, binds).isValid();
    } catch (const DbError &) {
        return false;
    }
}

// Looks in both the configured backup path and the data folder's Backup directory. A blank path is
// skipped, and a single *.vtbak file in either is enough.
bool hasBackup(TDM &dm)
{
    for (const QString &dir : {dm.BackupPath, dm.folder().backupDir()}) {
        if (dir.trimmed().isEmpty())
            continue;
        if (!QDir(dir).entryList({QStringLiteral("*.vtbak")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

QList<FirstStartItem> FirstStartItems(TDM &dm)
{
    QList<FirstStartItem> items{
        {QStringLiteral("店铺信息"), QStringLiteral("店铺名称"), QStringLiteral("小票和主窗口标题上的店名、电话、地址"),
         QStringLiteral("店铺信息")},
        {QStringLiteral("收银台编号"), QStringLiteral("收银台编号"),
         QStringLiteral("每台收银机一个编号（系统参数 → 外设参数），单号里带着它"), QStringLiteral("系统参数")},
        {QStringLiteral("会员级别"), QStringLiteral("会员级别"), QStringLiteral("办卡时选的级别和它的折扣率"),
         QStringLiteral("会员级别")},
        {QStringLiteral("商品类型"), QStringLiteral("商品类型"), QStringLiteral("商品的分类，进货和销售统计按它分组"),
         QStringLiteral("商品类型")},
        {QStringLiteral("日常收支类型"), QStringLiteral("日常收支类型"), QStringLiteral("登记日常收入和支出前要有类型"),
         QStringLiteral("日常收支类型")},
        {QStringLiteral("小票打印机"), QStringLiteral("小票打印机"),
         QStringLiteral("小票机和钱箱（系统参数 → 外设参数），可以打印测试页"), QStringLiteral("系统参数")},
        {QStringLiteral("数据备份"), QStringLiteral("数据备份"), QStringLiteral("做第一份备份，并记下备份文件夹"),
         QStringLiteral("数据备份")},
    };
    // Keys are matched as text, so an item whose key none of these branches names keeps done
    // false.
    for (FirstStartItem &i : items) {
        const bool wasOpened = opened(dm, i.key);
        if (i.key == QStringLiteral("店铺信息")) {
            const QString name = dm.params.店铺名称.trimmed();
            // Done when opened from the list, or when the name was changed from the seed a new
            // database starts with; a blank or still-seed name with no tick stays open.
            i.done = wasOpened || (!name.isEmpty() && name != kSeedShopName);
        } else if (i.key == QStringLiteral("收银台编号")) {
            i.done = wasOpened;
        } else if (i.key == QStringLiteral("会员级别")) {
            // The seed walk-in level does not count; any other level does.
            i.done = anyRow(dm, QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称<>?"), {schema::kWalkInName});
        } else if (i.key == QStringLiteral("商品类型")) {
            i.done = anyRow(dm, QStringLiteral("SELECT ID FROM 商品类型"));
        } else if (i.key == QStringLiteral("日常收支类型")) {
            i.done = anyRow(dm, QStringLiteral("SELECT ID FROM 日常收支类型"));
        } else if (i.key == QStringLiteral("小票打印机")) {
            // A shop without a receipt printer can only finish this step by opening it from the
            // list.
            i.done = wasOpened || dm.params.是否有小票机;
        } else if (i.key == QStringLiteral("数据备份")) {
            i.done = hasBackup(dm);
        }
    }
    return items;
}

bool FirstStartComplete(const QList<FirstStartItem> &items)
{
    // An empty list counts as complete.
    for (const FirstStartItem &i : items)
        if (!i.done)
            return false;
    return true;
}

void MarkFirstStartOpened(TDM &dm, const QString &key)
{
    try {
        dm.ini().writeBool(kSection, key, true);
    } catch (...) {
        // A read-only param.ini only costs the tick.
    }
}

bool FirstStartDismissed(TDM &dm)
{
    return opened(dm, kDismissed);
}

void SetFirstStartDismissed(TDM &dm, bool dismissed)
{
    try {
        dm.ini().writeBool(kSection, kDismissed, dismissed);
    } catch (...) {
    }
}

} // namespace vt
