/*
 * Sends customer display updates from a worker thread that starts only when a display is
 * configured. show() overwrites the one pending update and wakes the worker, which marks itself
 * idle, waits, takes the update and sends it outside the lock. Failures are queued to the
 * receiver's thread, and the destructor sets the stop flag and joins.
 */
#include "DisplayFeed.h"
#include "devices/CustomerDisplay.h"
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>

namespace vt {

DisplayFeed::DisplayFeed(const DeviceSettings &s, QObject *receiver, std::function<void(const QString &)> onFailure)
    : m_settings(s), m_receiver(receiver), m_onFailure(std::move(onFailure))
{
    if (m_settings.是否有顾客显示器) {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
    }
}

DisplayFeed::~DisplayFeed()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread->wait();
}

void DisplayFeed::show(int indicatorCode, Money amount)
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_next = std::make_pair(indicatorCode, amount);
    }
    m_wake.notify_one();
}

bool DisplayFeed::waitIdle(int ms)
{
    std::unique_lock lock(m_mutex);
    // With no worker thread nothing is ever pending or busy, so this returns true at once.
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_next && !m_busy; });
}

void DisplayFeed::run()
{
    for (;;) {
        std::pair<int, Money> update;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_stop || m_next; });
            // Stopping discards any update still pending.
            if (m_stop)
                return;
            update = *m_next;
            m_next.reset();
            m_busy = true;
        }
        const OpResult r = ShowOnCustomerDisplay(m_settings, update.first, update.second);
        if (!r && !r.message.isEmpty() && m_receiver && m_onFailure) {
            auto handler = m_onFailure;
            const QString message = r.message;
            // The handler and message are copied into the queued call so the worker never touches
            // the receiver directly.
            QMetaObject::invokeMethod(m_receiver, [handler, message] { handler(message); }, Qt::QueuedConnection);
        }
    }
}

} // namespace vt
