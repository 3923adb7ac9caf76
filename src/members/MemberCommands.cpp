#include "MemberCommands.h"
#include "TfrmCompanyClass.h"
#include "TfrmDeportmenClass.h"
#include "TfrmMemRec.h"
#include "TfrmPaperClass.h"
#include "TfrmQD.h"
#include "app/Commands.h"

namespace vt {

void addMemberCommands(CommandTable &t)
{
    t.child(QStringLiteral("基本设置"), 50, QStringLiteral("会员级别"), {QStringLiteral("会员级别设置")},
            QStringLiteral("TfrmQD"), [](TDM &dm) { return new TfrmQD(dm); });
    t.child(QStringLiteral("基本设置"), 60, QStringLiteral("证件类型"), {QStringLiteral("证件类型设置")},
            QStringLiteral("TfrmPaperClass"), [](TDM &dm) { return new TfrmPaperClass(dm); });
    t.child(QStringLiteral("基本设置"), 70, QStringLiteral("单位类型"), {QStringLiteral("会员单位类型设置")},
            QStringLiteral("TfrmCompanyClass"), [](TDM &dm) { return new TfrmCompanyClass(dm); });
    t.child(QStringLiteral("基本设置"), 80, QStringLiteral("部门类型"), {QStringLiteral("会员部门类型设置")},
            QStringLiteral("TfrmDeportmenClass"), [](TDM &dm) { return new TfrmDeportmenClass(dm); });

    const QStringList rights = rightPair(QStringLiteral("会员档案"));
    auto members = [](TDM &dm, ListMode mode) -> TfrmListBase * { return new TfrmMemRec(dm, mode); };
    const QString key = QStringLiteral("TfrmMemRec");
    t.list(QStringLiteral("档案管理"), 60, QStringLiteral("会员档案"), rights, key, ListMode::Management, members);
    t.list(QStringLiteral("系统查询"), 40, QStringLiteral("会员信息查询"), rights, key, ListMode::Query, members);
    t.list(QStringLiteral("系统报表"), 40, QStringLiteral("会员信息报表"), rights, key, ListMode::Report, members);
    t.list(QStringLiteral("今日信息"), 40, QStringLiteral("今日会员信息报表"), rights, key, ListMode::Today, members);

    t.toolButton(80, QStringLiteral("会员档案"), {QStringLiteral("会员档案")}, QStringLiteral("members"));
}

} // namespace vt
