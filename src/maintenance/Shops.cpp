/*
 * Describes the chain's shop table as a dictionary kind, built once on first call. It sets the
 * name column and its label, seven extra columns with seven labels in the same order, and the log
 * prefixes for add, edit and delete. New shops get four-digit numbers starting at 0001.
 */
#include "Shops.h"

namespace vt {

const DictionaryKind &ShopDictionary()
{
    static const DictionaryKind k = [] {
        DictionaryKind d = makeDictionaryKind(QStringLiteral("店面信息"), QStringLiteral("连锁店信息"), QStringLiteral("连锁店"),
                                              QString(), QStringLiteral("分店信息设置"));
        d.nameColumn = QStringLiteral("名称");
        d.fieldLabel = QStringLiteral("连锁店名称：");
        d.extraColumns = {QStringLiteral("分店地址"), QStringLiteral("联系人"), QStringLiteral("联系电话"), QStringLiteral("传真号码"),
                          QStringLiteral("联系手机"), QStringLiteral("联系邮箱"), QStringLiteral("备注")};
        d.extraLabels = {QStringLiteral("分店地址："), QStringLiteral("联 系 人："), QStringLiteral("联系电话："),
                         QStringLiteral("传真号码："), QStringLiteral("联系手机："), QStringLiteral("联系邮箱："),
                         QStringLiteral("备　　注：")};
        d.logAdd = QStringLiteral("添加新的[连锁店信息],名称：");
        d.logEdit = QStringLiteral("修改[连锁店信息],名称：");
        d.logDelete = QStringLiteral("删除[连锁店信息]，名称：");
        d.numberColumn = QStringLiteral("编号");
        // The start value's four digits match numberWidth.
        d.numberStart = QStringLiteral("0001");
        d.numberWidth = 4;
        return d;
    }();
    return k;
}

} // namespace vt
