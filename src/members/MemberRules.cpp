#include "MemberRules.h"
#include "framework/Money.h"

namespace vt {

MemberRow ImportedMemberDefaults(TDM &dm)
{
    MemberRow r = NewMemberDefaults(dm, kCardStored);
    r.remove(QStringLiteral("编号"));
    for (const char *c : {"卡内金额", "购买总额", "充值总额", "充次总额", "办卡押金"})
        r.insert(QString::fromUtf8(c), Money().toVariant());
    return r;
}

} // namespace vt
