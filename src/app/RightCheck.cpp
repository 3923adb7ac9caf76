/*
 * Turns a missing operator right into an OpResult refusal, and builds a rights record with every
 * schema right column set on.
 */
#include "RightCheck.h"
#include "TDM.h"
#include "framework/Schema.h"

namespace vt {

OpResult RequireRight(const TDM &dm, const QString &column)
{
    return dm.HasRight(column) ? OpResult::success() : OpResult::fail(kMsgNoRight);
}

OperatorRights EveryRight(const QString &typeName)
{
    OperatorRights r;
    r.typeName = typeName;
    for (const QString &c : schema::rightColumns())
        r.flags.insert(c, true);
    return r;
}

} // namespace vt
