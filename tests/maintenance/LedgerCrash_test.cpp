// Power cut at the till: a child process posts a random mix through the operations on one
// SQLite file and is killed with SIGKILL at random moments; after each kill the database is
// opened again and the ledger must balance.
#include "LedgerPostings.h"
#include "maintenance/Ledger.h"
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "app/Operators.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace vt;

namespace {

const char *const kChildDir = "VT_LEDGER_CRASH_DIR";

// The data module on the file in dir, as a till opens it.
std::unique_ptr<TDM> openTill(const QString &dir)
{
    test::dialects(); // makes sure the application object exists
    ConnectionSettings s;
    s.sqliteFile = dir + QStringLiteral("/till.db");
    return test::openLedgerTill(dir + QStringLiteral("/data"), s);
}

// One random posting; refusals (no balance, no stock) are part of the mix.
void postOne(TDM &dm, QRandomGenerator &rnd)
{
    static const char *members[] = {"A", "B", "C", "无卡会员"};
    const QString member = QString::fromUtf8(members[rnd.bounded(4)]);
    const QString g1 = QStringLiteral("G1"), s1 = QStringLiteral("S1");
    const QString qty = QString::number(1 + rnd.bounded(3));
    const QString cents = QString::number(rnd.bounded(1, 5000) / 100.0, 'f', 2);
    Database &db = dm.db();
    switch (rnd.bounded(11)) {
    case 0: test::postLedgerSale(dm, member, {{g1, qty}, {s1, QStringLiteral("1")}}, QStringLiteral("0")); break;
    case 1: test::postLedgerSale(dm, member, {{g1, qty}}, member == kCardWalkIn ? QStringLiteral("0") : QStringLiteral("10.10")); break;
    case 2: test::postLedgerReturn(dm, member, g1, QStringLiteral("1"), QStringLiteral("0"),
                                   member == kCardWalkIn ? QStringLiteral("0") : QStringLiteral("10.10"));
        test::postLedgerReturn(dm, member, g1, QStringLiteral("1"), QStringLiteral("10.10"), QStringLiteral("0"));
        break;
    case 3: TopUp(dm, {QStringLiteral("B"), cents, {}, {}}); break;
    case 4: CountTopUp(dm, {QStringLiteral("C"), qty, {}, {}, cents, {}}); break;
    case 5: GivePointsGift(dm, {member, QStringLiteral("1"), g1, {}}); break;
    case 6: PostInOutLine(dm, {InOut::Purchase, {}, QStringLiteral("供应商"), g1, qty, cents, {}}); break;
    case 7: PostInOutLine(dm, {InOut::Return, {}, QStringLiteral("供应商"), g1, QStringLiteral("1"), cents, {}}); break;
    case 8: PostDamage(dm, {g1, QStringLiteral("1"), {}}); break;
    case 9: PostCount(dm, {g1, QString::number(rnd.bounded(20)), {}}); break;
    default: {
        // Corrections of the latest purchase and write-off.
        const qint64 in = db.scalar(QStringLiteral("SELECT MAX(ID) FROM 商品进货信息")).toLongLong();
        if (in > 0)
            CorrectInOutLine(dm, {InOut::Purchase, in, qty, cents, QStringLiteral("供应商"), {}});
        const qint64 dmg = db.scalar(QStringLiteral("SELECT MAX(ID) FROM 商品报损")).toLongLong();
        if (dmg > 0)
            CorrectDamage(dm, dmg, QStringLiteral("1"));
    }
    }
}

} // namespace

// The child's side: runs only when the parent names the folder; posts until it is killed.
TEST(LedgerCrash, ChildPoster)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "started by LedgerCrash.KilledPostingsLeaveBalancedBooks";
    auto dm = openTill(dir);
    ASSERT_TRUE(dm);
    QRandomGenerator rnd(quint32(QCoreApplication::applicationPid()));
    std::fputs("VT_READY\n", stdout);
    std::fflush(stdout);
    for (;;)
        postOne(*dm, rnd);
}

TEST(LedgerCrash, KilledPostingsLeaveBalancedBooks)
{
    QTemporaryDir dir;
    {
        auto dm = openTill(dir.path());
        ASSERT_TRUE(dm);
        test::seedLedger(*dm);
    }
    QRandomGenerator rnd(20261213);
    // Hundreds of kills, bounded in time: most land within the first postings (a posting
    // takes milliseconds, so a few milliseconds apart they fall in every phase, the commit
    // among them), some after longer runs.
    const int maxKills = 300;
    QDeadlineTimer deadline(60000);
    int kills = 0;
    qint64 postings = 0;
    for (; kills < maxKills && !deadline.hasExpired(); ++kills) {
        SCOPED_TRACE(kills);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDir), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LedgerCrash.ChildPoster")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray seen;
        while (!seen.contains("VT_READY") && child.waitForReadyRead(10000))
            seen += child.readAllStandardOutput();
        ASSERT_TRUE(seen.contains("VT_READY")) << seen.toStdString();
        QThread::usleep(rnd.bounded(8) ? rnd.bounded(100, 40000) : rnd.bounded(40000, 250000));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child stopped on its own: " << seen.toStdString();

        auto dm = openTill(dir.path());
        ASSERT_TRUE(dm);
        const LedgerReport r = CheckLedger(dm->db());
        ASSERT_TRUE(r.balanced()) << r.text().toStdString();
        postings = dm->db().scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM 销售单)+(SELECT COUNT(*) FROM 退货单)+"
                                                  "(SELECT COUNT(*) FROM 会员充值)+(SELECT COUNT(*) FROM 会员充次)+"
                                                  "(SELECT COUNT(*) FROM 商品进货信息)+(SELECT COUNT(*) FROM 商品报损)"))
                       .toLongLong();
    }
    // The kills fell among real work, not all before the first posting.
    EXPECT_GT(postings, 0);
    std::printf("%d kills survived, %lld documents posted\n", kills, postings);
}
