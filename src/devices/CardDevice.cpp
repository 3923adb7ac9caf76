/*
 * Drives a serial card reader with a line protocol: each command ends in CR, and each answer is
 * one CR-terminated line starting OK or ER. transact sends a command and runs a local event loop
 * until an answer, a port error, the timeout or a cancel from the wait prompt. After a timeout or
 * cancel it sends ESC. The prompt factory, the simulated handler and the last written card share
 * one mutex. Each is copied out under the lock, so hooks run unlocked.
 */
#include "CardDevice.h"
#include <QDebug>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <mutex>

namespace vt {

namespace {

std::mutex g_hookMutex;
CardPromptFactory g_promptFactory;
SimulatedCardHandler g_simHandler;
QByteArray g_lastWritten;

const QString kReadPrompt = QStringLiteral("请刷会员卡……（按Esc键取消）");
const QString kWritePrompt = QStringLiteral("请刷要写入的磁卡……（按Esc键取消）");

// Example: "OK 1234" gives Ok with text "1234", and "ER 5" gives DeviceError with code 5. An ER
// line with no readable number, or any other line, gives code 99.
CardAnswer parseAnswer(const QByteArray &line)
{
    CardAnswer a;
    if (line.startsWith("OK")) {
        a.status = CardStatus::Ok;
        a.text = line.mid(2);
        if (a.text.startsWith(' '))
            a.text.remove(0, 1);
    } else if (line.startsWith("ER")) {
        a.status = CardStatus::DeviceError;
        bool ok = false;
        a.deviceCode = line.mid(2).trimmed().toInt(&ok);
        if (!ok)
            a.deviceCode = 99;
    } else {
        a.status = CardStatus::DeviceError;
        a.deviceCode = 99;
    }
    return a;
}

} // namespace

CardTimeouts &CardTimeoutSettings()
{
    static CardTimeouts t;
    return t;
}

void SetCardPromptFactory(CardPromptFactory factory)
{
    std::lock_guard lock(g_hookMutex);
    g_promptFactory = std::move(factory);
}

void SetSimulatedCardHandler(SimulatedCardHandler handler)
{
    std::lock_guard lock(g_hookMutex);
    g_simHandler = std::move(handler);
}

SerialCardDevice::SerialCardDevice(QString path, int baud)
    : m_path(std::move(path)), m_baud(baud)
{
}

SerialCardDevice::~SerialCardDevice()
{
    close();
}

// Any previous port is closed first. After opening, the port is set to the given baud, 8 data
// bits, no parity, one stop bit and no flow control.
CardStatus SerialCardDevice::open()
{
    close();
    if (m_path.isEmpty())
        return CardStatus::PortError;
    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(m_path);
    if (!sp->open(QIODevice::ReadWrite)) {
        qWarning().noquote() << "card reader" << m_path << sp->errorString();
        return CardStatus::PortError;
    }
    sp->setBaudRate(m_baud);
    sp->setDataBits(QSerialPort::Data8);
    sp->setParity(QSerialPort::NoParity);
    sp->setStopBits(QSerialPort::OneStop);
    sp->setFlowControl(QSerialPort::NoFlowControl);
    m_port = std::move(sp);
    // "ID" serves as a handshake with the shorter answer timeout and no prompt. Any result but Ok
    // closes the port, and all results except PortError become NoAnswer.
    const CardAnswer a = transact("ID", CardTimeoutSettings().answerMs, QString());
    if (a.status == CardStatus::Ok)
        return CardStatus::Ok;
    close();
    return a.status == CardStatus::PortError ? CardStatus::PortError : CardStatus::NoAnswer;
}

CardAnswer SerialCardDevice::read(int track)
{
    return transact("R" + QByteArray::number(track), CardTimeoutSettings().swipeMs,
                    m_showPrompt ? kReadPrompt : QString());
}

CardAnswer SerialCardDevice::write(int track, const QByteArray &card)
{
    // CR ends a command, so CR and LF are removed from the data. Example: track 2 with card
    // "12\r34" is sent as "W21234".
    QByteArray clean = card;
    clean.replace('\r', "").replace('\n', "");
    return transact("W" + QByteArray::number(track) + clean, CardTimeoutSettings().swipeMs,
                    m_showPrompt ? kWritePrompt : QString());
}

void SerialCardDevice::close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

CardAnswer SerialCardDevice::transact(const QByteArray &command, int timeoutMs, const QString &prompt)
{
    CardAnswer answer;
    if (!m_port) {
        answer.status = CardStatus::PortError;
        return answer;
    }
    m_port->readAll();  // a stale answer must not be taken for this one
    m_port->write(command + '\r');

    QEventLoop loop;
    QByteArray buffer;
    bool done = false;
    // Timeout is the result unless something else finishes the wait.
    answer.status = CardStatus::Timeout;
    // The first outcome wins; later calls are ignored.
    auto finish = [&](CardStatus st) {
        if (done)
            return;
        done = true;
        answer.status = st;
        loop.quit();
    };
    // Chunks are gathered until a CR arrives. LFs are dropped, and anything after the CR is
    // discarded.
    QObject::connect(m_port.get(), &QSerialPort::readyRead, &loop, [&] {
        buffer += m_port->readAll();
        const qsizetype cr = buffer.indexOf('\r');
        if (cr >= 0) {
            const CardAnswer parsed = parseAnswer(buffer.left(cr).replace('\n', ""));
            answer = parsed;
            done = true;
            loop.quit();
        }
    });
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, &loop, [&](QSerialPort::SerialPortError e) {
        // A serial TimeoutError is not fatal; the single-shot timer decides when waiting ends.
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
            finish(CardStatus::PortError);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { finish(CardStatus::Timeout); });
    timer.start(timeoutMs);

    std::unique_ptr<CardWaitPrompt> shown;
    if (!prompt.isEmpty()) {
        // The factory is copied under the lock and called outside it. Its cancel callback ends the
        // wait as Cancelled.
        CardPromptFactory factory;
        {
            std::lock_guard lock(g_hookMutex);
            factory = g_promptFactory;
        }
        if (factory)
            shown = factory(prompt, [&] { finish(CardStatus::Cancelled); });
    }
    // The loop is skipped if an outcome already arrived while the prompt was being made.
    if (!done)
        loop.exec();
    // The prompt is destroyed before the answer is returned.
    shown.reset();
    if (answer.status == CardStatus::Timeout || answer.status == CardStatus::Cancelled) {
        // Tell the device to give up the pending command.
        m_port->write("\x1b");
        m_port->waitForBytesWritten(100);
    }
    // The port outlives this call, so this call's handlers are removed from it.
    QObject::disconnect(m_port.get(), nullptr, &loop, nullptr);
    return answer;
}

CardAnswer SimulatedCardDevice::read(int track)
{
    SimulatedCardHandler handler;
    SimulatedCardRequest req;
    {
        std::lock_guard lock(g_hookMutex);
        handler = g_simHandler;
        req.lastWritten = g_lastWritten;
    }
    req.track = track;
    req.timeoutMs = CardTimeoutSettings().swipeMs;
    CardAnswer a;
    a.status = CardStatus::Timeout;
    // Without a handler, a read times out.
    return handler ? handler(req) : a;
}

CardAnswer SimulatedCardDevice::write(int track, const QByteArray &card)
{
    SimulatedCardHandler handler;
    SimulatedCardRequest req;
    {
        std::lock_guard lock(g_hookMutex);
        handler = g_simHandler;
        req.lastWritten = g_lastWritten;
    }
    req.write = true;
    req.track = track;
    req.card = card;
    req.timeoutMs = CardTimeoutSettings().swipeMs;
    CardAnswer a;
    a.status = CardStatus::Timeout;
    if (handler)
        a = handler(req);
    // Only a successful write is remembered, and it is handed to the next request as lastWritten.
    if (a.status == CardStatus::Ok) {
        std::lock_guard lock(g_hookMutex);
        g_lastWritten = card;
    }
    return a;
}

std::unique_ptr<CardDevice> MakeCardDevice(const QString &type, int port, const PortTable &ports)
{
    // The type is compared after trimming. Any other type means a serial reader on "COMn",
    // resolved through ports.
    if (type.trimmed() == kSimulatedCardType)
        return std::make_unique<SimulatedCardDevice>();
    return std::make_unique<SerialCardDevice>(ports.resolve(QStringLiteral("COM%1").arg(port)));
}

} // namespace vt
