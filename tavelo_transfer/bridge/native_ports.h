#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace tavelo::bridge {

// The App's receiving endpoints for messages the native core posts from its worker threads. A message posted to
// an open port is delivered, in order, on the thread of the application object; a closed port refuses it.
class NativePorts {
public:
    using Handler = std::function<void(const QByteArray& message)>;

    static NativePorts& instance();

    // Opens a port whose messages go to `handler` (on the application's thread).
    std::int64_t open(Handler handler);
    // Closes a port; messages already on their way are dropped.
    void close(std::int64_t port);
    bool isOpen(std::int64_t port) const;

    // The posting function registered with the native core: may run on any thread.
    static bool post(std::int64_t port, const std::uint8_t* data, std::int32_t length);

private:
    NativePorts() = default;
    void _deliver(std::int64_t port, const QByteArray& message);
};

}  // namespace tavelo::bridge
