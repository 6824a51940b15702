#pragma once

#include "services/models.h"
#include "services/peer_connection.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslServer>

#include <chrono>
#include <functional>
#include <optional>

namespace tavelo::lan {

class IdentityService;

// The LAN engine's TLS server: binds on all IPv4 interfaces, admits clients whose certificate is exactly one
// of the pinned peer certificates (or no certificate: such a connection may only send pair_request), reads
// newline-delimited JSON messages, checks each and hands it to the handler registered for its type.
class TransferServer : public QObject {
    Q_OBJECT
public:
    // Limits of what an unauthenticated client may hold.
    static constexpr int kHandshakeTimeoutMs = 10'000;
    static constexpr int kMaxHandshakesPerAddress = 8;
    // Binding again after a change of the pins: the old port is tried this often, this far apart.
    static constexpr int kPreferredPortAttempts = 6;
    static constexpr std::chrono::milliseconds kRebindPause{150};

    using Handler = std::function<void(PeerConnection*, const Json&)>;
    using PinnedFingerprint = std::function<std::optional<QString>(const QString& deviceId)>;

    TransferServer(IdentityService& identity, std::function<bool(const QString&)> isPaired, QObject* parent = nullptr);
    ~TransferServer() override;

    // Binds on `preferredPort` (six attempts) or the settings' port (one attempt), else on a port the system
    // chooses. Without any bind the service runs without a server.
    QCoro::Task<void> start(std::optional<quint16> preferredPort);
    // One bind attempt; true on success.
    bool bindOnce(quint16 port);
    // Binds again with the current pins; accepted connections stay. Overlapping calls are served by one
    // running re-bind, which starts over when asked again meanwhile.
    QCoro::Task<void> rebind();

    void setSettingsPort(quint16 port) { _settingsPort = port; }
    void setRebindPause(std::chrono::milliseconds pause) { _rebindPause = pause; }
    void setHandshakeTimeout(int ms) { _handshakeTimeoutMs = ms; }
    std::optional<quint16> port() const;

    // Handlers of message types; a type without one is ignored.
    void registerHandler(const QString& type, Handler handler);
    // Checks of one decoded message and its dispatch.
    void handleProtocolMessage(PeerConnection* connection, const Json& message);
    // Forgets a connection and closes it.
    void dropConnection(PeerConnection* connection);
    QList<PeerConnection*> connections() const;

    QString pinnedFingerprintsForLog() const;
    static QString shortFingerprint(const std::optional<QString>& fingerprint);
    // A presented certificate is acceptable unless its common name is a device that has a pin (then the pin
    // must match) or a paired device without a pin (a state to repair, never a pass).
    static bool presentedCertificateAcceptable(const std::optional<QString>& commonName,
        const std::function<bool(const QString&)>& isPaired, const PinnedFingerprint& pinnedFingerprint,
        const QString& presentedFingerprint);

Q_SIGNALS:
    void bound(quint16 port);
    // A connection ended (closed by the peer, or an error); emitted before it is forgotten.
    void connectionClosed(tavelo::lan::PeerConnection* connection, const QString& reason);
    void rebindFinished();

private:
    void _onNewConnections();
    void _handleIncomingConnection(QSslSocket* socket);
    void _onLine(PeerConnection* connection, const QString& line);
    void _close(PeerConnection* connection, const QString& reason);
    void _refuse(QSslSocket* socket, const QString& logLine);

    IdentityService& _identity;
    std::function<bool(const QString&)> _isPaired;
    QPointer<QSslServer> _server;
    quint16 _settingsPort = 0;
    std::chrono::milliseconds _rebindPause = kRebindPause;
    int _handshakeTimeoutMs = kHandshakeTimeoutMs;
    QSet<QString> _trustedFingerprints; // of the pins the bound server was given
    QHash<QString, Handler> _handlers;
    QSet<PeerConnection*> _connections;
    QHash<QString, int> _handshakesByAddress;
    bool _rebinding = false;
    bool _rebindAgain = false;
};

} // namespace tavelo::lan
