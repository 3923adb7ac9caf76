#pragma once
#include "Database.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace vt {

// Runs read-only work on a second connection to the same database, in a thread of its own,
// so a search typed into a window never blocks the window. Each submit() supersedes the
// work before it: a statement of the older work still running is interrupted (SQLite) or
// cancelled on the server (PostgreSQL), and an older result is never delivered.
class CancellableReader {
public:
    explicit CancellableReader(ConnectionSettings settings);
    ~CancellableReader();   // interrupts what runs and waits for the thread
    CancellableReader(const CancellableReader &) = delete;
    CancellableReader &operator=(const CancellableReader &) = delete;

    // `work` runs on the reader's connection (opened on first use); `done` then runs on the
    // thread of `context`, with the error text (empty on success), unless a newer submit()
    // came meanwhile or `context` is gone.
    template <class R>
    void submit(std::function<R(const Database &)> work, QObject *context,
                std::function<void(R result, const QString &error)> done)
    {
        auto result = std::make_shared<R>();
        post([work = std::move(work), result](const Database &db) { *result = work(db); }, context,
             [done = std::move(done), result](const QString &error) { done(std::move(*result), error); });
    }

    // Drops the pending work's result and interrupts it.
    void cancel();

    // Whether the last submitted work is still to deliver.
    bool busy() const;

private:
    void post(std::function<void(const Database &)> work, QObject *context, std::function<void(const QString &)> done);
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace vt
