#pragma once

#include "platform/keychain.h"

#include <functional>

namespace tavelo {

// The keychain on Linux: items of the Secret Service (gnome-keyring, KWallet's Secret Service, ...), made
// through QtKeychain with its plain-text fallback switched off, so a machine without a Secret Service
// gets errors ("NoBackendAvailable", "OtherError"), never secrets in a file.
class SecretServiceKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString key) override;
    QCoro::Task<void> write(QString service, QString key, QString value) override;
    QCoro::Task<void> remove(QString service, QString key) override;
    QCoro::Task<bool> containsKey(QString service, QString key) override;
    QCoro::Task<void> removeAll(QString service) override;

    // For tests: runs `work` on the thread every job runs on, after the jobs already asked for (does nothing once
    // that thread has ended); and ends that thread for good, as the application object's end does.
    static void runOnJobThreadForTesting(std::function<void()> work);
    static void endJobThreadForTesting();
};

} // namespace tavelo
