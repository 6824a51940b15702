/*
 * Takes an incoming pair request through its checks, the user's answer and the initiator's
 * confirmation, holding one pending request per device id in a shared table. Accepting pins the
 * initiator's certificate and rebinds the server before pair_accept goes out, so that the
 * confirmation can be authenticated; the decline, timeout and cancel paths take that pin back. A
 * request leaves the table through one helper that also stops its timer. Coroutines and timers can
 * outlast a request's place in the table, so after a wait they compare the request they hold with
 * the current entry before going on.
 */
#include "pairing_responder.h"

#include "services/records/json_fields.h"

#include "services/connections/transfer_server.h"
#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/nonce_cache.h"
#include "services/security/protocol_security.h"

#include <QSslSocket>

namespace tavelo::lan {

namespace {

// The refusal text in handlePairRequest spells this out as "10 s", so the two must change
// together.
constexpr std::chrono::milliseconds kPairRequestGap{10'000};

using json::textAt;

} // namespace

// Shared between the table, suspended coroutines and running handlers, so it stays valid after it
// has left the table.
struct PairingResponder::Request {
    // Becomes null when the connection object is destroyed, which can happen while the user is
    // still deciding.
    QPointer<PeerConnection> connection;
    DeviceInfo sender;
    QString rawCode;
    std::unique_ptr<QTimer> timer;
    // Stays 0 when the request names no version or one that is not an integer; used here only for
    // logging.
    qint64 protocolVersion = 0;
    // Set just before pair_accept is written. From then on a pair_confirm is honoured and the loss
    // of the pairing connection no longer withdraws the request.
    bool answered = false;
    // True while this request has a pin to take back; _revokeUnconfirmedPin clears it, so a second
    // call does nothing.
    bool pinnedAhead = false;
    qint64 createdMs = 0;
    // Tells this request from a later one of the same device, so an answer given on an outdated
    // prompt cannot reach its successor.
    quint64 id = 0;
    // The initiator's certificate as recorded when the request came; it becomes the pin.
    std::optional<QString> certPem;
    // The pin the device had before this request pinned ahead; put back when the request does not complete.
    std::optional<QString> previousPin;
};

PairingResponder::PairingResponder(Ports ports, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _ports(std::move(ports))
    , _clock(clock)
    , _answerTimeout(pairing::kAnswerTimeout)
{
}

// A suspended coroutine may still hold a request, so the timers are stopped here rather than left
// to the requests' destruction.
PairingResponder::~PairingResponder()
{
    for (const auto& r : std::as_const(_requests))
        pairing::stopTimer(r->timer);
}

// Returns null when nothing is pending. Whoever takes a request also has to revoke its pin and
// close its connection where that applies; only the timer is dealt with here.
std::shared_ptr<PairingResponder::Request> PairingResponder::_take(const QString& deviceId)
{
    auto r = _requests.take(deviceId);
    if (r)
        pairing::stopTimer(r->timer);
    return r;
}

// Leaves the request in the table. If request 4 was replaced by request 5, a look-up with 4 gives
// null, while one without an id gives request 5.
std::shared_ptr<PairingResponder::Request> PairingResponder::_find(
    const QString& deviceId, std::optional<quint64> requestId) const
{
    auto r = _requests.value(deviceId);
    if (r && requestId && r->id != *requestId)
        return nullptr;
    return r;
}

// Passes over null and already dropped connections, so callers can hand in a QPointer that may
// have been cleared.
void PairingResponder::_close(PeerConnection* connection)
{
    if (connection && !connection->dropped)
        _ports.dropConnection(connection);
}

void PairingResponder::_refuse(PeerConnection* connection, const QString& logLine)
{
    pairing::warn(logLine);
    _close(connection);
}

// Used twice in a request's life, first for the user's answer and then for pair_confirm, each with
// the full timeout. The interval is read here, so setAnswerTimeout affects only timers started
// afterwards.
void PairingResponder::_startTimer(Request& request, std::function<void()> onTimeout)
{
    pairing::stopTimer(request.timer);
    request.timer = std::make_unique<QTimer>();
    request.timer->setSingleShot(true);
    request.timer->setInterval(_answerTimeout);
    connect(request.timer.get(), &QTimer::timeout, this, std::move(onTimeout));
    request.timer->start();
}

// Runs the checks before changing any pairing state. A refusal closes the connection without a
// reply; only the paired-only mode answers with pair_decline.
void PairingResponder::handlePairRequest(PeerConnection* connection, const Json& message)
{
    const QString address = connection->address();
    const SenderAuthResult envelope = ProtocolSecurity::validatePairRequestEnvelope(message);
    if (!envelope.ok)
        return _refuse(connection,
            QStringLiteral("pair_request from %1 refused: envelope (%2)")
                .arg(address, envelope.reason.value_or(QString())));
    // Stands before the admission check, so a request declined in this mode does not count towards
    // its address's gap.
    if (_ports.config().pairedOnly) {
        pairing::log(QStringLiteral("pair_request from %1 declined: visible to paired devices only").arg(address));
        _declineAndClose(connection);
        return;
    }
    const qint64 now = _clock.nowMs();
    // Admission is noted before the remaining checks, so a request that fails one of them still
    // holds back the next from that address. After one passes at 0 ms, one at 9,999 ms is refused.
    if (!_ports.admitPairRequest(address, now, kPairRequestGap))
        return _refuse(
            connection, QStringLiteral("pair_request from %1 refused: a second one within 10 s").arg(address));

    NonceCache* nonces = _ports.nonceCache();
    if (!nonces)
        return _refuse(connection, QStringLiteral("pair_request from %1 refused: nonce cache not loaded").arg(address));
    // Only checks the nonce; it is recorded further down, once the sender is verified.
    const SenderAuthResult fresh = ProtocolSecurity::validateNonceTimestamp(message, *nonces, now);
    if (!fresh.ok)
        return _refuse(connection,
            QStringLiteral("pair_request from %1 refused: timestamp or nonce (%2)")
                .arg(address, fresh.reason.value_or(QString())));

    const auto senderIt = message.find("sender");
    std::optional<DeviceInfo> decoded;
    QString undecodable = QStringLiteral("no sender block");
    if (senderIt != message.end() && senderIt->is_object()) {
        try {
            decoded = DeviceInfo::fromJson(*senderIt);
        } catch (const std::exception& e) {
            undecodable = QString::fromUtf8(e.what()); // an id that is no device id among them
        }
    }
    if (!decoded)
        return _refuse(connection, QStringLiteral("pair_request from %1 refused: %2").arg(address, undecodable));
    DeviceInfo sender = *decoded;
    if (sender.ipAddress.isEmpty())
        sender = sender.copyWith({.ipAddress = address});

    // Without a TLS client certificate the message must carry one, and its CN has to equal the
    // sender id. Certificate and fingerprint are then put on the connection, where the code below
    // reads them for both kinds of connection.
    if (connection->unauthenticated) {
        const std::optional<QString> certPem = textAt(message, "certPem");
        if (!certPem || certPem->isEmpty())
            return _refuse(
                connection, QStringLiteral("pair_request from %1 refused: anonymous and no certPem").arg(address));
        const std::optional<QString> cn = IdentityService::cnOfPem(*certPem);
        const std::optional<QString> fingerprint = IdentityService::fingerprintOfPem(*certPem);
        if (!cn || !fingerprint || !ProtocolSecurity::constantTimeEquals(cn->toUtf8(), sender.id.toUtf8()))
            return _refuse(connection,
                QStringLiteral("pair_request from %1 refused: certPem unreadable or its CN is not the "
                               "sender id %2")
                    .arg(address, sender.id));
        connection->certPem = certPem;
        connection->certFingerprint = fingerprint;
    } else {
        const QSslCertificate cert = connection->socket() ? connection->socket()->peerCertificate() : QSslCertificate();
        if (!ProtocolSecurity::verifySenderMatchesCert(sender.id, cert).ok)
            return _refuse(connection,
                QStringLiteral("pair_request from %1 refused: sender id %2 is not the CN of its TLS "
                               "certificate")
                    .arg(address, sender.id));
    }
    const DeviceInfo local = _ports.localDevice();
    if (sender.id == local.id)
        return _refuse(connection, QStringLiteral("pair_request from %1 refused: it claims our own id").arg(address));
    // Only a request that passed the sender and certificate checks uses up its nonce.
    ProtocolSecurity::recordNonce(message, *nonces, now);
    _ports.nonceAccepted();

    // Keeps an already paired device marked as paired, and takes the address from the connection
    // even if the sender block names another.
    _ports.putDevice(
        sender.copyWith({.status = _ports.isPaired(sender.id) ? DeviceStatus::paired : DeviceStatus::discovered,
            .ipAddress = address}));

    // Derived from both certificates' fingerprints. The raw form is what gets stored with the
    // pairing; the formatted one goes to the user and the log.
    const QString rawCode
        = pairing::symmetricPairFingerprint(_ports.certFingerprint(), connection->certFingerprint.value_or(QString()));
    const QString displayCode = pairing::formatFingerprint(rawCode);

    // Must come before the new request can be accepted: the revocation puts the old pin back
    // before it first suspends, so the new request does not save an unconfirmed certificate as its
    // previousPin.
    if (auto earlier = _take(sender.id)) {
        pairing::log(QStringLiteral("pending pair_request from %1 replaced by a new one").arg(sender.id));
        _revokeUnconfirmedPin(sender.id, earlier);
        _close(earlier->connection);
    }

    auto request = std::make_shared<Request>();
    request->connection = connection;
    request->sender = sender;
    request->rawCode = rawCode;
    const auto version = message.find("protocolVersion");
    // An unsigned value beyond the signed range is capped: 9223372036854775808 becomes
    // 9223372036854775807 instead of turning negative.
    if (version != message.end() && version->is_number_integer())
        request->protocolVersion = version->is_number_unsigned()
            ? qint64(std::min<quint64>(version->get<quint64>(), INT64_MAX))
            : version->get<qint64>();
    request->createdMs = now;
    request->id = _nextRequestId++;
    request->certPem = connection->certPem;
    const QString id = sender.id;
    // The request owns the timer and the timer owns the callback, so a strong pointer here would
    // keep the request alive through itself.
    std::weak_ptr<Request> weak = request;
    _startTimer(*request, [this, id, weak] {
        if (auto r = weak.lock())
            _autoDeclinePairRequest(id, r);
    });
    // Inserted before the signal is emitted, so a slot that answers at once finds the request.
    _requests.insert(id, request);

    pairing::log(QStringLiteral("pair_request from %1 (%2) at %3, certificate %4 %5, protocol %6, code %7: asking "
                                "the user")
                     .arg(sender.name, id, address, TransferServer::shortFingerprint(connection->certFingerprint),
                         connection->unauthenticated ? QStringLiteral("in-band") : QStringLiteral("over TLS"))
                     .arg(request->protocolVersion)
                     .arg(displayCode));
    Q_EMIT incomingPairRequest(
        IncomingPairRequest{id, sender.name, sender.deviceType, sender.os, displayCode, request->id});
}

// Pins, rebinds, sends pair_accept and then waits for pair_confirm under a new timer. The
// arguments are taken by value because the coroutine outlives the call.
QCoro::Task<void> PairingResponder::acceptPairing(QString deviceId, std::optional<quint64> requestId)
{
    const std::shared_ptr<Request> r = _find(deviceId, requestId);
    if (!r) {
        pairing::log(QStringLiteral("accepted %1, but its pair_request is no longer pending").arg(deviceId));
        co_return;
    }
    QPointer<PairingResponder> self(this);
    // The user has answered, so the automatic decline must not fire during the rebind.
    pairing::stopTimer(r->timer);
    if (r->certPem) {
        Ports::Pins& identity = _ports.pins;
        r->pinnedAhead = true;
        // Has to be read before the next line overwrites the pin.
        r->previousPin = identity.pinnedCertPem(deviceId);
        identity.pinPeerCert(deviceId, *r->certPem);
        _ports.pinAhead(deviceId, true);
        pairing::log(
            QStringLiteral("pinned %1 for %2 ahead of pair_accept; rebinding")
                .arg(TransferServer::shortFingerprint(IdentityService::fingerprintOfPem(*r->certPem)), deviceId));
        // The rebind must finish before pair_accept is sent, or the initiator's pair_confirm could
        // meet a server that does not trust its certificate yet.
        auto rebinding = _ports.rebindServer();
        co_await std::move(rebinding);
        if (!self)
            co_return;
    } else {
        pairing::warn(QStringLiteral("no certificate recorded for the request of %1: its pair_confirm cannot be "
                                     "authenticated")
                          .arg(deviceId));
    }
    // A cancel, a lost connection or a newer request may have taken this one during the rebind.
    // That path saw pinnedAhead and revoked the pin, so nothing is left to undo here.
    if (_requests.value(deviceId) != r) {
        pairing::log(QStringLiteral("pair_request from %1 withdrawn while it was being accepted").arg(deviceId));
        co_return;
    }
    // Set before the write suspends, so that a pair_confirm arriving before this coroutine resumes
    // is not turned away.
    r->answered = true;
    Json accept = pairing::message(QStringLiteral("pair_accept"), _ports.localDevice());
    accept["protocolVersion"] = pairing::kProtocolVersion;
    accept["confirmRequired"] = true;
    auto writing = pairing::writeLine(r->connection, std::move(accept));
    const bool written = co_await std::move(writing);
    if (!self)
        co_return;
    if (!written) {
        pairing::warn(QStringLiteral("pair_accept to %1 could not be sent: pairing dropped").arg(deviceId));
        // A newer request may hold the place by now and must stay.
        if (_requests.value(deviceId) == r)
            _take(deviceId);
        _close(r->connection);
        auto revoking = _revokeUnconfirmedPin(deviceId, r);
        co_await std::move(revoking);
        co_return;
    }
    pairing::log(QStringLiteral("pair_accept sent to %1 (protocol %2)").arg(deviceId).arg(r->protocolVersion));
    // The confirmation may already have been handled during the write, and then there is nothing
    // left to time.
    if (_requests.value(deviceId) != r)
        co_return;
    std::weak_ptr<Request> weak = r;
    _startTimer(*r, [this, deviceId, weak] {
        const auto request = weak.lock();
        if (!request || _requests.value(deviceId) != request)
            return;
        _take(deviceId);
        pairing::log(QStringLiteral("no pair_confirm from %1 within %2 s: pairing dropped")
                         .arg(deviceId)
                         .arg(_answerTimeout.count() / 1000));
        _revokeUnconfirmedPin(deviceId, request);
        _close(request->connection);
    });
}

QCoro::Task<void> PairingResponder::declinePairing(QString deviceId, std::optional<quint64> requestId)
{
    // Nothing suspends between this look-up and the take, so both see the same request.
    if (!_find(deviceId, requestId))
        co_return;
    const std::shared_ptr<Request> r = _take(deviceId);
    pairing::log(QStringLiteral("pair_request from %1 declined by the user").arg(deviceId));
    auto revoking = _revokeUnconfirmedPin(deviceId, r);
    co_await std::move(revoking);
    auto declining = _declineAndClose(r->connection);
    co_await std::move(declining);
}

// Called from the timer, so neither task is awaited; QCoro tasks start at once and run on after
// the returned object is dropped.
void PairingResponder::_autoDeclinePairRequest(const QString& deviceId, const std::shared_ptr<Request>& request)
{
    if (_requests.value(deviceId) != request)
        return;
    _take(deviceId);
    pairing::log(QStringLiteral("pair_request from %1 declined: no answer within %2 s")
                     .arg(deviceId)
                     .arg(_answerTimeout.count() / 1000));
    _revokeUnconfirmedPin(deviceId, request);
    _declineAndClose(request->connection);
}

QCoro::Task<void> PairingResponder::_declineAndClose(QPointer<PeerConnection> connection)
{
    if (!connection)
        co_return;
    QPointer<PairingResponder> self(this);
    auto writing
        = pairing::writeLine(connection, pairing::message(QStringLiteral("pair_decline"), _ports.localDevice()));
    co_await std::move(writing); // a failure only closes the connection
    if (self && connection)
        _close(connection);
}

// Everything up to the rebind runs before the call returns, so callers that do not await it still
// find the pin reverted. Example: a device pinned with A is accepted with B, so previousPin is A.
// A cancel finds B pinned and puts A back; had C been pinned meanwhile, it would stay.
QCoro::Task<void> PairingResponder::_revokeUnconfirmedPin(QString deviceId, std::shared_ptr<Request> request)
{
    if (!request || !request->pinnedAhead)
        co_return;
    request->pinnedAhead = false;
    Ports::Pins& identity = _ports.pins;
    // Compare and delete: a pin that a newer request (or a completed pairing) wrote is not ours to remove.
    if (identity.pinnedCertPem(deviceId) != request->certPem)
        co_return;
    if (request->previousPin) {
        pairing::log(QStringLiteral("restored the earlier pin of %1: its new pairing was not completed").arg(deviceId));
        identity.pinPeerCert(deviceId, *request->previousPin);
    } else {
        pairing::log(QStringLiteral("unpinned %1: its pairing was not completed").arg(deviceId));
        identity.unpinPeerCert(deviceId);
    }
    // The mark belongs to the device, not to the request, so it stays while a newer request relies
    // on it.
    const auto current = _requests.value(deviceId);
    if (!current || !current->pinnedAhead)
        _ports.pinAhead(deviceId, false);
    auto rebinding = _ports.rebindServer();
    co_await std::move(rebinding);
}

void PairingResponder::handlePairConfirm(PeerConnection* connection, const Json& message)
{
    const auto sender = message.find("sender");
    const std::optional<QString> id
        = sender != message.end() && sender->is_object() ? textAt(*sender, "id") : std::nullopt;
    if (!id || *id == _ports.localDevice().id)
        return _close(connection);
    const auto r = _requests.value(*id);
    // A confirmation cannot complete a pairing the user has not accepted; the request is left in
    // the table.
    if (!r || !r->answered) {
        pairing::log(QStringLiteral("pair_confirm from %1 ignored: %2")
                         .arg(*id, r ? QStringLiteral("not accepted here yet") : QStringLiteral("no pending request")));
        return _close(connection);
    }
    // Taken first, so the timeout can no longer drop the pairing. The stored record, code and
    // certificate are those of the original request, not of this message.
    _take(*id);
    pairing::log(QStringLiteral("pair_confirm from %1: paired").arg(*id));
    _ports.persistPairing(*id, r->sender, r->rawCode, r->certPem);
    if (r->connection && r->connection != connection)
        _close(r->connection);
    // Closed in order (close_notify, then FIN) once the line was read: the initiator tells this apart from a
    // refused connection.
    if (QSslSocket* socket = connection->socket())
        socket->disconnectFromHost();
}

// Works at any stage before the confirmation. If acceptPairing is suspended in its rebind, it
// finds the entry gone and sends no pair_accept.
void PairingResponder::handlePairCancel(PeerConnection* connection, const Json& message)
{
    const auto sender = message.find("sender");
    if (sender == message.end() || !sender->is_object())
        return _close(connection);
    const std::optional<QString> id = textAt(*sender, "id");
    if (!id)
        return;
    const auto r = _take(*id);
    if (!r)
        return;
    pairing::log(QStringLiteral("pair_cancel from %1").arg(*id));
    _revokeUnconfirmedPin(*id, r);
    _close(r->connection);
}

void PairingResponder::handlePairAccept(PeerConnection* connection, const Json& message)
{
    const auto senderIt = message.find("sender");
    if (senderIt == message.end() || !senderIt->is_object())
        return;
    const std::optional<QString> id = textAt(*senderIt, "id");
    if (!id || *id == _ports.localDevice().id)
        return _close(connection);
    // An acceptance counts only while our own request to that device is open.
    if (!_ports.awaitingAnswer(*id))
        return _close(connection);
    DeviceInfo sender;
    try {
        sender = DeviceInfo::fromJson(*senderIt);
    } catch (const std::exception&) {
        return;
    }
    // False means nothing was stored, so the device must not be shown as paired.
    if (!_ports.persistPairing(*id, sender, sender.fingerprint, connection->certPem))
        return;
    _ports.putDevice(sender.copyWith({.status = DeviceStatus::paired, .ipAddress = connection->address()}));
    _ports.emitDevices();
}

// Before the answer, losing the connection withdraws the request and its prompt. After it, the
// request stays, since pair_confirm may come on another connection, and the timer limits the wait.
void PairingResponder::pairConnectionClosed(PeerConnection* connection, const QString& reason)
{
    const qint64 now = _clock.nowMs();
    // A copy of the keys, because _take changes the table during the loop; each id is looked up
    // again for the same reason.
    const QStringList ids = _requests.keys();
    for (const QString& id : ids) {
        const auto r = _requests.value(id);
        if (!r || r->connection != connection)
            continue;
        pairing::log(QStringLiteral("the connection of the pair_request from %1 went away (%2) after %3 ms, %4 the "
                                    "answer")
                         .arg(id, reason)
                         .arg(now - r->createdMs)
                         .arg(r->answered ? QStringLiteral("after") : QStringLiteral("before")));
        if (r->answered)
            continue;
        _take(id);
        _revokeUnconfirmedPin(id, r);
        Q_EMIT pairRequestWithdrawn(id);
    }
}

} // namespace tavelo::lan
