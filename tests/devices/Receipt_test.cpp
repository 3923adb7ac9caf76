/*
 * Checks receipt output byte for byte. PrintReceipt writes ReceiptBytes to a file, a
 * pseudo-terminal or a TCP printer once for each copy. OpenCashDrawer, TestPrint and
 * TestCashDrawer send fixed sequences. Receipts are laid out in 32 GBK columns: centred titles, a
 * dash rule under them, the body, a closing rule, then centred footers. Failures share a message
 * that the caller can replace, and they leave no file behind. PortTable and PortNumber turn port
 * names into device targets through the [端口] section and built-in defaults.
 */
#include "DeviceTestSupport.h"
#include "devices/DeviceTests.h"
#include "devices/GbkText.h"
#include "devices/RawPort.h"
#include "devices/Receipt.h"
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace vt;

namespace {

QByteArray sp(int n) { return QByteArray(n, ' '); }
QByteArray dashes(int n) { return QByteArray(n, '-'); }
const QByteArray CRLF("\r\n");
// The fixed prefix expected at the start of every receipt copy and of the drawer sequence.
const QByteArray ESC_INIT = QByteArray::fromHex("1b400d0a");

// A POS receipt printer on the given port with one copy and no feed lines; tests change single
// fields from this base.
DeviceSettings portPrinter(const QString &port)
{
    DeviceSettings s;
    s.是否有小票机 = true;
    s.小票机类型 = QStringLiteral("POS小票机");
    s.小票打印机端口 = port;
    s.小票打印份数 = 1;
    s.小票机走纸行数 = 0;
    return s;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing output shows up as a byte
    // mismatch.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReceiptTest : public ::testing::Test {
protected:
    void SetUp() override { vt::test::ensureCoreApp(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReceiptTest, FileReceiptIsByteExactGbk)
{
    DeviceSettings s = portPrinter(dir.filePath(QStringLiteral("receipt.prn")));
    s.小票标题1 = QStringLiteral("维拓超市");
    s.小票脚注1 = QStringLiteral("谢谢惠顾");
    s.小票脚注3 = QStringLiteral("Tel 123");
    ReceiptBody body;
    body.cell(CutText(QStringLiteral("可口可乐可口可乐"), 7)).cell(CenterText(QStringLiteral("2"), 4)).line(CenterText(QStringLiteral("3.50"), 8));

    ASSERT_TRUE(PrintReceipt(s, body).ok);

    // The 8-column title is centred in 32 columns with 12 spaces on each side. The body row joins
    // the cells and the line in order: the name cut to 7 columns and padded, 2 centred in 4
    // columns, and 3.50 centred in 8. The unset 小票脚注2 produces no line, and Tel 123 leaves 25
    // columns, split 12 before and 13 after.
    const QByteArray expected = ESC_INIT
        + sp(12) + QByteArray::fromHex("ceaccdd8b3accad0") + sp(12) + CRLF
        + sp(8) + dashes(16) + sp(8) + CRLF                                   // title rule: 32 div 2
        + QByteArray::fromHex("bfc9bfdabfc9") + " " + " 2  " + "  3.50  " + CRLF  // name cut at 7 columns
        + dashes(32) + CRLF
        + sp(12) + QByteArray::fromHex("d0bbd0bbbbddb9cb") + sp(12) + CRLF
        + sp(12) + "Tel 123" + sp(13) + CRLF;                                 // feed 0: nothing after
    EXPECT_EQ(readFile(s.小票打印机端口), expected);
    // ReceiptBytes builds the same bytes without writing anything, so other tests compare the
    // printer's output against it.
    EXPECT_EQ(ReceiptBytes(s, body), expected);
}

TEST_F(ReceiptTest, CopiesFeedsAndBlankTitlesOnAPseudoTerminal)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s = portPrinter(QStringLiteral("COM3"));
    s.ports.set(QStringLiteral("COM3"), pty.slavePath());
    s.小票打印份数 = 2;
    s.小票机走纸行数 = 2;
    // A title of only spaces counts as no title.
    s.小票标题1 = QStringLiteral("   ");
    ReceiptBody body;
    body.line(QStringLiteral("ABC")).line(QString(32, QLatin1Char('-')));

    ASSERT_TRUE(PrintReceipt(s, body).ok);

    // No titles: n = 0, RepeatText gives one dash; the body's own rule closes it.
    const QByteArray copy = ESC_INIT + sp(15) + "-" + sp(16) + CRLF + "ABC" + CRLF + dashes(32) + CRLF
        + "\r\r\n\r\r\n";
    EXPECT_EQ(pty.readAll(), copy + copy);
}

TEST_F(ReceiptTest, TitleRuleOfMemberAndSaleReceipts)
{
    struct Case { int titleColumns; int extra; int dashCount; };
    const Case cases[] = {
        {8, 0, 16},   // centred title is 32 wide: 32 div 2
        {8, 4, 20},   // sale and return receipts
        {64, 0, 34},  // 64 div 2 = 32 reaches 30: two more
        {64, 4, 38},
    };
    for (const Case &c : cases) {
        DeviceSettings s = portPrinter(QString());
        s.小票标题2 = QString(c.titleColumns, QLatin1Char('T'));
        ReceiptOptions o;
        o.titleRuleExtra = c.extra;
        const QList<QByteArray> lines = ReceiptBytes(s, ReceiptBody(), o).split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(2).trimmed(), dashes(c.dashCount)) << c.titleColumns << "/" << c.extra;
    }
}

TEST_F(ReceiptTest, FailuresGiveTheCallersMessageAndCreateNothing)
{
    const QString missingDevice = QStringLiteral("/dev/usb/vt-no-such-printer");
    // A malformed COM name, a device path that does not exist and a refused TCP connection all
    // give kReceiptPrinterMissing, even with three copies requested.
    for (const QString &port : {QStringLiteral("COMx"), missingDevice, QStringLiteral("127.0.0.1:1")}) {
        DeviceSettings s = portPrinter(port);
        s.小票打印份数 = 3;
        const OpResult r = PrintReceipt(s, ReceiptBody().line(QStringLiteral("x")));
        EXPECT_FALSE(r.ok) << port.toStdString();
        EXPECT_EQ(r.message, kReceiptPrinterMissing);
    }
    // The failed open of the missing device path leaves no regular file there.
    EXPECT_FALSE(QFile::exists(missingDevice));

    ReceiptOptions o;
    o.failureMessage = QStringLiteral("自定义");
    // When failureMessage is set, it replaces the default failure text.
    EXPECT_EQ(PrintReceipt(portPrinter(QStringLiteral("COMx")), ReceiptBody(), o).message, QStringLiteral("自定义"));

    // No receipt printer, or no copies: nothing is written and nothing fails.
    const QString file = dir.filePath(QStringLiteral("none.prn"));
    DeviceSettings off = portPrinter(file);
    off.是否有小票机 = false;
    EXPECT_TRUE(PrintReceipt(off, ReceiptBody()).ok);
    DeviceSettings zero = portPrinter(file);
    zero.小票打印份数 = 0;
    EXPECT_TRUE(PrintReceipt(zero, ReceiptBody()).ok);
    // Neither the disabled printer nor the zero-copy setting creates the output file.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ReceiptTest, NetworkPrinterGetsTheSameBytes)
{
    vt::test::TcpSink sink;
    // A host:port setting is used directly, without a [端口] mapping.
    DeviceSettings s = portPrinter(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    ReceiptBody body;
    body.line(QStringLiteral("合计:3.50"));
    ASSERT_TRUE(PrintReceipt(s, body).ok);
    // received() joins the sink thread, which finishes only when the connection closes, so the
    // comparison sees every byte sent.
    EXPECT_EQ(sink.received(), ReceiptBytes(s, body));
}

TEST_F(ReceiptTest, CashDrawerBytesOnlyWhenADrawerIsAttached)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    DeviceSettings s = portPrinter(QStringLiteral("LPT1"));
    s.ports.set(QStringLiteral("LPT1"), pty.slavePath());

    s.小票机是否接钱箱 = false;
    EXPECT_TRUE(OpenCashDrawer(s).ok);
    // With 小票机是否接钱箱 off, the call succeeds and sends nothing.
    EXPECT_EQ(pty.readAll(), QByteArray());

    s.小票机是否接钱箱 = true;
    s.小票机类型 = QStringLiteral("普通打印机");  // the drawer hangs on the port whatever the type
    EXPECT_TRUE(OpenCashDrawer(s).ok);
    EXPECT_EQ(pty.readAll(), QByteArray::fromHex("1b400d0a1b70003cff0d0a"));

    s.小票打印机端口 = QStringLiteral("COMx");
    // A drawer on a malformed port fails with its own kCashDrawerMissing text.
    EXPECT_EQ(OpenCashDrawer(s).message, kCashDrawerMissing);
}

TEST_F(ReceiptTest, ParameterWindowPrintAndDrawerTests)
{
    const QString file = dir.filePath(QStringLiteral("test.prn"));
    DeviceSettings s = portPrinter(file);
    s.是否有小票机 = false;  // the tests use the shown port whatever the switches say
    ASSERT_TRUE(TestPrint(s).ok);
    ASSERT_TRUE(TestCashDrawer(s).ok);
    // Each blank line of the test print is LF followed by CRLF. The file ends with the test print
    // followed by the drawer sequence, because both tests write to it in order.
    const QByteArray lf = QByteArray("\n") + CRLF;
    EXPECT_EQ(readFile(file),
              ESC_INIT + lf + "   " + QByteArray::fromHex("ceaccdd8bbe1d4b1b9dcc0edcfb5cdb3") + CRLF + lf
                  + "    POS" + QByteArray::fromHex("d0a1c6b1b4f2d3a1bbfab4f2d3a1b2e2cad4") + CRLF + lf + lf + lf + lf
                  + QByteArray::fromHex("1b400d0a1b70003cff0d0a"));

    s.小票打印机端口 = QStringLiteral("COMx");
    // Both parameter-window tests report kTestDeviceMissing rather than the receipt or drawer
    // messages.
    EXPECT_EQ(TestPrint(s).message, kTestDeviceMissing);
    EXPECT_EQ(TestCashDrawer(s).message, kTestDeviceMissing);

    DeviceSettings sys = s;
    sys.小票机类型 = QStringLiteral("普通打印机");
    SetSystemPrinterBackend(nullptr);
    // With no system printer backend installed, a 普通打印机 type cannot run the test print and reports
    // kNoSystemPrinter.
    EXPECT_EQ(TestPrint(sys).message, kNoSystemPrinter);
}

TEST(PortTable, MapsPortNamesThroughParamIni)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("param.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Section and key names are written as UTF-8 bytes. The [端口] section maps COM3 to a serial
        // device with a baud suffix and LPT2 to a network address.
        f.write("[PARAM]\n\xe5\xb0\x8f\xe7\xa5\xa8\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba\xe7\xab\xaf\xe5\x8f\xa3=COM3\n"
                "[\xe7\xab\xaf\xe5\x8f\xa3]\nCOM3=/dev/ttyUSB7@19200\nLPT2=192.168.1.50:9100\n");
    }
    const PortTable t{IniSettings(ini)};
    struct Case { QString setting; QString target; };
    // Setting names are trimmed and matched case-insensitively. File entries come first, other COM
    // and LPT names fall back to built-in devices, paths and host:port settings pass through
    // unchanged, and anything else resolves to an empty string.
    const Case cases[] = {
        {QStringLiteral(" com3 "), QStringLiteral("/dev/ttyUSB7@19200")},  // from [端口]
        {QStringLiteral("LPT2"), QStringLiteral("192.168.1.50:9100")},
        {QStringLiteral("LPT1"), QStringLiteral("/dev/usb/lp0")},          // built-in default
        {QStringLiteral("COM7"), QStringLiteral("/dev/ttyACM1")},
        {QStringLiteral("/tmp/receipt.txt"), QStringLiteral("/tmp/receipt.txt")},
        {QStringLiteral("printer.local:9100"), QStringLiteral("printer.local:9100")},
        {QStringLiteral("COM9"), QString()},
        {QStringLiteral("COMx"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.resolve(c.setting), c.target) << c.setting.toStdString();

    // Without a settings file the built-in table still applies.
    EXPECT_EQ(PortTable(IniSettings(dir.filePath(QStringLiteral("missing.ini")))).resolve(QStringLiteral("COM1")),
              QStringLiteral("/dev/ttyS0"));

    // PortNumber reads the digits after COM, so COM12 gives 12. A missing or non-numeric suffix
    // gives nullopt.
    EXPECT_EQ(PortNumber(QStringLiteral("COM3")), 3);
    EXPECT_EQ(PortNumber(QStringLiteral("COM12")), 12);
    EXPECT_EQ(PortNumber(QStringLiteral("COMx")), std::nullopt);
    EXPECT_EQ(PortNumber(QStringLiteral("COM")), std::nullopt);
}

TEST_F(ReceiptTest, APipeWhoseReaderQuitsFailsWithoutEndingTheProgram)
{
    const QString fifo = dir.filePath(QStringLiteral("printer.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The thread opens the read end and closes it at once. The retry loop below catches the short
    // time during which a reader exists.
    std::thread reader([&] { ::close(::open(QFile::encodeName(fifo).constData(), O_RDONLY)); });
    RawPort port;
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i) {  // a pipe without a reader does not open
        opened = port.open(fifo);
        if (!opened)
            QThread::msleep(5);
    }
    reader.join();  // the reader is gone: writing raises SIGPIPE
    ASSERT_TRUE(opened);
    // With the reader gone, write returns false, and SIGPIPE does not end the test process.
    EXPECT_FALSE(port.write("x"));
}
