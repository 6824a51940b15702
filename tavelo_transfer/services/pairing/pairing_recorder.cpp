#include "pairing_recorder.h"

#include "tavelo_lan_pairing_log.h"

namespace tavelo::lan {

PairingRecorder::PairingRecorder(Ports ports, const Clock& clock)
    : _ports(std::move(ports))
    , _clock(clock)
{
}

bool PairingRecorder::persist(const QString& deviceId, const DeviceInfo& peer, const QString& fingerprint,
    const std::optional<QString>& peerCertPem)
{
    if (deviceId == _ports.localDeviceId())
        return false;
    if (!isValidDeviceId(deviceId)) {
        qCWarning(lcTaveloLanPairing).noquote() << "[Pairing] pairing not saved: the peer's id is not a device id";
        return false;
    }
    if (!peerCertPem || peerCertPem->isEmpty()) {
        // Without a pin the device could neither be trusted nor told apart from an impostor.
        qCWarning(lcTaveloLanPairing).noquote()
            << QStringLiteral("[Pairing] pairing with %1 not saved: no certificate was recorded for it").arg(deviceId);
        return false;
    }
    _ports.putDevice(
        PairedDevice{deviceId, peer.name, peer.deviceType, peer.os, fingerprint, _clock.now().toLocalTime()});
    _ports.saveDevices(); // not waited for; the store guards its own lifetime
    _ports.pinPeerCert(deviceId, *peerCertPem);
    _pinnedAhead.remove(deviceId);
    // Only now, with the pairing accepted on both sides, is the device's address worth remembering.
    if (!peer.ipAddress.isEmpty() && peer.ipAddress != QLatin1String("0.0.0.0"))
        _ports.rememberAddress(deviceId, peer.ipAddress);
    _ports.setDeviceStatus(deviceId, DeviceStatus::paired);
    _ports.rebindServer(); // not waited for
    return true;
}

QCoro::Task<void> PairingRecorder::forget(QString deviceId)
{
    _ports.removeDevice(deviceId);
    _ports.setDeviceStatus(deviceId, DeviceStatus::discovered);
    QCoro::Task<void> saving = _ports.saveDevices();
    co_await std::move(saving);
    if (isValidDeviceId(deviceId))
        _ports.unpinPeerCert(deviceId);
    _ports.forgetAddress(deviceId);
    QCoro::Task<void> asking = _ports.stopAcceptingWithoutAsking(deviceId);
    co_await std::move(asking);
    QCoro::Task<void> rebinding = _ports.rebindServer();
    co_await std::move(rebinding);
}

void PairingRecorder::pinAhead(const QString& deviceId, bool pinned)
{
    if (pinned)
        _pinnedAhead.insert(deviceId);
    else
        _pinnedAhead.remove(deviceId);
}

} // namespace tavelo::lan
