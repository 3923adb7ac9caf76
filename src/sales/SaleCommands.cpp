/*
 * Registers the sales menu commands with a CommandTable: the till and the return window as actions
 * that open child windows, four query windows each listed under the query, report and today menus,
 * and two tool buttons that name their commands by caption. Each action reaches its window through
 * the CommandHost it is run with, which supplies the data module passed to the window's
 * constructor.
 */
#include "SaleCommands.h"
#include "TfrmSale.h"
#include "TfrmSaleBack.h"
#include "TfrmSaleDanRec.h"
#include "TfrmSaleRec.h"
#include "app/Commands.h"
#include "sales/SaleTicket.h"

namespace vt {

void addSaleCommands(CommandTable &t)
{
    // The till fills the client area: it is the window a cashier works in all day.
    t.action(QStringLiteral("基本操作"), 100, QStringLiteral("销售管理"), {kSaleRight}, [](CommandHost &h) {
        // The `true` passed here and for the return window is the flag the comment above ties to
        // filling the client area.
        h.openChild(QStringLiteral("TfrmSale"), [&h] { return new TfrmSale(h.dm(), &h); }, true);
    });
    t.action(QStringLiteral("基本操作"), 110, QStringLiteral("销售退货"), {kSaleRight}, [](CommandHost &h) {
        h.openChild(QStringLiteral("TfrmSaleBack"), [&h] { return new TfrmSaleBack(h.dm(), &h); }, true);
    });

    // The four query windows, each in its query, report and today modes.
    struct Query {
        QString key, word;
        int position;
        std::function<TfrmListBase *(TDM &, ListMode)> make;
    };
    const QStringList readRights = rightPair(QStringLiteral("销售及退货管理"));
    // Each factory ignores the ListMode it is given, so the three menu entries of one window build
    // the same object and differ only in the mode the table records for them.
    const Query queries[] = {
        {QStringLiteral("TfrmSaleRec"), QStringLiteral("销售信息"), 160,
         [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmSaleRec(dm); }},
        {QStringLiteral("TfrmSaleDanRec"), QStringLiteral("销售单信息"), 170,
         [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmSaleDanRec(dm); }},
        {QStringLiteral("TfrmSaleBackRec"), QStringLiteral("销售退货信息"), 180,
         [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmSaleBackRec(dm); }},
        {QStringLiteral("TfrmSaleBackDanRec"), QStringLiteral("销售退货单信息"), 190,
         [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmSaleBackDanRec(dm); }},
    };
    // Each entry yields three list commands at the same position, e.g. 销售信息 gives 销售信息查询, 销售信息报表
    // and 今日销售信息报表, all behind the read rights of 销售及退货管理.
    for (const Query &q : queries) {
        t.list(QStringLiteral("系统查询"), q.position, q.word + QStringLiteral("查询"), readRights, q.key, ListMode::Query, q.make);
        t.list(QStringLiteral("系统报表"), q.position, q.word + QStringLiteral("报表"), readRights, q.key, ListMode::Report, q.make);
        t.list(QStringLiteral("今日信息"), q.position, QStringLiteral("今日") + q.word + QStringLiteral("报表"), readRights, q.key,
               ListMode::Today, q.make);
    }

    // Each tool button names the command it runs by its menu caption, so renaming an action above
    // also requires changing the caption list here.
    t.toolButton(90, QStringLiteral("销售管理"), {QStringLiteral("销售管理")}, QStringLiteral("sales"));
    t.toolButton(100, QStringLiteral("退售管理"), {QStringLiteral("销售退货")}, QStringLiteral("salereturn"));
}

} // namespace vt
