/*
 * Builds the first transfer settings from the stored preferences and brings up the transfer
 * service with them. startTransferService reads the settings, picks a secure store if the caller
 * gave none, and hands the service over once its initialization has finished.
 */
#include "lan_startup.h"

#include "platform/secret_service_keychain.h"
#include "services/keychain_service_migrating_storage.h"
#include "tavelo_shell_log.h"

namespace tavelo::shell {

lan::TransferConfig transferConfigFromPreferences(const PreferenceStore& prefs, const HostEnvironment& env)
{
    lan::TransferConfig config;
    config.deviceName = prefs.getString(QStringLiteral("deviceName")).value_or(env.hostName);
    config.port = prefs.getInt(QStringLiteral("listenPort")).value_or(lan::kDefaultTransferPort);
    // With no stored folder the downloads folder is taken, and the documents folder only if the
    // environment reports no downloads folder.
    config.downloadDir = prefs.getString(QStringLiteral("downloadDir"))
                             .value_or(env.downloadsDir.isEmpty() ? env.documentsDir : env.downloadsDir);
    config.autoAcceptPaired = prefs.getBool(QStringLiteral("autoAcceptPaired")).value_or(false);
    config.enableClipboardSync = prefs.getBool(QStringLiteral("enableClipboardSync")).value_or(false);
    config.pairedOnly = prefs.getBool(QStringLiteral("visiblePairedOnly")).value_or(false);
    config.enableResume = true;
    return config;
}

std::shared_ptr<SecureStore> systemSecureStore()
{
    return std::make_shared<kit::KeychainServiceMigratingStorage>(std::make_shared<SecretServiceKeychain>());
}

QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(
    std::shared_ptr<PreferenceStore> prefs, const HostEnvironment& env, std::shared_ptr<SecureStore> secureStore)
{
    // The settings are taken before prefs is moved into the service below, which would leave the
    // pointer empty. It also means that env, a reference, is not used after the coroutine first
    // suspends.
    const lan::TransferConfig config = transferConfigFromPreferences(*prefs, env);
    if (!secureStore)
        secureStore = systemSecureStore();
    auto service = std::make_unique<lan::NativeTransferService>(std::move(prefs), std::move(secureStore));
    // If initialize throws, the exception reaches the awaiting caller and the service is destroyed
    // with the coroutine, so no half-started service is returned.
    co_await service->initialize(config);
    co_return service;
}

}  // namespace tavelo::shell
