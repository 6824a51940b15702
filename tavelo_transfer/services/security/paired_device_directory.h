#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::lan {

// What discovery and addressing read of the paired devices: their ids and the certificate fingerprint pinned
// for each. The paired-devices store answers it; until one is given, nothing is paired.
class PairedDeviceDirectory {
public:
    virtual ~PairedDeviceDirectory() = default;
    virtual QStringList pairedIds() const = 0;
    // SHA-256 of the pinned certificate (64 lower-case hex characters), or nothing when no certificate is pinned.
    virtual std::optional<QString> pinnedFingerprint(const QString& deviceId) const = 0;
};

} // namespace tavelo::lan
