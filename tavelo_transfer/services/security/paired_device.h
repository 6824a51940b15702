#pragma once

#include "services/records/models.h"

#include <QDateTime>

#include <functional>

namespace tavelo::lan {

// One device this device trusts, as stored when the pairing completed.
struct PairedDevice {
    QString id;
    QString name;
    DeviceType deviceType = DeviceType::unknown;
    DeviceOS os = DeviceOS::unknown;
    QString fingerprint;
    QDateTime lastSeen; // local time the pairing was stored

    Json toJson() const;
    // Throws DecodeError when "id", "name", "fingerprint" or "lastSeen" is not a text or "lastSeen" is not a
    // date; unknown "deviceType"/"os" names read as unknown.
    static PairedDevice fromJson(const Json& j);
    bool operator==(const PairedDevice&) const = default;
};

// Files, folders and texts go only to paired devices: StateError "Device <id> is not paired" otherwise.
void requirePaired(const std::function<bool(const QString&)>& isPaired, const QString& deviceId);

} // namespace tavelo::lan
