#pragma once
#include "DeviceSettings.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSerialPort;

namespace vt {

// One magnetic card reader/writer as the drivers see it. Two kinds: a serial device
// speaking our line protocol (docs/devices.md), and a simulated device for trying the
// flow without hardware ("磁卡读写器类型" = "模拟").
//
// Waiting for a swipe runs a local event loop, so the window keeps painting; the window
// library shows a prompt meanwhile, and Esc on it cancels the wait.

enum class CardStatus { Ok, PortError, NoAnswer, DeviceError, Timeout, Cancelled };

struct CardAnswer {
    CardStatus status = CardStatus::NoAnswer;
    QByteArray text;     // the card text of a read, as the device sent it
    int deviceCode = 0;  // n of the device's "ER n"
};

struct CardTimeouts {
    int answerMs = 1000;   // the device's answer to "ID"
    int swipeMs = 20000;   // a card swiped after "R" or "W"
};
CardTimeouts &CardTimeoutSettings();

class CardDevice {
public:
    virtual ~CardDevice() = default;
    virtual CardStatus open() = 0;
    virtual CardAnswer read(int track) = 0;
    virtual CardAnswer write(int track, const QByteArray &card) = 0;
    virtual void close() = 0;
    void setShowPrompt(bool on) { m_showPrompt = on; }

protected:
    bool m_showPrompt = false;
};

// The prompt shown while a device waits for a card; destroying it hides it.
class CardWaitPrompt {
public:
    virtual ~CardWaitPrompt() = default;
};
using CardPromptFactory = std::function<std::unique_ptr<CardWaitPrompt>(const QString &text, std::function<void()> cancel)>;
void SetCardPromptFactory(CardPromptFactory factory);

// The simulated device asks this handler for each swipe (the window library shows a small
// dialog; tests answer directly). Without a handler every swipe times out.
struct SimulatedCardRequest {
    bool write = false;
    int track = 2;
    QByteArray card;         // the card number to write
    QByteArray lastWritten;  // the last number written in this session (offered on a read)
    int timeoutMs = 0;
};
using SimulatedCardHandler = std::function<CardAnswer(const SimulatedCardRequest &)>;
void SetSimulatedCardHandler(SimulatedCardHandler handler);

class SerialCardDevice : public CardDevice {
public:
    explicit SerialCardDevice(QString path, int baud = 9600);
    ~SerialCardDevice() override;
    CardStatus open() override;
    CardAnswer read(int track) override;
    CardAnswer write(int track, const QByteArray &card) override;
    void close() override;

private:
    CardAnswer transact(const QByteArray &command, int timeoutMs, const QString &prompt);
    QString m_path;
    int m_baud;
    std::unique_ptr<QSerialPort> m_port;
};

class SimulatedCardDevice : public CardDevice {
public:
    CardStatus open() override { return CardStatus::Ok; }
    CardAnswer read(int track) override;
    CardAnswer write(int track, const QByteArray &card) override;
    void close() override {}
};

// "模拟" gives the simulated device; anything else the serial device at "COM<port>" of the
// port table.
std::unique_ptr<CardDevice> MakeCardDevice(const QString &type, int port, const PortTable &ports);

inline const QString kSimulatedCardType = QStringLiteral("模拟");

} // namespace vt
