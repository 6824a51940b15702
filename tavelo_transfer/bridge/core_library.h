#pragma once

#include <QString>

namespace tavelo::bridge::core_library {

// Where an installed App keeps the native core: <executable dir>/../lib/libtavelo_transfer_core.so.
QString bundledCorePath(const QString& executablePath);

// Opens the bundled native core when that file exists ("[core] could not open <path>: <error>" when it cannot be
// opened); nothing when it is missing or does not open.
void* openBundledCore(const QString& executablePath);

// The start-up step that loads the native core and initialises the call interface: the bundled file when it
// exists, else the library by name. A failure is logged with "[core]" and the App runs on with every native call
// failing. Returns whether the interface is initialised.
bool loadNativeCore(const QString& executablePath);

} // namespace tavelo::bridge::core_library
