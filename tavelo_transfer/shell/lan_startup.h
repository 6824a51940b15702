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

// The keys that the service's start-up reads first (the identity's key and certificate, the paired list's
// integrity key), in that order.
QStringList startupSecureStoreKeys();

// A secure store that asks `store` for `keys` at once, side by side, so that the keyring answers while the rest of
// start-up runs. The first read of each of those keys gets that answer (its value or its error); every other call,
// and a later read of the same key, goes to `store`. A write or delete of a key (or deleteAll) before its first read
// drops its early answer.
std::shared_ptr<SecureStore> prefetchingSecureStore(std::shared_ptr<SecureStore> store, const QStringList& keys);

// Creates the one transfer service and awaits its start-up; a failure of start-up propagates. Without a
// secure store given, the system's is used.
QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(std::shared_ptr<PreferenceStore> prefs,
    const HostEnvironment& env, std::shared_ptr<SecureStore> secureStore = nullptr,
    lan::NativeTransferService::Seams seams = {});

} // namespace tavelo::shell
