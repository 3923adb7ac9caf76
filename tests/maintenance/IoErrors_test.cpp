// A failing disk under the till: a shim over SQLite's default file layer lets the first K
// writes, syncs and truncations through and fails every later one (disk full, I/O error).
// K runs over every phase of each kind of posting; after each the operation must have
// reported the error, and the file, opened again through the normal file layer, must pass
// the integrity check and the ledger check with the document wholly there or wholly absent.
#include "LedgerPostings.h"
#include "maintenance/Ledger.h"
#include "support/TestDb.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vt;

namespace {

// ---------------------------------------------------------------- the failing file layer

struct Injector {
    // Only an armed injector counts or fails calls. The test arms it just around the posting under
    // test, so opening, counting rows and the retry all pass untouched.
    bool armed = false;
    // One budget shared by writes, syncs and truncations, in the order SQLite issues them. With
    // allowed=2 the first two such calls pass and every later one fails until disarmed.
    int allowed = 0;             // calls still let through while armed
    // Indexed by the kind passed to fail(): 0 by shimWrite, 1 by shimSync, 2 by shimTruncate.
    int injected[3] = {0, 0, 0}; // failures given: write, sync, truncate
    // If nothing was injected, K exceeded the number of write, sync and truncate calls the posting
    // makes, so the posting ran to its end.
    bool fired() const { return injected[0] + injected[1] + injected[2] > 0; }
    // True when this call must fail.
    bool fail(int kind)
    {
        if (!armed)
            return false;
        if (allowed > 0) {
            --allowed;
            return false;
        }
        ++injected[kind];
        return true;
    }
};
// Global because the file-layer callbacks carry no pointer back to the test; each run resets it
// with = {}.
Injector g_inject;
// Summed over every posting and every K for the summary printed at the end.
long g_injectedTotal[3] = {0, 0, 0};
// The default file layer, captured before the shim is first registered; every shim function
// forwards to it.
sqlite3_vfs *g_real = nullptr;

// SQLite allocates szOsFile bytes per open file, and g_shim asks for sizeof(ShimFile) plus the
// real layer's size. The real file object lives in the tail of that block, and base comes first so
// a sqlite3_file* can be cast to ShimFile*.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file *real; // allocated right behind this struct
};
sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<ShimFile *>(f)->real; }

int shimClose(sqlite3_file *f)
{
    // The real file is closed only if the real layer installed its methods; otherwise there is
    // nothing to release.
    const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    return rc;
}
int shimRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
// A failed write returns SQLITE_FULL, as a full disk would, and no bytes reach the file.
int shimWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    if (g_inject.fail(0))
        return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int shimTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (g_inject.fail(2))
        return SQLITE_IOERR_TRUNCATE;
    return real(f)->pMethods->xTruncate(real(f), size);
}
// The sync fails before the real sync runs, but the writes before it have already reached the
// file. That is how a posting that reported an error can still be found whole afterwards.
int shimSync(sqlite3_file *f, int flags)
{
    if (g_inject.fail(1))
        return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
// From here on, reads, locks, WAL shared memory and memory-mapped fetches are passed through
// unchanged and never fail.
int shimFileSize(sqlite3_file *f, sqlite3_int64 *s) { return real(f)->pMethods->xFileSize(real(f), s); }
int shimLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int shimUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int shimCheckReserved(sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int shimControl(sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int shimSector(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int shimDevice(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int shimShmMap(sqlite3_file *f, int i, int sz, int ext, void volatile **p)
{
    return real(f)->pMethods->xShmMap(real(f), i, sz, ext, p);
}
int shimShmLock(sqlite3_file *f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void shimShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int shimShmUnmap(sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int shimFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int shimUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

// Version 3 method table, so shared memory and fetch stay available through the shim; the entries
// follow the field order of sqlite3_io_methods.
const sqlite3_io_methods kShimMethods = {3,           shimClose,   shimRead,      shimWrite,     shimTruncate,
                                         shimSync,    shimFileSize, shimLock,     shimUnlock,    shimCheckReserved,
                                         shimControl, shimSector,  shimDevice,    shimShmMap,    shimShmLock,
                                         shimShmBarrier, shimShmUnmap, shimFetch, shimUnfetch};

int shimOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *shim = reinterpret_cast<ShimFile *>(f);
    shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
    // Cleared first, so that if the real open leaves no methods SQLite finds none on the shim
    // either and never calls shimClose.
    shim->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
    if (shim->real->pMethods)
        shim->base.pMethods = &kShimMethods; // closed through us even when the open failed
    return rc;
}
// Calls on the file layer as a whole (delete, access, paths, randomness, time) are forwarded and
// never failed, so only file contents are ever hit.
int shimDelete(sqlite3_vfs *, const char *n, int sync) { return g_real->xDelete(g_real, n, sync); }
int shimAccess(sqlite3_vfs *, const char *n, int fl, int *out) { return g_real->xAccess(g_real, n, fl, out); }
int shimFullPath(sqlite3_vfs *, const char *n, int size, char *out) { return g_real->xFullPathname(g_real, n, size, out); }
void *shimDlOpen(sqlite3_vfs *, const char *n) { return g_real->xDlOpen(g_real, n); }
void shimDlError(sqlite3_vfs *, int n, char *m) { g_real->xDlError(g_real, n, m); }
void (*shimDlSym(sqlite3_vfs *, void *h, const char *s))(void) { return g_real->xDlSym(g_real, h, s); }
void shimDlClose(sqlite3_vfs *, void *h) { g_real->xDlClose(g_real, h); }
int shimRandom(sqlite3_vfs *, int n, char *b) { return g_real->xRandomness(g_real, n, b); }
int shimSleep(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int shimTime(sqlite3_vfs *, double *t) { return g_real->xCurrentTime(g_real, t); }
int shimLastError(sqlite3_vfs *, int n, char *b) { return g_real->xGetLastError(g_real, n, b); }
int shimTime64(sqlite3_vfs *, sqlite3_int64 *t) { return g_real->xCurrentTimeInt64(g_real, t); }

sqlite3_vfs g_shim;

// Makes the shim the default file layer (true) or gives the real one back (false).
void useShim(bool on)
{
    // Captured only once, before the first registration; after that, sqlite3_vfs_find(nullptr)
    // would return the shim itself.
    if (!g_real) {
        g_real = sqlite3_vfs_find(nullptr);
        // A version 2 layer whose last member is xCurrentTimeInt64, so the three trailing null
        // system-call hooks are never read. Its file size leaves room for the real file behind
        // ShimFile.
        g_shim = {2, int(sizeof(ShimFile) + g_real->szOsFile), g_real->mxPathname, nullptr, "vt_failing_disk",
                  nullptr, shimOpen, shimDelete, shimAccess, shimFullPath, shimDlOpen, shimDlError, shimDlSym,
                  shimDlClose, shimRandom, shimSleep, shimTime, shimLastError, shimTime64, nullptr, nullptr, nullptr};
    }
    // Registering with makeDflt=1 makes the given layer the default for connections opened after
    // this call; connections already open keep theirs.
    sqlite3_vfs_register(on ? &g_shim : g_real, 1);
}

// ---------------------------------------------------------------- postings

struct Posting {
    const char *name;
    // Rows are counted here before and after a run to see whether the posting's document landed.
    const char *table; // where its document lands
    // Operations that return a result struct hand back only its status.
    std::function<OpResult(TDM &)> post;
};

const QString G1 = QStringLiteral("G1");

// One posting of each kind, sized to fit the seeded data: the sale and gift use A, whose balance
// is 50 and whose points are set to 100 below; the top-up goes to B and the counts to C. Each must
// succeed when nothing fails, as asserted in the test.
std::vector<Posting> postings()
{
    return {
        {"sale", "销售单",
         [](TDM &dm) { return test::postLedgerSale(dm, QStringLiteral("A"), {{G1, QStringLiteral("2")}, {QStringLiteral("S1"), QStringLiteral("1")}}, QStringLiteral("10.10")); }},
        {"return", "退货单",
         [](TDM &dm) { return test::postLedgerReturn(dm, QStringLiteral("A"), G1, QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("10.10")); }},
        {"top-up", "会员充值", [](TDM &dm) { return TopUp(dm, {QStringLiteral("B"), QStringLiteral("12.34"), {}, {}}).status; }},
        {"count top-up", "会员充次",
         [](TDM &dm) { return CountTopUp(dm, {QStringLiteral("C"), QStringLiteral("3"), {}, {}, QStringLiteral("30"), {}}).status; }},
        {"gift", "会员积分送礼信息", [](TDM &dm) { return GivePointsGift(dm, {QStringLiteral("A"), QStringLiteral("5"), G1, {}}).status; }},
        {"purchase", "商品进货信息",
         [](TDM &dm) { return PostInOutLine(dm, {InOut::Purchase, {}, QStringLiteral("供应商"), G1, QStringLiteral("4"), QStringLiteral("3.50"), {}}); }},
        {"damage", "商品报损", [](TDM &dm) { return PostDamage(dm, {G1, QStringLiteral("1"), {}}); }},
        {"stocktaking", "商品盘点", [](TDM &dm) { return PostCount(dm, {G1, QStringLiteral("7"), {}}); }},
    };
}

// The table name comes only from postings() and is pasted into the SQL as it stands.
qint64 rows(const Database &db, const char *table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)).toLongLong();
}

} // namespace

TEST(IoErrors, EveryPhaseOfEveryPostingFailsCleanly)
{
    test::dialects(); // the application object
    QTemporaryDir dir;
    // The seed is built once through the normal file layer, then copied fresh for each K, so every
    // run starts from the same state.
    const QString seed = dir.filePath(QStringLiteral("seed.db"));
    ConnectionSettings s;
    s.sqliteFile = seed;
    {
        auto dm = test::openLedgerTill(dir.filePath(QStringLiteral("data")), s);
        ASSERT_TRUE(dm);
        test::seedLedger(*dm);
        // A needs points for the 5-point gift; the seed leaves every member at zero.
        dm->db().run(QStringLiteral("UPDATE 会员档案 SET 积分=100 WHERE 编号='A'"));
    }
    s.sqliteFile = dir.filePath(QStringLiteral("till.db"));
    // failedCleanly counts runs whose posting reported the error; committedAfterError counts those
    // whose document was still found whole after reopening.
    int failedCleanly = 0, committedAfterError = 0;
    for (const Posting &p : postings()) {
        SCOPED_TRACE(p.name);
        bool reachedEnd = false;
        // K grows until a run injects nothing. The cap of 200 ends the loop, and the check after
        // it fails the posting if that end was never reached.
        for (int k = 0; k < 200 && !reachedEnd; ++k) {
            SCOPED_TRACE(k);
            // WAL and shared-memory files left by the previous run are removed, so they cannot be
            // replayed into the fresh copy.
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(s.sqliteFile + QString::fromLatin1(suffix));
            ASSERT_TRUE(QFile::copy(seed, s.sqliteFile));
            qint64 before = 0;
            OpResult result;
            {
                useShim(true); // a connection keeps the file layer it was opened with
                auto dm = test::openLedgerTill(dir.filePath(QStringLiteral("data")), s);
                ASSERT_TRUE(dm);
                // Counted before arming, so the count's own I/O does not use up the budget.
                before = rows(dm->db(), p.table);
                g_inject = {};
                g_inject.allowed = k;
                g_inject.armed = true;
                result = p.post(*dm);
                // Disarmed at once, so the retry and the closing of the connection see a working
                // disk.
                g_inject.armed = false;
                // The till goes on working once the disk does.
                if (!result.ok) {
                    // The retry runs on the same connection, and a success adds one document,
                    // which is folded into before. For example, before 3, failed attempt leaves
                    // nothing, retry adds one: before becomes 4, the reopened count is 4, and
                    // added is 0.
                    const OpResult again = p.post(*dm);
                    EXPECT_TRUE(again.ok) << "after the failure: " << again.message.toStdString();
                    before += again.ok;
                }
                // The retry runs disarmed, so it cannot change fired().
                reachedEnd = !g_inject.fired();
                for (int i = 0; i < 3; ++i)
                    g_injectedTotal[i] += g_inject.injected[i];
            }
            // The real layer is made default again before reopening, so the checks read the file
            // as an ordinary connection would.
            useShim(false);
            if (reachedEnd) {
                // When nothing was injected the posting must succeed; otherwise every K would pass
                // for the wrong reason.
                ASSERT_TRUE(result.ok) << "untouched, the posting itself fails: " << result.message.toStdString();
            } else {
                EXPECT_FALSE(result.ok) << "a failed write was reported as success";
                failedCleanly += !result.ok;
            }
            // The shim connection closed when its scope ended, so this connection opens only what
            // actually reached the disk.
            auto dm = test::openLedgerTill(dir.filePath(QStringLiteral("data")), s);
            ASSERT_TRUE(dm);
            EXPECT_EQ(dm->db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            const LedgerReport r = CheckLedger(dm->db());
            EXPECT_TRUE(r.balanced()) << r.text().toStdString();
            // Any document the retry added is already in before, so this measures only the attempt
            // under test.
            const qint64 added = rows(dm->db(), p.table) - before;
            if (result.ok)
                EXPECT_EQ(added, 1);
            else
                EXPECT_TRUE(added == 0 || added == 1) << added;
            // A failed sync may leave a whole commit on the disk after all.
            committedAfterError += !result.ok && added == 1;
        }
        // Checked after the loop: the posting must have run to completion for some K below the
        // cap.
        EXPECT_TRUE(reachedEnd) << "the posting never got past the injected failures";
    }
    // Printed so each run shows how many failures of each kind were injected and how often a
    // failed sync still left a commit.
    std::printf("injected failures: %ld writes, %ld syncs, %ld truncations; %d postings reported the error, "
                "%d of them found whole on the disk afterwards\n",
                g_injectedTotal[0], g_injectedTotal[1], g_injectedTotal[2], failedCleanly, committedAfterError);
}
