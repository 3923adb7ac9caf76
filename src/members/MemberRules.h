#pragma once
#include "members/Members.h"

namespace vt {

// What a member imported from a sheet gets for the columns its row leaves out: what a member
// registered in the editor gets (zero balances and totals, in force, registered today by the
// current operator) as a stored-value card, the first kind offered for new members. No 编号:
// the import numbers its rows itself. Money columns are in their stored form.
MemberRow ImportedMemberDefaults(TDM &dm);

} // namespace vt
