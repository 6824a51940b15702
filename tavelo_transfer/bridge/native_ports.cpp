#include "native_ports.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tavelo::bridge {

namespace {

struct PortTable {
    std::mutex mutex;
    std::unordered_map<std::int64_t, std::shared_ptr<NativePorts::Handler>> handlers;
    std::int64_t last = 0;
};

PortTable& table()
{
    // Never destroyed: native worker threads may post while static destructors run at exit.
    static auto* t = new PortTable;
    return *t;
}

}  // namespace

NativePorts& NativePorts::instance()
{
    static NativePorts ports;
    return ports;
}

std::int64_t NativePorts::open(Handler handler)
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    const std::int64_t port = ++t.last;
    t.handlers.emplace(port, std::make_shared<Handler>(std::move(handler)));
    return port;
}

void NativePorts::close(std::int64_t port)
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    t.handlers.erase(port);
}

bool NativePorts::isOpen(std::int64_t port) const
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    return t.handlers.contains(port);
}

bool NativePorts::post(std::int64_t port, const std::uint8_t* data, std::int32_t length)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || length < 0)
        return false;
    {
        auto& t = table();
        std::lock_guard guard(t.mutex);
        if (!t.handlers.contains(port))
            return false;
    }
    QByteArray message(reinterpret_cast<const char*>(data), length);
    QMetaObject::invokeMethod(
        app, [port, message = std::move(message)] { instance()._deliver(port, message); }, Qt::QueuedConnection);
    return true;
}

void NativePorts::_deliver(std::int64_t port, const QByteArray& message)
{
    std::shared_ptr<Handler> handler;
    {
        auto& t = table();
        std::lock_guard guard(t.mutex);
        const auto it = t.handlers.find(port);
        if (it == t.handlers.end())
            return;
        handler = it->second;
    }
    (*handler)(message);
}

}  // namespace tavelo::bridge
