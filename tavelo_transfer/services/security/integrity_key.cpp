/*
 * Obtains the key as a choice between a stored copy, a fresh stored key and one held in memory.
 * Failed store access ends in a usable key whose memoryOnly flag is set, and that flag tells users
 * of the key not to persist what they sign.
 */
#include "integrity_key.h"

#include "platform/openssl_util.h"
#include "tavelo_lan_security_log.h"

namespace tavelo::lan {

IntegrityKey IntegrityKey::session()
{
    return {secureRandomBytes(kKeyBytes), true};
}

QCoro::Task<IntegrityKey> IntegrityKey::loadOrCreate(
    std::shared_ptr<SecureStore> store, std::chrono::milliseconds timeLimit)
{
    std::optional<QString> stored;
    try {
        stored = co_await withTimeLimit(store->read(kSecureStoreKey), timeLimit);
    } catch (const std::exception& e) {
        // Returning here leaves the store unwritten, so a key that could not be read just now is
        // not replaced by a new one.
        qCWarning(lcTaveloLanSecurity).noquote()
            << "[Pairing] integrity key unreadable, using a session key:" << e.what();
        co_return session();
    }
    if (stored) {
        auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // An empty text decodes without error to zero bytes, so it needs its own test.
        if (decoded && !stored->isEmpty())
            co_return IntegrityKey{decoded.decoded, false};
    }

    IntegrityKey key{secureRandomBytes(kKeyBytes), false};
    const QString encoded = QString::fromLatin1(key.bytes.toBase64());
    try {
        co_await withTimeLimit(store->write(kSecureStoreKey, encoded), timeLimit);
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanSecurity).noquote()
            << "[Pairing] integrity key not stored, using it for this session:" << e.what();
        key.memoryOnly = true;
    }
    co_return key;
}

} // namespace tavelo::lan
