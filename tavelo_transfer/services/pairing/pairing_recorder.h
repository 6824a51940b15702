#pragma once

#include "platform/clock.h"
#include "services/records/models.h"
#include "services/security/paired_device.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tavelo::lan {

// Where a completed pairing goes, for both sides of pairing, and how it is undone: the paired-devices table, the
// peer's certificate as its pin, the peer's address and its status in the devices table. Also the pins placed ahead
// for pairings under way, which are trusted like the pins of paired devices until the pairing is stored or given up.
class PairingRecorder {
public:
    // What the recorder changes in the rest of the engine.
    struct Ports {
        std::function<QString()> localDeviceId;
        // The paired-devices table.
        std::function<void(const PairedDevice&)> putDevice;
        std::function<void(const QString& deviceId)> removeDevice;
        std::function<QCoro::Task<void>()> saveDevices;
        std::function<void(const QString& deviceId, const QString& certPem)> pinPeerCert;
        std::function<void(const QString& deviceId)> unpinPeerCert;
        // The address a paired device was last reached at.
        std::function<void(const QString& deviceId, const QString& address)> rememberAddress;
        std::function<void(const QString& deviceId)> forgetAddress;
        std::function<void(const QString& deviceId, DeviceStatus status)> setDeviceStatus;
        // The device's files are asked about again.
        std::function<QCoro::Task<void>(QString deviceId)> stopAcceptingWithoutAsking;
        // Binds the server again so that its trust list follows the pins.
        std::function<QCoro::Task<void>()> rebindServer;
    };

    PairingRecorder(Ports ports, const Clock& clock);

    // Stores a completed pairing. A pairing is never stored without a pin, with this device itself, or with an
    // id that is not a device id: false, nothing stored.
    bool persist(const QString& deviceId, const DeviceInfo& peer, const QString& fingerprint,
        const std::optional<QString>& peerCertPem);

    // Undoes a pairing: the table entry, the pin, the remembered address and accepting without asking.
    QCoro::Task<void> forget(QString deviceId);

    void pinAhead(const QString& deviceId, bool pinned);
    bool isPinnedAhead(const QString& deviceId) const { return _pinnedAhead.contains(deviceId); }

private:
    Ports _ports;
    const Clock& _clock;
    QSet<QString> _pinnedAhead;
};

} // namespace tavelo::lan
