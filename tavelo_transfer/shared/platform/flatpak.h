#pragma once

// Whether this copy runs as a sandboxed Flatpak build (the install context's kind, see InstallContext).
//
//   if (flatpakProvider()) ... // e.g. explain that mounting needs the sandbox's permission

#include "app_update/domain/install_context.h"

namespace tavelo::shared {

bool runningAsFlatpak(const kit::InstallContext& context = kit::InstallContext::current());
// runningAsFlatpak() of the running copy, worked out on the first read and kept for the run.
bool flatpakProvider();

} // namespace tavelo::shared
