/*
 * Decides from two environment values whether D-Bus clients must be told that there is no bus, and
 * if so writes that into the process's environment.
 */
#include "platform/session_bus_guard.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace tavelo {

std::string_view sessionBusAddressToSet(const char* address, const char* runtimeDir)
{
    // One non-blank character counts as an address; "" or "  " is treated like an unset variable.
    if (address) {
        for (const char* c = address; *c; ++c)
            if (!std::isspace(static_cast<unsigned char>(*c)))
                return {};
    }
    // Only existence is checked: /run/user/1000 as runtimeDir looks for /run/user/1000/bus.
    if (runtimeDir && *runtimeDir) {
        const std::string socket = std::string(runtimeDir) + "/bus";
        struct stat st { };
        if (::stat(socket.c_str(), &st) == 0)
            return {}; // clients find the user's bus there themselves
    }
    return kNoSessionBusAddress;
}

bool noPrivateSessionBus()
{
    const std::string_view address
        = sessionBusAddressToSet(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
    if (address.empty())
        return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(address).c_str(), 1);
    return true;
}

} // namespace tavelo
