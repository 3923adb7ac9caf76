#pragma once
#include "DeviceSettings.h"
#include "framework/OpResult.h"
#include <QObject>
#include <QTimer>
#include <memory>

class QSerialPort;

namespace vt {

inline const QString kIdReaderOpenError =
    QStringLiteral("打开端口失败，找不到对应的设备，请您检查一下设备是否连接或是端口和波特率的设置是否有误");

// The ID card reader on a serial port, polled while started: every 300 ms it is sent
// "B" until at least 8 characters have come back; then, after a 300 ms pause that lets
// the rest arrive, up to 1024 received characters are read and the first 8, trimmed,
// are the card text. Polling goes on until stop().
class IdCardReader : public QObject {
    Q_OBJECT
public:
    explicit IdCardReader(QObject *parent = nullptr);
    ~IdCardReader() override;

    // Opens `portName` (through the port table) at `baud`, 8N1, no handshake, and starts
    // polling. On failure the message above and polling stays off.
    OpResult start(const QString &portName, int baud, const PortTable &ports);
    OpResult start(const DeviceSettings &s) { return start(s.ID卡读卡器端口, s.ID卡读卡器波特率, s.ports); }
    void stop();
    bool isActive() const;

    static constexpr int kIntervalMs = 300;
    static constexpr int kCardLength = 8;

signals:
    void cardRead(const QString &text);
    void activeChanged(bool active);

private:
    void onTick();
    void onReadyRead();
    void deliver();

    std::unique_ptr<QSerialPort> m_port;
    QTimer m_timer;
    QTimer m_pause;
    int m_counter = 0;
    qint64 m_seen = 0;  // bytes already counted in the port's buffer
};

} // namespace vt
