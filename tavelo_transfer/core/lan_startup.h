#pragma once

#include "platform/host_environment.h"
#include "platform/preference_store.h"
#include "services/native_transfer_service.h"

#include <memory>

namespace tavelo::shell {

// The first service settings, from the preferences: deviceName (missing or empty: the host name), listenPort
// (missing, mistyped or outside 1..65535: 53317), downloadDir (missing or empty: the Downloads folder, else
// Documents), autoAcceptPaired, enableClipboardSync and visiblePairedOnly (each false when absent); resume is on.
lan::TransferConfig transferConfigFromPreferences(const PreferenceStore& prefs, const HostEnvironment& env);

// Creates the one transfer service and awaits its start-up; a failure of start-up propagates.
QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(
    std::shared_ptr<PreferenceStore> prefs, const HostEnvironment& env, lan::NativeTransferService::Seams seams = {});

}  // namespace tavelo::shell
