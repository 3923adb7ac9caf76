/*
 * Polls a serial ID card reader with two timers. The repeating timer sends a poll and watches a
 * running count of received bytes. Once a card's worth has arrived, the single-shot pause lets the
 * rest land, then deliver reads the buffer and resumes polling.
 */
#include "IdCardReader.h"
#include <QDebug>
#include <QSerialPort>

namespace vt {

IdCardReader::IdCardReader(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &IdCardReader::onTick);
    m_pause.setSingleShot(true);
    m_pause.setInterval(kIntervalMs);
    connect(&m_pause, &QTimer::timeout, this, &IdCardReader::deliver);
}

IdCardReader::~IdCardReader()
{
    m_timer.stop();
    m_pause.stop();
    if (m_port)
        m_port->close();
}

OpResult IdCardReader::start(const QString &portName, int baud, const PortTable &ports)
{
    // Restarting drops any open port first. On failure sp is discarded, so isActive stays false.
    stop();
    const QString path = ports.resolve(portName);
    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(path);
    if (path.isEmpty() || !sp->open(QIODevice::ReadWrite) || !sp->setBaudRate(baud)
        || !sp->setDataBits(QSerialPort::Data8) || !sp->setParity(QSerialPort::NoParity)
        || !sp->setStopBits(QSerialPort::OneStop) || !sp->setFlowControl(QSerialPort::NoFlowControl)) {
        qWarning().noquote() << "ID card reader" << portName << path << sp->errorString();
        return OpResult::fail(kIdReaderOpenError);
    }
    m_port = std::move(sp);
    connect(m_port.get(), &QSerialPort::readyRead, this, &IdCardReader::onReadyRead);
    m_counter = 0;
    m_seen = 0;
    m_timer.start();
    emit activeChanged(true);
    return OpResult::success();
}

void IdCardReader::stop()
{
    const bool was = isActive();
    m_timer.stop();
    m_pause.stop();
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
    m_counter = 0;
    m_seen = 0;
    if (was)
        emit activeChanged(false);
}

bool IdCardReader::isActive() const
{
    return m_port != nullptr;
}

void IdCardReader::onReadyRead()
{
    const qint64 now = m_port->bytesAvailable();
    // Counts only new bytes: a buffer of 3 and then 9 adds 3 and then 6, giving 9.
    m_counter += int(now - m_seen);
    m_seen = now;
}

void IdCardReader::onTick()
{
    if (!m_port)
        return;
    // Eight or more counted bytes switch from polling to the pause.
    if (m_counter > kCardLength - 1) {
        m_counter = 0;
        // Polling rests while the rest of the card text arrives; nothing blocks meanwhile.
        m_timer.stop();
        m_pause.start();
        return;
    }
    m_port->write("B");
}

void IdCardReader::deliver()
{
    if (!m_port)
        return;
    const QByteArray got = m_port->read(1024);
    // Bytes left past the 1024 read become the new baseline, so they are not counted again as new.
    m_seen = m_port->bytesAvailable();
    m_counter = 0;
    m_timer.start();
    const QString text = QString::fromLatin1(got.left(kCardLength)).trimmed();
    // An answer that is all blanks emits nothing.
    if (!text.isEmpty())
        emit cardRead(text);
}

} // namespace vt
