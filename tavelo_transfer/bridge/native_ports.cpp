/*
 * Carries messages from posting threads to the application's thread and slows producers whose
 * consumer falls behind. post() finds the port in one mutex-guarded table, waits for room if
 * needed, counts the data bytes and queues _deliver(), which looks the port up again and runs its
 * handler. Delivery does not lower the count; only release() does, so a consumer has to give back
 * what it took. release() and close() wake the waiting producers.
 */
#include "native_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tavelo::bridge {

namespace {

// The first byte of a data message; only these count against a budget.
constexpr std::uint8_t kDataAction = 0;

struct Port {
    // Shared so that _deliver() can keep the handler alive while it runs, even if the handler
    // closes its own port.
    std::shared_ptr<NativePorts::Handler> handler;
    qint64 budget = 0;
    qint64 undelivered = 0;
    int waiting = 0;
};

struct PortTable {
    std::mutex mutex;
    std::condition_variable room; // a release or a close
    std::unordered_map<std::int64_t, Port> ports;
    std::int64_t last = 0;
};

PortTable& table()
{
    // Never destroyed: native worker threads may post while static destructors run at exit.
    static auto* t = new PortTable;
    return *t;
}

std::atomic<std::chrono::milliseconds::rep> g_stallLimitMs{NativePorts::kStallLimit.count()};

} // namespace

NativePorts& NativePorts::instance()
{
    static NativePorts ports;
    return ports;
}

std::int64_t NativePorts::open(Handler handler, qint64 budget)
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    // Numbers start at 1 and count up without reuse, so a message still queued for a closed port
    // cannot reach a newer one.
    const std::int64_t port = ++t.last;
    t.ports.emplace(port, Port{std::make_shared<Handler>(std::move(handler)), budget, 0, 0});
    return port;
}

void NativePorts::close(std::int64_t port)
{
    auto& t = table();
    {
        std::lock_guard guard(t.mutex);
        if (t.ports.erase(port) == 0)
            return;
    }
    // Producers of all ports wait on the same condition variable, so waking just one could pick a
    // thread whose port has not changed.
    t.room.notify_all();
}

bool NativePorts::isOpen(std::int64_t port) const
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    return t.ports.contains(port);
}

void NativePorts::release(std::int64_t port, qint64 bytes)
{
    auto& t = table();
    {
        std::lock_guard guard(t.mutex);
        const auto it = t.ports.find(port);
        if (it == t.ports.end())
            return;
        // Giving back more than was counted stops at 0, since a negative count would widen the
        // budget.
        it->second.undelivered = std::max<qint64>(0, it->second.undelivered - bytes);
    }
    t.room.notify_all();
}

qint64 NativePorts::undelivered(std::int64_t port) const
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    const auto it = t.ports.find(port);
    return it == t.ports.end() ? 0 : it->second.undelivered;
}

bool NativePorts::isProducerWaiting(std::int64_t port) const
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    const auto it = t.ports.find(port);
    return it != t.ports.end() && it->second.waiting > 0;
}

void NativePorts::setStallLimitForTesting(std::chrono::milliseconds limit)
{
    g_stallLimitMs = (limit.count() > 0 ? limit : kStallLimit).count();
}

bool NativePorts::post(std::int64_t port, const std::uint8_t* data, std::int32_t length)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || length < 0 || (length > 0 && !data))
        return false;
    const bool counted = length > 0 && data[0] == kDataAction;
    // The application's thread runs the handlers, so blocking it would hold up the very consumer
    // that makes room.
    const bool mayWait = QThread::currentThread() != app->thread();
    {
        auto& t = table();
        std::unique_lock lock(t.mutex);
        auto it = t.ports.find(port);
        if (it == t.ports.end())
            return false;
        if (counted && it->second.budget > 0) {
            // Looks the port up afresh each time, because the wait gives up the mutex and the
            // table can change meanwhile. With a budget of 100 and 80 undelivered, 30 more bytes
            // must wait; with 0 undelivered even 500 pass. A closed port counts as not full, which
            // ends the wait.
            const auto full = [&] {
                it = t.ports.find(port);
                return it != t.ports.end() && it->second.undelivered > 0
                    && it->second.undelivered + length > it->second.budget;
            };
            if (full() && mayWait) {
                ++it->second.waiting;
                const auto deadline
                    = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_stallLimitMs.load());
                // The predicate runs once more at the deadline, so `it` is current afterwards and
                // room made at the last moment still counts.
                const bool room = t.room.wait_until(lock, deadline, [&] { return !full(); });
                if (it != t.ports.end())
                    --it->second.waiting;
                if (!room)
                    return false; // the consumer stopped taking data
            }
            if (it == t.ports.end())
                return false; // closed while waiting
        }
        // Counted under the same lock as the check, so two producers cannot both claim the same
        // room.
        if (counted)
            it->second.undelivered += length;
    }
    // Copies the bytes, so the caller's buffer is needed only until post() returns.
    QByteArray message(reinterpret_cast<const char*>(data), length);
    QMetaObject::invokeMethod(
        app, [port, message = std::move(message)]() mutable { instance()._deliver(port, std::move(message)); },
        Qt::QueuedConnection);
    return true;
}

void NativePorts::_deliver(std::int64_t port, QByteArray message)
{
    std::shared_ptr<Handler> handler;
    {
        auto& t = table();
        std::lock_guard guard(t.mutex);
        const auto it = t.ports.find(port);
        if (it == t.ports.end())
            return;
        // Only the pointer is taken under the lock; the handler runs without it and may call
        // release() or close(), which lock the same mutex.
        handler = it->second.handler;
    }
    (*handler)(std::move(message));
}

} // namespace tavelo::bridge
