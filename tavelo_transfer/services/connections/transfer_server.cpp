/*
 * Accepts TCP connections, takes them through a TLS handshake under limits of count and time, and
 * passes their JSON lines to handlers by message type. A socket goes from _admit to
 * _startHandshake and then to _handleIncomingConnection, which judges the certificate and wraps
 * the socket in a PeerConnection; its lines run through _onLine and handleProtocolMessage.
 * _inHandshake and its counters change together: _admit adds, _settleHandshake takes away, whether
 * the handshake succeeded, failed, ran out of time or was cut. bindOnce copies the pins, so a
 * changed pin counts for new connections only after rebind.
 */
#include "transfer_server.h"

#include "services/connections/address_text.h"

#include "http/accepting_server.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"
#include "services/security/protocol_security.h"
#include "tavelo_lan_connections_log.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::lan {

namespace {

using http::AcceptingServer;
using http::cutWithReset;

// Message types that may come without a "sender" bound to the client certificate.
const QSet<QString> kSenderlessTypes
    = {QStringLiteral("pair_request"), QStringLiteral("transfer_accept"), QStringLiteral("transfer_decline")};
const QString kPairRequest = QStringLiteral("pair_request");

QString addressOf(const QAbstractSocket* socket)
{
    return addressText(socket->peerAddress());
}

} // namespace

TransferServer::TransferServer(IdentityService& identity, std::function<bool(const QString&)> isPaired, QObject* parent)
    : QObject(parent)
    , _identity(identity)
    , _isPaired(std::move(isPaired))
{
}

TransferServer::~TransferServer()
{
    // The sockets' end and error slots have the connection as their context, not the server, so
    // they may still run while the children are destroyed. The flag makes _close return before it
    // touches the server.
    for (PeerConnection* c : std::as_const(_connections))
        c->dropped = true;
}

std::optional<quint16> TransferServer::port() const
{
    if (!_server || !_server->isListening())
        return std::nullopt;
    return _server->serverPort();
}

QString TransferServer::shortFingerprint(const std::optional<QString>& fingerprint)
{
    if (!fingerprint || fingerprint->isEmpty())
        return QStringLiteral("none");
    return fingerprint->left(8);
}

QString TransferServer::pinnedFingerprintsForLog() const
{
    QStringList shortened;
    for (const QString& pem : _identity.allPinnedPeerCertPems())
        shortened << shortFingerprint(IdentityService::fingerprintOfPem(pem));
    if (shortened.isEmpty())
        return QStringLiteral("no pinned certificate");
    return QStringLiteral("%1 pinned: %2").arg(shortened.size()).arg(shortened.join(QStringLiteral(", ")));
}

bool TransferServer::presentedCertificateAcceptable(const std::optional<QString>& commonName,
    const std::function<bool(const QString&)>& isPaired, const PinnedFingerprint& pinnedFingerprint,
    const QString& presentedFingerprint)
{
    if (!commonName)
        return true;
    const std::optional<QString> pinned = pinnedFingerprint(*commonName);
    // A pin decides alone; whether the device is paired is asked only when there is none. With a
    // pin F1, a certificate F2 is refused even for a device that is not paired.
    if (pinned)
        return *pinned == presentedFingerprint;
    return !isPaired(*commonName);
}

QCoro::Task<void> TransferServer::start(std::optional<quint16> preferredPort)
{
    // The server may be destroyed during the pause below; the guard keeps the resumed coroutine
    // from touching its members.
    QPointer<TransferServer> self(this);
    const quint16 port = preferredPort.value_or(_settingsPort);
    // Only a preferred port is worth waiting for. With the default values its six attempts have
    // five pauses of 150 ms between them, so the fallback to port 0 comes after about 750 ms.
    const int attempts = preferredPort ? kPreferredPortAttempts : 1;
    for (int i = 0; i < attempts; ++i) {
        if (bindOnce(port))
            co_return;
        if (i + 1 < attempts) {
            co_await QCoro::sleepFor(_rebindPause);
            if (!self)
                co_return;
        }
    }
    bindOnce(0);
}

bool TransferServer::bindOnce(quint16 port)
{
    auto* server = new AcceptingServer(this);
    if (!server->listen(QHostAddress::AnyIPv4, port)) {
        qCWarning(lcTaveloLanConnections).noquote()
            << QStringLiteral("[Pairing] listener bind on port %1 failed: %2").arg(port).arg(server->errorString());
        delete server;
        return false;
    }
    server->onDescriptor = [this](qintptr descriptor) { _admit(descriptor); };
    _server = server;
    // The configuration and the fingerprints are taken at the same moment. A handshake that was
    // already running is judged by the new fingerprints, since they are looked up only when it
    // ends.
    _serverConfiguration = _identity.serverContext();
    _trustedFingerprints.clear();
    for (const QString& pem : _identity.allPinnedPeerCertPems())
        if (auto fp = IdentityService::fingerprintOfPem(pem))
            _trustedFingerprints.insert(*fp);
    qCInfo(lcTaveloLanConnections).noquote() << QStringLiteral("[Pairing] listening on port %1, trusting %2")
                                                    .arg(server->serverPort())
                                                    .arg(pinnedFingerprintsForLog());
    Q_EMIT bound(server->serverPort());
    return true;
}

QCoro::Task<void> TransferServer::rebind()
{
    QPointer<TransferServer> self(this);
    // Set before the test for a running re-bind, so that a call arriving while that one waits in
    // start makes its loop go round once more. The late caller then only waits for the signal.
    _rebindAgain = true;
    if (_rebinding) {
        co_await qCoro(this, &TransferServer::rebindFinished);
        co_return;
    }
    _rebinding = true;
    while (_rebindAgain) {
        // Cleared before the work begins: a request that comes during the work sets it again and
        // is not lost.
        _rebindAgain = false;
        _identity.invalidateContexts();
        // Must be read before the close, because a closed server reports no port. If there was
        // none, start uses the settings' port.
        const std::optional<quint16> noted = port();
        if (_server) {
            _server->close();
            _server->deleteLater();
            _server = nullptr;
        }
        co_await start(noted);
        if (!self)
            co_return;
    }
    // Reset before the signal, so that a slot which asks for another re-bind starts one instead of
    // waiting for a run that is over.
    _rebinding = false;
    Q_EMIT rebindFinished();
}

void TransferServer::_admit(qintptr descriptor)
{
    // The socket is a child of this object, not of the listener, so deleting the listener in a
    // re-bind leaves running handshakes alone.
    auto* socket = new QSslSocket(this);
    // On failure the socket has not taken over the descriptor, so it has to be closed by hand.
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    const QString address = addressOf(socket);
    // Holds for the addresses of paired devices too, as it comes before the reserved room is
    // considered. With eight handshakes open from one address, the ninth is refused.
    if (_handshakesByAddress.value(address) >= kMaxHandshakesPerAddress) {
        _refuseForLimit(socket, address, QStringLiteral("too many connections in their TLS handshake"));
        return;
    }
    // The test runs only while reserved places are free. Once all 16 are taken, a paired address
    // competes for the common room like others.
    const bool reserved = _reservedHandshakes < kReservedHandshakes && _isPairedAddress && _isPairedAddress(address);
    // The common room holds the handshakes that are not reserved. With 70 in all and 6 reserved,
    // 64 are in it, so one is cut and the new one brings it back to 64.
    if (!reserved && _handshakes - _reservedHandshakes >= kMaxHandshakes)
        _cutOldestHandshake();
    // Serials only grow, so the order of the map's keys is the order of arrival. The callbacks
    // below use the serial to find out whether their handshake is still open.
    const quint64 serial = _nextSerial++;
    _inHandshake.insert(serial, InHandshake{socket, address, reserved});
    ++_handshakes;
    if (reserved)
        ++_reservedHandshakes;
    ++_handshakesByAddress[address];

    // The handshake counts from the connection's arrival; nothing starts for a connection that sends nothing.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket, address, serial] {
        // True only for the call that ended the handshake, so a timer that fires after another
        // outcome does nothing.
        if (_settleHandshake(serial))
            _refuseForLimit(socket, address, QStringLiteral("TLS handshake not finished in time"));
    });
    auto* firstBytes = new QTimer(socket);
    firstBytes->setSingleShot(true);
    connect(firstBytes, &QTimer::timeout, this, [this, socket, address, serial] {
        if (_settleHandshake(serial))
            _refuseForLimit(socket, address, QStringLiteral("nothing sent to begin the TLS handshake in time"));
    });
    // Dropping the socket's slots keeps a second readyRead from starting the handshake again and
    // makes way for the failure slots of _startHandshake. The deadline is a signal of the timer,
    // not of the socket, and runs on.
    const auto begin = [this, socket, firstBytes, deadline, serial] {
        delete firstBytes;
        QObject::disconnect(socket, nullptr, this, nullptr);
        _startHandshake(serial, socket, deadline);
    };
    // Disconnects first, because abort can emit disconnected and would enter this again.
    const auto gone = [this, socket, serial] {
        QObject::disconnect(socket, nullptr, this, nullptr);
        _settleHandshake(serial);
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QAbstractSocket::errorOccurred, this, gone);
    connect(socket, &QAbstractSocket::disconnected, this, gone);
    connect(socket, &QIODevice::readyRead, this, begin);
    deadline->start(_handshakeTimeoutMs);
    // The shorter time wins, so a handshake timeout set below the first-bytes timeout also bounds
    // the silent wait.
    firstBytes->start(std::min(_firstBytesTimeoutMs, _handshakeTimeoutMs));
    // Bytes that came before readyRead was connected may not be announced again. This has to stay
    // last, since begin removes the slots and the timer set up above.
    if (socket->bytesAvailable() > 0)
        begin();
}

void TransferServer::_startHandshake(quint64 serial, QSslSocket* socket, QTimer* deadline)
{
    // From here on _cutOldestHandshake passes over this connection while a silent one is left.
    if (const auto it = _inHandshake.find(serial); it != _inHandshake.end())
        it->begun = true;
    auto fail = [this, socket, serial] {
        QObject::disconnect(socket, nullptr, this, nullptr);
        _settleHandshake(serial);
        qCInfo(lcTaveloLanConnections).noquote()
            << "[Transfer] incoming TLS handshake failed:" << socket->errorString();
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QAbstractSocket::errorOccurred, this, fail);
    connect(socket, &QAbstractSocket::disconnected, this, fail);
    // The place is given back before the connection is judged. The handshake's slots and deadline
    // must be gone by then, or a later end of the socket would be reported as a failed handshake.
    connect(socket, &QSslSocket::encrypted, this, [this, socket, deadline, serial] {
        _settleHandshake(serial);
        delete deadline;
        QObject::disconnect(socket, nullptr, this, nullptr);
        _handleIncomingConnection(socket);
    });
    socket->setSslConfiguration(_serverConfiguration);
    socket->startServerEncryption();
}

bool TransferServer::_settleHandshake(quint64 serial)
{
    const auto it = _inHandshake.constFind(serial);
    if (it == _inHandshake.cend())
        return false;
    --_handshakes;
    if (it->reserved)
        --_reservedHandshakes;
    // An address with no handshake left is removed, so the table holds only addresses that have
    // one open.
    if (--_handshakesByAddress[it->address] <= 0)
        _handshakesByAddress.remove(it->address);
    _inHandshake.erase(it);
    return true;
}

void TransferServer::_cutOldestHandshake()
{
    // A connection that has sent nothing yet goes first: one that is busy with its handshake is cut only when
    // every one is.
    for (const bool onlySilent : {true, false}) {
        for (auto it = _inHandshake.cbegin(); it != _inHandshake.cend(); ++it) {
            if (it->reserved || (onlySilent && it->begun))
                continue;
            // Copied because _settleHandshake erases the entry they come from. The iterator is
            // invalid after that, which is why the loop ends with a return.
            const QPointer<QSslSocket> socket = it->socket;
            const QString address = it->address;
            _settleHandshake(it.key());
            if (socket)
                _refuseForLimit(
                    socket, address, QStringLiteral("cut from its TLS handshake to make room for a newer one"));
            return;
        }
    }
}

void TransferServer::_refuse(QSslSocket* socket, const QString& logLine)
{
    qCWarning(lcTaveloLanConnections).noquote() << logLine;
    // Without this, the cut could set off slots of the server for a socket it has already given
    // up.
    QObject::disconnect(socket, nullptr, this, nullptr);
    cutWithReset(socket);
}

bool TransferServer::_firstRefusalThisMinute(const QString& address)
{
    if (!_monotonic.isValid())
        _monotonic.start();
    const qint64 now = _monotonic.elapsed();
    const auto last = _refusalLogged.constFind(address);
    // A silent refusal leaves the stored time as it is, so steady refusals still give a line per
    // minute. After a line at 10,000 ms the next can come at 70,000 ms.
    if (last != _refusalLogged.cend() && now - *last < kRefusalLogIntervalMs)
        return false;
    // At 1024 addresses the expired entries go first; if that frees nothing, the whole table is
    // emptied. Its size stays bounded, at the price that some addresses may be logged again within
    // their minute.
    if (_refusalLogged.size() >= kMaxRefusalLogAddresses)
        _refusalLogged.removeIf([now](const auto& e) { return now - e.value() >= kRefusalLogIntervalMs; });
    if (_refusalLogged.size() >= kMaxRefusalLogAddresses)
        _refusalLogged.clear();
    _refusalLogged.insert(address, now);
    return true;
}

void TransferServer::_refuseForLimit(QSslSocket* socket, const QString& address, const QString& why)
{
    if (_firstRefusalThisMinute(address))
        qCWarning(lcTaveloLanConnections).noquote() << QStringLiteral("[Pairing] refused %1: %2").arg(address, why);
    QObject::disconnect(socket, nullptr, this, nullptr);
    cutWithReset(socket);
}

void TransferServer::_countAnonymous(PeerConnection* connection, const QString& address)
{
    ++_anonymous;
    ++_anonymousByAddress[address];
    // Tied to the destruction of the object, so each way of closing gives the place back. It is
    // given back when the deferred deletion runs, not already when the connection is dropped.
    connect(connection, &QObject::destroyed, this, [this, address] {
        --_anonymous;
        if (--_anonymousByAddress[address] <= 0)
            _anonymousByAddress.remove(address);
    });
}

void TransferServer::_handleIncomingConnection(QSslSocket* socket)
{
    // Sends small messages at once instead of holding them back to be merged with later ones.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString address = addressOf(socket);
    const QSslCertificate cert = socket->peerCertificate();
    std::optional<QString> fingerprint;
    if (!cert.isNull()) {
        fingerprint = IdentityService::fingerprintOf(cert);
        // The handshake does not check the certificate: it must be exactly one of the pinned ones.
        if (!_trustedFingerprints.contains(*fingerprint)) {
            _refuse(socket,
                QStringLiteral("[Pairing] refused %1: certificate %2 is not pinned")
                    .arg(address, shortFingerprint(fingerprint)));
            return;
        }
        const std::optional<QString> cn = ProtocolSecurity::cnFromCert(cert);
        if (cn && !isValidDeviceId(*cn)) {
            _refuse(socket,
                QStringLiteral("[Pairing] refused %1: certificate %2 does not name a device id")
                    .arg(address, shortFingerprint(fingerprint)));
            return;
        }
        std::optional<QString> pinned;
        // A pin that could not be read must not look like a missing pin, which would be accepted
        // for a name that is not paired. Hence the separate flag, which leads to a refusal.
        bool readable = true;
        try {
            pinned = cn ? _identity.getPinnedCertFingerprint(*cn) : std::nullopt;
        } catch (const std::exception&) {
            readable = false;
        }
        // Hands over the pin already read, so the decision and the log line rest on the same
        // value. It can ignore its argument because it is asked only for this common name.
        const auto pinOf = [&pinned](const QString&) { return pinned; };
        if (!readable || !presentedCertificateAcceptable(cn, _isPaired, pinOf, *fingerprint)) {
            _refuse(socket,
                QStringLiteral("[Pairing] refused %1: certificate %2 is not the one pinned for %3 (%4)")
                    .arg(address, shortFingerprint(fingerprint), cn.value_or(QString()), shortFingerprint(pinned)));
            return;
        }
    }

    // Checked before the PeerConnection exists, so a refused socket is never counted.
    if (!fingerprint
        && (_anonymous >= kMaxAnonymous || _anonymousByAddress.value(address) >= kMaxAnonymousPerAddress)) {
        _refuseForLimit(socket, address, QStringLiteral("too many connections without a certificate"));
        return;
    }
    auto* connection = new PeerConnection(socket, this);
    // Stays null for a connection with a certificate. For the others the first complete line stops
    // the timer, and nothing starts it again.
    QPointer<QTimer> idle;
    if (fingerprint) {
        connection->certFingerprint = fingerprint;
        connection->certPem = x509ToPem(cert.toDer());
    } else {
        connection->unauthenticated = true;
        _countAnonymous(connection, address);
        // Until its first complete line; a pair_request that waits for the user keeps it open.
        idle = new QTimer(connection);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, connection, address] {
            if (_firstRefusalThisMinute(address))
                qCInfo(lcTaveloLanConnections).noquote()
                    << QStringLiteral("[Pairing] closing %1: no request without a certificate in time").arg(address);
            _close(connection, QStringLiteral("idle"));
        });
        idle->start(_anonymousIdleTimeout);
    }
    connection->onLine = [this, idle](PeerConnection* c, const QString& line) {
        if (idle)
            idle->stop();
        _onLine(c, line);
    };
    connection->onOverflow = [this](PeerConnection* c) { _close(c, QStringLiteral("line too long")); };
    connect(socket, &QIODevice::readyRead, connection, [connection, socket] {
        // While reading is paused, the bytes stay in the socket for whoever resumes or takes over
        // the reading.
        if (!connection->readingPaused())
            connection->deliver(socket->readAll());
    });
    connect(socket, &QAbstractSocket::disconnected, connection,
        [this, connection] { _close(connection, QStringLiteral("closed by the peer")); });
    // One end can arrive as an error, as disconnected and as ended. _close acts on the first and
    // returns on the others, so the reason reported is that of the first.
    connect(socket, &QAbstractSocket::errorOccurred, connection,
        [this, connection, socket](QAbstractSocket::SocketError error) {
            // The peer ending the stream shows up as an error first; it is the end of the stream all the same.
            _close(connection,
                error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by the peer")
                                                                : QStringLiteral("error: ") + socket->errorString());
        });
    // Once the socket runs on a thread of its own (a transfer's bytes), its end comes from the connection.
    connect(connection, &PeerConnection::ended, this, [this, connection](const QString& error) {
        _close(connection, error.isEmpty() ? QStringLiteral("closed by the peer") : QStringLiteral("error: ") + error);
    });
    // Must come before the delivery below: a handler may drop the connection at once, and
    // inserting it afterwards would leave a pointer to a deleted object in the set.
    _connections.insert(connection);
    // Data that came along with the end of the handshake may already be decrypted, with no further
    // readyRead to announce it.
    if (socket->bytesAvailable() > 0)
        connection->deliver(socket->readAll());
}

void TransferServer::_onLine(PeerConnection* connection, const QString& line)
{
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object. Such a line is ignored and the connection stays open.
    const Json message = Json::parse(line.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    // A handler's exception ends here with a debug line, so it does not travel up into Qt's event
    // loop.
    try {
        handleProtocolMessage(connection, message);
    } catch (const std::exception& e) {
        qCDebug(lcTaveloLanConnections).noquote()
            << "[Transfer] message from" << connection->address() << "not handled:" << e.what();
    }
}

void TransferServer::handleProtocolMessage(PeerConnection* connection, const Json& message)
{
    if (!ProtocolSecurity::validateProtocolEnvelope(message))
        return;
    const auto typeIt = message.find("type");
    const bool typeIsText = typeIt != message.end() && typeIt->is_string();
    const QString type = typeIsText ? QString::fromStdString(typeIt->get<std::string>()) : QString();

    // A missing type, or one that is not text, has become an empty string here, so it also closes
    // a connection without a certificate. On an authenticated one a type that is not text is
    // merely ignored below.
    if (connection->unauthenticated && type != kPairRequest) {
        qCWarning(lcTaveloLanConnections).noquote()
            << QStringLiteral("[Transfer] dropping \"%1\" from %2: socket is unauthenticated (peer presented no TLS "
                              "certificate we trust)")
                   .arg(type, connection->address());
        _close(connection, QStringLiteral("unauthenticated"));
        return;
    }
    if (typeIt != message.end() && !typeIsText)
        return;

    if (!kSenderlessTypes.contains(type)) {
        std::optional<QString> senderId;
        const auto sender = message.find("sender");
        if (sender != message.end() && sender->is_object()) {
            const auto id = sender->find("id");
            if (id != sender->end() && id->is_string())
                senderId = QString::fromStdString(id->get<std::string>());
        }
        // Without a socket a null certificate goes into the comparison, and a missing or non-text
        // id leaves the sender empty.
        const QSslCertificate cert = connection->socket() ? connection->socket()->peerCertificate() : QSslCertificate();
        if (!ProtocolSecurity::verifySenderMatchesCert(senderId, cert).ok) {
            qCWarning(lcTaveloLanConnections).noquote()
                << QStringLiteral(
                       "[Transfer] dropping \"%1\" from %2: sender id \"%3\" does not match TLS peer cert CN "
                       "(cert %4)")
                       .arg(type, connection->address(), senderId.value_or(QString()),
                           cert.isNull() ? QStringLiteral("absent") : QStringLiteral("present"));
            _close(connection, QStringLiteral("sender does not match its certificate"));
            return;
        }
    }

    // Handled here and not passed on: a handler registered for this type would not be called.
    // Listeners learn of it from connectionClosed, with the reason "declined".
    if (type == QLatin1String("transfer_decline")) {
        _close(connection, QStringLiteral("declined"));
        return;
    }
    const auto handler = _handlers.constFind(type);
    if (handler == _handlers.constEnd())
        return;
    if (type == QLatin1String("transfer_offer"))
        qCInfo(lcTaveloLanConnections).noquote()
            << "[Transfer] transfer_offer accepted for handling from" << connection->address();
    (*handler)(connection, message);
}

void TransferServer::registerHandler(const QString& type, Handler handler)
{
    // Registering a type again replaces its earlier handler.
    _handlers.insert(type, std::move(handler));
}

void TransferServer::_close(PeerConnection* connection, const QString& reason)
{
    if (connection->dropped)
        return;
    // Emitted while the connection is still in the set. A slot may call dropConnection itself; the
    // call below then finds the flag set and returns. dropConnection called directly emits no such
    // signal.
    Q_EMIT connectionClosed(connection, reason);
    dropConnection(connection);
}

void TransferServer::dropConnection(PeerConnection* connection)
{
    if (!connection || connection->dropped)
        return;
    // Set before abort, whose signals may lead back into _close. The deletion is deferred because
    // the call often comes from a slot or line callback of this same connection.
    connection->dropped = true;
    _connections.remove(connection);
    connection->abort();
    connection->deleteLater();
}

QList<PeerConnection*> TransferServer::connections() const
{
    // A list of its own, so a caller can drop connections while going through it.
    return _connections.values();
}

} // namespace tavelo::lan
