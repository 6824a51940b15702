/*
 * Guards the native core's interface list with an initialization check, so a caller gets either
 * the list or an exception to fall back on.
 */
#include "native_core_adapters.h"

#include "bridge/api_net.h"
#include "bridge/native_errors.h"
#include "bridge/tavelo_core.h"

namespace tavelo::lan {

namespace {

void requireNativeCore()
{
    if (!bridge::TaveloCore::instance().isInitialized())
        throw bridge::notInitializedError();
}

} // namespace

QList<LanInterface> nativeLanInterfaces()
{
    requireNativeCore();
    return bridge::api_net::lanInterfaces();
}

} // namespace tavelo::lan
