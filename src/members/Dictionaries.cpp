/*
 * Defines the member dictionary kinds 证件类型, 会员单位类型 and 会员部门类型. Each is built once by
 * makeDictionaryKind on its first call and kept in a function-local static. MemberDictionaries
 * gathers the three, in that order, into one static list.
 */
#include "Dictionaries.h"

namespace vt {

const DictionaryKind &PaperClassDictionary()
{
    static const DictionaryKind k = makeDictionaryKind(QStringLiteral("证件类型"), QStringLiteral("证件类型"), QStringLiteral("证件类型"),
                                         QStringLiteral("有效证件"), QStringLiteral("证件类型设置"));
    return k;
}

const DictionaryKind &CompanyClassDictionary()
{
    static const DictionaryKind k = makeDictionaryKind(QStringLiteral("会员单位类型"), QStringLiteral("会员单位类型"),
                                         QStringLiteral("单位类型"), QStringLiteral("所在单位"),
                                         QStringLiteral("会员单位类型设置"));
    return k;
}

const DictionaryKind &DepartmentClassDictionary()
{
    static const DictionaryKind k = makeDictionaryKind(QStringLiteral("会员部门类型"), QStringLiteral("会员部门类型"),
                                         QStringLiteral("部门类型"), QStringLiteral("所在部门"),
                                         QStringLiteral("会员部门类型设置"));
    return k;
}

const QList<DictionaryKind> &MemberDictionaries()
{
    // The list holds copies of the three kinds, made on its own first call, which also builds any
    // kind not yet built.
    static const QList<DictionaryKind> all{PaperClassDictionary(), CompanyClassDictionary(), DepartmentClassDictionary()};
    return all;
}

} // namespace vt
