#include "worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tavelo::core {
namespace {

TEST(WorkerPool, OneThreadPerOnlineProcessorAndAtLeastOne)
{
    EXPECT_EQ(WorkerPool::threadCountFor(-1), 1);
    EXPECT_EQ(WorkerPool::threadCountFor(0), 1);
    EXPECT_EQ(WorkerPool::threadCountFor(1), 1);
    EXPECT_EQ(WorkerPool::threadCountFor(4), 4);
}

TEST(WorkerPool, TwentyJobsOnFourThreadsRunFourAtATimeInQueueOrder)
{
    // Never destroyed, as the pool of the process: its threads outlive the test.
    auto* pool = new WorkerPool(4);
    std::mutex m;
    std::condition_variable changed;
    std::vector<int> started;
    int running = 0, maxRunning = 0, finished = 0;
    bool open = false;

    for (int i = 0; i < 20; ++i) {
        pool->submit([&, i] {
            std::unique_lock lock(m);
            started.push_back(i);
            maxRunning = std::max(maxRunning, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            --running;
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(m);
    // All four workers are busy and hold the first four jobs.
    changed.wait(lock, [&] { return running == 4; });
    // The first four jobs of the queue, whichever of the workers recorded its job first.
    std::vector<int> first = started;
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3}));
    open = true;
    changed.notify_all();
    changed.wait(lock, [&] { return finished == 20; });
    EXPECT_EQ(maxRunning, 4);
    // Jobs leave the queue in order; a worker that picks the next one may record it a moment after another.
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(std::find(started.begin(), started.end(), i), started.end());
}

} // namespace
} // namespace tavelo::core
