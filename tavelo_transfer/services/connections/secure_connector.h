#pragma once

#include "services/connections/peer_connection.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

class IdentityService;

// A socket-level failure of an outgoing connection: refused, unreachable, timed out, or a certificate that is
// not the pinned one.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const QString& message)
        : std::runtime_error(message.toStdString())
        , _message(message)
    {
    }
    const QString& message() const { return _message; }

private:
    QString _message;
};

// Opens TLS connections to peers: any server certificate passes the handshake, then it is compared with the
// certificate pinned for the peer.
class SecureConnector {
public:
    struct Options {
        bool anonymous = false; // present no client certificate
        std::optional<QString> expectedDeviceId; // the device whose pin the server certificate must match
    };

    SecureConnector(IdentityService& identity, std::function<bool(const QString&)> isPaired);

    // A connected socket with the server certificate's fingerprint and PEM recorded. Throws SocketError.
    QCoro::Task<std::unique_ptr<PeerConnection>> secureConnect(
        QString host, quint16 port, std::chrono::milliseconds timeLimit, Options options);

private:
    IdentityService& _identity;
    std::function<bool(const QString&)> _isPaired;
};

} // namespace tavelo::lan
