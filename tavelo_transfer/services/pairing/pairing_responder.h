#pragma once

#include "services/records/models.h"
#include "services/pairing/pairing_code.h"
#include "services/connections/peer_connection.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace tavelo::lan {

class NativeTransferService;

// The side that receives a pair request: checks it, shows it to the user, pins the initiator's certificate
// when the user accepts, and stores the pairing when the initiator's confirmation arrives.
class PairingResponder final : public QObject {
    Q_OBJECT
public:
    explicit PairingResponder(NativeTransferService& service, QObject* parent = nullptr);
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

    NativeTransferService& _service;
    QHash<QString, std::shared_ptr<Request>> _requests;
    std::chrono::milliseconds _answerTimeout;
    quint64 _nextRequestId = 1;
};

}  // namespace tavelo::lan
