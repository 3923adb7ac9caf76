#include "framework/CancellableReader.h"
#include "support/TestDb.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>

using namespace vt;

namespace {

class CancellableReaderTest : public test::DbTest {
protected:
    // Delivers queued results until `done` or the deadline (a hang is a failure, not a wait).
    static bool waitFor(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    // A statement that would run for hours.
    QString endless()
    {
        return db().dialect().isSqlite()
            ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) SELECT count(*) FROM n")
            : QStringLiteral("SELECT pg_sleep(36000)");
    }
};

// A newer request interrupts the statement still running for an older one; only the newer
// result arrives.
TEST_P(CancellableReaderTest, NewerWorkInterruptsOlder)
{
    db().run(QStringLiteral("INSERT INTO 会员档案 (编号,姓名) VALUES ('R1','读者')"));
    QObject context;
    CancellableReader reader(db().settings());
    int olderDelivered = 0;
    std::atomic<bool> started{false};
    QString name;
    const QString slow = endless();
    reader.submit<int>(
        [&started, slow](const Database &d) {
            started = true;
            d.run(slow);
            return 1;
        },
        &context, [&](int, const QString &) { ++olderDelivered; });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    EXPECT_TRUE(reader.busy());
    reader.submit<QString>(
        [](const Database &d) { return d.scalar(QStringLiteral("SELECT 姓名 FROM 会员档案 WHERE 编号='R1'")).toString(); },
        &context, [&](QString r, const QString &error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            name = r;
        });
    ASSERT_TRUE(waitFor([&] { return !reader.busy(); }));
    EXPECT_EQ(name, QStringLiteral("读者"));
    QCoreApplication::processEvents();
    EXPECT_EQ(olderDelivered, 0);
}

// Errors arrive as text; cancel() drops a result still to come; the destructor ends the
// statement still running instead of waiting for it.
TEST_P(CancellableReaderTest, ErrorsCancelAndShutdown)
{
    QObject context;
    QString error;
    int results = 0;
    {
        CancellableReader reader(db().settings());
        reader.submit<int>([](const Database &d) { return d.scalar(QStringLiteral("SELECT * FROM 没有这张表")).toInt(); },
                           &context, [&](int, const QString &e) { error = e; });
        ASSERT_TRUE(waitFor([&] { return !reader.busy(); }));
        EXPECT_FALSE(error.isEmpty());

        reader.submit<int>([](const Database &) { return 1; }, &context, [&](int, const QString &) { ++results; });
        reader.cancel();
        EXPECT_FALSE(reader.busy());
        std::atomic<bool> started{false};
        const QString slow = endless();
        reader.submit<int>(
            [&started, slow](const Database &d) {
                started = true;
                d.run(slow);
                return 1;
            },
            &context, [&](int, const QString &) { ++results; });
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(results, 0);
}

VT_INSTANTIATE_DB_TEST(CancellableReaderTest);

} // namespace
