#pragma once

#include "services/pairing/pairing_code.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace tavelo {
class Clock;
}
namespace tavelo::lan {
class TransferService;
}

namespace tavelo::pairing {

// A pair request as it waits for the user, with the time it arrived (the service declines it by itself
// kRequestLifetime later). Shared and never changed: a request is told apart from a repeat by identity.
struct QueuedPairRequest {
    lan::IncomingPairRequest request;
    qint64 arrivedMs = 0;
};
using PairRequestRef = std::shared_ptr<const QueuedPairRequest>;

// The requests not answered yet, oldest first and at most one per device, and the one most recently withdrawn.
// Replaced whole on every change; no value equality.
struct PairingRequestState {
    QList<PairRequestRef> queue;
    PairRequestRef lastWithdrawn;

    PairRequestRef pendingRequest() const { return queue.isEmpty() ? nullptr : queue.first(); }
    PairingRequestState copyWith(QList<PairRequestRef> newQueue) const { return {std::move(newQueue), lastWithdrawn}; }
};

// The queue of pair requests from other devices, for the application's whole run:
//   PairingRequestNotifier requests(service, SystemClock::instance());
//   connect(&requests, &PairingRequestNotifier::stateChanged, host, [&] { show(requests.state()); });
// A repeated request from a device replaces its earlier entry and goes to the back. An answer names the request
// (device and request id) and reaches the service only while that very request is queued; the state changes first.
class PairingRequestNotifier : public QObject {
    Q_OBJECT
public:
    // How long the service holds a request before it declines it by itself.
    static constexpr std::chrono::milliseconds kRequestLifetime{60'000};

    PairingRequestNotifier(lan::TransferService& service, const Clock& clock, QObject* parent = nullptr);
    ~PairingRequestNotifier() override;

    const PairingRequestState& state() const { return _state; }
    const Clock& clock() const { return _clock; }
    // Whole seconds left before the service's own decline (0 or less: it has declined).
    int secondsLeft(const QueuedPairRequest& request) const;

    QCoro::Task<void> acceptPairing(QString deviceId, std::optional<quint64> requestId);
    QCoro::Task<void> declinePairing(QString deviceId, std::optional<quint64> requestId);

Q_SIGNALS:
    // After every replacement; `previous` is the state before it.
    void stateChanged(const tavelo::pairing::PairingRequestState& previous);

private:
    void _onRequest(const lan::IncomingPairRequest& request);
    void _requestWithdrawn(const QString& deviceId);
    // Drops the device's queued request when it is the one named; false when it is not queued.
    bool _take(const QString& deviceId, std::optional<quint64> requestId);
    void _replace(PairingRequestState next);

    lan::TransferService& _service;
    const Clock& _clock;
    PairingRequestState _state;
};

} // namespace tavelo::pairing
