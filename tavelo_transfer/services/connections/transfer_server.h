#pragma once

#include "http/accepting_server.h"
#include "services/connections/message_dispatch.h"
#include "services/connections/peer_connection.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <optional>

class QSslSocket;
class QTimer;

namespace tavelo::lan {

class IdentityService;

// The LAN engine's TLS server: binds on all IPv4 interfaces, admits clients whose certificate is exactly one
// of the pinned peer certificates (or no certificate: such a connection may only send pair_request), reads
// newline-delimited JSON messages, checks each and hands it to the handler registered for its type.
//
// The server never stops accepting: every connection waiting in the system's queue is taken at once, and a client
// over one of the limits below is closed on arrival (with a reset) instead of being left in the queue. Refusals for
// a limit are logged at most once a minute per address.
//
// Admission before a certificate is known cannot be filled by a flood: a connection must send its first bytes
// within kFirstBytesTimeoutMs and finish its handshake within kHandshakeTimeoutMs; when kMaxHandshakes are in
// their handshake, a new connection cuts the oldest of them (the oldest that has sent nothing, while there is one)
// instead of being refused, so a client that answers promptly gets its turn. Addresses of paired devices
// (setPairedAddressTest) have kReservedHandshakes more of their own, which connections from other addresses never take
// or cut. One address never holds more than kMaxHandshakesPerAddress: past that its new connections are refused.
class TransferServer : public QObject, public MessageDispatch {
    Q_OBJECT
public:
    // Limits of what clients may hold before they are known.
    // A connection that has sent nothing (no start of a TLS handshake) in this time is cut.
    static constexpr int kFirstBytesTimeoutMs = 3'000;
    // A TLS handshake that has not finished in this time is cut.
    static constexpr int kHandshakeTimeoutMs = 10'000;
    // Connections still in their TLS handshake, from one address and in all; past kMaxHandshakes the oldest is cut.
    static constexpr int kMaxHandshakesPerAddress = 8;
    static constexpr int kMaxHandshakes = 64;
    // Handshakes beyond kMaxHandshakes kept for the addresses of paired devices.
    static constexpr int kReservedHandshakes = 16;
    // Connections without a client certificate (they may only ask to pair), from one address and in all.
    static constexpr int kMaxAnonymousPerAddress = 4;
    static constexpr int kMaxAnonymous = 32;
    // A connection without a client certificate that has not sent a complete line in this time is closed; one
    // whose pair_request waits for the user is not idle.
    static constexpr std::chrono::milliseconds kAnonymousIdleTimeout{15'000};
    // One log line per refused address in this time.
    static constexpr qint64 kRefusalLogIntervalMs = 60'000;
    // Addresses remembered for that; past it the oldest are forgotten.
    static constexpr int kMaxRefusalLogAddresses = 1024;
    // Binding again after a change of the pins: the old port is tried this often, this far apart.
    static constexpr int kPreferredPortAttempts = 6;
    static constexpr std::chrono::milliseconds kRebindPause{150};

    using Handler = MessageDispatch::Handler;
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
    void setFirstBytesTimeout(int ms) { _firstBytesTimeoutMs = ms; }
    // Whether an address is one where a paired device was seen (discovery, remembered addresses): its connections
    // use the reserved room. Asked once per accepted connection.
    void setPairedAddressTest(std::function<bool(const QString& address)> test) { _isPairedAddress = std::move(test); }
    void setAnonymousIdleTimeout(std::chrono::milliseconds timeout) { _anonymousIdleTimeout = timeout; }
    std::optional<quint16> port() const;

    // Handlers of message types; a type without one is ignored.
    void registerHandler(const QString& type, Handler handler) override;
    // Checks of one decoded message and its dispatch.
    void handleProtocolMessage(PeerConnection* connection, const Json& message);
    // Forgets a connection and closes it.
    void dropConnection(PeerConnection* connection) override;
    QList<PeerConnection*> connections() const;
    // Connections in their TLS handshake, and admitted ones without a client certificate.
    int handshakesInProgress() const { return _handshakes; }
    int anonymousConnections() const { return _anonymous; }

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
    struct InHandshake {
        QPointer<QSslSocket> socket;
        QString address;
        bool reserved = false;
        bool begun = false; // its first bytes came
    };
    void _admit(qintptr descriptor);
    void _startHandshake(quint64 serial, QSslSocket* socket, QTimer* deadline);
    // Forgets a connection in its handshake (finished, failed or cut); false when it was already forgotten.
    bool _settleHandshake(quint64 serial);
    // Cuts the oldest connection in its handshake that holds no reserved room, one that has sent nothing first.
    void _cutOldestHandshake();
    void _handleIncomingConnection(QSslSocket* socket);
    void _countAnonymous(PeerConnection* connection, const QString& address);
    void _onLine(PeerConnection* connection, const QString& line);
    void _close(PeerConnection* connection, const QString& reason);
    void _refuse(QSslSocket* socket, const QString& logLine);
    // Refused for a limit: closed at once, logged at most once a minute per address.
    void _refuseForLimit(QSslSocket* socket, const QString& address, const QString& why);
    bool _firstRefusalThisMinute(const QString& address);

    IdentityService& _identity;
    std::function<bool(const QString&)> _isPaired;
    QPointer<http::AcceptingServer> _server;
    QSslConfiguration _serverConfiguration; // of the pins the bound server was given
    quint16 _settingsPort = 0;
    std::chrono::milliseconds _rebindPause = kRebindPause;
    int _handshakeTimeoutMs = kHandshakeTimeoutMs;
    int _firstBytesTimeoutMs = kFirstBytesTimeoutMs;
    std::function<bool(const QString&)> _isPairedAddress;
    std::chrono::milliseconds _anonymousIdleTimeout = kAnonymousIdleTimeout;
    QSet<QString> _trustedFingerprints; // of the pins the bound server was given
    QHash<QString, Handler> _handlers;
    QSet<PeerConnection*> _connections;
    int _handshakes = 0;
    int _reservedHandshakes = 0; // of _handshakes, those in the room of paired devices' addresses
    QHash<QString, int> _handshakesByAddress;
    QMap<quint64, InHandshake> _inHandshake; // by serial: the oldest first
    quint64 _nextSerial = 0;
    int _anonymous = 0;
    QHash<QString, int> _anonymousByAddress;
    QElapsedTimer _monotonic;
    QHash<QString, qint64> _refusalLogged; // address -> time of its last refusal line
    bool _rebinding = false;
    bool _rebindAgain = false;
};

} // namespace tavelo::lan
