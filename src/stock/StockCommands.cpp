/*
 * Fills a CommandTable with the goods and stock entries: setup dialogs as children of 基本设置, list
 * windows through t.list, and one tool button. The goods list and each stock document area are
 * registered once per ListMode. All modes of an area give the same key and the same factory. Each
 * factory receives the TDM and builds the window; the mode travels in the t.list call, and the
 * factories here ignore it.
 */
#include "StockCommands.h"
#include "TfrmAreaClass.h"
#include "TfrmBSRec.h"
#include "TfrmInRec.h"
#include "TfrmPDRec.h"
#include "TfrmPosClass.h"
#include "TfrmProviderClass.h"
#include "TfrmSaleClassAbateParam.h"
#include "TfrmSpClass.h"
#include "TfrmSpRec.h"
#include "app/Commands.h"
#include "stock/Goods.h"
#include "stock/StockDocuments.h"

namespace vt {

void addStockCommands(CommandTable &t)
{
    // The number after the menu name orders the entry within that menu, and the Area rows below
    // pass their positions in the same place. The braced list holds rights, in the same position
    // as the rights of the t.list calls.
    const QString setup = QStringLiteral("基本设置");
    t.child(setup, 10, QStringLiteral("商品类型"), {QStringLiteral("商品类型设置")}, QStringLiteral("TfrmSpClass"),
            [](TDM &dm) { return new TfrmSpClass(dm); });
    t.child(setup, 20, QStringLiteral("产地类型"), {QStringLiteral("产地类型设置")}, QStringLiteral("TfrmAreaClass"),
            [](TDM &dm) { return new TfrmAreaClass(dm); });
    t.child(setup, 30, QStringLiteral("供应商信息"), {QStringLiteral("供应商信息设置")}, QStringLiteral("TfrmProviderClass"),
            [](TDM &dm) { return new TfrmProviderClass(dm); });
    t.child(setup, 40, QStringLiteral("货位设置"), {QStringLiteral("货位设置")}, QStringLiteral("TfrmPosClass"),
            [](TDM &dm) { return new TfrmPosClass(dm); });
    t.child(setup, 110, QStringLiteral("销售分类打折设置"), {QStringLiteral("销售分类打折设置")},
            QStringLiteral("TfrmSaleClassAbateParam"), [](TDM &dm) { return new TfrmSaleClassAbateParam(dm); });

    // One goods list: a command finding it open brings it to the front as it is (the
    // report modes give it their query).
    const QString key = QStringLiteral("TfrmSpRec");
    // rightPair gives the rights shared by the goods list's management, query, report and today
    // entries; cancelling and restoring goods need only kGoodsWriteRight instead.
    const QStringList rights = rightPair(QStringLiteral("商品档案"));
    // variant turns a TfrmSpRec::Variant into a factory. v is captured by value, so each factory
    // keeps its own variant, and the ListMode argument is ignored.
    auto variant = [](TfrmSpRec::Variant v) {
        return [v](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmSpRec(dm, v); };
    };
    const auto all = variant(TfrmSpRec::Variant::All);
    const QString files = QStringLiteral("档案管理");
    t.list(files, 10, QStringLiteral("商品档案"), rights, key, ListMode::Management, all);
    t.list(files, 20, QStringLiteral("商品注销管理"), {kGoodsWriteRight}, key, ListMode::Management,
           variant(TfrmSpRec::Variant::CancelGoods));
    t.list(files, 30, QStringLiteral("商品注销恢复"), {kGoodsWriteRight}, key, ListMode::Management,
           variant(TfrmSpRec::Variant::RestoreGoods));
    t.list(QStringLiteral("系统查询"), 10, QStringLiteral("商品信息查询"), rights, key, ListMode::Query, all);
    t.list(QStringLiteral("系统报表"), 10, QStringLiteral("商品信息报表"), rights, key, ListMode::Report, all);
    t.list(QStringLiteral("今日信息"), 10, QStringLiteral("今日商品信息报表"), rights, key, ListMode::Today, all);

    // Stock documents: one list window each; the report and today entries hide editing.
    struct Area {
        QString key, management, word, managementMenu;
        int managementPosition, position;
        QStringList rights;
        std::function<TfrmListBase *(TDM &, ListMode)> make;
    };
    const QStringList inOutRights = rightPair(QStringLiteral("进货及退货管理"));
    // Purchases and returns build the same class TfrmInRec with a different InOut, under distinct
    // keys, so the two lists are told apart. Damage and stocktaking follow the goods entries of
    // 档案管理, which sit at 10 to 30.
    const Area areas[] = {
        {QStringLiteral("TfrmBSRec"), QStringLiteral("商品报损管理"), QStringLiteral("报损"), files, 40, 20,
         rightPair(QStringLiteral("商品报损管理")), [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmBSRec(dm); }},
        {QStringLiteral("TfrmPDRec"), QStringLiteral("商品盘点管理"), QStringLiteral("盘点"), files, 50, 30,
         rightPair(QStringLiteral("商品盘点管理")), [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmPDRec(dm); }},
        {QStringLiteral("TfrmInRec"), QStringLiteral("进货管理"), QStringLiteral("进货"), QStringLiteral("基本操作"), 80, 140,
         inOutRights, [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmInRec(dm, InOut::Purchase); }},
        {QStringLiteral("TfrmInBackRec"), QStringLiteral("退货管理"), QStringLiteral("退货"), QStringLiteral("基本操作"), 90,
         150, inOutRights, [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmInRec(dm, InOut::Return); }},
    };
    // Each area yields four entries: its management entry in its own menu, and query, report and
    // today entries at position whose titles are built from word. For example 报损 gives 报损信息查询,
    // 报损信息报表 and 今日报损信息报表.
    for (const Area &a : areas) {
        t.list(a.managementMenu, a.managementPosition, a.management, a.rights, a.key, ListMode::Management, a.make);
        t.list(QStringLiteral("系统查询"), a.position, a.word + QStringLiteral("信息查询"), a.rights, a.key, ListMode::Query,
               a.make);
        t.list(QStringLiteral("系统报表"), a.position, a.word + QStringLiteral("信息报表"), a.rights, a.key, ListMode::Report,
               a.make);
        t.list(QStringLiteral("今日信息"), a.position, QStringLiteral("今日") + a.word + QStringLiteral("信息报表"), a.rights,
               a.key, ListMode::Today, a.make);
    }

    // A tool button at position 70 for 商品档案, guarded by the same right name as the goods list.
    t.toolButton(70, QStringLiteral("商品档案"), {QStringLiteral("商品档案")}, QStringLiteral("goods"));
}

} // namespace vt
