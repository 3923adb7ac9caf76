#pragma once
#include "Members.h"

namespace vt {

// The member row with this 编号, locked until the caller's transaction ends, or an empty
// map: a posting reads the row it is about to change, so one write adds to what was read.
// Throws DbError.
MemberRow LockMemberByNumber(const Database &db, const QString &number);

} // namespace vt
