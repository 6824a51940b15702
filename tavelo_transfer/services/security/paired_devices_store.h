#pragma once

#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/security/integrity_key.h"
#include "services/security/paired_device.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <chrono>
#include <memory>
#include <optional>

namespace tavelo::lan {

class IdentityService;

// The paired devices in insertion order, persisted in the preferences inside a signed envelope so that a list
// edited outside the application is not trusted.
class PairedDevicesStore {
public:
    static inline const QString kPreferenceKey = QStringLiteral("paired_devices");
    // Secure-store item that records that a signed list has been written: from then on an unsigned list is
    // refused like a wrong signature.
    static inline const QString kSignedMarkerKey = QStringLiteral("tavelo_paired_list_signed");

    PairedDevicesStore(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<SecureStore> secureStore,
        IdentityService& identity, IntegrityKey key, std::chrono::milliseconds timeLimit);

    // Start-up load. A list that fails verification is forgotten together with its certificate pins.
    QCoro::Task<void> load();
    // Writes the list (signed); never fails. Nothing is written while the key is memory-only.
    QCoro::Task<void> save();

    bool contains(const QString& id) const { return _index(id) >= 0; }
    std::optional<PairedDevice> find(const QString& id) const;
    const QList<PairedDevice>& devices() const { return _devices; }
    // Adds the device, or replaces the entry of its id in place.
    void put(const PairedDevice& device);
    bool remove(const QString& id);

private:
    int _index(const QString& id) const;
    void _forget(const char* why);
    QCoro::Task<void> _recordSigned();

    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<SecureStore> _secureStore;
    IdentityService& _identity;
    IntegrityKey _key;
    std::chrono::milliseconds _timeLimit;
    QList<PairedDevice> _devices;
    bool _signedRecorded = false;
    // Watched by coroutines that outlive a step: the store may go away while they wait.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tavelo::lan
