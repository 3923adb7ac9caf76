#pragma once
#include "app/Dictionary.h"

namespace vt {

// The dictionaries the goods editor offers: origins (产地类型), storage places (货位类型)
// and suppliers (供应商档案, named by 名称 with their contact fields). A rename is carried
// into the goods and stock documents through 产地, 货位 and 供应商.
const DictionaryKind &AreaClassDictionary();
const DictionaryKind &PosClassDictionary();
const DictionaryKind &ProviderDictionary();

} // namespace vt
