#pragma once

#include "native_records.h"

#include <QList>

namespace tavelo::bridge::api_net {

// The machine's IPv4 interfaces other than loopback, in the native core's order. Throws the not-initialised state
// error when the native core is not loaded, or the call's error.
QList<LanInterface> lanInterfaces();

} // namespace tavelo::bridge::api_net
