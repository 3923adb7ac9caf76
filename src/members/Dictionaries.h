#pragma once
#include "app/Dictionary.h"

namespace vt {

const DictionaryKind &PaperClassDictionary();       // 证件类型
const DictionaryKind &CompanyClassDictionary();     // 会员单位类型
const DictionaryKind &DepartmentClassDictionary();  // 会员部门类型
// The three, in that order.
const QList<DictionaryKind> &MemberDictionaries();

} // namespace vt
