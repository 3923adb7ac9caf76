#pragma once
#include "Database.h"
#include <QRandomGenerator>
#include <QThread>

namespace vt {

// A deadlock or serialization failure (PostgreSQL): the server rolled the transaction back
// and running the whole of it again may well succeed.
bool isTransientError(const QSqlError &error);
// How many times operations of this process were run again after such a failure.
qint64 TransientRetries();

namespace detail {
// Set by Database (on this thread) when a statement, begin or commit failed as transient.
void noteTransient(const QSqlError &error);
bool transientSeen();
void clearTransient();
void countRetry();
inline constexpr int kTransientAttempts = 5;
} // namespace detail

// Runs an operation that opens and ends its own transaction, and runs it again, a few
// times at most, when it failed on a deadlock or a serialization failure: the failed
// attempt was rolled back whole, so nothing of it is kept and nothing is counted twice.
// Inside an outer transaction it runs once: the outer one is spoilt and fails as a whole.
// `op` returns a result that converts to bool (true = done).
template <class Op>
auto RetryTransient(Database &db, Op &&op) -> decltype(op())
{
    if (db.inTransaction())
        return op();
    for (int attempt = 1;; ++attempt) {
        detail::clearTransient();
        auto result = op();
        if (static_cast<bool>(result) || !detail::transientSeen() || db.inTransaction() ||
            attempt >= detail::kTransientAttempts)
            return result;
        detail::countRetry();
        // The other transaction is let through before this one starts again.
        QThread::msleep(5 * unsigned(attempt) + QRandomGenerator::global()->bounded(20u));
    }
}

} // namespace vt
