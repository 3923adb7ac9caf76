/*
 * Runs the relay behind DelayProxy. The constructor binds a loopback listener on a port the system
 * picks. An acceptor thread pairs each accepted client with a new connection to the database
 * server and gives the pair a relay thread of its own. Each relay copies bytes both ways, sleeping
 * the set delay before the first chunk the client sends after the server last answered, and
 * counting that chunk as a round trip. One pipe is the stop signal every poll loop watches; the
 * destructor writes to it and joins all threads before closing descriptors.
 */
#include "DelayProxy.h"
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vt::bench {

namespace {

// Relay threads stay in the vector until the destructor joins them, so this caps connections
// accepted over the object's whole life, not only those open at once; a client past it is closed
// straight away.
constexpr int kMaxConnections = 16;

// Prints the system error for `what` and aborts; used where the relay cannot be set up at all.
[[noreturn]] void die(const char *what)
{
    std::perror(what);
    std::abort();
}

// Tries each address getaddrinfo returns in turn and keeps the first that connects; returns -1
// when lookup fails or no address connects. Nagle's delay is turned off on the result so small
// protocol messages leave at once and only the set delay is added.
int connectTo(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        return -1;
    int fd = -1;
    for (addrinfo *a = res; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// send may write less than asked, so this loops until all n bytes are out or the peer is gone;
// MSG_NOSIGNAL turns a closed peer into a false return instead of SIGPIPE.
bool sendAll(int fd, const char *p, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}

} // namespace

// The stop pipe's read end is polled by the acceptor and every relay; one byte written wakes all
// of them, since nothing reads it away. mutex guards relays as the acceptor appends to it.
struct DelayProxy::Impl {
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    std::string host;
    int serverPort = 0;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> relays;
};

DelayProxy::DelayProxy(const std::string &serverHost, int serverPort, int delayUs)
    : m_impl(std::make_unique<Impl>()), m_delayUs(delayUs)
{
    m_impl->host = serverHost;
    m_impl->serverPort = serverPort;
    if (pipe(m_impl->stopPipe) != 0)
        die("pipe");
    m_impl->listenFd = socket(AF_INET, SOCK_STREAM, 0);
    if (m_impl->listenFd < 0)
        die("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads back which one for port().
    addr.sin_port = 0;
    if (bind(m_impl->listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(m_impl->listenFd, 8) != 0)
        die("bind");
    socklen_t len = sizeof addr;
    getsockname(m_impl->listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);

    m_impl->acceptor = std::thread([this] {
        Impl &d = *m_impl;
        for (;;) {
            pollfd p[2] = {{d.listenFd, POLLIN, 0}, {d.stopPipe[0], POLLIN, 0}};
            // Stop wins over a waiting client: once the stop byte is there the acceptor returns
            // without accepting.
            if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN))
                return;
            const int client = accept(d.listenFd, nullptr, nullptr);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(d.mutex);
            // The server side is connected before the client is served; if the cap is reached or
            // the server cannot be reached, the client is closed and sees a dropped connection
            // rather than a hang.
            const int server = d.relays.size() < size_t(kMaxConnections) ? connectTo(d.host, d.serverPort) : -1;
            if (server < 0) {
                close(client);
                continue;
            }
            int one = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            d.relays.emplace_back([this, client, server] {
                Impl &d = *m_impl;
                char buf[65536];
                bool clientTurn = true;   // the next client bytes start a new request
                for (;;) {
                    // POLLHUP and POLLERR are treated as readable below so that recv reports the
                    // close or error and the loop ends.
                    pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {d.stopPipe[0], POLLIN, 0}};
                    if (poll(p, 3, -1) < 0 || (p[2].revents & POLLIN))
                        break;
                    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                        const ssize_t n = recv(client, buf, sizeof buf, 0);
                        if (n <= 0)
                            break;
                        // Only the first chunk of a client burst is delayed and counted: a query
                        // that arrives in two recv chunks before any reply costs one delay, not
                        // two.
                        if (clientTurn) {
                            m_roundTrips.fetch_add(1);
                            clientTurn = false;
                            if (const int us = m_delayUs.load(); us > 0)
                                std::this_thread::sleep_for(std::chrono::microseconds(us));
                        }
                        if (!sendAll(server, buf, n))
                            break;
                    }
                    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                        const ssize_t n = recv(server, buf, sizeof buf, 0);
                        if (n <= 0)
                            break;
                        // Any reply from the server ends the client's turn, so the next client
                        // bytes start a new round trip.
                        clientTurn = true;
                        if (!sendAll(client, buf, n))
                            break;
                    }
                }
                // A close or error on either side, or stop, ends the relay; both sockets are
                // closed together so the other end sees it too.
                close(client);
                close(server);
            });
        }
    });
}

DelayProxy::~DelayProxy()
{
    // One byte wakes the acceptor and every relay blocked in poll; the acceptor is joined first so
    // relays no longer grows while it is walked.
    const char stop = 1;
    (void)!write(m_impl->stopPipe[1], &stop, 1);
    m_impl->acceptor.join();
    for (std::thread &t : m_impl->relays)
        t.join();
    close(m_impl->listenFd);
    close(m_impl->stopPipe[0]);
    close(m_impl->stopPipe[1]);
}

} // namespace vt::bench
