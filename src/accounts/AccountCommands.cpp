/*
 * Registers the member-account commands in a CommandTable. Each kind (top-ups, count top-ups,
 * points gifts, monthly packages, reminders, cancellations and card deposits) gets an entry that
 * opens its working window and entries that open its record lists in the query, report and today
 * groups. Every record list comes from a factory that ignores its ListMode. The entries of one
 * kind therefore build the same window class under one key string, and differ only in group,
 * caption, mode and rights. Reminder warnings are registered before any table entry is added.
 */
#include "AccountCommands.h"
#include "TfrmMemBiaoMonth.h"
#include "TfrmMemBiaoMonthRec.h"
#include "TfrmMemHD.h"
#include "TfrmMemHDRec.h"
#include "TfrmMemHZ.h"
#include "TfrmMemIntDo.h"
#include "TfrmMemIntDoRec.h"
#include "TfrmMemHZRec.h"
#include "TfrmMemWaringRec.h"
#include "TfrmMemYa.h"
#include "TfrmMemYaRec.h"
#include "TfrmZMem.h"
#include "TfrmZMemRec.h"
#include "Reminders.h"
#include "app/TDM.h"
#include <tuple>
#include "app/Commands.h"

namespace vt {

void addAccountCommands(CommandTable &t)
{
    RegisterReminderWarnings();
    // The read-write right guards the working window, the query and the report. Only the today
    // report takes the rights from rightPair.
    const QStringList topUpRight{QStringLiteral("会员充值_读写")};
    t.child(QStringLiteral("基本操作"), 10, QStringLiteral("会员充值管理"), topUpRight, QStringLiteral("TfrmMemHZ"),
            [](TDM &dm) { return new TfrmMemHZ(dm); });

    // The ListMode argument is unused, so the mode passed to t.list is the only thing that differs
    // between the three list entries built with this factory.
    auto topUps = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemHZRec(dm); };
    const QString key = QStringLiteral("TfrmMemHZRec");
    // The number after the group is the same in every list group for one kind (60 for top-ups, 70
    // for count top-ups, 90 for gifts, 80 for packages), so the kinds keep one order across the
    // query, report and today groups.
    t.list(QStringLiteral("系统查询"), 60, QStringLiteral("会员充值信息查询"), topUpRight, key, ListMode::Query, topUps);
    t.list(QStringLiteral("系统报表"), 60, QStringLiteral("会员充值信息报表"), topUpRight, key, ListMode::Report, topUps);
    // Today's report lets the browse right in too, unlike the query and the report.
    t.list(QStringLiteral("今日信息"), 60, QStringLiteral("今日会员充值信息报表"), rightPair(QStringLiteral("会员充值")), key,
           ListMode::Today, topUps);

    // Count top-ups follow the same pattern: a working window at 20 and lists at 70, with the
    // read-write right except for the today report.
    const QStringList countRight{QStringLiteral("会员充次_读写")};
    t.child(QStringLiteral("基本操作"), 20, QStringLiteral("会员充次管理"), countRight, QStringLiteral("TfrmMemHD"),
            [](TDM &dm) { return new TfrmMemHD(dm); });
    auto counts = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemHDRec(dm); };
    const QString countKey = QStringLiteral("TfrmMemHDRec");
    t.list(QStringLiteral("系统查询"), 70, QStringLiteral("会员充次信息查询"), countRight, countKey, ListMode::Query, counts);
    t.list(QStringLiteral("系统报表"), 70, QStringLiteral("会员充次信息报表"), countRight, countKey, ListMode::Report, counts);
    t.list(QStringLiteral("今日信息"), 70, QStringLiteral("今日会员充次信息报表"), rightPair(QStringLiteral("会员充次")),
           countKey, ListMode::Today, counts);

    // Points gifts follow the same pattern: a working window at 40 and lists at 90.
    const QStringList giftRight{QStringLiteral("会员积分送礼_读写")};
    t.child(QStringLiteral("基本操作"), 40, QStringLiteral("会员积分送礼管理"), giftRight, QStringLiteral("TfrmMemIntDo"),
            [](TDM &dm) { return new TfrmMemIntDo(dm); });
    auto gifts = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemIntDoRec(dm); };
    const QString giftKey = QStringLiteral("TfrmMemIntDoRec");
    t.list(QStringLiteral("系统查询"), 90, QStringLiteral("会员积分送礼信息查询"), giftRight, giftKey, ListMode::Query, gifts);
    t.list(QStringLiteral("系统报表"), 90, QStringLiteral("会员积分送礼信息报表"), giftRight, giftKey, ListMode::Report, gifts);
    t.list(QStringLiteral("今日信息"), 90, QStringLiteral("今日会员积分送礼信息报表"), rightPair(QStringLiteral("会员积分送礼")),
           giftKey, ListMode::Today, gifts);

    // Monthly packages follow the same pattern: a working window at 30 and lists at 80.
    const QStringList packageRight{QStringLiteral("会员包月_读写")};
    t.child(QStringLiteral("基本操作"), 30, QStringLiteral("会员包月管理"), packageRight, QStringLiteral("TfrmMemBiaoMonth"),
            [](TDM &dm) { return new TfrmMemBiaoMonth(dm); });
    auto packages = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemBiaoMonthRec(dm); };
    const QString packageKey = QStringLiteral("TfrmMemBiaoMonthRec");
    t.list(QStringLiteral("系统查询"), 80, QStringLiteral("会员包月信息查询"), packageRight, packageKey, ListMode::Query, packages);
    t.list(QStringLiteral("系统报表"), 80, QStringLiteral("会员包月信息报表"), packageRight, packageKey, ListMode::Report, packages);
    t.list(QStringLiteral("今日信息"), 80, QStringLiteral("今日会员包月信息报表"), rightPair(QStringLiteral("会员包月")),
           packageKey, ListMode::Today, packages);

    // Reminders have no child window. Their working entry is a fourth list entry with
    // ListMode::Management, and all three reminder entries take the rightPair rights. There is no
    // today entry for reminders.
    const QStringList reminderRights = rightPair(QStringLiteral("会员事件提醒"));
    auto reminders = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemWaringRec(dm); };
    const QString reminderKey = QStringLiteral("TfrmMemWaringRec");
    t.list(QStringLiteral("基本操作"), 60, QStringLiteral("会员事件提醒管理"), reminderRights, reminderKey,
           ListMode::Management, reminders);
    t.list(QStringLiteral("系统查询"), 120, QStringLiteral("会员事件提醒信息查询"), reminderRights, reminderKey,
           ListMode::Query, reminders);
    t.list(QStringLiteral("系统报表"), 120, QStringLiteral("会员事件提醒信息报表"), reminderRights, reminderKey,
           ListMode::Report, reminders);

    // One cancellation window serves both commands; opening it again switches its mode.
    const QStringList cancelRight{QStringLiteral("会员注销管理_读写")};
    // Each tuple gives the position, the caption and the mode the cancellation window is opened
    // in. Both actions need the same read-write right.
    for (const auto &[position, caption, mode] :
         {std::tuple{90, QStringLiteral("会员注销管理"), TfrmZMem::Mode::Cancel},
          std::tuple{100, QStringLiteral("会员注销恢复"), TfrmZMem::Mode::Recover}}) {
        // The mode is copied out of the structured binding so the lambda captures a plain variable
        // by value. Structured bindings cannot be captured before C++20, and the initializer list
        // no longer exists when the command later runs.
        const TfrmZMem::Mode m = mode;
        t.action(QStringLiteral("档案管理"), position, caption, cancelRight, [m](CommandHost &h) {
            TDM &dm = h.dm();
            // A new window is constructed with m, but setMode is called on whatever openChild
            // returns, so an already open window also takes m. If the result is not a TfrmZMem,
            // qobject_cast gives null and no mode is set.
            if (auto *w = qobject_cast<TfrmZMem *>(h.openChild(QStringLiteral("TfrmZMem"), [&dm, m] {
                    return new TfrmZMem(dm, m);
                })))
                w->setMode(m);
        });
    }
    // Unlike the other kinds, the cancellation lists take the rightPair rights in all three
    // groups, not only for today.
    const QStringList cancelRights = rightPair(QStringLiteral("会员注销管理"));
    auto cancels = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmZMemRec(dm); };
    const QString cancelKey = QStringLiteral("TfrmZMemRec");
    t.list(QStringLiteral("系统查询"), 50, QStringLiteral("会员注销信息查询"), cancelRights, cancelKey, ListMode::Query,
           cancels);
    t.list(QStringLiteral("系统报表"), 50, QStringLiteral("会员注销信息报表"), cancelRights, cancelKey, ListMode::Report,
           cancels);
    t.list(QStringLiteral("今日信息"), 50, QStringLiteral("今日注销会员信息报表"), cancelRights, cancelKey, ListMode::Today,
           cancels);

    // Card deposits have a working window at 50 and lists at 100. The query and the report use the
    // read-write right; the today report uses the pair.
    const QStringList depositRight{QStringLiteral("会员办卡押金处理_读写")};
    t.child(QStringLiteral("基本操作"), 50, QStringLiteral("会员办卡押金处理"), depositRight, QStringLiteral("TfrmMemYa"),
            [](TDM &dm) { return new TfrmMemYa(dm); });
    auto deposits = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemYaRec(dm); };
    const QString depositKey = QStringLiteral("TfrmMemYaRec");
    t.list(QStringLiteral("系统查询"), 100, QStringLiteral("会员办卡押金处理查询"), depositRight, depositKey,
           ListMode::Query, deposits);
    t.list(QStringLiteral("系统报表"), 100, QStringLiteral("会员办卡押金处理报表"), depositRight, depositKey,
           ListMode::Report, deposits);
    t.list(QStringLiteral("今日信息"), 100, QStringLiteral("今日会员办卡押金处理报表"),
           rightPair(QStringLiteral("会员办卡押金处理")), depositKey, ListMode::Today, deposits);
}

} // namespace vt
