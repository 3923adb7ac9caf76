#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vt::bench {

// A TCP relay on 127.0.0.1 in front of a database server, standing in for a shop's LAN: every
// request the client sends (a burst of bytes after it last heard from the server) waits
// `delayUs` before it is passed on, and is counted as one round trip. A client that talks in
// turns (libpq does) thus pays the delay once per round trip. At most a few connections,
// each served by a thread of its own; everything stops with the object.
class DelayProxy {
public:
    DelayProxy(const std::string &serverHost, int serverPort, int delayUs);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    int port() const { return m_port; }
    void setDelayUs(int us) { m_delayUs.store(us); }
    // Round trips of every connection since the start or the last reset.
    std::int64_t roundTrips() const { return m_roundTrips.load(); }
    void resetRoundTrips() { m_roundTrips.store(0); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    std::atomic<int> m_delayUs;
    std::atomic<std::int64_t> m_roundTrips{0};
};

} // namespace vt::bench
