#pragma once

#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

namespace tavelo::core {

struct LanInterface {
    std::string name;
    std::string address;
    std::string netmask;
    std::optional<std::string> broadcast;

    bool operator==(const LanInterface&) const = default;
};

// The machine's IPv4 interface addresses outside 127.0.0.0/8, in the system's order; empty when the system list
// cannot be read.
std::vector<LanInterface> lanInterfaces();

// The same selection over a given system list.
std::vector<LanInterface> lanInterfacesFrom(const ifaddrs* list);

} // namespace tavelo::core
