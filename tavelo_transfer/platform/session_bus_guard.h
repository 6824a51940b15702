#pragma once

// Keeps this process and every program it starts (the opener, gio, the file manager) from starting a message bus
// of their own when the session has none: without DBUS_SESSION_BUS_ADDRESS and without the user's bus socket
// ($XDG_RUNTIME_DIR/bus), D-Bus clients on an X display launch a private bus daemon that outlives us. It must run
// before anything in the process can reach the bus, static initialisers of the libraries included, so the App
// library runs it from a load-time constructor ahead of its static objects (main.cpp); it therefore uses the C
// library only:
//
//   noPrivateSessionBus(); // sets DBUS_SESSION_BUS_ADDRESS=disabled: when there is no session bus to reach
//
// A session that has a bus (either way) is left as it is.

#include <string_view>

namespace tavelo {

inline constexpr std::string_view kNoSessionBusAddress = "disabled:";

// The address to set, or an empty text when none is needed: `address` is DBUS_SESSION_BUS_ADDRESS as found,
// `runtimeDir` is XDG_RUNTIME_DIR (either null when unset).
[[nodiscard]] std::string_view sessionBusAddressToSet(const char* address, const char* runtimeDir);

// Applies sessionBusAddressToSet to this process's environment; true when it set one.
bool noPrivateSessionBus();

} // namespace tavelo
