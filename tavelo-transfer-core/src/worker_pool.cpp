#include "worker_pool.h"

#include <cstdio>
#include <thread>

namespace tavelo::core {

WorkerPool::WorkerPool(int threads)
    : _threads(threads)
{
    for (int i = 0; i < threads; ++i)
        std::thread([this] { _run(); }).detach();
}

bool WorkerPool::submit(Job job)
{
    {
        std::lock_guard guard(_mutex);
        _queue.push_back(std::move(job));
    }
    _ready.notify_one();
    return true;
}

void WorkerPool::_run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock guard(_mutex);
            _ready.wait(guard, [this] { return !_queue.empty(); });
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        // Jobs answer their own failures; this is the last guard that keeps the worker alive.
        try {
            job();
        } catch (...) {
            std::fputs("[core] a job failed outside its own guard\n", stderr);
        }
    }
}

} // namespace tavelo::core
