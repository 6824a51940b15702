#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <utility>

namespace tavelo::lan {

// The threads that read, write, hash, move and date the files of transfers, so that a slow disk never holds up the
// event loop. It lives for the process: a job may still finish after its transfer went.
QThreadPool& transferIoPool();

// Hands the result of a job (a future of the pool) to `done` on `context`'s thread, once, from its event loop (a
// later turn when the job has already ended), and never once `context` is gone; nothing when the job threw. Use
// this, not QFuture::then(): with Qt 6.4, a job that ends while a continuation is being attached has the
// continuation run twice, the second time on a promise that was moved away, and the process crashes (a pool
// thread held up between reporting its end and running the continuation, as on a loaded machine, opens that
// window).
template <typename T, typename Done> void whenFinished(const QFuture<T>& future, QObject* context, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        // Taken out, not copied: the future keeps no share of the result (a reader may reuse its buffer).
        if (!finished.isCanceled())
            done(finished.takeResult());
    });
    watcher->setFuture(future);
}

} // namespace tavelo::lan
