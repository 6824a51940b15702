#pragma once

#include "tavelo_core/core_interface.h"
#include "worker_pool.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tavelo::core {

// The process-wide call handler: owns the worker pool and the path that posts messages to the App's ports.
// Made by the first call of any entry point and never destroyed.
class CallHandler {
public:
    static CallHandler& instance();

    WorkerPool& pool() { return _pool; }
    // ADB jobs wait for the device registry's one lock; they get a thread of their own so that they never hold
    // the workers that file hashing needs.
    WorkerPool& adbPool() { return _adbPool; }

    // Posts one message to `port` through the App's posting function. When none is registered or the port is
    // closed, the message is dropped with a warning line on standard output. Returns whether it was delivered.
    bool post(std::int64_t port, const std::vector<std::uint8_t>& message) const;

    static void registerPost(CorePostFn post);

private:
    CallHandler();
    WorkerPool _pool;
    WorkerPool _adbPool{1};
};

} // namespace tavelo::core
