#pragma once

#include "platform/clock.h"
#include "services/connections/peer_connection.h"
#include "services/pairing/pairing_code.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

class NonceCache;

// The side that receives a pair request: checks it, shows it to the user, pins the initiator's certificate
// when the user accepts, and stores the pairing when the initiator's confirmation arrives.
class PairingResponder final : public QObject {
    Q_OBJECT
public:
    // What the responder uses of the rest of the engine.
    struct Ports {
        // This device's record, and the configuration as it is now (paired-only mode).
        std::function<DeviceInfo()> localDevice;
        std::function<TransferConfig()> config;
        std::function<bool(const QString& deviceId)> isPaired;
        // This device's certificate's fingerprint, and the certificates pinned for its peers.
        std::function<QString()> certFingerprint;
        struct Pins {
            std::function<std::optional<QString>(const QString& deviceId)> pinnedCertPem;
            std::function<void(const QString& deviceId, const QString& certPem)> pinPeerCert;
            std::function<void(const QString& deviceId)> unpinPeerCert;
        } pins;
        // The nonces of accepted messages (none before start-up) and a save of them soon after one is added.
        std::function<NonceCache*()> nonceCache;
        std::function<void()> nonceAccepted;
        // Discovery's devices table.
        std::function<void(const DeviceInfo&)> putDevice;
        std::function<void()> emitDevices;
        // Notes a pair request from a peer address unless the last one that passed came less than `gap` before;
        // false: too soon.
        std::function<bool(const QString& address, qint64 nowMs, std::chrono::milliseconds gap)> admitPairRequest;
        // A pin placed ahead of a pairing (true) or taken back (false); trusted like a paired device's pin.
        std::function<void(const QString& deviceId, bool pinned)> pinAhead;
        // Binds the TLS server again so that its trust list follows the pins.
        std::function<QCoro::Task<void>()> rebindServer;
        std::function<void(PeerConnection*)> dropConnection;
        // Stores a completed pairing; false: nothing stored.
        std::function<bool(const QString& deviceId, const DeviceInfo& peer, const QString& fingerprint,
            const std::optional<QString>& peerCertPem)>
            persistPairing;
        // Whether our own request to that device waits for its answer.
        std::function<bool(const QString& deviceId)> awaitingAnswer;
    };

    PairingResponder(Ports ports, const Clock& clock, QObject* parent = nullptr);
    ~PairingResponder() override;

    // Dispatcher entry points.
    void handlePairRequest(PeerConnection* connection, const Json& message);
    void handlePairConfirm(PeerConnection* connection, const Json& message);
    void handlePairCancel(PeerConnection* connection, const Json& message);
    void handlePairAccept(PeerConnection* connection, const Json& message);
    void pairConnectionClosed(PeerConnection* connection, const QString& reason);

    // Answers the pending request of the device; with `requestId`, only when it is still that request.
    QCoro::Task<void> acceptPairing(QString deviceId, std::optional<quint64> requestId = std::nullopt);
    QCoro::Task<void> declinePairing(QString deviceId, std::optional<quint64> requestId = std::nullopt);

    void setAnswerTimeout(std::chrono::milliseconds timeout) { _answerTimeout = timeout; }

Q_SIGNALS:
    void incomingPairRequest(const tavelo::lan::IncomingPairRequest& request);
    void pairRequestWithdrawn(const QString& deviceId);

private:
    struct Request;
    std::shared_ptr<Request> _take(const QString& deviceId);
    std::shared_ptr<Request> _find(const QString& deviceId, std::optional<quint64> requestId) const;
    void _refuse(PeerConnection* connection, const QString& logLine);
    void _close(PeerConnection* connection);
    QCoro::Task<void> _declineAndClose(QPointer<PeerConnection> connection);
    QCoro::Task<void> _revokeUnconfirmedPin(QString deviceId, std::shared_ptr<Request> request);
    void _startTimer(Request& request, std::function<void()> onTimeout);
    void _autoDeclinePairRequest(const QString& deviceId, const std::shared_ptr<Request>& request);

    Ports _ports;
    const Clock& _clock;
    QHash<QString, std::shared_ptr<Request>> _requests;
    std::chrono::milliseconds _answerTimeout;
    quint64 _nextRequestId = 1;
};

} // namespace tavelo::lan
