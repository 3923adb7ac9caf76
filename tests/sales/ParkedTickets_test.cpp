/*
 * Tests parking and fetching of sale and return tickets, instantiated for the database kinds that
 * VT_INSTANTIATE_DB_TEST supplies. ParkedDb logs in as admin, sets till 003, and seeds one
 * count-card member at level 普通 (rate 90) and two goods; saleTicket builds the same two-line
 * ticket each time. A fetch rebuilds the lines from the park but reloads the member from 会员档案. It
 * marks the parked row expired so it is fetched only once, refuses tickets parked before today's
 * midnight, and refuses returns whose goods were withdrawn. The last test races two connections
 * for one ticket.
 */
#include "sales/ParkedTickets.h"
#include "sales/PostSale.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>

using namespace vt;

namespace {

// The parse result is dereferenced unchecked, so only well-formed literals may be passed.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

class ParkedDb : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        // Login fills CurrentOperatorNo and CurrentOperatorName, which the ticket numbers and
        // ticket starts below use.
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        dm().TillNo = QStringLiteral("003");
        db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES ('普通',0,1000,90)"));
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,介绍人编号) "
                                "VALUES ('M1','KM1','会员甲',?,'普通',?,50,3,12,0.5,'I1')"),
                 {kCardCount, kStatusActive});
        for (const char *no : {"G1", "G2"})
            db().run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                                    "是否参与打折,是否参与计次,是否注销) VALUES (?,?,'69',?,'食品',10,4,12.5,0,?,?,?,?)"),
                     {QString::fromUtf8(no), QStringLiteral("品") + QString::fromUtf8(no), QStringLiteral("普通商品"), true,
                      true, false, false});
    }

    SaleTicket saleTicket()
    {
        SaleTicket t;
        t.start(QStringLiteral("NO.X"), QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
        // Results are checked with EXPECT rather than ASSERT, so a failing seed still returns a
        // ticket and the caller reports the mismatch.
        EXPECT_TRUE(t.setMember(SaleMemberFromRow(db(), FindMember(db(), QStringLiteral("M1")))));
        const TicketRules rules = TicketRules::from(dm().params);
        EXPECT_TRUE(t.addPriced(rules, *LoadGoods(db(), QStringLiteral("G1")), Quantity::parse(QStringLiteral("1.5")).value(), false, 100));
        EXPECT_TRUE(t.addPriced(rules, *LoadGoods(db(), QStringLiteral("G2")), Quantity::whole(2), true, 100));
        return t;
    }

    // Reads the 是否失效 flag of the parked row from the table that ParkedTable picks for the kind.
    bool expired(ParkKind kind, const QString &no)
    {
        return db().scalar(QStringLiteral("SELECT 是否失效 FROM ") + ParkedTable(kind) + QStringLiteral(" WHERE 单号=?"), {no}).toBool();
    }

    // Joins every compared SaleLine field with | and the lines with newlines. One string
    // comparison then covers all lines in order, and a mismatch prints as readable text.
    static std::string lineTexts(const QList<SaleLine> &lines)
    {
        QStringList out;
        for (const SaleLine &l : lines)
            out << QStringList{l.goodsNumber, l.name, l.attribute, l.category, l.price.toString(), l.quantity.toString(),
                               l.amount.toString(), l.retail.toString(), l.retailAmount.toString(), l.rate,
                               l.discountAmount.toString(), l.cost.toString(), l.profit.toString(), l.minimum.toString(),
                               QString::number(l.countsTaken), QString::number(l.gift), QString::number(l.points),
                               QString::number(l.discount), QString::number(l.counts)}
                       .join(QLatin1Char('|'));
        return out.join(QLatin1Char('\n')).toStdString();
    }
};

} // namespace

// A parked sale comes back line for line, with the member as the archive holds it at
// fetch time; it comes back once.
TEST_P(ParkedDb, ParkAndFetchSale)
{
    const SaleTicket t = saleTicket();
    QString no;
    ASSERT_TRUE(ParkSale(dm(), t, &no));
    // Park numbers are NO., then the operator number, then the till 003.
    EXPECT_TRUE(no.startsWith(QStringLiteral("NO.") + dm().CurrentOperatorNo + QStringLiteral("003")));
    EXPECT_FALSE(expired(ParkKind::Sale, no));
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral("SELECT 总金额 FROM 销售挂单 WHERE 单号=?"), {no})), t.total());

    // Meanwhile another till charged the card and the introducer changed.
    db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=20,积分余数=0.25,介绍人编号='I9' WHERE 编号='M1'"));
    SaleTicket back;
    back.start(QStringLiteral("NO.Y"), QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
    const OpResult r = FetchSale(dm(), no, &back);
    ASSERT_TRUE(r) << r.message.toStdString();
    // The fetched ticket keeps its own number, NO.Y; only its lines come from the park.
    EXPECT_EQ(back.number, QStringLiteral("NO.Y"));
    EXPECT_EQ(lineTexts(back.lines()), lineTexts(t.lines()));
    EXPECT_EQ(back.total(), t.total());
    EXPECT_EQ(back.totalQuantity(), t.totalQuantity());
    // Member fields are read from the archive at fetch time (balance 20, remainder 0.25,
    // introducer I9), not the values parked. levelRate 90 comes from level 普通.
    EXPECT_EQ(back.member().balance.toString(), QStringLiteral("20.00"));
    EXPECT_DOUBLE_EQ(back.member().pointsRemainder, 0.25);
    EXPECT_EQ(back.member().introducer, QStringLiteral("I9"));
    EXPECT_DOUBLE_EQ(back.member().levelRate, 90);
    EXPECT_TRUE(expired(ParkKind::Sale, no));

    SaleTicket again;
    // A second fetch finds the row expired and leaves the target ticket empty.
    EXPECT_EQ(FetchSale(dm(), no, &again).message, kMsgFetchGone);
    EXPECT_TRUE(again.isEmpty());
}

// Parked late yesterday: not offered today and not fetched; parked at midnight today: open.
TEST_P(ParkedDb, ParkedTicketsExpireAtMidnight)
{
    const QDate today(2024, 3, 6);
    QString late, early;
    ASSERT_TRUE(ParkSale(dm(), saleTicket(), &late, QDateTime(today.addDays(-1), QTime(23, 59, 59))));
    ASSERT_TRUE(ParkSale(dm(), saleTicket(), &early, QDateTime(today, QTime(0, 0, 0))));
    SaleTicket t;
    // A ticket parked one second before midnight is refused when today is passed, even before
    // ExpireParked flags it.
    EXPECT_EQ(FetchSale(dm(), late, &t, today).message, kMsgFetchGone);
    // Only rows from before today are flagged. The one parked exactly at midnight stays open and
    // can still be fetched.
    ExpireParked(db(), ParkKind::Sale, today);
    EXPECT_TRUE(expired(ParkKind::Sale, late));
    EXPECT_FALSE(expired(ParkKind::Sale, early));
    EXPECT_TRUE(FetchSale(dm(), early, &t, today));
}

// A parked return keeps the sale ticket its lines came from; goods withdrawn meanwhile
// refuse the fetch and leave the ticket parked.
TEST_P(ParkedDb, ParkedReturnAndWithdrawnGoods)
{
    ReturnTicket t;
    t.start(QStringLiteral("NO.R"), QDateTime::currentDateTime(), dm().TillNo, dm().CurrentOperatorName);
    ASSERT_TRUE(t.setMember(WalkInMember(db())));
    // G1 is priced at 12.50 × 2 = 25.00, and the loaded line from NO.S1 adds 9.90, which gives the
    // 34.90 checked after the fetch.
    ASSERT_TRUE(t.addPriced(PricingRules::from(dm().params), *LoadGoods(db(), QStringLiteral("G1")), Quantity::whole(2), 100));
    SaleLine sold = MakeReturnLine(*LoadGoods(db(), QStringLiteral("G2")), yuan("9.90"), Quantity::whole(1));
    t.addLines({ReturnLine{sold, QStringLiteral("NO.S1")}});
    QString no;
    ASSERT_TRUE(ParkReturn(dm(), t, &no));

    db().run(QStringLiteral("UPDATE 商品档案 SET 是否注销=? WHERE 编号='G2'"), {true});
    ReturnTicket back;
    // The refusal lists each withdrawn goods item as number | name after a blank line. The parked
    // row stays open and back stays empty.
    EXPECT_EQ(FetchReturn(dm(), no, &back).message, kMsgFetchGoodsGone + QStringLiteral("\n\n　　G2 | 品G2"));
    EXPECT_FALSE(expired(ParkKind::Return, no));
    EXPECT_TRUE(back.isEmpty());

    db().run(QStringLiteral("UPDATE 商品档案 SET 是否注销=? WHERE 编号='G2'"), {false});
    ASSERT_TRUE(FetchReturn(dm(), no, &back));
    ASSERT_EQ(back.lines().size(), 2);
    EXPECT_EQ(back.member().name, kCardWalkIn);
    // Priced lines carry no source ticket, while loaded lines keep theirs through the park.
    EXPECT_EQ(back.lines()[0].sourceTicket, QString());
    EXPECT_EQ(back.lines()[1].sourceTicket, QStringLiteral("NO.S1"));
    EXPECT_EQ(lineTexts(back.saleLines()), lineTexts(t.saleLines()));
    EXPECT_EQ(back.total().toString(), QStringLiteral("34.90"));
}

// Two tills fetch the same parked ticket at once, each on its own connection: exactly
// one gets it, the other is told so.
TEST_P(ParkedDb, TwoTillsFetchOneTicket)
{
    // Both threads open fresh connections from the module's scratch settings and data root,
    // separate from dm().
    const ConnectionSettings settings = m_module->scratch.settings();
    const QString dataDir = dm().folder().root();
    for (int round = 0; round < 3; ++round) {
        QString no;
        ASSERT_TRUE(ParkSale(dm(), saleTicket(), &no));
        std::atomic<int> got{0}, gone{0}, other{0};
        std::mutex openLock;
        std::latch ready(2);
        // Each till opens its own TDM under openLock so the opens never overlap, then waits at the
        // latch so both fetches start together.
        auto till = [&] {
            TDM t(dataDir);
            bool opened = false;
            {
                std::lock_guard<std::mutex> lock(openLock);
                opened = t.openWith(settings);
            }
            ready.arrive_and_wait();
            // A failed open still arrives at the latch before returning, otherwise the other
            // thread would wait forever. It counts as other, which fails the round.
            if (!opened) {
                ++other;
                return;
            }
            // No login happens on this connection, so the sale right is set directly.
            t.CurrentRights.flags[kSaleRight] = true;
            SaleTicket ticket;
            const OpResult r = FetchSale(t, no, &ticket);
            if (r && ticket.lines().size() == 2)
                ++got;
            else if (r.message == kMsgFetchGone)
                ++gone;
            else
                ++other;
            t.db().close();
        };
        std::thread a(till), b(till);
        a.join();
        b.join();
        // In each of three rounds, exactly one fetch must win and the other must see
        // kMsgFetchGone.
        EXPECT_EQ(got, 1);
        EXPECT_EQ(gone, 1);
        EXPECT_EQ(other, 0);
    }
}

VT_INSTANTIATE_DB_TEST(ParkedDb);
