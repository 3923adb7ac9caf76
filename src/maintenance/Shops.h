#pragma once
#include "app/Dictionary.h"

namespace vt {

// The chain's shops (店面信息): name, address and contacts; a new shop is numbered "0001" on.
// Documents store the shop's number, so a renamed shop is not carried into them.
const DictionaryKind &ShopDictionary();

} // namespace vt
