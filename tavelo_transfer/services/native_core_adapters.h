#pragma once

#include "services/discovery/lan_interface.h"
#include "services/transfers/native_file_hasher.h"

#include <QList>

namespace tavelo::lan {

// The engine's ways into the native core. Each fails (throws) while the native core is not loaded, so that
// its caller takes its in-process or system fallback.

// The native core's IPv4 interface list.
QList<LanInterface> nativeLanInterfaces();

// Opens hashers of the native core; one per process.
NativeFileHasherFactory& nativeCoreHashers();

}  // namespace tavelo::lan
