#pragma once
#include "DeviceSettings.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include <QByteArray>
#include <memory>

class QSerialPort;

namespace vt {

inline const QString kDisplayPortInvalid = QStringLiteral("端口设置有误");
inline const QString kDisplaySendError = QStringLiteral("数据发送错误");
inline const QString kDisplayTestOpenError = QStringLiteral("该端口打开错误,请您选择其它端口");

// Indicator codes lit with the amount.
inline constexpr int kDisplayLineAmount = 1;   // a line was added to a ticket
inline constexpr int kDisplayTicketTotal = 4;  // settlement starts

// The customer display driver: the calls of the display library (a result counts as
// success when its lowest byte is non-zero) on a serial port "COM<n>" looked up in the
// port table, 8 data bits, no parity, 1 stop bit, no handshake.
class ApiCom {
public:
    explicit ApiCom(PortTable ports);
    ~ApiCom();
    int com_init(int port, int baud);
    int com_send(const QByteArray &bytes);
    int com_rest();

private:
    PortTable m_ports;
    std::unique_ptr<QSerialPort> m_port;
};

// ESC "QA" amount CR, and ESC "s" code.
QByteArray DisplayAmountBytes(const QString &amountText);
QByteArray DisplayIndicatorBytes(int code);

// Shows an amount with one lit indicator, when "是否有顾客显示器" is on. Fails with
// "端口设置有误" for a port setting without a number, silently when the port does not open,
// with "数据发送错误" when the amount cannot be sent. Blocks about 100 ms.
OpResult ShowOnCustomerDisplay(const DeviceSettings &s, int indicatorCode, Money amount);

} // namespace vt
