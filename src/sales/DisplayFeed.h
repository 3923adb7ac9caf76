#pragma once
#include "devices/DeviceSettings.h"
#include "framework/Money.h"
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>

class QObject;
class QThread;

namespace vt {

// Customer display updates off the till's thread: one update holds the port for about
// 100 ms, far longer than a scan may take. Updates go out in order; when several wait,
// only the newest is sent, since the display shows one amount. Without a display
// configured nothing runs at all.
class DisplayFeed {
public:
    // onFailure runs on the receiver's thread with a failure's message (never empty).
    DisplayFeed(const DeviceSettings &s, QObject *receiver, std::function<void(const QString &)> onFailure);
    ~DisplayFeed();
    DisplayFeed(const DisplayFeed &) = delete;
    DisplayFeed &operator=(const DisplayFeed &) = delete;

    bool enabled() const { return m_thread != nullptr; }
    void show(int indicatorCode, Money amount);
    // Waits until nothing is waiting or being sent; false after `ms` milliseconds.
    bool waitIdle(int ms);

private:
    void run();

    DeviceSettings m_settings;
    QObject *m_receiver = nullptr;
    std::function<void(const QString &)> m_onFailure;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::pair<int, Money>> m_next;
    bool m_busy = false;
    bool m_stop = false;
    // A Qt thread: the serial port needs one for its notifiers.
    std::unique_ptr<QThread> m_thread;
};

} // namespace vt
