/*
 * Registers the funds commands in the CommandTable: period totals and per-operator totals windows,
 * the stored statistics list in two modes, shift statistics and shift start, the daily income and
 * expense setup and its four list modes, sixteen ranking actions, and a tool button grouping the
 * two shift commands. Each action lambda asks the host's openChild for a window under a key, with
 * a factory to make one, then casts the result to its class and hands it a period mode. The period
 * words and mode words are two parallel lists read by the same index, so captions and modes stay
 * paired.
 */
#include "FundsCommands.h"
#include "TfrmBanMoney.h"
#include "TfrmEveryDayIORec.h"
#include "TfrmInAndOutClass.h"
#include "TfrmMoney.h"
#include "TfrmMoneyRec.h"
#include "TfrmOpMoney.h"
#include "TfrmSortBase.h"
#include "app/Commands.h"
#include "app/TDM.h"
#include "app/TfrmMain.h"
#include "framework/TfrmListBase.h"
#include "framework/widgets/Messages.h"
#include <QApplication>

namespace vt {

namespace {

// Parallel to periodModes: index i gives the caption prefix here and the mode word passed to
// setMode there, so both lists need four entries in the same order.
const QStringList periodWords{QStringLiteral("今日"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("历史")};
const QStringList periodModes{QStringLiteral("TODAY"), QStringLiteral("WEEK"), QStringLiteral("MONTH"), QStringLiteral("LISU")};

} // namespace

void addFundsCommands(CommandTable &t)
{
    const QStringList fundsRight{QStringLiteral("查看资金汇总信息")};
    // The funds windows: today's in 今日信息, the others in 系统报表.
    for (int i = 0; i < 4; ++i) {
        const QString mode = periodModes[i];
        const QString menu = i == 0 ? QStringLiteral("今日信息") : QStringLiteral("系统报表");
        // The number given to action: today sits at 195 in 今日信息, then week 205, month 210 and all
        // time 215 in 系统报表; the operator totals use 200, then 225, 230, 235.
        const int base = i == 0 ? 195 : 200 + i * 5;
        // mode is captured by value because the lambda runs on a later click, long after the loop
        // has ended.
        t.action(menu, base, periodWords[i] + QStringLiteral("资金信息汇总信息"), fundsRight, [mode](CommandHost &h) {
            TDM &dm = h.dm();
            // If openChild gives back something that is not a TfrmMoney (or nothing), qobject_cast
            // yields null and no mode is set.
            if (auto *w = qobject_cast<TfrmMoney *>(h.openChild(QStringLiteral("TfrmMoney"), [&dm] { return new TfrmMoney(dm); })))
                w->setMode(mode);
        });
        t.action(menu, i == 0 ? 200 : 220 + i * 5, periodWords[i] + QStringLiteral("操作员资金汇总信息"), fundsRight,
                 [mode](CommandHost &h) {
                     TDM &dm = h.dm();
                     if (auto *w = qobject_cast<TfrmOpMoney *>(
                             h.openChild(QStringLiteral("TfrmOpMoney"), [&dm] { return new TfrmOpMoney(dm); })))
                         w->setMode(mode);
                 });
    }

    // The factory ignores its ListMode, so the management and report entries below both build the
    // same TfrmMoneyRec under one key.
    auto stats = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMoneyRec(dm); };
    t.list(QStringLiteral("基本操作"), 140, QStringLiteral("信息统计管理"), {QStringLiteral("信息统计管理_读写")}, QStringLiteral("TfrmMoneyRec"),
           ListMode::Management, stats);
    t.list(QStringLiteral("系统报表"), 260, QStringLiteral("信息统计报表"), rightPair(QStringLiteral("信息统计管理")),
           QStringLiteral("TfrmMoneyRec"), ListMode::Report, stats);

    // Shift statistics: for everyone, always of the operator logged in now.
    t.action(QStringLiteral("基本操作"), 120, QStringLiteral("交班统计"), {}, [](CommandHost &h) {
        TDM &dm = h.dm();
        if (auto *w = qobject_cast<TfrmBanMoney *>(
                h.openChild(QStringLiteral("TfrmBanMoney"), [&dm] { return new TfrmBanMoney(dm); })))
            w->setOperator(dm.CurrentOperatorName);
    });
    t.action(QStringLiteral("基本操作"), 130, QStringLiteral("开始交班"), {}, [](CommandHost &h) {
        // Declining the question returns before anything changes.
        if (!ui::askYesNo(h.window(), QStringLiteral("您是否确定要开始交班？(Y/N)")))
            return;
        // The restart happens only when the host window really is a TfrmMain; any other host
        // leaves the program running.
        if (auto *main = qobject_cast<TfrmMain *>(h.window()))
            main->restartProgram();
    });
    // Daily income and expenses.
    t.child(QStringLiteral("基本设置"), 90, QStringLiteral("日常收支类型"), {QStringLiteral("日常收支类型设置")},
            QStringLiteral("TfrmInAndOutClass"), [](TDM &dm) { return new TfrmInAndOutClass(dm); });
    // The four list entries below share these rights, key and factory and differ only in menu,
    // number, caption and ListMode.
    const QStringList ioRights = rightPair(QStringLiteral("日常收支管理"));
    auto ios = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmEveryDayIORec(dm); };
    const QString ioKey = QStringLiteral("TfrmEveryDayIORec");
    t.list(QStringLiteral("基本操作"), 70, QStringLiteral("日常收支管理"), ioRights, ioKey, ListMode::Management, ios);
    t.list(QStringLiteral("系统查询"), 130, QStringLiteral("日常收支信息查询"), ioRights, ioKey, ListMode::Query, ios);
    t.list(QStringLiteral("系统报表"), 130, QStringLiteral("日常收支信息报表"), ioRights, ioKey, ListMode::Report, ios);
    t.list(QStringLiteral("今日信息"), 130, QStringLiteral("今日日常收支信息报表"), ioRights, ioKey, ListMode::Today, ios);

    // Rankings: four periods of each of the four windows.
    const QStringList rankRight{QStringLiteral("排行榜信息查询")};
    // A factory that returns the common base TfrmSortBase lets one lambda call setMode on all four
    // ranking windows.
    struct Ranking {
        QString key, what;
        std::function<TfrmSortBase *(TDM &)> make;
    };
    const QList<Ranking> rankings{
        {QStringLiteral("TfrmSaleSort"), QStringLiteral("商品销售统计排行信息"), [](TDM &dm) -> TfrmSortBase * { return new TfrmSaleSort(dm); }},
        {QStringLiteral("TfrmMemSaleSort"), QStringLiteral("会员购买统计排行信息"), [](TDM &dm) -> TfrmSortBase * { return new TfrmMemSaleSort(dm); }},
        {QStringLiteral("TfrmSaleClassSort"), QStringLiteral("商品分类销售统计排行信息"), [](TDM &dm) -> TfrmSortBase * { return new TfrmSaleClassSort(dm); }},
        {QStringLiteral("TfrmMemClassSaleSort"), QStringLiteral("会员分类购买统计排行信息"), [](TDM &dm) -> TfrmSortBase * { return new TfrmMemClassSaleSort(dm); }},
    };
    for (int r = 0; r < rankings.size(); ++r) {
        // Ranking groups take numbers r*50+10 … r*50+40, so the separator at r*50-5 falls between
        // groups: for r=1 it is 45, between 40 and 60.
        if (r > 0)
            t.separator(QStringLiteral("统计排行"), r * 50 - 5);
        for (int i = 0; i < 4; ++i) {
            const QString mode = periodModes[i];
            // Copying the Ranking, std::function included, into the lambda keeps the factory alive
            // after rankings goes out of scope.
            const Ranking k = rankings[r];
            t.action(QStringLiteral("统计排行"), r * 50 + 10 + i * 10, periodWords[i] + k.what, rankRight, [mode, k](CommandHost &h) {
                TDM &dm = h.dm();
                if (auto *w = qobject_cast<TfrmSortBase *>(h.openChild(k.key, [&dm, k] { return k.make(dm); })))
                    w->setMode(mode);
            });
        }
    }

    // The button refers to the two shift commands by their captions, so renaming either caption
    // above breaks this grouping.
    t.toolButton(110, QStringLiteral("交班管理"), {QStringLiteral("交班统计"), QStringLiteral("开始交班")},
                 QStringLiteral("handover"));
}

} // namespace vt
