#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>

namespace tavelo::bridge {

// The App's receiving endpoints for messages the native core posts from its worker threads. A message posted to
// an open port is delivered, in order, on the thread of the application object; a closed port refuses it.
//
// A port opened with a budget holds back its producer: a data message (first byte 0) posted while the port's
// undelivered bytes (posted and not yet given back with release()) would pass the budget makes the posting worker
// thread wait until the consumer releases bytes or the port closes. One message is always let through when nothing
// is undelivered, so a message larger than the budget cannot block for good. A worker that waits longer than
// kStallLimit has its message refused, as by a closed port, so a consumer that stopped taking data cannot hold the
// native core's workers for ever. Error and end messages are never held back, and the application's own thread is
// never made to wait.
class NativePorts {
public:
    using Handler = std::function<void(QByteArray message)>;

    // How long a worker waits for room before its message is refused.
    static constexpr std::chrono::milliseconds kStallLimit{60000};

    static NativePorts& instance();

    // Opens a port whose messages go to `handler` (on the application's thread); `budget` 0: no holding back.
    std::int64_t open(Handler handler, qint64 budget = 0);
    // Closes a port; messages already on their way are dropped and a waiting worker is refused.
    void close(std::int64_t port);
    bool isOpen(std::int64_t port) const;
    // The consumer took `bytes` of the port's data messages: room for that many more.
    void release(std::int64_t port, qint64 bytes);
    // The data bytes posted to the port and not released yet.
    qint64 undelivered(std::int64_t port) const;
    // Whether a worker waits for room on the port (a test's consumer steps on it instead of on a clock).
    bool isProducerWaiting(std::int64_t port) const;

    // The posting function registered with the native core: may run on any thread.
    static bool post(std::int64_t port, const std::uint8_t* data, std::int32_t length);

    // Shortens the stall limit for tests; a zero duration restores kStallLimit.
    static void setStallLimitForTesting(std::chrono::milliseconds limit);

private:
    NativePorts() = default;
    void _deliver(std::int64_t port, QByteArray message);
};

} // namespace tavelo::bridge
