/*
 * Keeps the unanswered pair requests in a state that is replaced whole. The service's signals add
 * or withdraw entries; accept and decline first take the entry out of the queue and only then pass
 * the answer to the service. Changes go through `_replace`, which tells the listeners.
 */
#include "pairing_request_provider.h"

#include "platform/clock.h"
#include "services/transfer_service.h"

#include <QPointer>

namespace tavelo::pairing {

namespace {

QList<PairRequestRef> without(const QList<PairRequestRef>& queue, const QString& deviceId)
{
    QList<PairRequestRef> out;
    for (const auto& r : queue)
        if (r->request.deviceId != deviceId)
            out << r;
    return out;
}

} // namespace

PairingRequestNotifier::PairingRequestNotifier(lan::TransferService& service, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _clock(clock)
{
    connect(&_service, &lan::TransferService::incomingPairRequest, this, &PairingRequestNotifier::_onRequest);
    connect(&_service, &lan::TransferService::pairRequestWithdrawn, this, &PairingRequestNotifier::_requestWithdrawn);
}

PairingRequestNotifier::~PairingRequestNotifier()
{
    // Cut while `_state` still exists; the QObject base would do it only after the members are
    // gone. The service has to outlive this object.
    disconnect(&_service, nullptr, this, nullptr);
}

int PairingRequestNotifier::secondsLeft(const QueuedPairRequest& request) const
{
    // A clock set back counts as no time elapsed. Fractions of a second are dropped: 12,300 ms
    // after arrival, 47,700 / 1000 gives 47.
    const qint64 elapsed = std::max<qint64>(0, _clock.nowMs() - request.arrivedMs);
    return static_cast<int>((kRequestLifetime.count() - elapsed) / 1000);
}

void PairingRequestNotifier::_replace(PairingRequestState next)
{
    // Swapped before the signal, so listeners already read the new state from `state()`, and
    // `previous` is a separate object.
    const PairingRequestState previous = std::exchange(_state, std::move(next));
    Q_EMIT stateChanged(previous);
}

void PairingRequestNotifier::_onRequest(const lan::IncomingPairRequest& request)
{
    // With A and B queued, a repeat from A gives B, A. The repeat is a new object with a new
    // arrival time.
    QList<PairRequestRef> queue = without(_state.queue, request.deviceId);
    queue << std::make_shared<const QueuedPairRequest>(QueuedPairRequest{request, _clock.nowMs()});
    _replace(_state.copyWith(std::move(queue)));
}

void PairingRequestNotifier::_requestWithdrawn(const QString& deviceId)
{
    const auto it = std::find_if(_state.queue.cbegin(), _state.queue.cend(),
        [&](const PairRequestRef& r) { return r->request.deviceId == deviceId; });
    if (it == _state.queue.cend())
        return;
    _replace(PairingRequestState{without(_state.queue, deviceId), *it});
}

bool PairingRequestNotifier::_take(const QString& deviceId, std::optional<quint64> requestId)
{
    // Without a request id, whatever the device has queued matches; with one, an answer to an
    // earlier request leaves a repeat with another id alone.
    const bool queued = std::any_of(_state.queue.cbegin(), _state.queue.cend(), [&](const PairRequestRef& r) {
        return r->request.deviceId == deviceId && (!requestId || r->request.requestId == *requestId);
    });
    if (queued)
        _replace(_state.copyWith(without(_state.queue, deviceId)));
    return queued;
}

QCoro::Task<void> PairingRequestNotifier::acceptPairing(QString deviceId, std::optional<quint64> requestId)
{
    if (!_take(deviceId, requestId))
        co_return;
    auto accepting = _service.acceptPairing(std::move(deviceId), requestId);
    co_await std::move(accepting);
}

QCoro::Task<void> PairingRequestNotifier::declinePairing(QString deviceId, std::optional<quint64> requestId)
{
    if (!_take(deviceId, requestId))
        co_return;
    auto declining = _service.declinePairing(std::move(deviceId), requestId);
    co_await std::move(declining);
}

} // namespace tavelo::pairing
