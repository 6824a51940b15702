#pragma once

#include <QString>

#include <optional>

namespace tavelo::lan {

// One IPv4 address of a network interface, as the native core lists it. The engine also builds these from the
// system's own interface list, with an empty netmask and no broadcast address.
struct LanInterface {
    QString name;       // the system's interface name
    QString address;    // dotted IPv4 address
    QString netmask;    // dotted IPv4 mask; may be empty
    std::optional<QString> broadcast;
    bool operator==(const LanInterface&) const = default;
};

}  // namespace tavelo::lan
