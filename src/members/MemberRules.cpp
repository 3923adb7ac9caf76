/*
 * Builds what the member import from Excel uses: per-row defaults taken from the new-member
 * defaults of a stored-value card, and the settings naming the table, the numbering, the required
 * and excluded fields, and the right checked.
 */
#include "MemberRules.h"
#include "app/RightCheck.h"
#include "app/TDM.h"
#include "framework/Money.h"

namespace vt {

MemberRow ImportedMemberDefaults(TDM &dm)
{
    MemberRow r = NewMemberDefaults(dm, kCardStored);
    r.remove(QStringLiteral("编号"));
    // Overwrites the money columns NewMemberDefaults gave as text with Money's variant form, and
    // adds 办卡押金, which those defaults leave out.
    for (const char *c : {"卡内金额", "购买总额", "充值总额", "充次总额", "办卡押金"})
        r.insert(QString::fromUtf8(c), Money().toVariant());
    return r;
}

ExcelImportSettings MemberImportSettings(TDM &dm)
{
    ExcelImportSettings s;
    s.table = QStringLiteral("会员档案");
    s.numberColumn = QStringLiteral("编号");
    s.numberStart = QStringLiteral("00001");
    s.numberWidth = 5;
    s.numberPrefix = dm.params.店铺编号;
    s.requiredFields = {QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名")};
    s.excludedFields = {QStringLiteral("ID"), QStringLiteral("照片"), QStringLiteral("IMAGE"), QStringLiteral("密码")};
    s.defaultKeyFields = {QStringLiteral("编号")};
    s.insertDefaults = ImportedMemberDefaults(dm);
    // Captures dm by reference and checks the right only when the import calls it, so dm must
    // outlive these settings.
    s.permission = [&dm] { return RequireRight(dm, kMemberWriteRight); };
    return s;
}

} // namespace vt
