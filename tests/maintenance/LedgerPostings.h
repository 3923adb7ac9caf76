/*
 * Test helpers that drive the till's real operations on a real SQLite file. openLedgerTill builds
 * a data folder, a default parameter file and a TDM on the given database, logs the administrator
 * in and fixes the operator, till and points parameters. seedLedger fills a freshly created
 * database once with one member level, members A, B and C, goods G1 and the service S1.
 * postLedgerSale and postLedgerReturn then assemble a ticket, settle it and post it. Refusals come
 * back as an OpResult instead of failing the test, so callers can treat a refusal as an ordinary
 * outcome.
 */
#pragma once
// Postings through the real operations, shared by the ledger tests and the crash test.
#include "accounts/CountTopUp.h"
#include "accounts/PointsGift.h"
#include "accounts/TopUp.h"
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "members/Members.h"
#include "sales/PostReturn.h"
#include "sales/PostSale.h"
#include "stock/StockDocuments.h"
#include <gtest/gtest.h>
#include <memory>

namespace vt::test {

// Turns a literal yuan amount into Money without checking the parse; it is only given the fixed
// amounts written in seedLedger.
inline Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// Points one per 10 yuan, the levels the fixture's members need.
inline void ledgerParameters(TDM &dm)
{
    // Store number 0001, together with operator 0001 and the till number set in openLedgerTill, is
    // what the posting code reads from dm when it writes documents.
    dm.params.店铺编号 = QStringLiteral("0001");
    dm.params.会员积分方式 = 0;
    dm.params.会员积分_金额 = 10;
}

// The data module of one till, as the till opens it: its own data folder, the shared
// database, the administrator logged in.
inline std::unique_ptr<TDM> openLedgerTill(const QString &dataDir, const ConnectionSettings &settings,
                                           const QString &till = QStringLiteral("001"))
{
    // The folders and the default parameter file must exist before the TDM is pointed at that ini
    // and opened.
    DataFolder folder(dataDir);
    folder.ensureFolders();
    writeDefaultParamIni(folder.paramIni(), nullptr);
    auto dm = std::make_unique<TDM>(folder.root());
    dm->ini().setPath(folder.paramIni());
    QString err;
    // On failure this records a non-fatal gtest failure and returns null, so every caller asserts
    // on the pointer before using it.
    if (!dm->openWith(settings, &err)) {
        ADD_FAILURE() << "open: " << err.toStdString();
        return nullptr;
    }
    // The administrator logs in with an empty password; the operator number is then overwritten,
    // so ticket numbers are built from 0001 and the given till.
    EXPECT_TRUE(Login(*dm, schema::kAdminName, QString()).ok);
    dm->CurrentOperatorNo = QStringLiteral("0001");
    dm->TillNo = till;
    // Set after openWith, so these are the parameter values in effect for every posting made
    // through this module.
    ledgerParameters(*dm);
    return dm;
}

// An imported member A (opening balance, counts and purchase totals), B (stored value) and
// C (counts) registered empty, goods G1 with an opening stock and the service S1.
inline void seedLedger(TDM &dm)
{
    Database &db = dm.db();
    // One level named 普通 that spans 0 to 100000000 points at discount rate 100, so no member can
    // move off it.
    db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('普通',0,100000000,100)"));
    // Every member starts with zero points, zero point remainder and zero top-up counters, and
    // automatic level upgrade is off.
    auto member = [&](const char *no, const QString &type, const char *balance, double counts, double bought,
                      const char *boughtTotal) {
        const QString n = QString::fromUtf8(no);
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额,"
                              "充值次数,充值总额,充次次数,充次总额,是否根据积分自动升级) VALUES (?,?,?,?,'普通',?,?,?,0,0,?,?,0,0,0,0,?)"),
               {n, QStringLiteral("K") + n, QStringLiteral("会员") + n, type, kStatusActive, yuan(balance).toVariant(), counts,
                bought, yuan(boughtTotal).toVariant(), false});
    };
    // A is the imported member: balance 50, 3 counts, 7 items bought for 500 in total.
    member("A", kCardStored, "50", 3, 7, "500");
    member("B", kCardStored, "0", 0, 0, "0");
    member("C", kCardCount, "0", 0, 0, "0");
    // Goods get stock 10 and services 0; cost 4, retail 10.10, minimum price 0. Only services take
    // part in counting (是否参与计次 is the service flag).
    auto goods = [&](const char *no, bool service) {
        const QString n = QString::fromUtf8(no);
        db.run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                              "是否参与打折,是否参与计次,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,盘盈数量,盘盈总额,"
                              "盘亏数量,盘亏总额,是否注销) VALUES (?,?,?,?,'食品',?,4,10.10,0,?,?,?,0,0,0,0,0,0,0,0,0,0,?)"),
               {n, QStringLiteral("品") + n, QStringLiteral("69") + n,
                service ? QStringLiteral("服务类") : QStringLiteral("普通商品"), service ? 0 : 10, true, true, service, false});
    };
    goods("G1", false);
    goods("S1", true);
}

// The walk-in card number gets the built-in walk-in member; any other number is looked up in the
// member table.
inline TicketMember ledgerMember(TDM &dm, const QString &no)
{
    return no == kCardWalkIn ? WalkInMember(dm.db()) : SaleMemberFromRow(dm.db(), FindMember(dm.db(), no));
}

// A sale; the card pays `card`, cash the rest. The first refusal is returned.
inline OpResult postLedgerSale(TDM &dm, const QString &memberNo, const QList<std::pair<QString, QString>> &lines,
                               const QString &card, PostSaleResult *posted = nullptr)
{
    SaleTicket t;
    // The ticket number is drawn from the operator and the till, so the same operator on two tills
    // gets separate numbers.
    t.start(NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo), QDateTime::currentDateTime(), dm.TillNo,
            dm.CurrentOperatorName);
    if (!t.setMember(ledgerMember(dm, memberNo)))
        return OpResult::fail(QStringLiteral("member"));
    for (const auto &[no, qty] : lines) {
        const auto g = LoadGoods(dm.db(), no);
        if (!g)
            return OpResult::fail(QStringLiteral("goods"));
        // Each line is priced by the rules built from dm.params. A bad line returns its refusal at
        // once, and the lines after it are never added.
        const OpResult r = t.addPriced(TicketRules::from(dm.params), *g, *Quantity::parse(qty), false, 100);
        if (!r)
            return r;
    }
    // If the lines price at retail 10.10 with no discount, G1×2 plus S1×1 total 30.30; with card
    // 10.10 the cash string becomes 20.20, and CheckSettlement decides whether the split is
    // acceptable.
    const Money cardPays = *Money::parse(card);
    Settlement s;
    const OpResult ok = CheckSettlement(dm.params, t.total(), t.member().balance, t.member().isWalkIn(),
                                        (t.total() - cardPays).toString(), card, QString(), &s);
    if (!ok)
        return ok;
    PostSaleResult r = PostSale(dm, t, s);
    // The caller gets the full PostSale result only when it asks for it; the status is always
    // returned.
    if (posted)
        *posted = r;
    return r.status;
}

// A return of goods typed by hand, refunded as given.
inline OpResult postLedgerReturn(TDM &dm, const QString &memberNo, const QString &goodsNo, const QString &qty,
                                 const QString &cash, const QString &card, PostReturnResult *posted = nullptr)
{
    ReturnTicket t;
    // The return ticket number is drawn against the 退货单 table, unlike the sale, which uses the
    // default.
    t.start(NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo, QDateTime::currentDateTime(), QStringLiteral("退货单")),
            QDateTime::currentDateTime(), dm.TillNo, dm.CurrentOperatorName);
    if (!t.setMember(ledgerMember(dm, memberNo)))
        return OpResult::fail(QStringLiteral("member"));
    const auto g = LoadGoods(dm.db(), goodsNo);
    if (!g)
        return OpResult::fail(QStringLiteral("goods"));
    // Returns are priced with PricingRules, not the TicketRules used for sales.
    const OpResult r = t.addPriced(PricingRules::from(dm.params), *g, *Quantity::parse(qty), 100);
    if (!r)
        return r;
    // Cash and card are taken as given, not derived from the total, so they need not add up to
    // due; PostReturn decides whether to accept the refund.
    ReturnSettlement s;
    s.due = t.total();
    s.cash = *Money::parse(cash);
    s.card = *Money::parse(card);
    PostReturnResult done = PostReturn(dm, t, s);
    if (posted)
        *posted = done;
    return done.status;
}

} // namespace vt::test
