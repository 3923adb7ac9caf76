/*
 * Checks DisplayFeed, which writes customer-display updates to a serial port off the caller's
 * thread. A pseudo-terminal pair serves as the port, with the logical name COM2 mapped to its
 * slave path. The test covers ordered delivery, where only the newest frame is guaranteed, a
 * failure on an unmapped port name reported back through the callback, and a disabled feed that
 * sends nothing.
 */
#include "sales/DisplayFeed.h"
#include "devices/CustomerDisplay.h"
#include "devices/DeviceTestSupport.h"
#include <QObject>
#include <gtest/gtest.h>

using namespace vt;

// Updates reach the display in order off the caller's thread; the newest is always shown
// last; a failure comes back to the caller's thread.
TEST(DisplayFeed, SendsInOrderAndReportsFailures)
{
    vt::test::ensureCoreApp();
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s;
    s.是否有顾客显示器 = true;
    s.顾显端口 = QStringLiteral("COM2");
    s.ports.set(QStringLiteral("COM2"), pty.slavePath());
    QObject receiver;
    QStringList failures;
    {
        DisplayFeed feed(s, &receiver, [&](const QString &m) { failures << m; });
        ASSERT_TRUE(feed.enabled());
        feed.show(kDisplayLineAmount, Money::fromCents(350));
        feed.show(kDisplayLineAmount, Money::fromCents(1080));
        feed.show(kDisplayTicketTotal, Money::fromCents(2475));
        ASSERT_TRUE(feed.waitIdle(5000));
        const QByteArray sent = pty.readAll();
        // Only the final frame is fixed. The two earlier updates may be dropped, so the check
        // below accepts none, either one, or both in order, but never a partial frame.
        EXPECT_TRUE(sent.endsWith(QByteArray("\x1bQA24.75\r\x1bs4"))) << sent.toStdString();
        // Whatever was sent before it came whole and in order.
        QByteArray rest = sent;
        rest.chop(QByteArray("\x1bQA24.75\r\x1bs4").size());
        EXPECT_TRUE(rest.isEmpty() || rest == QByteArray("\x1bQA3.50\r\x1bs1") || rest == QByteArray("\x1bQA10.80\r\x1bs1") ||
                    rest == QByteArray("\x1bQA3.50\r\x1bs1\x1bQA10.80\r\x1bs1"))
            << rest.toStdString();
    }
    // COMx has no entry in s.ports, so the send fails and the callback receives
    // kDisplayPortInvalid exactly once.
    s.顾显端口 = QStringLiteral("COMx");
    {
        DisplayFeed feed(s, &receiver, [&](const QString &m) { failures << m; });
        feed.show(kDisplayLineAmount, Money::fromCents(100));
        ASSERT_TRUE(feed.waitIdle(5000));
    }
    // The failure reaches the callback through receiver's thread, so the test waits for it rather
    // than reading failures right after waitIdle.
    ASSERT_TRUE(vt::test::waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{kDisplayPortInvalid});

    s.是否有顾客显示器 = false;
    DisplayFeed off(s, &receiver, [&](const QString &m) { failures << m; });
    EXPECT_FALSE(off.enabled());
    off.show(kDisplayLineAmount, Money::fromCents(100));
    // A disabled feed queues nothing, so it is idle even with a zero timeout.
    EXPECT_TRUE(off.waitIdle(0));
}
