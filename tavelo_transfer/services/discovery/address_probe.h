#pragma once

#include "services/records/models.h"

#include <optional>

namespace tavelo::lan {

// What `findDeviceAt` found at a typed address.
struct AddressProbe {
    std::optional<QString> address; // the probed IPv4 address; absent when the input did not resolve to one
    std::optional<DeviceInfo> device;
    bool sameSubnet = false; // in the subnet of the interface in use (true when none has been picked)
    QString localAddress; // this device's announced address when the probe started
};

} // namespace tavelo::lan
