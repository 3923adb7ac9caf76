#pragma once
#include <QByteArray>
#include <QString>

namespace vt {

// A write-only byte stream to a receipt printer: a device path (/dev/usb/lp0, a serial
// port), a file (created if missing, written at its end, never under /dev) or a network
// printer "host:port" (raw TCP, usually port 9100).
//
// Nothing here waits without a limit: devices are opened non-blocking, a network printer
// gets `connectTimeoutMs` to accept, and all bytes must leave within `ioTimeoutMs`, so a
// printer that is off or stuck costs the window at most those times.
//
// A serial port is set raw, 8N1, at 9600 baud unless the path says otherwise
// ("/dev/ttyUSB0@19200").
class RawPort {
public:
    RawPort() = default;
    ~RawPort();
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool open(const QString &target);
    bool write(const QByteArray &bytes);
    // Waits (within the limit) until a serial port has sent everything, then closes.
    bool close();
    bool isOpen() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

    int connectTimeoutMs = 1500;
    int ioTimeoutMs = 2000;

private:
    bool openPath(const QString &path, int baud);
    bool openTcp(const QString &host, int port);
    bool fail(const QString &what);

    int m_fd = -1;
    bool m_socket = false;
    bool m_tty = false;
    QString m_error;
};

// Opens `target`, writes the bytes and closes; false (with the reason in `error`) on any
// failure. An empty target fails.
bool WriteRawPort(const QString &target, const QByteArray &bytes, QString *error = nullptr);

} // namespace vt
