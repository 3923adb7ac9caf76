/*
 * Drives ShowOnCustomerDisplay and TestCustomerDisplay against a pseudo-terminal mapped as COM2,
 * then compares the exact bytes read back from its master side. The fixture switches 是否有顾客显示器 on
 * and maps the port, and each test changes one setting to reach a failure or skip path.
 */
#include "DeviceTestSupport.h"
#include "devices/CustomerDisplay.h"
#include "devices/DeviceTests.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

class CustomerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::test::ensureCoreApp();
        // A failed pty would leave slavePath() empty, so the test stops here rather than mapping
        // COM2 to nothing.
        ASSERT_TRUE(pty.ok());
        s.是否有顾客显示器 = true;
        s.顾显端口 = QStringLiteral("COM2");
        s.顾显波特率 = 2400;
        s.ports.set(QStringLiteral("COM2"), pty.slavePath());
    }
    vt::test::PtyPair pty;
    DeviceSettings s;
};

} // namespace

TEST_F(CustomerDisplayTest, SendsAmountAndIndicator)
{
    ASSERT_TRUE(ShowOnCustomerDisplay(s, kDisplayLineAmount, Money::fromCents(1250)).ok);
    // 1250 cents are written as 12.50 between the leading ESC sequence and the CR. The digit after
    // the second ESC sequence changes with the line kind, 1 for kDisplayLineAmount.
    EXPECT_EQ(pty.readAll(), QByteArray("\x1bQA12.50\r\x1bs1"));

    ASSERT_TRUE(ShowOnCustomerDisplay(s, kDisplayTicketTotal, Money::fromCents(-300)).ok);
    // A negative amount keeps its sign, so -300 cents become -3.00, and the ticket-total kind ends
    // with 4 instead of 1.
    EXPECT_EQ(pty.readAll(), QByteArray("\x1bQA-3.00\r\x1bs4"));
}

TEST_F(CustomerDisplayTest, BadPortSettingsAndAbsentDisplay)
{
    s.顾显端口 = QStringLiteral("COMx");
    const OpResult bad = ShowOnCustomerDisplay(s, 1, Money::fromCents(100));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, kDisplayPortInvalid);

    // A well-formed COM name with no mapping fails with an empty message, unlike the malformed
    // COMx above, which gives kDisplayPortInvalid.
    s.顾显端口 = QStringLiteral("COM9");  // opens nothing: silent
    const OpResult closed = ShowOnCustomerDisplay(s, 1, Money::fromCents(100));
    EXPECT_FALSE(closed.ok);
    EXPECT_TRUE(closed.message.isEmpty());

    s.顾显端口 = QStringLiteral("COM2");
    s.是否有顾客显示器 = false;
    // With the display switched off the call succeeds and writes nothing to the port.
    EXPECT_TRUE(ShowOnCustomerDisplay(s, 1, Money::fromCents(100)).ok);
    EXPECT_EQ(pty.readAll(), QByteArray());
}

TEST_F(CustomerDisplayTest, ParameterWindowTestSendsEights)
{
    s.是否有顾客显示器 = false;  // the test uses the shown port whatever the switch says
    ASSERT_TRUE(TestCustomerDisplay(s).ok);
    // The test pattern is the same amount prefix and CR, with eights in place of digits and no
    // indicator sequence after it.
    EXPECT_EQ(pty.readAll(), QByteArray::fromHex("1b51413838383838 2e38380d").replace(' ', ""));

    s.顾显端口 = QStringLiteral("COM9");
    // In the test path an unmapped port is not silent: it reports kDisplayTestOpenError.
    EXPECT_EQ(TestCustomerDisplay(s).message, kDisplayTestOpenError);
}
