#include "SaleCommands.h"
#include "TfrmSale.h"
#include "TfrmSaleBack.h"
#include "app/Commands.h"
#include "sales/SaleTicket.h"

namespace vt {

void addSaleCommands(CommandTable &t)
{
    // The till fills the client area: it is the window a cashier works in all day.
    t.action(QStringLiteral("基本操作"), 100, QStringLiteral("销售管理"), {kSaleRight}, [](CommandHost &h) {
        h.openChild(QStringLiteral("TfrmSale"), [&h] { return new TfrmSale(h.dm(), &h); }, true);
    });
    t.action(QStringLiteral("基本操作"), 110, QStringLiteral("销售退货"), {kSaleRight}, [](CommandHost &h) {
        h.openChild(QStringLiteral("TfrmSaleBack"), [&h] { return new TfrmSaleBack(h.dm(), &h); }, true);
    });
    t.toolButton(90, QStringLiteral("销售管理"), {QStringLiteral("销售管理")}, QStringLiteral("sales"));
    t.toolButton(100, QStringLiteral("退售管理"), {QStringLiteral("销售退货")}, QStringLiteral("salereturn"));
}

} // namespace vt
