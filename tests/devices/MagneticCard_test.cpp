/*
 * Exercises ReadMagneticCard, WriteMemberCard and TestWriteCard for the simulated, HCE302 and
 * GHC715 reader types, and for types that are not recognised. The simulated type calls the handler
 * installed with SetSimulatedCardHandler. The other two talk to FakeCardDevice over a
 * pseudo-terminal using CR-terminated commands, opening the device with an ID command on each
 * call. The global CardTimeoutSettings are shortened for each test so that unanswered commands end
 * quickly. The asker callback records each timeout question and answers from a queue.
 */
#include "DeviceTestSupport.h"
#include "devices/DeviceTests.h"
#include "devices/MagneticCard.h"
#include "devices/MemberCardReader.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Short waits, and the simulated device's handler, restored after each test.
class CardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device code runs on Qt, so the application object must exist before any port is
        // opened.
        vt::test::ensureCoreApp();
        // The global timeouts are saved before they are shortened to 300 ms, so TearDown can put
        // them back for later tests.
        saved = CardTimeoutSettings();
        CardTimeoutSettings().answerMs = 300;
        CardTimeoutSettings().swipeMs = 300;
    }
    void TearDown() override
    {
        CardTimeoutSettings() = saved;
        // The handler lambdas capture the test's local lists by reference, so clearing the handler
        // keeps it from running after those lists are gone.
        SetSimulatedCardHandler(nullptr);
    }
    // Builds settings with only the magnetic reader enabled on COM5, reading track 2 unless a test
    // overrides 磁卡读写器磁道.
    static DeviceSettings reader(const QString &type, const QString &port = QStringLiteral("COM5"))
    {
        DeviceSettings s;
        s.是否有磁卡读写器 = true;
        s.磁卡读写器类型 = type;
        s.磁卡读写器端口 = port;
        s.磁卡读写器磁道 = 2;
        return s;
    }
    // Records each question and gives the queued answers (then "No").
    AskYesNo asker(QList<bool> answers)
    {
        // The lambda is mutable, so takeFirst consumes its own copy of the queue. Once the copy is
        // empty, every further question gets false, which means no.
        return [this, answers](const QString &q) mutable {
            questions << q;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
    }
    CardTimeouts saved;
    QStringList questions;
};

// Builds a CardAnswer with only the status and text set, leaving its other fields at their
// defaults.
CardAnswer answer(CardStatus st, const QByteArray &text = {})
{
    CardAnswer a;
    a.status = st;
    a.text = text;
    return a;
}

} // namespace

TEST_F(CardTest, SimulatedReaderReadsCancelsAndTimesOut)
{
    // The type has spaces around it and still reaches the simulated handler, because surrounding
    // spaces in the type are ignored.
    const DeviceSettings s = reader(QStringLiteral(" 模拟 "));
    QList<SimulatedCardRequest> requests;
    QList<CardAnswer> script = {answer(CardStatus::Ok, "  A0001 "), answer(CardStatus::Cancelled),
                                answer(CardStatus::Timeout)};
    SetSimulatedCardHandler([&](const SimulatedCardRequest &r) {
        requests << r;
        // Each call consumes the next scripted answer: Ok, then Cancelled, then Timeout.
        return script.takeFirst();
    });

    const CardReadResult read = ReadMagneticCard(s, asker({}));
    // The handler's padded text is trimmed to A0001. The result both fills the field and asks for
    // a member lookup.
    EXPECT_TRUE(read.setField && read.lookUp);
    EXPECT_EQ(read.text, QStringLiteral("A0001"));
    EXPECT_TRUE(read.message.isEmpty());
    EXPECT_EQ(requests.first().track, 2);
    EXPECT_FALSE(requests.first().write);

    for (int i = 0; i < 2; ++i) {  // Esc, then no card within the time
        // Cancelled and Timeout from the simulated handler both end as kCardReadWriteError and
        // never call the asker, unlike a GHC715 timeout.
        const CardReadResult failed = ReadMagneticCard(s, asker({}));
        EXPECT_TRUE(failed.attempted);
        EXPECT_FALSE(failed.setField);  // the member field stays as it was
        EXPECT_EQ(failed.message, kCardReadWriteError);
    }
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(CardTest, SimulatedWriterOffersTheWrittenNumberOnTheNextRead)
{
    const DeviceSettings s = reader(kSimulatedCardType);
    QList<SimulatedCardRequest> requests;
    SetSimulatedCardHandler([&](const SimulatedCardRequest &r) {
        requests << r;
        // Reads return lastWritten, so the number written first is what the next read delivers.
        return answer(CardStatus::Ok, r.write ? QByteArray() : r.lastWritten);
    });
    EXPECT_EQ(WriteMemberCard(s, QStringLiteral("VIP0042"), asker({})).status, CardWriteStatus::Written);
    EXPECT_EQ(requests.at(0).card, QByteArray("VIP0042"));
    EXPECT_EQ(ReadMagneticCard(s, asker({})).text, QStringLiteral("VIP0042"));
}

TEST_F(CardTest, Hce302SpeaksTheLineProtocol)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The responder answers ID and the track-2 read and write commands. Any other command gets an
    // ER reply.
    vt::test::FakeCardDevice device(pty, [](const QByteArray &cmd) -> QByteArray {
        if (cmd == "ID")
            return "OK VT-MSR";
        // The spaces around 12345678 in the reply are trimmed from the read result.
        if (cmd == "R2")
            return "OK  12345678 ";
        if (cmd.startsWith("W2"))
            return "OK";
        return "ER 3";
    });
    DeviceSettings s = reader(QStringLiteral("HCE302"));
    s.ports.set(QStringLiteral("COM5"), pty.slavePath());

    const CardReadResult r = ReadMagneticCard(s, asker({}));
    EXPECT_EQ(r.message, QString());
    EXPECT_TRUE(r.lookUp);
    EXPECT_EQ(r.text, QStringLiteral("12345678"));
    EXPECT_EQ(WriteMemberCard(s, QStringLiteral("A0001"), asker({})).status, CardWriteStatus::Written);
    // Each operation opens the device with its own ID check before it reads or writes, so two
    // calls produce four commands. The write command is the track digit followed directly by the
    // card number.
    EXPECT_EQ(device.commands(), (std::vector<QByteArray>{"ID", "R2", "ID", "W2A0001"}));
}

TEST_F(CardTest, Hce302WithoutAnAnsweringDevice)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s = reader(QStringLiteral("HCE302"));
    // The port opens but nothing answers, so the ID check times out. This path, like the unmapped
    // COM9 below, gives kCardConnectError.
    s.ports.set(QStringLiteral("COM5"), pty.slavePath());  // the port opens, nobody answers
    EXPECT_EQ(ReadMagneticCard(s, asker({})).message, kCardConnectError);
    EXPECT_EQ(WriteMemberCard(s, QStringLiteral("A1"), asker({})).message, kCardConnectError);

    s.磁卡读写器端口 = QStringLiteral("COM9");  // nothing behind the port
    EXPECT_EQ(ReadMagneticCard(s, asker({})).message, kCardConnectError);

    s.磁卡读写器端口 = QStringLiteral("COMx");
    const CardReadResult bad = ReadMagneticCard(s, asker({}));
    EXPECT_EQ(bad.message, kCardPortInvalid);
    // Only a malformed port name gives kCardPortInvalid, and the member field is left untouched.
    EXPECT_FALSE(bad.setField);
}

TEST_F(CardTest, Ghc715TimeOutAsksAndReadsAgain)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    std::atomic<int> reads {0};
    vt::test::FakeCardDevice device(pty, [&](const QByteArray &cmd) -> QByteArray {
        if (cmd == "ID")
            return "OK";
        if (cmd == "R3")
            return ++reads == 1 ? QByteArray() : QByteArray("OK 8800123");  // first swipe never comes
        if (cmd.startsWith("W3"))
            return "ER 2";
        return {};
    });
    DeviceSettings s = reader(QStringLiteral("GHC715"));
    s.磁卡读写器磁道 = 3;
    s.ports.set(QStringLiteral("COM5"), pty.slavePath());

    const CardReadResult r = ReadMagneticCard(s, asker({true}));
    EXPECT_EQ(questions, QStringList{QStringLiteral("刷卡超时,是否重新 \" 读卡 \" ")});
    EXPECT_TRUE(r.lookUp);
    EXPECT_EQ(r.text, QStringLiteral("8800123"));
    const auto cmds = device.commands();
    EXPECT_EQ(cmds, (std::vector<QByteArray>{"ID", "R3", "<ESC>", "ID", "R3"}));  // opened per call

    // A device error is shown with its code; the (empty) buffer still goes into the field.
    const CardWriteResult w = WriteMemberCard(s, QStringLiteral("A1"), asker({}));
    // The ER reply from the device ends the write as Failed, with the device's code in the
    // message.
    EXPECT_EQ(w.status, CardWriteStatus::Failed);
    EXPECT_EQ(w.message, QStringLiteral("写卡错误:-22"));
}

TEST_F(CardTest, Ghc715TimeOutAnsweredNoEndsQuietly)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    vt::test::FakeCardDevice device(pty, [](const QByteArray &cmd) -> QByteArray {
        // Only ID is answered, so the open succeeds and every read or write then times out.
        return cmd == "ID" ? QByteArray("OK") : QByteArray();
    });
    DeviceSettings s = reader(QStringLiteral("GHC715"));
    s.ports.set(QStringLiteral("COM5"), pty.slavePath());

    // A no to the timeout question ends the read with no message and no lookup.
    const CardReadResult r = ReadMagneticCard(s, asker({false}));
    EXPECT_TRUE(r.setField);  // GHC715 fills the field whatever the result
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_FALSE(r.lookUp);
    EXPECT_TRUE(r.message.isEmpty());

    // TestWriteCard asks on a timeout as well, with the write wording. Answering no ends it as
    // Failed with an empty message.
    const CardWriteResult w = TestWriteCard(s, QStringLiteral("A1"), asker({false}));
    EXPECT_EQ(w.status, CardWriteStatus::Failed);
    EXPECT_TRUE(w.message.isEmpty());
    EXPECT_EQ(questions, (QStringList{QStringLiteral("刷卡超时,是否重新 \" 读卡 \" "),
                                      QStringLiteral("刷卡超时,是否重新 \" 写卡 \" ")}));
}

TEST_F(CardTest, UnknownTypeDoesNothing)
{
    // Type matching is exact and case-sensitive. An empty type, another model and a lower-case
    // ghc715 are all ignored: the read is not attempted and the write is Skipped.
    for (const QString &type : {QString(), QStringLiteral("HCE300"), QStringLiteral("ghc715")}) {
        const DeviceSettings s = reader(type);
        EXPECT_FALSE(ReadMagneticCard(s, asker({})).attempted);
        EXPECT_EQ(WriteMemberCard(s, QStringLiteral("A1"), asker({})).status, CardWriteStatus::Skipped);
    }
}
