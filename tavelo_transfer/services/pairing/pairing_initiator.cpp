/*
 * Runs the asking side of a pairing. pairDevice connects, sends pair_request, files a Pending
 * under the device id and then sleeps on its one-shot result. Answers arrive through _onLine: a
 * single-phase acceptance is stored at once, while a two-phase one waits for
 * confirmInitiatorPairing, which sends pair_confirm over a new connection and stores the pairing
 * after that. A decline, a lost connection, a time-out or a cancel fails the result instead. Each
 * of these endings first removes the entry from _pending, so that a late line, timer or disconnect
 * no longer finds it.
 */
#include "pairing_initiator.h"

#include "services/connections/one_shot.h"

#include "platform/openssl_util.h"
#include "platform/secure_store.h"
#include "services/connections/secure_connector.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/pairing/pairing_code.h"
#include "services/records/errors.h"
#include "services/security/protocol_security.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QPointer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::lan {

namespace {

using pairing::stopTimer;

// True when the peer ended the TCP stream in order (a FIN, not a reset) after it had acknowledged every byte sent:
// it took the whole line and then closed. `tcp` is a descriptor of the socket that outlives Qt's own.
bool endedInOrderAfterEverythingWasTaken(int tcp)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    // Without a descriptor or an answer from the kernel the end counts as not in order, so a
    // doubtful delivery is reported as failed.
    if (tcp < 0 || ::getsockopt(tcp, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // CLOSE_WAIT means that the peer's FIN has arrived while this end is still open; a reset would
    // have left another state.
    return info.tcpi_state == TCP_CLOSE_WAIT && info.tcpi_unacked == 0;
}

QString shortFp(const std::optional<QString>& fp)
{
    return TransferServer::shortFingerprint(fp);
}

} // namespace

// A type of its own, so that the retry logic can tell this failure from network trouble. what()
// stays a fixed text, while the stored message names both certificates in short form.
PeerCertificateChanged::PeerCertificateChanged(
    const std::optional<QString>& seen, const std::optional<QString>& expected)
    : std::runtime_error("peer certificate changed")
    , _message(QStringLiteral("peer certificate changed since the code was shown (%1, expected %2)")
                   .arg(shortFp(seen), shortFp(expected)))
{
}

// The display code once the pairing is stored, or why it failed.
struct PairingInitiator::Result : OneShot<QString> { };

// One running pairing. _pending shares ownership with the coroutine that started it, and
// connection callbacks hold weak references. `accepted` turns true when the peer has agreed but
// wants a confirmation; from then on a lost connection no longer ends the pairing.
// `peerFingerprint` is the certificate the displayed code was made from, and the confirmation must
// meet the same one.
struct PairingInitiator::Pending {
    std::unique_ptr<PeerConnection> connection;
    DeviceInfo peer;
    QString rawCode;
    QString displayCode;
    std::shared_ptr<Result> result = std::make_shared<Result>();
    std::unique_ptr<QTimer> timer;
    bool accepted = false;
    std::optional<QString> peerFingerprint;
    std::optional<QString> peerCertPem;
};

PairingInitiator::PairingInitiator(Ports ports, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _ports(std::move(ports))
    , _clock(clock)
    , _answerTimeout(pairing::kAnswerTimeout)
{
}

PairingInitiator::~PairingInitiator()
{
    // The map is emptied before any result fails, so code that runs in response finds no entries
    // and cannot disturb the loop.
    const auto pending = std::exchange(_pending, {});
    for (const auto& p : pending) {
        stopTimer(p->timer);
        releaseConnection(p->connection);
        p->result->fail(TransferException(QStringLiteral("Pairing cancelled")));
    }
}

std::optional<QString> PairingInitiator::pendingPairFingerprint(const QString& deviceId) const
{
    const auto p = _pending.value(deviceId);
    if (!p)
        return std::nullopt;
    return p->displayCode;
}

// False both when no pairing is running and when the peer has accepted and the local user has yet
// to confirm.
bool PairingInitiator::awaitingAnswer(const QString& deviceId) const
{
    const auto p = _pending.value(deviceId);
    return p && !p->accepted;
}

// Claims the right to end a pairing: the first caller gets the entry with its timer stopped, and a
// later one gets null. Whoever receives it has to release the connection and settle the result.
std::shared_ptr<PairingInitiator::Pending> PairingInitiator::_take(const QString& deviceId)
{
    auto p = _pending.take(deviceId);
    if (p)
        stopTimer(p->timer);
    return p;
}

// Called after the request is sent and again when pair_accept asks for a confirmation, so each
// phase gets the full interval. With 60 seconds, an acceptance at second 50 leaves the user until
// second 110.
void PairingInitiator::_startTimer(const QString& deviceId, Pending& pending)
{
    stopTimer(pending.timer);
    pending.timer = std::make_unique<QTimer>();
    pending.timer->setSingleShot(true);
    pending.timer->setInterval(_answerTimeout);
    // The returned task is dropped; a QCoro task starts at once and keeps running without an
    // owner.
    connect(pending.timer.get(), &QTimer::timeout, this, [this, deviceId] { cancelInitiatorPairing(deviceId); });
    pending.timer->start();
}

// Builds the record to store from what the peer says about itself, falling back to the known one
// when that is absent or does not parse.
DeviceInfo PairingInitiator::pairedRecordFrom(
    const Json& sender, const DeviceInfo& known, const QString& address, quint16 port)
{
    DeviceInfo record = known;
    if (sender.is_object()) {
        try {
            record = DeviceInfo::fromJson(sender);
        } catch (const std::exception&) {
            record = known;
        }
    }
    // Address and port are those of the live connection, whatever the sender wrote about itself.
    return record.copyWith({.ipAddress = address, .port = port});
}

QCoro::Task<QString> PairingInitiator::pairDevice(QString deviceId)
{
    const DeviceInfo local = _ports.localDevice();
    if (deviceId == local.id)
        throw TransferException(QStringLiteral("Cannot pair with this device"));
    const std::optional<DeviceInfo> device = _ports.discoveredDevice(deviceId);
    if (!device)
        throw TransferException(QStringLiteral("Device not found"));

    // This object can be destroyed while the coroutine is suspended, so `self` is tested after
    // each of the next two awaits before a member is touched.
    QPointer<PairingInitiator> self(this);
    // Anonymous and without the pin check: a device whose certificate changed can be paired again.
    auto connecting = _ports.connector.connectToDevice(deviceId, pairing::kConnectTimeLimit, true, false);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    if (!self)
        throw TransferException(QStringLiteral("Pairing cancelled"));

    auto pending = std::make_shared<Pending>();
    pending->peer = *device;
    // Taken from this very connection, so the code shown to the user stands for the certificate
    // the peer has just presented.
    pending->peerFingerprint = connection->certFingerprint;
    pending->peerCertPem = connection->certPem;
    pending->rawCode
        = pairing::symmetricPairFingerprint(_ports.certFingerprint(), connection->certFingerprint.value_or(QString()));
    pending->displayCode = pairing::formatFingerprint(pending->rawCode);

    Json request = pairing::message(QStringLiteral("pair_request"), local);
    request["fingerprint"] = pending->rawCode.toStdString();
    request["timestamp"] = _clock.nowMs();
    request["nonce"] = ProtocolSecurity::newNonce().toStdString();
    request["protocolVersion"] = pairing::kProtocolVersion;
    request["certPem"] = _ports.certPem().toStdString();

    // The raw pointer stays valid when the unique_ptr moves into `pending` below, because the
    // object itself does not move.
    PeerConnection* c = connection.get();
    const QString address = c->address();
    const quint16 port = c->socket() ? c->socket()->peerPort() : 0;
    auto writing = pairing::writeLine(c, std::move(request));
    const bool written = co_await std::move(writing);
    if (!self)
        throw TransferException(QStringLiteral("Pairing cancelled"));
    // Thrown before an earlier pairing with this device is touched, so a request that could not be
    // sent leaves that one running.
    if (!written)
        throw TransferException(QStringLiteral("Remote device closed the connection"));
    pairing::log(QStringLiteral("pair_request sent to %1 (%2) at %3:%4 (ours %5, theirs %6), code %7")
                     .arg(device->name, deviceId, address)
                     .arg(port)
                     .arg(shortFp(_ports.certFingerprint()), shortFp(pending->peerFingerprint), pending->displayCode));

    // A second pairing with the same device ends the first.
    if (auto earlier = _take(deviceId)) {
        releaseConnection(earlier->connection);
        earlier->result->fail(TransferException(QStringLiteral("Pairing cancelled")));
    }
    // The entry owns the connection and the connection owns these callbacks; a shared_ptr in them
    // would form a cycle and keep both alive.
    std::weak_ptr<Pending> weak = pending;
    c->onLine = [this, deviceId, weak](PeerConnection*, const QString& line) {
        if (auto p = weak.lock())
            _onLine(deviceId, p, line);
    };
    c->onOverflow = [this, deviceId, weak](PeerConnection*) {
        if (auto p = weak.lock())
            _onConnectionEnded(deviceId, p, QStringLiteral("a message longer than the line limit"));
    };
    if (QSslSocket* socket = c->socket()) {
        connect(socket, &QIODevice::readyRead, c, [c, socket] { c->deliver(socket->readAll()); });
        connect(socket, &QAbstractSocket::disconnected, c, [this, deviceId, weak] {
            if (auto p = weak.lock())
                _onConnectionEnded(deviceId, p, {});
        });
        connect(socket, &QAbstractSocket::errorOccurred, c,
            [this, deviceId, weak, socket](QAbstractSocket::SocketError error) {
                // A remote close is passed on as an empty error, the mark by which
                // _onConnectionEnded tells a plain close from a network failure.
                if (auto p = weak.lock())
                    _onConnectionEnded(deviceId, p,
                        error == QAbstractSocket::RemoteHostClosedError ? QString() : socket->errorString());
            });
    }
    pending->connection = std::move(connection);
    _startTimer(deviceId, *pending);
    _pending.insert(deviceId, pending);
    // Bytes that came in before readyRead was connected might raise no further signal, so they are
    // handed over here. The entry must already be in _pending, since _onLine drops lines for an
    // entry it does not find there.
    if (c->socket() && c->socket()->bytesAvailable() > 0)
        c->deliver(c->socket()->readAll());

    // This reference keeps the result alive after the entry has left the map. Past the wait no
    // member is used, so the coroutine can finish even if the destructor caused the failure.
    const std::shared_ptr<Result> result = pending->result;
    auto finished = awaitOneShot<QString>(result);
    co_await std::move(finished);
    if (result->error)
        std::rethrow_exception(result->error);
    co_return *result->value;
}

void PairingInitiator::_onLine(const QString& deviceId, const std::shared_ptr<Pending>& pending, const QString& line)
{
    // Drops lines of a pairing that has already ended or was replaced by a newer one with the same
    // device.
    if (_pending.value(deviceId) != pending)
        return;
    // With exceptions turned off, malformed text yields a discarded value, which is not an object.
    // Such a line is ignored and the pairing goes on waiting.
    const Json m = Json::parse(line.toStdString(), nullptr, false);
    if (!m.is_object())
        return;
    const auto typeIt = m.find("type");
    if (typeIt == m.end() || !typeIt->is_string())
        return;
    const std::string type = typeIt->get<std::string>();

    if (type == "pair_decline") {
        pairing::log(QStringLiteral("pair_decline from %1").arg(deviceId));
        // The callback that called us holds its own reference, so `pending` stays usable after it
        // leaves the map.
        _take(deviceId);
        const std::optional<DeviceInfo> known = _ports.discoveredDevice(deviceId);
        pending->result->fail(
            TransferException(QStringLiteral("Pairing declined by %1").arg(known ? known->name : pending->peer.name)));
        releaseConnection(pending->connection);
        return;
    }
    const auto accepted = m.find("accepted");
    // A pair_response counts as acceptance only with the JSON boolean true; the string "true" does
    // not pass.
    const bool singlePhaseResponse
        = type == "pair_response" && accepted != m.end() && accepted->is_boolean() && accepted->get<bool>();
    if (type != "pair_accept" && !singlePhaseResponse)
        return;

    PeerConnection* c = pending->connection.get();
    const auto sender = m.find("sender");
    const std::optional<DeviceInfo> known = _ports.discoveredDevice(deviceId);
    // A fresh discovery record is preferred to the one from the start of the pairing, but either
    // serves merely as a fallback for an unusable `sender`.
    const DeviceInfo record = pairedRecordFrom(sender != m.end() ? *sender : Json(), known.value_or(pending->peer),
        c->address(), c->socket() ? c->socket()->peerPort() : 0);
    const auto confirm = m.find("confirmRequired");
    // An absent or non-boolean key means no confirmation: a bare pair_accept is stored right away,
    // while one with confirmRequired true waits for the user.
    const bool confirmRequired
        = type == "pair_accept" && confirm != m.end() && confirm->is_boolean() && confirm->get<bool>();
    if (confirmRequired) {
        pairing::log(QStringLiteral("pair_accept from %1, waiting for the user to confirm").arg(deviceId));
        // The entry is brought fully up to date before the signal goes out, because a directly
        // connected slot may confirm or cancel at once. Nothing is stored in this phase.
        pending->peer = record;
        pending->accepted = true;
        _startTimer(deviceId, *pending);
        Q_EMIT remoteAccepted(deviceId);
        return;
    }
    pairing::log(QStringLiteral("pair_accept from %1 (single-phase)").arg(deviceId));
    _take(deviceId);
    _ports.persistPairing(deviceId, record, pending->rawCode, pending->peerCertPem);
    pending->result->complete(pending->displayCode);
    releaseConnection(pending->connection);
}

void PairingInitiator::_onConnectionEnded(
    const QString& deviceId, const std::shared_ptr<Pending>& pending, const QString& error)
{
    // A late disconnect of a finished or replaced pairing cleans up its own connection and must
    // not end the newer entry under the same id.
    if (_pending.value(deviceId) != pending) {
        releaseConnection(pending->connection);
        return;
    }
    if (pending->accepted) {
        releaseConnection(pending->connection); // the confirmation travels on a connection of its own
        return;
    }
    _take(deviceId);
    if (error.isEmpty()) {
        pairing::log(
            QStringLiteral("pairing with %1: the peer closed the connection before pair_accept").arg(deviceId));
        pending->result->fail(TransferException(QStringLiteral("Remote device closed the connection")));
    } else {
        pairing::log(QStringLiteral("pairing with %1 failed before pair_accept: %2").arg(deviceId, error));
        pending->result->fail(SocketError(error));
    }
    releaseConnection(pending->connection);
}

// Serves the answer timer as well as direct calls. The id is taken by value because stopping the
// timer may outlast the reference its callback held.
QCoro::Task<void> PairingInitiator::cancelInitiatorPairing(QString deviceId)
{
    const std::shared_ptr<Pending> p = _take(deviceId);
    if (!p)
        co_return;
    pairing::log(QStringLiteral("pairing with %1 cancelled (%2 pair_accept)")
                     .arg(deviceId, p->accepted ? QStringLiteral("after") : QStringLiteral("before")));
    // After an acceptance the peer is waiting for a confirmation, so it is told before the
    // connection goes. Earlier than that, closing the connection is the sole sign it gets.
    if (p->accepted && p->connection) {
        auto writing = pairing::writeLine(
            p->connection.get(), pairing::message(QStringLiteral("pair_cancel"), _ports.localDevice()));
        co_await std::move(writing); // a failure changes nothing
    }
    releaseConnection(p->connection);
    p->result->fail(TransferException(QStringLiteral("Pairing cancelled")));
}

// Makes at most one attempt more than there are delays. With two delays, failures 1 and 2 are
// followed by delays 0 and 1, and failure 3 is rethrown because 3 > 2. Each std::exception is
// reported, the last one included; anything else leaves at once without a report. The callables
// are held by value so that they live through every suspension.
QCoro::Task<void> PairingInitiator::retryWithDelays(std::function<QCoro::Task<void>()> attempt,
    std::function<void(int, const std::exception&)> report, std::function<bool(const std::exception&)> mayRetry,
    QList<std::chrono::milliseconds> delays)
{
    for (int n = 1;; ++n) {
        // C++ forbids co_await inside a catch handler, so the failure is carried out of it and the
        // sleep stands after both handlers.
        std::exception_ptr failure;
        try {
            QCoro::Task<void> running = attempt();
            co_await std::move(running);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            report(n, e);
            if (!mayRetry(e) || n > delays.size())
                throw;
        }
        co_await QCoro::sleepFor(delays.at(n - 1));
    }
}

QCoro::Task<std::optional<QString>> PairingInitiator::_deliverPairConfirm(
    DeviceInfo peer, std::optional<QString> expectedFingerprint)
{
    SecureConnector::Options options;
    auto connecting
        = _ports.connector.connectTo(peer.ipAddress, quint16(peer.port), pairing::kConnectTimeLimit, options);
    std::unique_ptr<PeerConnection> connection = co_await std::move(connecting);
    // Checked before anything is written, so pair_confirm goes only to the certificate whose code
    // the user saw.
    if (connection->certFingerprint != expectedFingerprint) {
        // Built before the release, while the connection's fingerprint can still be read.
        const PeerCertificateChanged changed(connection->certFingerprint, expectedFingerprint);
        releaseConnection(connection);
        throw changed;
    }
    const std::optional<QString> seenPem = connection->certPem;

    // Under TLS 1.3 a refused client certificate shows only after we wrote: the responder then ends the
    // connection with an alert or a reset. A responder that read the line closes in order: with close_notify, or
    // with a plain TCP close once it has taken every byte (peers that just close their socket).
    struct Watch {
        detail::TaskFinished signal;
        // Remembers an end that comes while the line is still being written, when nobody is
        // waiting for the signal yet.
        bool ended = false;
        bool orderlyClose = false; // close_notify, or a plain close after every byte was taken
        QString error;
        // A second descriptor of the socket, so that how the TCP stream ended can be read after Qt closed its own.
        int tcp = -1;
        ~Watch()
        {
            if (tcp >= 0)
                ::close(tcp);
        }
        void end()
        {
            // One ending can raise both errorOccurred and disconnected; the first call judges it
            // and later ones change nothing.
            if (ended)
                return;
            ended = true;
            if (!orderlyClose && error.isEmpty())
                orderlyClose = endedInOrderAfterEverythingWasTaken(tcp);
            Q_EMIT signal.finished();
        }
    };
    auto watch = std::make_shared<Watch>();
    QSslSocket* socket = connection->socket();
    // Duplicated now, while Qt's descriptor is open. If that fails, `tcp` is -1 and a close
    // without close_notify counts as a reset.
    if (socket->socketDescriptor() >= 0)
        watch->tcp = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    connect(socket, &QIODevice::readyRead, connection.get(), [socket] { socket->readAll(); });
    connect(socket, &QAbstractSocket::disconnected, connection.get(), [watch] { watch->end(); });
    connect(
        socket, &QAbstractSocket::errorOccurred, connection.get(), [watch, socket](QAbstractSocket::SocketError error) {
            // A remote close leaves the error empty, so that end() can judge it by the TCP state.
            // The text has to be set before end() reads it.
            if (error != QAbstractSocket::RemoteHostClosedError && watch->error.isEmpty())
                watch->error = socket->errorString();
            watch->end();
        });
    connect(socket, &QSslSocket::alertReceived, connection.get(),
        [watch](QSsl::AlertLevel level, QSsl::AlertType type, const QString& description) {
            if (type == QSsl::AlertType::CloseNotify)
                watch->orderlyClose = true;
            else if (watch->error.isEmpty())
                watch->error = QStringLiteral("TLS alert: ") + description;
            Q_UNUSED(level);
        });

    auto writing
        = pairing::writeLine(connection.get(), pairing::message(QStringLiteral("pair_confirm"), _ports.localDevice()));
    const bool written = co_await std::move(writing);
    // Once the end has been seen its signal is already spent, and waiting would just use up the
    // whole limit. A responder that keeps the connection open past the limit counts as having been
    // reached.
    if (written && !watch->ended) {
        auto reading = qCoro(&watch->signal, &detail::TaskFinished::finished, _confirmReadLimit);
        co_await std::move(reading); // a time-out here does not fail the attempt
    }
    // The verdict is copied before the release, so that closing the connection ourselves cannot
    // alter it. A recorded TLS or socket error takes precedence over the general text for an
    // unwritten line.
    QString error = watch->error;
    if (error.isEmpty() && watch->ended && !watch->orderlyClose)
        error = QStringLiteral("the responder reset the connection without reading pair_confirm");
    releaseConnection(connection);
    if (!error.isEmpty())
        throw SocketError(error);
    if (!written)
        throw SocketError(QStringLiteral("the connection ended before pair_confirm was written"));
    co_return seenPem;
}

QCoro::Task<void> PairingInitiator::confirmInitiatorPairing(QString deviceId)
{
    // Taking the entry first stops the timer from cancelling during the retries and makes a second
    // confirmation return at once.
    const std::shared_ptr<Pending> p = _take(deviceId);
    if (!p)
        co_return;
    QPointer<PairingInitiator> self(this);
    const DeviceInfo peer = p->peer;
    const std::optional<QString> expected = p->peerFingerprint;
    std::optional<QString> seenPem;
    bool delivered = false;
    // `seenPem` is captured by reference, which holds because this frame waits for the retries to
    // finish. It receives the certificate of the attempt that succeeded.
    const auto attempt = [this, peer, expected, &seenPem]() -> QCoro::Task<void> {
        auto delivering = _deliverPairConfirm(peer, expected);
        seenPem = co_await std::move(delivering);
    };
    const auto report = [deviceId, peer](int n, const std::exception& e) {
        const auto* changed = dynamic_cast<const PeerCertificateChanged*>(&e);
        const auto* socketError = dynamic_cast<const SocketError*>(&e);
        const QString text = changed ? changed->message()
            : socketError            ? socketError->message()
                                     : QString::fromUtf8(e.what());
        pairing::warn(QStringLiteral("pair_confirm to %1 at %2:%3 over mTLS, attempt %4 failed: %5")
                          .arg(deviceId, peer.ipAddress)
                          .arg(peer.port)
                          .arg(n)
                          .arg(text));
    };
    // Another certificate no longer matches the code the user compared, so trying again is ruled
    // out; other standard exceptions may be retried.
    const auto mayRetry = [](const std::exception& e) { return !dynamic_cast<const PeerCertificateChanged*>(&e); };
    try {
        auto retrying = retryWithDelays(attempt, report, mayRetry, _retryDelays);
        co_await std::move(retrying);
        delivered = true;
    } catch (const std::exception&) {
        delivered = false;
    }
    if (!self)
        co_return;
    if (delivered)
        pairing::log(QStringLiteral("pair_confirm delivered to %1 at %2:%3 over mTLS")
                         .arg(deviceId, peer.ipAddress)
                         .arg(peer.port));
    releaseConnection(p->connection);
    // The order matters: the pairing is stored only after delivery, so this side does not keep one
    // whose confirmation failed. The stored certificate is the one seen on the confirming
    // connection.
    if (delivered && _ports.persistPairing(deviceId, peer, p->rawCode, seenPem)) {
        p->result->complete(p->displayCode);
        co_return;
    }
    pairing::log(QStringLiteral("pairing with %1 not saved: its pair_confirm was not delivered").arg(deviceId));
    p->result->fail(TransferException(QStringLiteral("Pairing confirmation not delivered to %1").arg(peer.name)));
}

} // namespace tavelo::lan
