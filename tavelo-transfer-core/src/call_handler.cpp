/*
 * Creates the single CallHandler on first use, sizes its main pool from the number of online
 * processors, and delivers messages through a registered function pointer.
 */
#include "call_handler.h"

#include <cstdio>
#include <unistd.h>

namespace tavelo::core {

namespace {
// Kept outside the handler, so that registering a function does not create the handler and its
// pools.
std::atomic<CorePostFn> g_post{nullptr};
}

CallHandler::CallHandler()
    : _pool(WorkerPool::threadCountFor(::sysconf(_SC_NPROCESSORS_ONLN)))
{
}

CallHandler& CallHandler::instance()
{
    // Made once by whichever thread comes first (the others wait); kept until the process ends.
    static auto* handler = new CallHandler;
    return *handler;
}

void CallHandler::registerPost(CorePostFn post)
{
    g_post.store(post);
}

bool CallHandler::post(std::int64_t port, const std::vector<std::uint8_t>& message) const
{
    // Loaded once, so that the test, the call and the warning see the same pointer even if another
    // is registered meanwhile.
    const CorePostFn post = g_post.load();
    const bool delivered = post && post(port, message.data(), static_cast<std::int32_t>(message.size()));
    if (!delivered)
        std::printf("[core] warning: dropped a message of %zu bytes for port %lld: %s\n", message.size(),
            static_cast<long long>(port), post ? "the port is closed" : "no posting function registered");
    if (!delivered)
        std::fflush(stdout);
    return delivered;
}

} // namespace tavelo::core
