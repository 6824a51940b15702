#pragma once

#include "services/discovery/lan_interface.h"
#include "services/transfers/native_file_hasher.h"

#include <QList>

namespace tavelo::lan {

// The engine's ways into the native core. Each fails (throws) while the native core is not loaded, so that
// its caller takes its in-process or system fallback. (The native hashers are the transfers' own:
// nativeCoreHashers() in native_file_hasher.h.)

// The native core's IPv4 interface list.
QList<LanInterface> nativeLanInterfaces();

} // namespace tavelo::lan
