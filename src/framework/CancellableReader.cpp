#include "CancellableReader.h"
#include <QMutex>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace vt {

struct CancellableReader::Impl {
    ConnectionSettings settings;
    QThread thread;
    QObject *worker = nullptr;     // lives in `thread`
    QObject *receiver = nullptr;   // lives in the owner's thread
    std::unique_ptr<Database> db;  // used in `thread` only
    QString openError;

    std::atomic<quint64> generation{0};   // of the latest submit() or cancel()
    std::atomic<quint64> running{0};      // of the work now running, 0 when idle
    quint64 settled = 0;                  // owner's thread: the latest generation delivered or dropped

    QMutex cancelMutex;                   // guards pgCancel against the thread's teardown
    PGcancel *pgCancel = nullptr;

    bool superseded(quint64 gen) const { return gen != generation.load(); }

    // SQLite asks this every few thousand steps of a statement; non-zero interrupts it.
    static int progress(void *self)
    {
        auto *impl = static_cast<Impl *>(self);
        const quint64 r = impl->running.load();
        return r != 0 && impl->superseded(r) ? 1 : 0;
    }

    bool ensureOpen()
    {
        if (db && db->isOpen())
            return true;
        db = std::make_unique<Database>();
        if (!db->open(settings, &openError)) {
            db.reset();
            return false;
        }
        const QVariant h = db->handle().driver()->handle();
        if (qstrcmp(h.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *s = *static_cast<sqlite3 *const *>(h.constData()))
                sqlite3_progress_handler(s, 1000, &Impl::progress, this);
        } else if (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0) {
            if (PGconn *c = *static_cast<PGconn *const *>(h.constData())) {
                QMutexLocker lock(&cancelMutex);
                pgCancel = PQgetCancel(c);
            }
        }
        return true;
    }

    void closeInThread()
    {
        {
            QMutexLocker lock(&cancelMutex);
            if (pgCancel)
                PQfreeCancel(pgCancel);
            pgCancel = nullptr;
        }
        db.reset();
    }

    // Any thread. SQLite's running statement notices by itself through progress().
    void interruptServer()
    {
        QMutexLocker lock(&cancelMutex);
        if (pgCancel && running.load() != 0) {
            char err[256];
            PQcancel(pgCancel, err, int(sizeof err));
        }
    }

    // A cancel request that reaches the server between two statements of the older work
    // is lost: ask again until that work has ended.
    static void keepCancelling(const std::weak_ptr<Impl> &weak, quint64 stale)
    {
        auto impl = weak.lock();
        if (!impl || !impl->pgCancel)
            return;
        QTimer::singleShot(100, impl->receiver, [weak, stale] {
            auto impl = weak.lock();
            if (!impl || impl->running.load() != stale)
                return;
            impl->interruptServer();
            keepCancelling(weak, stale);
        });
    }
};

CancellableReader::CancellableReader(ConnectionSettings settings) : d(std::make_shared<Impl>())
{
    d->settings = std::move(settings);
    d->receiver = new QObject;
    d->worker = new QObject;
    d->worker->moveToThread(&d->thread);
    // Emitted in the thread as it ends: the connection is closed where it was opened.
    Impl *impl = d.get();
    QObject::connect(&d->thread, &QThread::finished, d->worker, [impl] { impl->closeInThread(); },
                     Qt::DirectConnection);
    d->thread.start();
}

CancellableReader::~CancellableReader()
{
    cancel();
    d->thread.quit();
    while (!d->thread.wait(100))
        d->interruptServer();
    delete d->worker;
    delete d->receiver;   // results still queued for it go with it
}

void CancellableReader::cancel()
{
    d->settled = ++d->generation;
    d->interruptServer();
    if (const quint64 stale = d->running.load())
        Impl::keepCancelling(d, stale);
}

bool CancellableReader::busy() const
{
    return d->settled != d->generation.load();
}

void CancellableReader::post(std::function<void(const Database &)> work, QObject *context,
                             std::function<void(const QString &)> done)
{
    const quint64 gen = ++d->generation;
    d->interruptServer();
    if (const quint64 stale = d->running.load())
        Impl::keepCancelling(d, stale);
    std::weak_ptr<Impl> weak = d;
    QPointer<QObject> ctx(context);
    QMetaObject::invokeMethod(d->worker, [weak, gen, work = std::move(work), ctx, done = std::move(done)] {
        auto impl = weak.lock();
        if (!impl || impl->superseded(gen))
            return;   // a newer request is queued behind this one
        QString error;
        if (!impl->ensureOpen()) {
            error = impl->openError;
        } else {
            // Marked running before the last look at the generation: a submit() either sees
            // this work running (and cancels it) or is seen here.
            impl->running = gen;
            // A cancellation meant for older work may still reach the server just after it
            // ended: the current work then fails once, and runs again.
            for (int attempt = 0; attempt < 2 && !impl->superseded(gen); ++attempt) {
                try {
                    work(*impl->db);
                    error.clear();
                    break;
                } catch (const DbError &e) {
                    error = e.message();
                    if (impl->superseded(gen))
                        break;
                }
            }
            impl->running = 0;
        }
        if (impl->superseded(gen))
            return;
        QMetaObject::invokeMethod(impl->receiver, [weak, gen, ctx, done, error] {
            auto impl = weak.lock();
            if (!impl || impl->superseded(gen) || !ctx)
                return;
            impl->settled = gen;
            done(error);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

} // namespace vt
