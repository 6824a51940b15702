#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tavelo {

// The system's secure-storage layer: text items under a key, grouped by service name. Failures are
// SecureStoreError (secure_store.h).
class Keychain {
public:
    virtual ~Keychain() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString service, QString key) = 0;
    virtual QCoro::Task<void> write(QString service, QString key, QString value) = 0;
    // Deleting a key that does not exist succeeds.
    virtual QCoro::Task<void> remove(QString service, QString key) = 0;
    virtual QCoro::Task<bool> containsKey(QString service, QString key) = 0;
    // Deletes every item of the service.
    virtual QCoro::Task<void> removeAll(QString service) = 0;
};

} // namespace tavelo
