/*
 * Supplies three dictionary descriptions, each built once on its first call and kept in a
 * function-local static, so every later call returns the same object. Each one starts from
 * makeDictionaryKind with five texts; the storage-place and supplier kinds then override fields of
 * that result before it is stored.
 */
#include "GoodsDictionaries.h"

namespace vt {

const DictionaryKind &AreaClassDictionary()
{
    static const DictionaryKind k = makeDictionaryKind(QStringLiteral("产地类型"), QStringLiteral("产地类型"), QStringLiteral("产地类型"),
                                                       QStringLiteral("产地"), QStringLiteral("产地类型设置"));
    return k;
}

const DictionaryKind &PosClassDictionary()
{
    // The static is const once built, so the lambda adjusts a mutable copy and returns it to
    // initialise the static.
    static const DictionaryKind k = [] {
        DictionaryKind d = makeDictionaryKind(QStringLiteral("货位类型"), QStringLiteral("货位设置"), QStringLiteral("货位"),
                                              QStringLiteral("货位"), QStringLiteral("货位设置"));
        d.logAdd = QStringLiteral("添加新的[货位类型],类型名称：");
        d.logEdit = QStringLiteral("修改[货位类型]信息,类型名称：");
        d.logDelete = QStringLiteral("删除[货位类型]，类型名称：");
        return d;
    }();
    return k;
}

const DictionaryKind &ProviderDictionary()
{
    static const DictionaryKind k = [] {
        DictionaryKind d = makeDictionaryKind(QStringLiteral("供应商档案"), QStringLiteral("供应商信息"), QStringLiteral("供应商"),
                                              QStringLiteral("供应商"), QStringLiteral("供应商信息设置"));
        d.nameColumn = QStringLiteral("名称");
        d.fieldLabel = QStringLiteral("供应商名称：");
        // The seven labels follow the seven columns in the same order; adding or removing a column
        // needs the matching label at the same position.
        d.extraColumns = {QStringLiteral("地址"), QStringLiteral("联系人"), QStringLiteral("联系电话"), QStringLiteral("联系传真"),
                          QStringLiteral("联系手机"), QStringLiteral("联系邮箱"), QStringLiteral("备注")};
        d.extraLabels = {QStringLiteral("地　　址："), QStringLiteral("联 系 人："), QStringLiteral("联系电话："),
                         QStringLiteral("联系传真："), QStringLiteral("联系手机："), QStringLiteral("联系邮箱："),
                         QStringLiteral("备　　注：")};
        d.logAdd = QStringLiteral("添加新的[供货商信息],名称：");
        d.logEdit = QStringLiteral("修改[供货商信息],名称：");
        d.logDelete = QStringLiteral("删除[供货商信息]，名称：");
        return d;
    }();
    return k;
}

} // namespace vt
