/*
 * Opens a printer target as a non-blocking descriptor: a TCP socket for "host:port", otherwise a
 * path with an optional "@baud". It then pushes bytes through it and closes it, with each wait
 * bounded by the object's time-outs. open chooses openTcp or openPath, write loops and polls on
 * EAGAIN, and close drains a serial queue or half-closes a socket. Every failure goes through
 * fail, which also releases the descriptor, so after any error isOpen is false and open must
 * succeed again before writing.
 */
#include "RawPort.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <csignal>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vt {

namespace {

// Unlisted rates fall back to B9600; e.g. "@14400" opens at 9600.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

// Milliseconds left of a budget measured from t's start, never negative; with limit 2000 and 2300
// ms elapsed it returns 0, which write treats as expired and a poll takes as "do not wait".
int remainingMs(const QElapsedTimer &t, int limit)
{
    return qMax(0, limit - int(t.elapsed()));
}

// A pipe whose reader went away raises SIGPIPE, which would end the program: hold it
// back while writing and drop it afterwards; the write itself fails with EPIPE.
class SigpipeBlocker {
public:
    // Blocks SIGPIPE for the calling thread only, keeping the previous mask to restore.
    SigpipeBlocker()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeBlocker()
    {
        const timespec zero {};
        // Drains any SIGPIPE left pending while blocked, with a zero wait so it never sleeps;
        // otherwise restoring the mask would deliver it.
        while (sigtimedwait(&m_pipe, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_pipe;
    sigset_t m_old;
};

} // namespace

RawPort::~RawPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Stores the message, closes the descriptor and returns false, so each error path can be a single
// return fail(...).
bool RawPort::fail(const QString &what)
{
    m_error = what;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return false;
}

bool RawPort::open(const QString &target)
{
    m_error.clear();
    const QString t = target.trimmed();
    if (t.isEmpty())
        return fail(QStringLiteral("no port"));
    static const QRegularExpression hostPort(QStringLiteral("^([A-Za-z0-9.\\-]+):([0-9]{1,5})$"));
    const auto hp = hostPort.match(t);
    if (hp.hasMatch() && !t.contains(QLatin1Char('/')))
        return openTcp(hp.captured(1), hp.captured(2).toInt());
    // e.g. /dev/ttyUSB0@19200 opens /dev/ttyUSB0 at 19200.
    static const QRegularExpression withBaud(QStringLiteral("^(.*)@([0-9]+)$"));
    const auto wb = withBaud.match(t);
    if (wb.hasMatch())
        return openPath(wb.captured(1), wb.captured(2).toInt());
    return openPath(t, 9600);
}

bool RawPort::openPath(const QString &path, int baud)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    const bool exists = ::stat(p.constData(), &st) == 0;
    // O_NONBLOCK keeps open from hanging on a device that is off; write later polls when the
    // device cannot take more.
    int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // A missing device must fail, not turn into a file under /dev.
    if (!exists && !path.startsWith(QStringLiteral("/dev/")))
        flags |= O_CREAT;
    // New and regular files are appended to, so each receipt goes after earlier ones.
    if (!exists || S_ISREG(st.st_mode))
        flags |= O_APPEND;
    m_fd = ::open(p.constData(), flags, 0644);
    if (m_fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_socket = false;
    // Only a terminal gets line settings; other devices and files are written as they are.
    m_tty = ::isatty(m_fd);
    if (m_tty) {
        termios tio {};
        if (::tcgetattr(m_fd, &tio) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        ::cfmakeraw(&tio);  // bytes go out as written: no LF → CR LF
        tio.c_cflag |= CLOCAL | CREAD;
        // With cfmakeraw's 8 data bits, clearing CSTOPB and PARENB gives 8N1; CLOCAL ignores the
        // modem control lines.
        tio.c_cflag &= ~(CSTOPB | PARENB);
        ::cfsetispeed(&tio, speedFor(baud));
        ::cfsetospeed(&tio, speedFor(baud));
        if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}

bool RawPort::openTcp(const QString &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service-name lookup happens.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *res = nullptr;
    const QByteArray h = host.toLatin1();
    const QByteArray s = QByteArray::number(port);
    if (::getaddrinfo(h.constData(), s.constData(), &hints, &res) != 0 || !res)
        return fail(QStringLiteral("unknown host %1").arg(host));
    // One timer spans every resolved address, so connectTimeoutMs is the total: if the first
    // address uses all 1500 ms, the next one gets a poll of 0.
    QElapsedTimer timer;
    timer.start();
    for (addrinfo *ai = res; ai; ai = ai->ai_next) {
        m_fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (m_fd < 0)
            continue;
        int rc = ::connect(m_fd, ai->ai_addr, ai->ai_addrlen);
        // A non-blocking connect normally reports EINPROGRESS; it counts as connected only if the
        // socket becomes writable in the remaining time and SO_ERROR is 0.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd {m_fd, POLLOUT, 0};
            rc = -1;
            if (::poll(&pfd, 1, remainingMs(timer, connectTimeoutMs)) == 1) {
                int err = 0;
                socklen_t len = sizeof err;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                    rc = 0;
            }
        }
        // Covers both an immediate connect and a finished pending one; res is freed on this exit
        // and after the loop.
        if (rc == 0) {
            ::freeaddrinfo(res);
            m_socket = true;
            m_tty = false;
            return true;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    ::freeaddrinfo(res);
    return fail(QStringLiteral("cannot connect to %1:%2").arg(host).arg(port));
}

bool RawPort::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return fail(QStringLiteral("not open"));
    const SigpipeBlocker noSigpipe;
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Sockets use send with MSG_NOSIGNAL; other descriptors rely on the SigpipeBlocker.
        const ssize_t n = m_socket
            ? ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL)
            : ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is handled like EAGAIN and falls through to polling.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        pollfd pfd {m_fd, POLLOUT, 0};
        const int left = remainingMs(timer, ioTimeoutMs);
        // POLLERR or POLLHUP means the device or peer is gone, so waiting longer would not help.
        if (left == 0 || ::poll(&pfd, 1, left) <= 0 || (pfd.revents & (POLLERR | POLLHUP)))
            return fail(QStringLiteral("time-out writing"));
    }
    return true;
}

bool RawPort::close()
{
    if (m_fd < 0)
        return false;
    bool ok = true;
    if (m_tty) {
        // A serial printer held by flow control would make close() wait up to half a
        // minute for the queue to drain: wait here within our own limit instead.
        QElapsedTimer timer;
        timer.start();
        int queued = 0;
        // TIOCOUTQ reports the bytes still queued. It is checked every 5 ms until zero or
        // ioTimeoutMs, then the queue is discarded so that ::close returns promptly.
        while (::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
            if (timer.elapsed() >= ioTimeoutMs) {
                ::tcflush(m_fd, TCOFLUSH);
                m_error = QStringLiteral("time-out sending");
                ok = false;
                break;
            }
            ::usleep(5000);
        }
    } else if (m_socket) {
        ::shutdown(m_fd, SHUT_WR);
    }
    // A close error is recorded only when draining has not already failed, so the first reason is
    // kept.
    if (::close(m_fd) != 0 && ok) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    m_fd = -1;
    return ok;
}

bool WriteRawPort(const QString &target, const QByteArray &bytes, QString *error)
{
    RawPort port;
    // Short-circuits, so errorString holds the reason of the first step that failed.
    const bool ok = port.open(target) && port.write(bytes) && port.close();
    if (!ok && error)
        *error = port.errorString();
    return ok;
}

} // namespace vt
