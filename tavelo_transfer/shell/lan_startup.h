#pragma once

#include "platform/host_environment.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/native_transfer_service.h"

#include <memory>

namespace tavelo::shell {

// The first service settings, from the preferences: deviceName (missing or empty: the host name), listenPort
// (missing, mistyped or outside 1..65535: 53317), downloadDir (missing or empty: the Downloads folder, else
// Documents), autoAcceptPaired, enableClipboardSync and visiblePairedOnly (each false when absent); resume is on.
lan::TransferConfig transferConfigFromPreferences(const PreferenceStore& prefs, const HostEnvironment& env);

// The secure store of this machine: the keychain-migrating store over the Secret Service.
std::shared_ptr<SecureStore> systemSecureStore();

// Creates the one transfer service and awaits its start-up; a failure of start-up propagates. Without a
// secure store given, the system's is used.
QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(std::shared_ptr<PreferenceStore> prefs,
    const HostEnvironment& env, std::shared_ptr<SecureStore> secureStore = nullptr,
    lan::NativeTransferService::Seams seams = {});

} // namespace tavelo::shell
