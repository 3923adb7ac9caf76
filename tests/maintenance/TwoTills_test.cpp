// Several tills on one database: child processes post a random mix at the same time
// against the same members and goods. Each child adds up what the operations told it
// they posted; afterwards every balance, count and stock must be the opening plus those
// sums (no lost update, no success that was not stored) and the ledger must balance.
#include "LedgerPostings.h"
#include "maintenance/Ledger.h"
#include "framework/ConnectionKeywords.h"
#include "framework/TransientRetry.h"
#include "support/TestDb.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

using namespace vt;

namespace {

// The parent hands each child its settings through these variables. The child test skips itself
// when kChildDir is empty, so a plain run of the suite leaves it idle.
const char *const kChildDir = "VT_TWO_TILLS_DIR";       // the child's own folder
const char *const kChildDb = "VT_TWO_TILLS_DB";         // SQLite file, or "pg:<schema>"
const char *const kChildTill = "VT_TWO_TILLS_TILL";
// Milliseconds that a SQLite child waits for a lock. Zero or unset leaves busy_timeout unchanged.
const char *const kChildBusyMs = "VT_TWO_TILLS_BUSY_MS";
// Four children with 60 attempts each gives 240 attempted postings per run; the refused and busy
// ones are among them.
const int kTills = 4;
const int kPostingsPerTill = 60;

// Anything after a "pg:" prefix is the schema: "pg:t7" uses the admin server settings with
// options='-c search_path=t7'. Any other text is taken as a SQLite file path.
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

// What a till was told it posted: per member the balance (cents) and count moves, the
// stock move of G1, and the documents per table.
struct Tally {
    // A sorted map makes text() list the keys in a fixed order. add creates a missing key at 0
    // before adding.
    std::map<QString, qint64> values;
    void add(const QString &key, qint64 v) { values[key] += v; }
    // Produces space-separated key=value pairs, such as "docs:销售单=2 stock:G1=-3". Keys therefore
    // must hold neither a space nor '='.
    QString text() const
    {
        QStringList parts;
        for (const auto &[k, v] : values)
            parts << k + QLatin1Char('=') + QString::number(v);
        return parts.join(QLatin1Char(' '));
    }
    // The inverse of text(). A part with no '=' or with '=' first is skipped, and a value that
    // fails toLongLong adds 0.
    static Tally parse(const QString &line)
    {
        Tally t;
        for (const QString &part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq > 0)
                t.add(part.left(eq), part.mid(eq + 1).toLongLong());
        }
        return t;
    }
};

// Key prefixes. The parent counts successful postings by summing only the "docs:" keys.
QString balanceKey(const QString &m) { return QStringLiteral("balance:") + m; }
QString countsKey(const QString &m) { return QStringLiteral("counts:") + m; }
const QString kStockKey = QStringLiteral("stock:G1");
QString docsKey(const char *table) { return QStringLiteral("docs:") + QString::fromUtf8(table); }

// Only G1 is tracked for stock, so S1 lines are ignored. Only the whole part of each quantity is
// summed.
qint64 g1Quantity(const QList<SaleLine> &lines)
{
    qint64 q = 0;
    for (const SaleLine &l : lines)
        if (l.goodsNumber == QLatin1String("G1"))
            q += l.quantity.wholePart();
    return q;
}

// One random posting; what succeeded goes into the tally. Refusals (no balance, no stock)
// and busy errors are part of the mix; a busy error must never be a success.
OpResult postOne(TDM &dm, QRandomGenerator &rnd, Tally &t)
{
    static const char *members[] = {"A", "B", "C", "无卡会员"};
    // walkIn is true only when the drawn name equals kCardWalkIn. Such a member pays nothing by
    // card on a sale and takes cash on a return.
    const QString member = QString::fromUtf8(members[rnd.bounded(4)]);
    const bool walkIn = member == kCardWalkIn;
    const QString g1 = QStringLiteral("G1"), s1 = QStringLiteral("S1");
    // bounded(3) yields 0..2, so qty is 1..3.
    const int qty = 1 + rnd.bounded(3);
    // bounded(1, 5000) yields 1..4999, giving amount text from "0.01" to "49.99". For example,
    // 1234 becomes "12.34".
    const QString cents = QString::number(rnd.bounded(1, 5000) / 100.0, 'f', 2);
    // The draw of 0..9 weights the mix: 0–1 sale, 2 return, 3 top-up, 4 count top-up, 5 points
    // gift, 6–7 purchase or supplier return, 8 damage, 9 stocktake.
    switch (rnd.bounded(10)) {
    case 0:
    case 1: {
        PostSaleResult r;
        const QString card = walkIn || rnd.bounded(2) ? QStringLiteral("0") : QStringLiteral("10.10");
        const QList<std::pair<QString, QString>> lines =
            rnd.bounded(2) ? QList<std::pair<QString, QString>>{{g1, QString::number(qty)}, {s1, QStringLiteral("1")}}
                           : QList<std::pair<QString, QString>>{{g1, QString::number(qty)}};
        const OpResult done = test::postLedgerSale(dm, member, lines, card, &r);
        if (done) {
            t.add(docsKey("销售单"), 1);
            // The tally takes the amounts from the posting's own record, not from the request, so
            // it holds exactly what the operation claims it stored.
            t.add(balanceKey(member), -r.record.card.cents());
            t.add(countsKey(member), -qint64(r.record.counts));
            t.add(kStockKey, -g1Quantity(r.record.lines));
        }
        return done;
    }
    case 2: {
        PostReturnResult r;
        const QString card = walkIn ? QStringLiteral("0") : QStringLiteral("10.10");
        const QString cash = walkIn ? QStringLiteral("10.10") : QStringLiteral("0");
        const OpResult done = test::postLedgerReturn(dm, member, g1, QStringLiteral("1"), cash, card, &r);
        if (done) {
            t.add(docsKey("退货单"), 1);
            t.add(balanceKey(member), r.record.card.cents());
            t.add(kStockKey, g1Quantity(r.record.lines));
        }
        return done;
    }
    case 3: {
        // Only B is topped up in cash and only C in counts, which keeps each kind of balance move
        // on a single member.
        const TopUpResult r = TopUp(dm, {QStringLiteral("B"), cents, {}, {}});
        if (r) {
            t.add(docsKey("会员充值"), 1);
            t.add(balanceKey(QStringLiteral("B")), r.record.total.cents());
        }
        return r.status;
    }
    case 4: {
        const CountTopUpResult r = CountTopUp(dm, {QStringLiteral("C"), QString::number(qty), {}, {}, cents, {}});
        if (r) {
            t.add(docsKey("会员充次"), 1);
            t.add(countsKey(QStringLiteral("C")), r.record.credited);
        }
        return r.status;
    }
    case 5: {
        const PointsGiftResult r = GivePointsGift(dm, {member, QStringLiteral("1"), g1, {}});
        if (r) {
            t.add(docsKey("会员积分送礼信息"), 1);
            t.add(kStockKey, -1);
        }
        return r.status;
    }
    case 6:
    case 7: {
        // Two draws in three are purchases, which add p.quantity to stock; the rest are supplier
        // returns, which remove it.
        const InOut kind = rnd.bounded(3) ? InOut::Purchase : InOut::Return;
        InOutPosted p;
        const OpResult done = PostInOutLine(dm, {kind, {}, QStringLiteral("供应商"), g1, QString::number(qty), cents, {}}, &p);
        if (done) {
            t.add(docsKey(kind == InOut::Purchase ? "商品进货信息" : "商品退货信息"), 1);
            t.add(kStockKey, kind == InOut::Purchase ? p.quantity : -p.quantity);
        }
        return done;
    }
    case 8: {
        const OpResult done = PostDamage(dm, {g1, QStringLiteral("1"), {}});
        if (done) {
            t.add(docsKey("商品报损"), 1);
            t.add(kStockKey, -1);
        }
        return done;
    }
    default: {
        CountPosted p;
        // The stocktake counts 5..29. The stock moves by the difference between the count and the
        // recorded figure that the posting reports.
        const OpResult done = PostCount(dm, {g1, QString::number(rnd.bounded(5, 30)), {}}, &p);
        if (done) {
            t.add(docsKey("商品盘点"), 1);
            t.add(kStockKey, p.counted - p.recorded);
        }
        return done;
    }
    }
}

// The values the tallies are checked against, as the database holds them.
Tally holdings(const Database &db)
{
    // A member missing from the table simply has no key. Counts are stored as doubles and rounded
    // to whole numbers here.
    Tally t;
    for (const char *m : {"A", "B", "C"}) {
        const QString no = QString::fromUtf8(m);
        QSqlQuery q = db.run(QStringLiteral("SELECT 卡内金额, 卡内次数 FROM 会员档案 WHERE 编号=?"), {no});
        if (q.next()) {
            t.add(balanceKey(no), Money::fromVariant(q.value(0)).cents());
            t.add(countsKey(no), std::llround(q.value(1).toDouble()));
        }
    }
    t.add(kStockKey, std::llround(db.scalar(QStringLiteral("SELECT 库存数量 FROM 商品档案 WHERE 编号='G1'")).toDouble()));
    // These table names must match the docsKey names used in postOne, or a posted document would
    // never be compared.
    for (const char *table : {"销售单", "退货单", "会员充值", "会员充次", "会员积分送礼信息", "商品进货信息", "商品退货信息",
                              "商品报损", "商品盘点"})
        t.add(docsKey(table), db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)).toLongLong());
    return t;
}

class TwoTills : public ::testing::TestWithParam<DbKind> {};

void runTills(const QString &dbName, const QString &folder, int busyMs = 10000)
{
    // The seeding till sits in its own block so its TDM is destroyed before the children open the
    // same database.
    Tally opening;
    {
        auto dm = test::openLedgerTill(folder + QStringLiteral("/seed"), settingsFor(dbName));
        ASSERT_TRUE(dm);
        test::seedLedger(*dm);
        // Enough balance and points that most card payments and gifts go through.
        dm->db().run(QStringLiteral("UPDATE 会员档案 SET 卡内金额=500, 积分=100 WHERE 编号 IN ('A','B')"));
        dm->db().run(QStringLiteral("UPDATE 会员档案 SET 卡内次数=20 WHERE 编号='C'"));
        // This snapshot is the opening that each final value is measured against.
        opening = holdings(dm->db());
    }
    std::vector<std::unique_ptr<QProcess>> tills;
    for (int i = 0; i < kTills; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildDir), folder + QStringLiteral("/till%1").arg(i + 1));
        env.insert(QString::fromLatin1(kChildDb), dbName);
        env.insert(QString::fromLatin1(kChildTill), QStringLiteral("00%1").arg(i + 1));
        env.insert(QString::fromLatin1(kChildBusyMs), QString::number(busyMs));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // Each child reruns this same test binary restricted to TwoTills.ChildTill, with the
        // environment naming its folder, database, till number 001..004 and wait.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TwoTills.ChildTill")});
        ASSERT_TRUE(p->waitForStarted(10000));
        tills.push_back(std::move(p));
    }
    Tally told;
    for (int i = 0; i < kTills; ++i) {
        QProcess &p = *tills[i];
        // The children already run at once; they are only collected in order, each given up to 100
        // s.
        ASSERT_TRUE(p.waitForFinished(100000)) << "till " << i + 1 << " did not finish";
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const qsizetype at = out.indexOf(QLatin1String("VT_TALLY "));
        ASSERT_GE(at, 0) << out.toStdString() << p.readAllStandardError().toStdString();
        // The 9 skips "VT_TALLY " itself; the tally is the rest of that line.
        const QString line = out.mid(at + 9).section(QLatin1Char('\n'), 0, 0);
        qint64 posted = 0;
        for (const auto &[k, v] : Tally::parse(line).values)
            posted += k.startsWith(QLatin1String("docs:")) ? v : 0;
        std::printf("till %d: %lld of %d postings done; %s\n", i + 1, posted, kPostingsPerTill, line.toUtf8().constData());
        // The "busy" and "retries" keys are summed as well, but holdings never produces them, so
        // they are only printed and never compared.
        for (const auto &[k, v] : Tally::parse(line).values)
            told.add(k, v);
    }
    // The final state is read through a fresh till opened on the seed folder.
    auto dm = test::openLedgerTill(folder + QStringLiteral("/seed"), settingsFor(dbName));
    ASSERT_TRUE(dm);
    const Tally now = holdings(dm->db());
    int lost = 0;
    for (const auto &[k, v] : now.values) {
        // The expected value is the opening plus the sum the children reported. For example, stock
        // 50 with children telling -7, +12 and -3 must read 52; a key nobody touched must still
        // equal its opening.
        const qint64 expected = opening.values.at(k) + (told.values.count(k) ? told.values.at(k) : 0);
        EXPECT_EQ(v, expected) << k.toStdString();
        lost += v != expected;
    }
    auto total = [&](const char *key) {
        const auto it = told.values.find(QString::fromLatin1(key));
        return it == told.values.end() ? 0LL : it->second;
    };
    std::printf("lost updates: %d, retries: %lld, refused as busy: %lld\n", lost, total("retries"), total("busy"));
    // Beyond the per-key sums, the ledger check must also balance.
    const LedgerReport r = CheckLedger(dm->db());
    EXPECT_TRUE(r.balanced()) << r.text().toStdString();
}

} // namespace

// The child's side: runs only when the parent names its folder.
TEST(TwoTills, ChildTill)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "started by TwoTills.PostAtOnce";
    test::dialects(); // the application object
    auto dm = test::openLedgerTill(dir, settingsFor(qEnvironmentVariable(kChildDb)), qEnvironmentVariable(kChildTill));
    ASSERT_TRUE(dm);
    // Opened as a till opens; the postings then wait as long as the parent says.
    const int busyMs = qEnvironmentVariableIntValue(kChildBusyMs);
    if (dm->db().kind() == DbKind::Sqlite && busyMs > 0)
        dm->db().run(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
    // Seeding with the process id gives each child a different mix.
    QRandomGenerator rnd(quint32(QCoreApplication::applicationPid()));
    Tally t;
    // The difference of the global retry counter gives the transient retries made during this
    // child's postings.
    const qint64 retriesBefore = TransientRetries();
    for (int i = 0; i < kPostingsPerTill; ++i) {
        const OpResult r = postOne(*dm, rnd, t);
        // A busy refusal is counted apart. postOne tallies only successes, so such a refusal adds
        // nothing else.
        if (!r.ok && r.message.startsWith(kMsgDatabaseBusy))
            t.add(QStringLiteral("busy"), 1);
    }
    t.add(QStringLiteral("retries"), TransientRetries() - retriesBefore);
    // The marker line is flushed so the parent finds it even when the child's exit is abrupt.
    std::printf("VT_TALLY %s\n", t.text().toUtf8().constData());
    std::fflush(stdout);
}

TEST_P(TwoTills, PostAtOnce)
{
    QTemporaryDir dir;
    if (GetParam() == DbKind::Sqlite) {
        runTills(dir.filePath(QStringLiteral("shop.db")), dir.path());
    } else {
        test::ScratchDb pg(DbKind::Postgres); // the schema, dropped at the end
        const QString options = pg.settings().options;
        // Takes the schema name from the scratch options: "…search_path=t9'" gives "t9'" after the
        // key, and then "t9" before the quote.
        const QString schema = options.section(QLatin1String("search_path="), 1).section(QLatin1Char('\''), 0, 0);
        runTills(QStringLiteral("pg:") + schema, dir.path());
    }
}

VT_INSTANTIATE_DB_TEST(TwoTills);

// A till that waits only a moment for the lock is refused as busy now and then: such a
// refusal must be an error the cashier sees, never a posting that claims to be done.
TEST(TwoTills, ShortBusyTimeoutOnOneFile)
{
    test::dialects(); // the application object
    QTemporaryDir dir;
    // With a 2 ms wait the children are refused as busy now and then; the sums must still match,
    // so a refusal never counts as stored.
    runTills(dir.filePath(QStringLiteral("shop.db")), dir.path(), 2);
}
