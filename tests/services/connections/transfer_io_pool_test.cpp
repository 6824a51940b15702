// A pool job's result handed back to the event loop: once, with its value, on the context's thread, wherever the job
// ends relative to the watch (also between the two steps in which a pool thread reports its end), and never to a
// context that is gone.
#include "run_task.h"
#include "services/connections/transfer_io_pool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFutureInterface>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using tavelo::lan::transferIoPool;
using tavelo::lan::whenFinished;
using tavelo::test::drainEvents;
using tavelo::test::pumpUntil;

namespace {

// A job's end as a pool thread reports it: its value, that it finished, then the run of what waits for it. A
// thread held up between the last two steps leaves the window in which the watch may start.
class JobEnd : public QFutureInterface<int> {
public:
    JobEnd() { reportStarted(); }
    void reportValue(int value) { reportResult(value); }
    void reportFinishedOnly() { QFutureInterfaceBase::reportFinished(); }
    void runWhatWaits() const { runContinuation(); }
};

} // namespace

TEST(WhenFinished, TheResultArrivesOnceWithItsValueWhereverTheJobEnds)
{
    enum class Ends { beforeTheWatch, betweenItsFinishAndItsContinuation, afterTheWatch, onAPoolThread };
    for (const Ends ends :
        {Ends::beforeTheWatch, Ends::betweenItsFinishAndItsContinuation, Ends::afterTheWatch, Ends::onAPoolThread}) {
        SCOPED_TRACE(int(ends));
        QObject context;
        JobEnd job;
        QList<int> got;
        QList<QThread*> threads;
        const auto done = [&](int value) {
            got << value;
            threads << QThread::currentThread();
        };
        if (ends == Ends::onAPoolThread) {
            whenFinished(QtConcurrent::run(&transferIoPool(), [] { return 7; }), &context, done);
        } else {
            if (ends != Ends::afterTheWatch)
                job.reportValue(7);
            if (ends == Ends::beforeTheWatch)
                job.reportFinished();
            if (ends == Ends::betweenItsFinishAndItsContinuation)
                job.reportFinishedOnly();
            whenFinished(job.future(), &context, done);
            EXPECT_TRUE(got.isEmpty()); // never inside the call: its caller may not be ready for it
            if (ends == Ends::betweenItsFinishAndItsContinuation)
                job.runWhatWaits();
            if (ends == Ends::afterTheWatch) {
                job.reportValue(7);
                job.reportFinished();
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }));
        drainEvents(); // a second delivery would be queued by now
        EXPECT_EQ(got, QList<int>{7});
        EXPECT_EQ(threads, QList<QThread*>{context.thread()});
    }
}

TEST(WhenFinished, NothingReachesAContextThatWentBeforeTheJobEnded)
{
    JobEnd job;
    bool called = false;
    {
        QObject context;
        whenFinished(job.future(), &context, [&](int) { called = true; });
    }
    job.reportValue(1);
    job.reportFinished();
    drainEvents();
    EXPECT_FALSE(called);
}
