// Tills that share one operator and one till number (the number a workstation gets when
// its own is blank) post at the same time, every ticket started under the same number:
// each document still gets a number of its own, every ticket loads alone with its own
// member and goods, and a stock document number typed on several workstations stays one
// workstation's delivery.
#include "LedgerPostings.h"
#include "maintenance/Ledger.h"
#include "sales/ParkedTickets.h"
#include "sales/ReturnTicket.h"
#include "support/TestDb.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace vt;

namespace {

const char *const kChildDir = "VT_SAME_TILL_DIR";
const char *const kChildDb = "VT_SAME_TILL_DB";
const char *const kChildIndex = "VT_SAME_TILL_INDEX";
const int kTills = 3;
const int kSales = 12;
const int kParked = 3;
const int kStockLines = 3;
// Every ticket of every till starts under this number: the worst case of one second.
const QString kSameNumber = QStringLiteral("NO.0001001261214120000");
const QString kSameStockNumber = QStringLiteral("NO.2026121400001");

ConnectionSettings settingsFor(const QString &db)
{
    ConnectionSettings s;
    if (db.startsWith(QLatin1String("pg:"))) {
        s = test::pgAdminSettings();
        s.options = QStringLiteral("options='-c search_path=%1'").arg(db.mid(3));
    } else {
        s.sqliteFile = db;
    }
    return s;
}

QString memberOf(int i) { return QStringLiteral("M%1").arg(i); }
QString goodsOf(int i) { return QStringLiteral("G%1").arg(i); }

void seed(TDM &dm)
{
    Database &db = dm.db();
    for (int i = 1; i <= kTills; ++i) {
        db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,购买数量,购买总额,"
                              "充值次数,充值总额,充次次数,充次总额,是否根据积分自动升级) VALUES (?,?,?,'打折卡','',?,0,0,0,0,0,0,0,0,0,0,?)"),
               {memberOf(i), QStringLiteral("K%1").arg(i), QStringLiteral("顾客%1").arg(i), kStatusActive, false});
        db.run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,属性,类型,库存数量,进货价,零售价,最低售价,是否参与积分,"
                              "是否参与打折,是否参与计次,进货数量,进货总额,销售数量,销售总额,报损数量,报损总额,盘盈数量,盘盈总额,"
                              "盘亏数量,盘亏总额,是否注销) VALUES (?,?,?,'普通商品','食品',1000,4,?,0,?,?,?,0,0,0,0,0,0,0,0,0,0,?)"),
               {goodsOf(i), QStringLiteral("商品%1").arg(i), QStringLiteral("690%1").arg(i), QString::number(10 + i),
                true, false, false, false});
    }
}

// One till: sales to its own member of its own goods, parked tickets and stock lines,
// all under numbers another till uses too.
void postAsTill(TDM &dm, int i)
{
    for (int n = 0; n < kSales; ++n) {
        SaleTicket t;
        t.start(kSameNumber, QDateTime::currentDateTime(), dm.TillNo, dm.CurrentOperatorName);
        ASSERT_TRUE(t.setMember(test::ledgerMember(dm, memberOf(i))).ok);
        ASSERT_TRUE(t.addPriced(TicketRules::from(dm.params), *LoadGoods(dm.db(), goodsOf(i)), *Quantity::parse(QString::number(1 + n % 3)),
                                false, 100)
                        .ok);
        Settlement s;
        ASSERT_TRUE(CheckSettlement(dm.params, t.total(), t.member().balance, false, t.total().toString(), QString(), QString(), &s).ok);
        const PostSaleResult r = PostSale(dm, t, s);
        ASSERT_TRUE(r.status.ok) << r.status.message.toStdString();
        if (n % 4 == 0) {
            ReturnTicket back;
            back.start(kSameNumber, QDateTime::currentDateTime(), dm.TillNo, dm.CurrentOperatorName);
            ASSERT_TRUE(back.setMember(test::ledgerMember(dm, memberOf(i))).ok);
            bool found = false;
            back.addLines(LoadReturnableLines(dm.db(), r.record.number, &found, nullptr));
            ReturnSettlement rs{back.total(), back.total(), Money(), QString()};
            const PostReturnResult done = PostReturn(dm, back, rs);
            ASSERT_TRUE(done.status.ok) << done.status.message.toStdString();
        }
    }
    for (int n = 0; n < kParked; ++n) {
        SaleTicket t;
        t.start(kSameNumber, QDateTime::currentDateTime(), dm.TillNo, dm.CurrentOperatorName);
        ASSERT_TRUE(t.setMember(test::ledgerMember(dm, memberOf(i))).ok);
        ASSERT_TRUE(t.addPriced(TicketRules::from(dm.params), *LoadGoods(dm.db(), goodsOf(i)), *Quantity::parse(QStringLiteral("1")), false, 100).ok);
        QString parked;
        // The same second for every till: the parked number collides as the tickets do.
        ASSERT_TRUE(ParkSale(dm, t, &parked, QDateTime(QDate(2026, 12, 14), QTime(12, 0))).ok);
    }
    QString docNo = kSameStockNumber;
    for (int n = 0; n < kStockLines; ++n) {
        InOutPosted p;
        const OpResult r = PostInOutLine(dm, {InOut::Purchase, docNo, QStringLiteral("供应商"), goodsOf(i), QStringLiteral("2"), QStringLiteral("4"), {}}, &p);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        docNo = p.docNo;   // as the window keeps it for the next line
    }
}

void runSameTill(const QString &dbName, const QString &folder)
{
    {
        auto dm = test::openLedgerTill(folder + QStringLiteral("/seed"), settingsFor(dbName));
        ASSERT_TRUE(dm);
        seed(*dm);
    }
    std::vector<std::unique_ptr<QProcess>> tills;
    for (int i = 1; i <= kTills; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDir), folder + QStringLiteral("/till%1").arg(i));
        env.insert(QString::fromLatin1(kChildDb), dbName);
        env.insert(QString::fromLatin1(kChildIndex), QString::number(i));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SameTill.ChildTill")});
        ASSERT_TRUE(p->waitForStarted(10000));
        tills.push_back(std::move(p));
    }
    for (int i = 0; i < kTills; ++i) {
        QProcess &p = *tills[i];
        ASSERT_TRUE(p.waitForFinished(180000)) << "till " << i + 1 << " did not finish";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    }

    auto dm = test::openLedgerTill(folder + QStringLiteral("/seed"), settingsFor(dbName));
    ASSERT_TRUE(dm);
    Database &db = dm->db();
    for (const char *table : {"销售单", "退货单", "销售挂单"}) {
        const QString t = QString::fromUtf8(table);
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 单号 FROM %1 GROUP BY 单号 HAVING COUNT(*)>1").arg(t)).isValid()) << table;
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单")).toInt(), kTills * kSales);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 销售挂单")).toInt(), kTills * kParked);

    // Every ticket alone: its one line, of its own member's goods.
    QSqlQuery q = db.run(QStringLiteral("SELECT 单号,会员编号,数量 FROM 销售单"));
    int tickets = 0;
    while (q.next()) {
        ++tickets;
        const QString number = q.value(0).toString();
        const QString member = q.value(1).toString();
        bool found = false;
        const QList<ReturnLine> lines = LoadReturnableLines(db, number, &found, nullptr);
        ASSERT_TRUE(found) << number.toStdString();
        const int sold = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 销售单信息 WHERE 销售单号=?"), {number}).toInt();
        EXPECT_EQ(sold, 1) << number.toStdString();
        for (const ReturnLine &l : lines)
            EXPECT_EQ(l.line.goodsNumber, QStringLiteral("G") + member.mid(1)) << number.toStdString();
    }
    EXPECT_EQ(tickets, kTills * kSales);

    // One stock number per delivery: each till's three lines share one, no two tills one.
    QSqlQuery s = db.run(QStringLiteral("SELECT 单号,COUNT(*),COUNT(DISTINCT 商品编号) FROM 商品进货信息 GROUP BY 单号"));
    int deliveries = 0;
    while (s.next()) {
        ++deliveries;
        EXPECT_EQ(s.value(1).toInt(), kStockLines) << s.value(0).toString().toStdString();
        EXPECT_EQ(s.value(2).toInt(), 1) << s.value(0).toString().toStdString();
    }
    EXPECT_EQ(deliveries, kTills);

    const LedgerReport r = CheckLedger(db);
    EXPECT_TRUE(r.balanced()) << r.text().toStdString();
}

class SameTill : public ::testing::TestWithParam<DbKind> {};

} // namespace

// The child's side: runs only when the parent names its folder.
TEST(SameTill, ChildTill)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "started by SameTill.PostUnderOneNumber";
    test::dialects(); // the application object
    // Every till with operator 0001 and the default till number 001.
    auto dm = test::openLedgerTill(dir, settingsFor(qEnvironmentVariable(kChildDb)));
    ASSERT_TRUE(dm);
    postAsTill(*dm, qEnvironmentVariableIntValue(kChildIndex));
}

TEST_P(SameTill, PostUnderOneNumber)
{
    QTemporaryDir dir;
    if (GetParam() == DbKind::Sqlite) {
        runSameTill(dir.filePath(QStringLiteral("shop.db")), dir.path());
    } else {
        test::ScratchDb pg(DbKind::Postgres);
        const QString options = pg.settings().options;
        const QString schema = options.section(QLatin1String("search_path="), 1).section(QLatin1Char('\''), 0, 0);
        runSameTill(QStringLiteral("pg:") + schema, dir.path());
    }
}

VT_INSTANTIATE_DB_TEST(SameTill);
