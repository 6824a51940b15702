#pragma once

#include "services/connections/peer_connection.h"
#include "services/connections/secure_connector.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tavelo::lan {

// How a collaborator opens TLS connections to peers; the engine wires it to its connector and discovery, tests to
// whatever they need. Each fails with SocketError (refused, unreachable, timed out, not the pinned certificate) or
// TransferException ("Device not found").
struct PeerConnector {
    // To a host and port, with the connector's checks.
    std::function<QCoro::Task<std::unique_ptr<PeerConnection>>(
        QString host, quint16 port, std::chrono::milliseconds timeLimit, SecureConnector::Options options)>
        connectTo;
    // To a discovered device, with one retry where it moved; `anonymous`: without this device's certificate;
    // `pinCheck`: the device's certificate must be the pinned one.
    std::function<QCoro::Task<std::unique_ptr<PeerConnection>>(
        QString deviceId, std::chrono::milliseconds timeLimit, bool anonymous, bool pinCheck)>
        connectToDevice;
};

} // namespace tavelo::lan
