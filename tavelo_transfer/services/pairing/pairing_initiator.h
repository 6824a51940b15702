#pragma once

#include "platform/clock.h"
#include "services/connections/peer_connection.h"
#include "services/connections/peer_connector.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

// Raised when the responder shows another certificate on the confirmation connection than on the pairing
// connection; never retried.
class PeerCertificateChanged : public std::runtime_error {
public:
    PeerCertificateChanged(const std::optional<QString>& seen, const std::optional<QString>& expected);
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The side that starts a pairing: sends the request on an anonymous pairing connection, waits for the answer
// and the user's confirmation, then delivers pair_confirm over mutual TLS and stores the pairing.
class PairingInitiator final : public QObject {
    Q_OBJECT
public:
    // What the initiator uses of the rest of the engine.
    struct Ports {
        PeerConnector connector;
        // This device's record, and its certificate's fingerprint and PEM.
        std::function<DeviceInfo()> localDevice;
        std::function<QString()> certFingerprint;
        std::function<QString()> certPem;
        // The devices table of discovery.
        std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
        // Stores a completed pairing (the peer's certificate as its pin); false: nothing stored.
        std::function<bool(const QString& deviceId, const DeviceInfo& peer, const QString& fingerprint,
            const std::optional<QString>& peerCertPem)>
            persistPairing;
    };

    PairingInitiator(Ports ports, const Clock& clock, QObject* parent = nullptr);
    ~PairingInitiator() override;

    // Completes with the display code once the pairing is stored; fails with the texts the screens match.
    QCoro::Task<QString> pairDevice(QString deviceId);
    std::optional<QString> pendingPairFingerprint(const QString& deviceId) const;
    QCoro::Task<void> confirmInitiatorPairing(QString deviceId);
    QCoro::Task<void> cancelInitiatorPairing(QString deviceId);
    // Whether our request to that device still waits for its answer.
    bool awaitingAnswer(const QString& deviceId) const;

    // Runs `attempt`; after each failure reports it (attempt number from 1) and retries after the next delay
    // while `mayRetry` allows and delays are left.
    static QCoro::Task<void> retryWithDelays(std::function<QCoro::Task<void>()> attempt,
        std::function<void(int, const std::exception&)> report, std::function<bool(const std::exception&)> mayRetry,
        QList<std::chrono::milliseconds> delays = {std::chrono::milliseconds(300), std::chrono::milliseconds(900)});
    // The answering device's record: the decoded "sender" (else the known record), at the connection's address.
    static DeviceInfo pairedRecordFrom(
        const Json& sender, const DeviceInfo& known, const QString& address, quint16 port);

    void setAnswerTimeout(std::chrono::milliseconds timeout) { _answerTimeout = timeout; }
    void setRetryDelays(QList<std::chrono::milliseconds> delays) { _retryDelays = std::move(delays); }
    void setConfirmReadLimit(std::chrono::milliseconds limit) { _confirmReadLimit = limit; }

Q_SIGNALS:
    void remoteAccepted(const QString& deviceId);

private:
    struct Result;
    struct Pending;
    void _onLine(const QString& deviceId, const std::shared_ptr<Pending>& pending, const QString& line);
    void _onConnectionEnded(const QString& deviceId, const std::shared_ptr<Pending>& pending, const QString& error);
    std::shared_ptr<Pending> _take(const QString& deviceId);
    void _startTimer(const QString& deviceId, Pending& pending);
    QCoro::Task<std::optional<QString>> _deliverPairConfirm(
        DeviceInfo peer, std::optional<QString> expectedFingerprint);

    Ports _ports;
    const Clock& _clock;
    QHash<QString, std::shared_ptr<Pending>> _pending;
    std::chrono::milliseconds _answerTimeout;
    QList<std::chrono::milliseconds> _retryDelays{std::chrono::milliseconds(300), std::chrono::milliseconds(900)};
    std::chrono::milliseconds _confirmReadLimit{3'000};
};

} // namespace tavelo::lan
