#pragma once

#include "platform/secure_store.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <chrono>

namespace tavelo::lan {

// The HMAC key that signs the data deciding whom this device trusts. Kept in the secure store; a key that
// could not be stored lives in memory only, and data signed with it is never written.
struct IntegrityKey {
    static inline const QString kSecureStoreKey = QStringLiteral("tavelo_paired_hmac_key");
    static constexpr int kKeyBytes = 32;

    QByteArray bytes;
    bool memoryOnly = false;

    // The stored key; else a new key, stored when the store takes it; else memory-only. Never fails.
    static QCoro::Task<IntegrityKey> loadOrCreate(
        std::shared_ptr<SecureStore> store, std::chrono::milliseconds timeLimit);
    // A new random key that touches no store.
    static IntegrityKey session();
};

} // namespace tavelo::lan
