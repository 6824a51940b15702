#pragma once

#include "services/connections/peer_connection.h"
#include "services/connections/peer_connector.h"
#include "services/connections/secure_connector.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

class IdentityService;

// The engine's outgoing connections: to a host and port with the certificate checks of SecureConnector, and to a
// discovered device with one more attempt when discovery sees it at another address or port.
//   DeviceConnector connector({.lookup = ..., .awaitMoved = ...}, QStringLiteral("not started"));
//   connector.start(identity, isPaired);
//   auto c = co_await connector.connectToDevice(id, std::chrono::seconds(5));
// Before start() every call fails with StateError(notStartedText).
class DeviceConnector {
public:
    // Where a discovered device is, and whether it shows up elsewhere after a failed attempt.
    using DeviceLookup = std::function<std::optional<DeviceInfo>(const QString& deviceId)>;
    using AwaitMoved = std::function<QCoro::Task<std::optional<DeviceInfo>>(QString deviceId, DeviceInfo last)>;
    // A connection that passed the pin check reached the device at this address and port.
    using Proven = std::function<void(const QString& deviceId, const QString& address, quint16 port)>;
    struct Ports {
        DeviceLookup lookup;
        AwaitMoved awaitMoved; // none: no second attempt
        Proven proven; // none: not told
    };

    DeviceConnector(Ports ports, QString notStartedText);
    ~DeviceConnector();

    // Connections can be made from now on, presenting this identity's certificate.
    void start(IdentityService& identity, std::function<bool(const QString&)> isPaired);

    // A connected socket with the server certificate's fingerprint and PEM recorded. Throws SocketError.
    QCoro::Task<std::unique_ptr<PeerConnection>> connectTo(
        QString host, quint16 port, std::chrono::milliseconds timeLimit, SecureConnector::Options options);
    // To a discovered device; one more attempt when it has moved. `anonymous`: without this device's certificate;
    // `pinCheck`: the device's certificate must be the pinned one (such a connection proves the address, see
    // Ports::proven). Throws TransferException("Device not found") or SocketError.
    QCoro::Task<std::unique_ptr<PeerConnection>> connectToDevice(
        QString deviceId, std::chrono::milliseconds timeLimit, bool anonymous = false, bool pinCheck = true);

    // The two calls as a collaborator takes them; valid while this object lives.
    PeerConnector peerConnector();

private:
    SecureConnector& _started() const;

    Ports _ports;
    QString _notStarted;
    std::unique_ptr<SecureConnector> _connector;
};

} // namespace tavelo::lan
