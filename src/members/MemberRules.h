#pragma once
#include "framework/ExcelImport.h"
#include "members/Members.h"

namespace vt {

// What a member imported from a sheet gets for the columns its row leaves out: what a member
// registered in the editor gets (zero balances and totals, in force, registered today by the
// current operator) as a stored-value card, the first kind offered for new members. No 编号:
// the import numbers its rows itself. Money columns are in their stored form.
MemberRow ImportedMemberDefaults(TDM &dm);
// How the member list imports a sheet: rows without 编号 are numbered like new members, the
// sheet must carry 编号, 卡号 and 姓名, rows are told apart by 编号; photo and password are
// never taken from a sheet.
ExcelImportSettings MemberImportSettings(TDM &dm);

} // namespace vt
