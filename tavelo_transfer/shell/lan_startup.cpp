/*
 * Builds the transfer service's first configuration from the preferences and brings the service up
 * over a secure store. The prefetching store starts its reads in its constructor and parks each
 * result in a shared state; the first read() of a key takes that state out of the hash and waits
 * for it if needed. Writes and deletes drop the parked state before they reach the inner store, so
 * that an old answer can't be returned after a change.
 */
#include "lan_startup.h"

#include "features/app_settings/app_settings.h"
#include "platform/secret_service_keychain.h"
#include "services/keychain_service_migrating_storage.h"
#include "services/security/identity_service.h"
#include "services/security/integrity_key.h"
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

namespace {

using EarlyRead = detail::TimedState<std::optional<QString>>;

// Keeps `store` alive until the read ends, also when the prefetching store is gone by then.
QCoro::Task<void> readEarly(std::shared_ptr<SecureStore> store, QString key, std::shared_ptr<EarlyRead> into)
{
    // The store is a parameter and therefore lives in the coroutine's frame, which is what holds
    // it until the read ends.
    co_await detail::runInto<std::optional<QString>>(store->read(std::move(key)), std::move(into));
}

class PrefetchingSecureStore final : public SecureStore {
public:
    PrefetchingSecureStore(std::shared_ptr<SecureStore> inner, const QStringList& keys)
        : _inner(std::move(inner))
    {
        for (const QString& key : keys) {
            auto state = std::make_shared<EarlyRead>();
            _early.insert(key, state);
            // Runs on its own to its end; nothing waits on the task itself.
            readEarly(_inner, key, state);
        }
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // take() removes the entry, so an early answer is used once and a second read of the key
        // asks the inner store again. For a key without an entry it returns null.
        const std::shared_ptr<EarlyRead> early = _early.take(key);
        if (!early)
            return _inner->read(std::move(key));
        return answerOf(early);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Without this, a first read after the write could still return the value from before it.
        _early.remove(key);
        return _inner->write(std::move(key), std::move(value));
    }
    QCoro::Task<void> deleteKey(QString key) override
    {
        _early.remove(key);
        return _inner->deleteKey(std::move(key));
    }
    QCoro::Task<void> deleteAll() override
    {
        _early.clear();
        return _inner->deleteAll();
    }

private:
    // Static and given its own share of the state, so a pending answer doesn't depend on this
    // store staying alive.
    static QCoro::Task<std::optional<QString>> answerOf(std::shared_ptr<EarlyRead> early)
    {
        // A read that has already finished won't emit its signal again, so waiting without this
        // check could hang for good.
        if (!early->done)
            co_await qCoro(&early->signal, &detail::TaskFinished::finished);
        // An early read that failed shows its error here, at the first read of its key, and not
        // when the store was created.
        if (early->error)
            std::rethrow_exception(early->error);
        // Moving the value out is fine because take() left no other reader for this state.
        co_return std::move(*early->value);
    }

    std::shared_ptr<SecureStore> _inner;
    QHash<QString, std::shared_ptr<EarlyRead>> _early;
};

} // namespace

QStringList startupSecureStoreKeys()
{
    return {lan::IdentityService::kKeyItem, lan::IdentityService::kCertItem, lan::IntegrityKey::kSecureStoreKey};
}

std::shared_ptr<SecureStore> prefetchingSecureStore(std::shared_ptr<SecureStore> store, const QStringList& keys)
{
    return std::make_shared<PrefetchingSecureStore>(std::move(store), keys);
}

QCoro::Task<std::unique_ptr<lan::NativeTransferService>> startTransferService(std::shared_ptr<PreferenceStore> prefs,
    const HostEnvironment& env, std::shared_ptr<SecureStore> secureStore, lan::NativeTransferService::Seams seams)
{
    // The preferences are read here, before `prefs` is moved into the service below.
    const lan::TransferConfig config = transferConfigFromPreferences(*prefs, env);
    if (!secureStore)
        secureStore = systemSecureStore();
    auto service = std::make_unique<lan::NativeTransferService>(
        std::move(prefs), std::move(secureStore), SystemClock::instance(), std::move(seams));
    // Set before initialize(), so the directory is known when start-up runs. It is also the last
    // use of `env`, a reference, which therefore needn't outlive the wait.
    service->setAppDataDir(env.appDataDir);
    co_await service->initialize(config);
    co_return service;
}

} // namespace tavelo::shell
