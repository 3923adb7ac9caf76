/*
 * Runs the parameter window's device tests on the settings it is given. It prints a test page as
 * raw port bytes or through the system printer backend, pulses the drawer on the printer port, and
 * reads and writes cards through the regular card flows. It also shows a fixed amount on the
 * customer display.
 */
#include "DeviceTests.h"
#include "CustomerDisplay.h"
#include "GbkText.h"
#include "Receipt.h"
#include <QDebug>
#include <QThread>

namespace vt {

QByteArray TestPrintBytes()
{
    const QByteArray crlf("\r\n");
    // Each blank line is a bare LF followed by CRLF.
    const QByteArray lfLine = QByteArray("\n") + crlf;
    QByteArray b = QByteArray("\x1b\x40", 2) + crlf;
    b += lfLine;
    b += ToGbk(kTestPrintHeading) + crlf;
    b += lfLine;
    b += ToGbk(kTestPrintLine) + crlf;
    b += lfLine + lfLine;
    b += lfLine;
    b += lfLine;
    return b;
}

OpResult TestPrint(const DeviceSettings &s)
{
    // The port path writes one prebuilt byte block; the system path draws the same two lines
    // through a ReceiptOutput.
    if (ReceiptPathOf(s) == ReceiptPath::Port) {
        QString error;
        if (!WriteToPort(s, s.小票打印机端口, TestPrintBytes(), &error)) {
            qWarning().noquote() << "print test" << s.小票打印机端口 << error;
            return OpResult::fail(kTestDeviceMissing);
        }
        return OpResult::success();
    }
    const auto backend = SystemPrinters();
    // No backend or an empty printer list gives the driver-install hint instead of the
    // missing-device message.
    if (!backend || backend->printerNames().isEmpty())
        return OpResult::fail(kNoSystemPrinter);
    QString error;
    std::unique_ptr<ReceiptOutput> out = backend->begin(s.小票机编号, s.小票机打印字体, &error);
    if (!out) {
        qWarning().noquote() << "print test, system printer" << s.小票机编号 << error;
        return OpResult::fail(kTestDeviceMissing);
    }
    out->newLine();
    out->text(kTestPrintHeading);
    out->newLine();
    out->text(kTestPrintLine);
    out->newLine();
    out->newLine();
    if (!out->finish(0))  // a line of two blanks, EndPrint
        return OpResult::fail(kTestDeviceMissing);
    return OpResult::success();
}

OpResult TestCashDrawer(const DeviceSettings &s)
{
    QString error;
    if (!WriteToPort(s, s.小票打印机端口, CashDrawerBytes(), &error)) {
        qWarning().noquote() << "drawer test" << s.小票打印机端口 << error;
        return OpResult::fail(kTestDeviceMissing);
    }
    return OpResult::success();
}

CardWriteResult TestWriteCard(const DeviceSettings &s, const QString &card, const AskYesNo &ask)
{
    return WriteMemberCard(s, card, ask);
}

CardReadResult TestReadCard(const DeviceSettings &s, const AskYesNo &ask)
{
    return ReadMagneticCard(s, ask);
}

OpResult TestCustomerDisplay(const DeviceSettings &s)
{
    const auto port = PortNumber(s.顾显端口);
    ApiCom com(s.ports);
    // Unlike ShowOnCustomerDisplay, there is no 是否有顾客显示器 check, an unnumbered port and an open
    // failure share one message, and no indicator is sent.
    if (!port || (com.com_init(*port, s.顾显波特率) & 0xff) == 0)
        return OpResult::fail(kDisplayTestOpenError);
    QThread::msleep(1);
    if ((com.com_send(DisplayAmountBytes(QStringLiteral("88888.88"))) & 0xff) == 0)
        return OpResult::fail(kDisplaySendError);
    QThread::msleep(100);
    com.com_rest();
    return OpResult::success();
}

} // namespace vt
