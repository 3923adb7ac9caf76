// Deadlocks and serialization failures between two connections: the losing operation is
// run again whole, a bounded number of times, and nothing of a failed attempt is kept.
#include "framework/TransientRetry.h"
#include "framework/OpResult.h"
#include "support/TestDb.h"
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace vt;

namespace {

OpResult attempt(Database &db, const std::function<void()> &writes)
{
    try {
        Transaction tx(db);
        writes();
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

qint64 valueOf(const Database &db, int id)
{
    return db.scalar(QStringLiteral("SELECT v FROM t WHERE id=?"), {id}).toLongLong();
}

class TransientRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::pgAvailable())
            GTEST_SKIP() << "deadlocks need a server (VT_TEST_PG)";
        m_scratch = std::make_unique<test::ScratchDb>(DbKind::Postgres);
        ASSERT_TRUE(m_db.open(m_scratch->settings()));
        m_db.run(QStringLiteral("CREATE TABLE t (id integer PRIMARY KEY, v integer NOT NULL)"));
        m_db.run(QStringLiteral("INSERT INTO t VALUES (1,0),(2,0)"));
    }
    std::unique_ptr<test::ScratchDb> m_scratch;
    Database m_db;
};

} // namespace

// Two connections take the same two rows in opposite order. The second one waits for the
// deadlock check sooner, so the server picks it as the victim; it is run again after the
// first commits, and only its second attempt is kept.
TEST_F(TransientRetry, DeadlockVictimIsRunAgainWhole)
{
    m_db.run(QStringLiteral("SET deadlock_timeout = '10s'"));
    QSemaphore holdsRow2, done;
    std::atomic<int> attempts{0};
    OpResult other;
    qint64 retriesBefore = TransientRetries();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        Database db;
        if (!db.open(m_scratch->settings())) {
            holdsRow2.release();
            done.release();
            return;
        }
        db.run(QStringLiteral("SET deadlock_timeout = '100ms'"));
        other = RetryTransient(db, [&] {
            return attempt(db, [&] {
                ++attempts;
                db.run(QStringLiteral("UPDATE t SET v=v+1 WHERE id=2"));
                if (attempts == 1)
                    holdsRow2.release();
                db.run(QStringLiteral("UPDATE t SET v=v+10 WHERE id=1"));
            });
        });
        done.release();
    }));
    thread->start();
    const OpResult mine = attempt(m_db, [&] {
        m_db.run(QStringLiteral("UPDATE t SET v=v+100 WHERE id=1"));
        ASSERT_TRUE(holdsRow2.tryAcquire(1, 20000));
        m_db.run(QStringLiteral("UPDATE t SET v=v+100 WHERE id=2"));
    });
    ASSERT_TRUE(done.tryAcquire(1, 30000));
    thread->wait();
    EXPECT_TRUE(mine.ok) << mine.message.toStdString();
    EXPECT_TRUE(other.ok) << other.message.toStdString();
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_EQ(TransientRetries() - retriesBefore, 1);
    EXPECT_EQ(valueOf(m_db, 1), 110);
    EXPECT_EQ(valueOf(m_db, 2), 101) << "the victim's first attempt was kept";
}

// A failure that keeps coming back is retried a few times, then reported as busy; inside
// an outer transaction nothing is retried (that transaction is spoilt as a whole).
TEST_F(TransientRetry, BoundedThenReportedAndNeverInsideAnOuterTransaction)
{
    for (const char *state : {"40001", "40P01"}) {
        SCOPED_TRACE(state);
        int attempts = 0;
        const OpResult r = RetryTransient(m_db, [&] {
            return attempt(m_db, [&] {
                ++attempts;
                m_db.run(QStringLiteral("UPDATE t SET v=v+1 WHERE id=1"));
                m_db.run(QStringLiteral("DO $$BEGIN RAISE EXCEPTION 'provoked' USING ERRCODE = '%1'; END$$")
                             .arg(QString::fromLatin1(state)));
            });
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(kMsgDatabaseBusy)) << r.message.toStdString();
        EXPECT_GT(attempts, 1);
        EXPECT_LE(attempts, 5);
        EXPECT_EQ(valueOf(m_db, 1), 0);
    }
    // Other failures are not retried.
    int attempts = 0;
    EXPECT_FALSE(RetryTransient(m_db, [&] {
        return attempt(m_db, [&] {
            ++attempts;
            m_db.run(QStringLiteral("INSERT INTO t VALUES (1,0)"));
        });
    }));
    EXPECT_EQ(attempts, 1);

    attempts = 0;
    {
        Transaction outer(m_db);
        EXPECT_FALSE(RetryTransient(m_db, [&] {
            return attempt(m_db, [&] {
                ++attempts;
                m_db.run(QStringLiteral("DO $$BEGIN RAISE EXCEPTION 'provoked' USING ERRCODE = '40001'; END$$"));
            });
        }));
    }
    EXPECT_EQ(attempts, 1);
}
