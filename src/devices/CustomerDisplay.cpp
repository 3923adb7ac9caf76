/*
 * Drives the customer display over a serial port. ApiCom wraps one QSerialPort behind
 * int-returning calls. ShowOnCustomerDisplay opens it for each update, sends the amount and then
 * the indicator, and releases it, so nothing stays open between updates.
 */
#include "CustomerDisplay.h"
#include <QDebug>
#include <QSerialPort>
#include <QThread>

namespace vt {

namespace {
constexpr int kSendTimeoutMs = 500;
}

ApiCom::ApiCom(PortTable ports)
    : m_ports(std::move(ports))
{
}

ApiCom::~ApiCom()
{
    // Destruction releases the port, so an early return in a caller never leaves the device held.
    com_rest();
}

int ApiCom::com_init(int port, int baud)
{
    // A second init first drops any port already held.
    com_rest();
    const QString path = m_ports.resolve(QStringLiteral("COM%1").arg(port));
    if (path.isEmpty())
        return 0;
    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(path);
    if (!sp->open(QIODevice::ReadWrite)) {
        qWarning().noquote() << "customer display" << path << sp->errorString();
        return 0;
    }
    // On a failed setting, sp goes out of scope here, so m_port stays empty and com_send returns
    // 0.
    if (!sp->setBaudRate(baud) || !sp->setDataBits(QSerialPort::Data8) || !sp->setParity(QSerialPort::NoParity)
        || !sp->setStopBits(QSerialPort::OneStop) || !sp->setFlowControl(QSerialPort::NoFlowControl))
        return 0;
    m_port = std::move(sp);
    return 1;
}

int ApiCom::com_send(const QByteArray &bytes)
{
    if (!m_port)
        return 0;
    if (m_port->write(bytes) != bytes.size())
        return 0;
    // write only queues the bytes. This loop drains the buffer, each wait bounded by 500 ms, and
    // returns 0 if the device stops taking bytes.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(kSendTimeoutMs))
            return 0;
    }
    return 1;
}

int ApiCom::com_rest()
{
    if (!m_port)
        return 0;
    m_port->close();
    m_port.reset();
    return 1;
}

QByteArray DisplayAmountBytes(const QString &amountText)
{
    return QByteArray("\x1bQA") + amountText.toLatin1() + '\r';
}

QByteArray DisplayIndicatorBytes(int code)
{
    return QByteArray("\x1bs") + QByteArray::number(code);
}

OpResult ShowOnCustomerDisplay(const DeviceSettings &s, int indicatorCode, Money amount)
{
    if (!s.是否有顾客显示器)
        return OpResult::success();
    const QString amountText = amount.toString();
    const auto port = PortNumber(s.顾显端口);
    if (!port)
        return OpResult::fail(kDisplayPortInvalid);
    ApiCom com(s.ports);
    // Only the lowest byte of the result counts. The empty message makes an open failure silent,
    // unlike the send failure below.
    if ((com.com_init(*port, s.顾显波特率) & 0xff) == 0)
        return OpResult::fail(QString());
    QThread::msleep(1);
    if ((com.com_send(DisplayAmountBytes(amountText)) & 0xff) == 0)
        return OpResult::fail(kDisplaySendError);  // the port is released anyway: a held port would block the next update
    QThread::msleep(1);
    com.com_send(DisplayIndicatorBytes(indicatorCode));
    QThread::msleep(100);
    com.com_rest();
    return OpResult::success();
}

} // namespace vt
