#include "lan_startup.h"

#include "features/app_settings/app_settings.h"
#include "platform/secret_service_keychain.h"
#include "services/keychain_service_migrating_storage.h"
#include "tavelo_shell_log.h"

namespace tavelo::shell {

lan::TransferConfig transferConfigFromPreferences(const PreferenceStore& prefs, const HostEnvironment& env)
{
    namespace keys = settings_keys;
    lan::TransferConfig config;
    // A missing or empty name or folder takes its default; a stored folder is used without checking it.
    config.deviceName = prefs.getString(keys::deviceName).value_or(QString());
    if (config.deviceName.isEmpty())
        config.deviceName = env.hostName;
    config.port = readListenPort(prefs);
    config.downloadDir = prefs.getString(keys::downloadDir).value_or(QString());
    if (config.downloadDir.isEmpty())
        config.downloadDir = env.downloadsDir.isEmpty() ? env.documentsDir : env.downloadsDir;
    config.autoAcceptPaired = prefs.getBool(keys::autoAcceptPaired).value_or(false);
    config.enableClipboardSync = prefs.getBool(keys::enableClipboardSync).value_or(false);
    config.pairedOnly = prefs.getBool(keys::visiblePairedOnly).value_or(false);
    config.enableResume = true;
    return config;
}

std::shared_ptr<SecureStore> systemSecureStore()
{
    return std::make_shared<kit::KeychainServiceMigratingStorage>(std::make_shared<SecretServiceKeychain>());
}

QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(std::shared_ptr<PreferenceStore> prefs,
    const HostEnvironment& env, std::shared_ptr<SecureStore> secureStore, lan::NativeTransferService::Seams seams)
{
    const lan::TransferConfig config = transferConfigFromPreferences(*prefs, env);
    if (!secureStore)
        secureStore = systemSecureStore();
    auto service = std::make_unique<lan::NativeTransferService>(
        std::move(prefs), std::move(secureStore), SystemClock::instance(), std::move(seams));
    service->setAppDataDir(env.appDataDir);
    co_await service->initialize(config);
    co_return service;
}

} // namespace tavelo::shell
