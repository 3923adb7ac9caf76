/*
 * Runs IdCardReader and MemberCardReader against a pseudo-terminal. While no card answers, the
 * reader polls by writing B. A reply is reported as its first eight characters, trimmed, through
 * cardRead. MemberCardReader's trigger switches the ID reader's polling on and off and emits
 * pollingChanged on each switch. A configured magnetic reader takes precedence over the ID reader,
 * even when its type is not recognised.
 */
#include "DeviceTestSupport.h"
#include "devices/IdCardReader.h"
#include "devices/MemberCardReader.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(IdCardReader, PollsWithBAndDeliversTheFirstEightCharacters)
{
    vt::test::ensureCoreApp();
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PortTable ports;
    ports.set(QStringLiteral("COM4"), pty.slavePath());

    IdCardReader reader;
    QStringList cards;
    QObject::connect(&reader, &IdCardReader::cardRead, [&](const QString &t) { cards << t; });
    ASSERT_TRUE(reader.start(QStringLiteral("COM4"), 9600, ports).ok);

    // Nothing comes back yet: the reader keeps asking with "B".
    QByteArray asked;
    // Polling runs on the event loop, so short reads are accumulated across waitFor rounds until
    // two polls have arrived. A single read could catch only one B.
    ASSERT_TRUE(vt::test::waitFor([&] {
        asked += pty.readAll(10, 50);
        return asked.size() >= 2;
    }));
    EXPECT_EQ(asked, QByteArray("BB"));

    // The leading space falls inside the first eight characters. After trimming, only the seven
    // digits 1234567 remain.
    pty.send(" 1234567890");
    ASSERT_TRUE(vt::test::waitFor([&] { return !cards.isEmpty(); }));
    EXPECT_EQ(cards, QStringList{QStringLiteral("1234567")});  // first 8 characters, trimmed

    cards.clear();
    pty.send("ABCDEFGHIJ");
    ASSERT_TRUE(vt::test::waitFor([&] { return !cards.isEmpty(); }));
    // Bytes beyond the eighth, IJ here, are dropped rather than carried into the next card.
    EXPECT_EQ(cards, QStringList{QStringLiteral("ABCDEFGH")});

    reader.stop();
    // stop leaves the reader inactive, so it sends no further polls.
    EXPECT_FALSE(reader.isActive());
}

TEST(IdCardReader, OpenFailureKeepsPollingOff)
{
    vt::test::ensureCoreApp();
    IdCardReader reader;
    // The port table is built in an immediately invoked lambda so that it can be passed inline.
    // Its mapping points at a device that does not exist, so the open fails.
    const OpResult r = reader.start(QStringLiteral("COM4"), 9600, [] {
        PortTable t;
        t.set(QStringLiteral("COM4"), QStringLiteral("/dev/vt-no-such-tty"));
        return t;
    }());
    EXPECT_EQ(r.message, kIdReaderOpenError);
    // A failed start leaves the reader inactive, so no B is ever written.
    EXPECT_FALSE(reader.isActive());
}

TEST(MemberCardReader, WithOnlyAnIdReaderTheButtonTogglesPolling)
{
    vt::test::ensureCoreApp();
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s;
    s.是否有ID卡读卡器 = true;
    s.ID卡读卡器端口 = QStringLiteral("COM1");
    s.ports.set(QStringLiteral("COM1"), pty.slavePath());
    MemberCardReader reader;
    reader.setSettings(s);
    QList<bool> states;
    QList<QPair<QString, bool>> texts;
    QObject::connect(&reader, &MemberCardReader::pollingChanged, [&](bool on) { states << on; });
    QObject::connect(&reader, &MemberCardReader::cardText, [&](const QString &t, bool look) { texts << qMakePair(t, look); });

    // With only the ID reader enabled, the first trigger starts polling on COM1.
    reader.trigger();
    EXPECT_TRUE(reader.isPolling());
    pty.send("A0000001xx");
    ASSERT_TRUE(vt::test::waitFor([&] { return !texts.isEmpty(); }));
    // Only A0000001 reaches cardText, and the flag that comes with it is true.
    EXPECT_EQ(texts.first(), qMakePair(QStringLiteral("A0000001"), true));
    reader.trigger();
    EXPECT_FALSE(reader.isPolling());
    // Each trigger emits pollingChanged once, first true and then false.
    EXPECT_EQ(states, (QList<bool>{true, false}));

    // A magnetic reader of an unknown type wins over the ID reader and does nothing.
    s.是否有磁卡读写器 = true;
    // An unrecognised magnetic type still takes over the button, so trigger neither polls nor
    // emits failed nor delivers text.
    s.磁卡读写器类型 = QStringLiteral("其它");
    reader.setSettings(s);
    QStringList failures;
    QObject::connect(&reader, &MemberCardReader::failed, [&](const QString &m) { failures << m; });
    reader.trigger();
    EXPECT_FALSE(reader.isPolling());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(texts.size(), 1);
}
