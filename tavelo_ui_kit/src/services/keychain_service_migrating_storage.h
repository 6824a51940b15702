#pragma once

#include "platform/keychain.h"
#include "platform/secure_store.h"

#include <memory>

namespace tavelo::kit {

// The secure store for secrets: items of the keychain under this product's own service. Earlier builds kept
// the same items under a legacy service; each item moves to the own service the first time it is read, and
// a settled marker per key remembers that the legacy service need not be asked again. Legacy copies of the
// protected keys (key material) are deleted once moved. Stateless: all state lives in the keychain.
class KeychainServiceMigratingStorage final : public SecureStore {
public:
    static inline const QString kOwnService = QStringLiteral("Tavelo Transfer");
    static inline const QString kLegacyService = QStringLiteral("tavelo_transfer_secure_storage");
    static inline const QString kSettledPrefix = QStringLiteral("tavelo.legacy-keychain-settled.");

    explicit KeychainServiceMigratingStorage(
        std::shared_ptr<Keychain> keychain, QString ownService = kOwnService, QString legacyService = kLegacyService);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> deleteKey(QString key) override;
    QCoro::Task<void> deleteAll() override;

    static bool isProtectedKey(const QString& key);

private:
    bool _migrationActive() const;
    QCoro::Task<bool> _isSettled(QString key);
    QCoro::Task<void> _recordSettled(QString key);
    QCoro::Task<void> _deleteLegacyCopy(QString key);

    std::shared_ptr<Keychain> _keychain;
    QString _own;
    QString _legacy;
};

} // namespace tavelo::kit
