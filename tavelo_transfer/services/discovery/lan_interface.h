#pragma once

#include "bridge/native_records.h"

namespace tavelo::lan {

// One IPv4 address of a network interface: the native core's record, which the engine also builds from the
// system's own interface list (with an empty netmask and no broadcast address).
using LanInterface = bridge::LanInterface;

} // namespace tavelo::lan
