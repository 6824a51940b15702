#pragma once

#include "platform/keychain.h"
#include "platform/secure_store.h"

#include <QMap>
#include <QObject>
#include <QStringList>

namespace tavelo::test {

// Failure injection shared by the fake stores: a call of an operation ("read", "write", "delete", "contains",
// "deleteAll") on a key ("" = any key), and for the keychain under a service ("" = any), fails with an error
// or hangs until released.
class FakeFaults : public QObject {
    Q_OBJECT
public:
    void fail(
        const QString& op, const QString& key, SecureStoreError error, int times = -1, const QString& service = {});
    void hang(const QString& op, const QString& key = {});
    void clear();
    // Lets every hung call go on as if it had not hung.
    void releaseHangs() { Q_EMIT released(); }

    // Applies the fault of a call, if any: throws, or waits until released.
    QCoro::Task<void> apply(QString op, QString key, QString service = {});

Q_SIGNALS:
    void released();

private:
    struct Fault {
        QString op;
        QString key;
        std::optional<SecureStoreError> error; // none: hang
        int times;
        QString service;
    };
    QList<Fault> _faults;
};

// A secure store in memory. `values` holds the stored texts (plant any form, corrupt ones included); `log`
// records each call as "<op> <key>".
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> deleteKey(QString key) override;
    QCoro::Task<void> deleteAll() override;

    QMap<QString, QString> values;
    QStringList log;
    FakeFaults faults;
};

// The keychain layer in memory: items by service and key.
class FakeKeychain final : public Keychain {
public:
    QCoro::Task<std::optional<QString>> read(QString service, QString key) override;
    QCoro::Task<void> write(QString service, QString key, QString value) override;
    QCoro::Task<void> remove(QString service, QString key) override;
    QCoro::Task<bool> containsKey(QString service, QString key) override;
    QCoro::Task<void> removeAll(QString service) override;

    QMap<QString, QMap<QString, QString>> items; // service -> key -> value
    QStringList log; // "<op> <service> <key>"
    FakeFaults faults;
    // When set, a value written is stored changed (a keychain that does not keep what it was given).
    bool garbleWrites = false;
};

} // namespace tavelo::test
