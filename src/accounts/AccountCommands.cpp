#include "AccountCommands.h"
#include "TfrmMemHZ.h"
#include "TfrmMemHZRec.h"
#include "app/Commands.h"

namespace vt {

void addAccountCommands(CommandTable &t)
{
    const QStringList topUpRight{QStringLiteral("会员充值_读写")};
    t.child(QStringLiteral("基本操作"), 10, QStringLiteral("会员充值管理"), topUpRight, QStringLiteral("TfrmMemHZ"),
            [](TDM &dm) { return new TfrmMemHZ(dm); });

    auto topUps = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemHZRec(dm); };
    const QString key = QStringLiteral("TfrmMemHZRec");
    t.list(QStringLiteral("系统查询"), 60, QStringLiteral("会员充值信息查询"), topUpRight, key, ListMode::Query, topUps);
    t.list(QStringLiteral("系统报表"), 60, QStringLiteral("会员充值信息报表"), topUpRight, key, ListMode::Report, topUps);
    // Today's report lets the browse right in too, unlike the query and the report.
    t.list(QStringLiteral("今日信息"), 60, QStringLiteral("今日会员充值信息报表"), rightPair(QStringLiteral("会员充值")), key,
           ListMode::Today, topUps);
}

} // namespace vt
