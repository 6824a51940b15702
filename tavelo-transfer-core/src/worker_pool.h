#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tavelo::core {

// A fixed set of threads taking jobs from one first-in-first-out queue. The threads are detached and the pool is
// meant to live until the process ends.
class WorkerPool {
public:
    using Job = std::function<void()>;

    // One thread per online processor as the system reports it; fewer than 2 (the error value included) gives 1.
    static int threadCountFor(long onlineProcessors)
    {
        return onlineProcessors < 2 ? 1 : static_cast<int>(onlineProcessors);
    }

    explicit WorkerPool(int threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false when the pool no longer takes jobs.
    bool submit(Job job);
    int threadCount() const { return _threads; }

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<Job> _queue;
    int _threads;
};

} // namespace tavelo::core
