#pragma once

#include "tavelo_core/core_interface.h"

#include <QString>

#include <optional>

namespace tavelo::bridge {

// A phone's ADB state as the native core reports it.
using AdbState = core::AdbState;

struct AdbDeviceEntry {
    QString serial;
    AdbState state = AdbState::offline;
    bool operator==(const AdbDeviceEntry&) const = default;
};

struct AdbShellResult {
    qint32 exitCode = -1;
    QString stdout_;
    QString stderr_;
    bool operator==(const AdbShellResult&) const = default;
};

// One IPv4 address of a network interface. The LAN engine also builds these from the system's own list (Qt's), with
// the netmask and broadcast address the system gives.
struct LanInterface {
    QString name;
    QString address;
    QString netmask;
    std::optional<QString> broadcast;
    bool operator==(const LanInterface&) const = default;
};

} // namespace tavelo::bridge
