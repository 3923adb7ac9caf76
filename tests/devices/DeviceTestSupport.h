#pragma once
// Pseudo-terminals as devices, a TCP sink as a network printer, and an event loop for
// the device tests.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vt::test {

inline void ensureCoreApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until `done` holds or `ms` have passed.
inline bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

// A pseudo-terminal pair: the program opens slavePath() as its device; the test reads
// and writes the device side through the master.
class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        termios tio {};
        cfmakeraw(&tio);
        if (::openpty(&m_master, &m_slave, name, &tio, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    QString slavePath() const { return m_path; }
    int master() const { return m_master; }

    // Everything the program wrote, collected until nothing more comes for `quietMs`.
    QByteArray readAll(int quietMs = 150, int maxMs = 3000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < maxMs) {
            pollfd p {m_master, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
    void send(const QByteArray &bytes) { (void)!::write(m_master, bytes.constData(), size_t(bytes.size())); }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

// A card reader/writer speaking our line protocol on the device side of a pty: each
// command line (CR-terminated) is recorded and answered by `respond` (no answer when it
// returns an empty array). A lone ESC is recorded as "<ESC>".
class FakeCardDevice {
public:
    using Responder = std::function<QByteArray(const QByteArray &command)>;
    FakeCardDevice(PtyPair &pty, Responder respond)
        : m_fd(pty.master()), m_respond(std::move(respond)), m_thread([this] { run(); }) {}
    ~FakeCardDevice()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<QByteArray> commands()
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // The commands once at least `count` have arrived (the device reads on its own thread,
    // so the last bytes written may still be on their way); gives up after two seconds.
    std::vector<QByteArray> commands(std::size_t count)
    {
        for (int i = 0; i < 200 && commands().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return commands();
    }

private:
    void run()
    {
        QByteArray buf;
        while (!m_stop) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char c[256];
            const ssize_t n = ::read(m_fd, c, sizeof c);
            if (n <= 0)
                continue;
            buf.append(c, int(n));
            for (;;) {
                if (buf.startsWith('\x1b')) {
                    record("<ESC>");
                    buf.remove(0, 1);
                    continue;
                }
                const qsizetype cr = buf.indexOf('\r');
                if (cr < 0)
                    break;
                const QByteArray cmd = buf.left(cr);
                buf.remove(0, cr + 1);
                record(cmd);
                const QByteArray answer = m_respond(cmd);
                if (!answer.isEmpty()) {
                    const QByteArray line = answer + '\r';
                    (void)!::write(m_fd, line.constData(), size_t(line.size()));
                }
            }
        }
    }
    void record(const QByteArray &cmd)
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(cmd);
    }

    int m_fd;
    Responder m_respond;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::vector<QByteArray> m_commands;
    std::thread m_thread;
};

// A network printer: accepts one connection on 127.0.0.1 and keeps what it receives.
class TcpSink {
public:
    TcpSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            pollfd p {m_listen, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            const int c = ::accept(m_listen, nullptr, nullptr);
            char buf[4096];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) {
                std::lock_guard lock(m_mutex);
                m_data.append(buf, int(n));
            }
            ::close(c);
        });
    }
    ~TcpSink()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    QByteArray received()
    {
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_data;
    }

private:
    int m_listen = -1;
    int m_port = 0;
    std::mutex m_mutex;
    QByteArray m_data;
    std::thread m_thread;
};

} // namespace vt::test
