#pragma once

#include "platform/preference_store.h"
#include "services/discovery/discovery_targets.h"

#include <QSet>

#include <functional>
#include <memory>

namespace tavelo::lan {

// The extra unicast targets of the announcements: the last address at which each paired device announced itself
// (remembered) and the addresses where the user found a device by hand (manual). Neither is ever connected to.
class PeerAddressBook {
public:
    static inline const QString kRememberedKey = QStringLiteral("remembered_peer_addresses");
    static inline const QString kManualKey = QStringLiteral("manual_peer_addresses");
    static inline const QString kAutoAcceptKey = QStringLiteral("auto_accept_devices");

    explicit PeerAddressBook(std::shared_ptr<PreferenceStore> prefs);

    // Loads both tables; remembered addresses of ids that are not paired are dropped. Gives the stored
    // auto-accept ids that are paired. A failure stops the load; what was read before it stays.
    QSet<QString> load(const std::function<bool(const QString&)>& isPaired);
    // Writes both tables; a failure is ignored.
    void save();

    // Remembers where a paired device announced itself; saves when the address changed.
    void remember(const QString& deviceId, const QString& address);
    // Drops a device's remembered address (unpairing); saves when one was removed.
    void forgetRemembered(const QString& deviceId);

    void setManual(const QString& address, const QString& deviceId);
    // The first manual address of that device, or nothing.
    std::optional<QString> manualAddressOf(const QString& deviceId) const;
    // Removes a manual address; saves when one was removed.
    bool forgetManual(const QString& address);

    const OrderedTextMap& remembered() const { return _remembered; }
    const OrderedTextMap& manual() const { return _manual; }

private:
    std::shared_ptr<PreferenceStore> _prefs;
    OrderedTextMap _remembered; // device id -> address
    OrderedTextMap _manual; // address -> device id
};

} // namespace tavelo::lan
