#pragma once

// Calls into the native entry points the way the App does, and a mailbox for what the core posts to ports.

#include "tavelo_core/core_interface.h"
#include "tavelo_core/wire_codec.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

extern "C" {
CoreSyncResult core_dispatch_sync(std::int32_t, std::uint8_t*, std::int32_t, std::int32_t);
void core_dispatch_async(std::int32_t, std::int64_t, std::uint8_t*, std::int32_t, std::int32_t);
void core_register_post(CorePostFn);
void file_hasher_retain(std::uint64_t);
void file_hasher_release(std::uint64_t);
std::int32_t core_content_hash();
}

namespace tavelo::core::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::initializer_list<int> list)
{
    Bytes out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The messages posted to each port, in order. Ports listed in `closed` refuse delivery.
class Mailbox {
public:
    static Mailbox& instance()
    {
        static Mailbox box;
        return box;
    }

    static bool post(std::int64_t port, const std::uint8_t* data, std::int32_t len)
    {
        auto& box = instance();
        std::lock_guard guard(box._mutex);
        if (port < 0)
            return false; // negative ports stand for closed ones
        box._messages[port].emplace_back(data, data + len);
        box._arrived.notify_all();
        return true;
    }

    // The next message of `port`; fails the test run after a generous guard time instead of hanging.
    Bytes next(std::int64_t port)
    {
        std::unique_lock guard(_mutex);
        if (!_arrived.wait_for(guard, std::chrono::seconds(60), [&] { return !_messages[port].empty(); }))
            throw std::runtime_error("no message arrived on port " + std::to_string(port));
        Bytes m = std::move(_messages[port].front());
        _messages[port].pop_front();
        return m;
    }

    // A port that no call has used yet.
    std::int64_t newPort()
    {
        std::lock_guard guard(_mutex);
        return ++_lastPort;
    }

private:
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::map<std::int64_t, std::deque<Bytes>> _messages;
    std::int64_t _lastPort = 1000;
};

// Copies `args` into a buffer allocated as the core's own allocator does (the core frees it).
inline std::uint8_t* argBuffer(const Bytes& args)
{
    auto* p = static_cast<std::uint8_t*>(std::malloc(args.empty() ? 1 : args.size()));
    if (!args.empty())
        std::memcpy(p, args.data(), args.size());
    return p;
}

inline Bytes syncCall(std::int32_t id, const Bytes& args, std::int32_t extraCapacity = 0)
{
    const auto size = static_cast<std::int32_t>(args.size());
    CoreSyncResult r = core_dispatch_sync(id, argBuffer(args), size + extraCapacity, size);
    Bytes out(r.ptr, r.ptr + r.len);
    std::free(r.ptr);
    return out;
}

inline Bytes asyncCall(std::int32_t id, const Bytes& args)
{
    static const bool registered = [] {
        core_register_post(&Mailbox::post);
        return true;
    }();
    (void)registered;
    const std::int64_t port = Mailbox::instance().newPort();
    const auto size = static_cast<std::int32_t>(args.size());
    core_dispatch_async(id, port, argBuffer(args), size, size);
    return Mailbox::instance().next(port);
}

inline std::int32_t id(FunctionId f)
{
    return static_cast<std::int32_t>(f);
}

// The text payload of an envelope whose action is `action`.
inline std::string envelopeText(const Bytes& env, Action action)
{
    if (env.empty() || env[0] != static_cast<std::uint8_t>(action))
        throw std::runtime_error(
            "unexpected envelope action " + (env.empty() ? std::string("none") : std::to_string(env[0])));
    wire::Reader r(env.data() + 1, env.size() - 1);
    std::string t = r.text();
    r.expectEnd();
    return t;
}

} // namespace tavelo::core::test
