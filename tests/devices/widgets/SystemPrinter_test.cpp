/*
 * Checks that receipts and test prints sent to the system printer come out as a PDF, with
 * SystemPrinterReceiptBackend recording each drawn line's text, position and page. It also checks
 * that card-reader prompts shown as modal windows can be cancelled or answered with key presses.
 * Tests install printer backends and prompt hooks through global setters, and the fixture's
 * TearDown clears each of them so nothing carries into the next test. whenModalShows has to be
 * armed before the blocking call, because that call does not return until its window has been
 * answered.
 */
#include "devices/DeviceTests.h"
#include "devices/GbkText.h"
#include "devices/MagneticCard.h"
#include "devices/MemberCardReader.h"
#include "devices/Receipt.h"
#include "devices/widgets/DeviceUi.h"
#include "devices/widgets/SystemPrinter.h"
#include "../DeviceTestSupport.h"
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Reads up to n bytes from the start of the file; a file that cannot be opened yields an empty
// array, so a missing PDF fails the "%PDF-" comparison instead of erroring.
QByteArray fileHead(const QString &path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Presses keys in whatever modal window the device layer shows next.
void whenModalShows(std::function<void(QWidget *)> act)
{
    // Parented to qApp so it outlives this function and keeps polling while the caller is blocked
    // in the call that shows the window; it deletes itself once it has acted.
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            // Stopped before act runs, so if act's key clicks let more events through, the same
            // window is not handled a second time; deleteLater is used because this runs inside
            // the timer's own timeout.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

class DeviceWindowTest : public ::testing::Test {
protected:
    // Resets every global hook a test may set, so a backend, prompt factory, simulated handler or
    // yes/no callback never reaches a later test.
    void TearDown() override
    {
        SetSystemPrinterBackend(nullptr);
        SetCardPromptFactory(nullptr);
        SetSimulatedCardHandler(nullptr);
        DeviceUi().askYesNo = {};
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DeviceWindowTest, SystemPrinterReceiptGoesToPdfLineByLine)
{
    const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
    auto backend = std::make_shared<SystemPrinterReceiptBackend>(pdf);
    SetSystemPrinterBackend(backend);
    DeviceSettings s;
    s.是否有小票机 = true;
    s.小票机类型 = QStringLiteral("普通打印机");
    s.小票打印份数 = 1;
    s.小票机走纸行数 = 2;
    s.小票机打印字体 = 12;
    s.小票标题1 = QStringLiteral("维拓超市");
    s.小票脚注2 = QStringLiteral("谢谢惠顾");
    ReceiptBody body;
    body.cell(CutText(QStringLiteral("卡号:A0001"), 19)).line(QStringLiteral("姓名:张三"));

    ASSERT_TRUE(PrintReceipt(s, body).ok);

    EXPECT_EQ(fileHead(pdf, 5), QByteArray("%PDF-"));
    EXPECT_GT(QFile(pdf).size(), 1000);
    ASSERT_EQ(backend->documents.size(), 1);
    // documents holds one list per printed document; its Drawn items give each line's text and
    // drawing position in order.
    const QList<SystemPrinter::Drawn> d = backend->documents.first();
    QStringList texts;
    for (const auto &t : d)
        texts << t.text;
    const QString dashes32(32, QLatin1Char('-'));
    EXPECT_EQ(texts, (QStringList{CenterText(QStringLiteral("维拓超市"), 32), dashes32,  // rule: n = 32, n + 2 > 32
                                  CutText(QStringLiteral("卡号:A0001"), 19), QStringLiteral("姓名:张三"), dashes32,
                                  CenterText(QStringLiteral("谢谢惠顾"), 32), QStringLiteral("  ")}));

    // A cell and its line share y; the line starts 19 columns (half a "我" each) further.
    const int x0 = d.at(0).x;
    const int cw = 2 * x0;  // x starts at half a character width
    EXPECT_EQ(d.at(2).y, d.at(3).y);
    // Example: if x0 is 6, a character is 12 wide, so the line sits 19 × 12 / 2 = 114 further
    // right; the tolerance of 1 absorbs integer rounding.
    EXPECT_NEAR(d.at(3).x - d.at(2).x, 19 * cw / 2, 1);
    // step is the advance of one line; the title, rule and cell lines follow each other by exactly
    // that amount.
    const int step = d.at(1).y - d.at(0).y;
    EXPECT_GT(step, 0);
    EXPECT_EQ(d.at(2).y - d.at(1).y, step);
    // Two feed lines before the final line of two blanks.
    EXPECT_EQ(d.at(6).y - d.at(5).y, 3 * step);
}

TEST_F(DeviceWindowTest, PageLinesStartANewPage)
{
    SystemPrinter p;
    p.pdfFile = dir.filePath(QStringLiteral("pages.pdf"));
    p.Prt_PageLines = 3;
    p.Prt_BlankLinesForEnter = -5;  // negative becomes 1
    ASSERT_TRUE(p.BeginPrint());
    for (int i = 0; i < 4; ++i)
        p.PrintLine(QStringLiteral("L%1").arg(i));
    ASSERT_TRUE(p.EndPrint(false));
    QList<int> pages;
    for (const auto &t : p.drawn())
        pages << t.page;
    // Counter 0: 0 + 1 + 1 < 3; counter 1: 1 + 1 + 1 >= 3 → break after the second line.
    EXPECT_EQ(pages, (QList<int>{1, 1, 2, 2}));
    // The first line on page 2 is drawn at the same height as the first line on page 1, so y
    // restarts with each page.
    EXPECT_EQ(p.drawn().at(2).y, p.drawn().at(0).y);
    EXPECT_FALSE(p.isPrinting());
}

TEST_F(DeviceWindowTest, PrintTestOnTheSystemPrinter)
{
    const QString pdf = dir.filePath(QStringLiteral("test.pdf"));
    auto backend = std::make_shared<SystemPrinterReceiptBackend>(pdf);
    SetSystemPrinterBackend(backend);
    DeviceSettings s;
    s.小票机类型 = QStringLiteral("普通打印机");
    ASSERT_TRUE(TestPrint(s).ok);
    EXPECT_EQ(fileHead(pdf, 5), QByteArray("%PDF-"));
    ASSERT_EQ(backend->documents.size(), 1);
    QStringList texts;
    for (const auto &t : backend->documents.first())
        texts << t.text;
    // A test print is just the heading and the test line, followed by the same closing line of two
    // blanks that ends a receipt.
    EXPECT_EQ(texts, (QStringList{kTestPrintHeading, kTestPrintLine, QStringLiteral("  ")}));
}

TEST_F(DeviceWindowTest, EscOnTheCardPromptCancelsTheWait)
{
    vt::test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    vt::test::FakeCardDevice device(pty, [](const QByteArray &cmd) -> QByteArray {
        return cmd == "ID" ? QByteArray("OK") : QByteArray();  // no card is ever swiped
    });
    installDeviceUi();
    // CardTimeoutSettings() returns shared settings that can be assigned, so the swipe timeout is
    // raised for this test and put back straight after the call.
    const CardTimeouts saved = CardTimeoutSettings();
    CardTimeoutSettings().swipeMs = 10000;
    DeviceSettings s;
    s.是否有磁卡读写器 = true;
    s.磁卡读写器类型 = QStringLiteral("HCE302");
    s.磁卡读写器端口 = QStringLiteral("COM1");
    // The configured port name COM1 is mapped to the pseudo-terminal, so the reader talks to the
    // fake device.
    s.ports.set(QStringLiteral("COM1"), pty.slavePath());

    QString prompt;
    whenModalShows([&](QWidget *w) {
        prompt = w->windowTitle();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QElapsedTimer t;
    t.start();
    const CardReadResult r = ReadMagneticCard(s, {});
    CardTimeoutSettings() = saved;
    // With a 10 s swipe timeout, finishing in under 5 s shows that Esc ended the wait, not the
    // timeout.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(prompt, QStringLiteral("磁卡读写器"));
    EXPECT_EQ(r.message, kCardReadWriteError);
    EXPECT_FALSE(r.setField);
    // The device saw the identify command, then the read command, then what the reader sends on
    // cancelling, in that order.
    EXPECT_EQ(device.commands(3), (std::vector<QByteArray>{"ID", "R2", "<ESC>"}));
}

TEST_F(DeviceWindowTest, SimulatedReaderDialogTakesATypedCard)
{
    installDeviceUi();
    DeviceSettings s;
    s.是否有磁卡读写器 = true;
    s.磁卡读写器类型 = kSimulatedCardType;
    s.磁卡读写器端口 = QStringLiteral("COM1");
    MemberCardReader reader;
    reader.setSettings(s);
    QList<QPair<QString, bool>> texts;
    QObject::connect(&reader, &MemberCardReader::cardText, [&](const QString &t, bool look) { texts << qMakePair(t, look); });

    whenModalShows([](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        // ASSERT_NE here only returns from the lambda; the test then fails because no card text
        // arrives.
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("VIP0007"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    reader.trigger();
    // The typed text arrives exactly once through cardText, with the second argument true.
    EXPECT_EQ(texts, (QList<QPair<QString, bool>>{qMakePair(QStringLiteral("VIP0007"), true)}));
}
