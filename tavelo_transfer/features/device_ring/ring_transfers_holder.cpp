/*
 * Recomputes the per-device summary whenever the transfer notifier's state changes and passes the
 * news on only if the result differs; the first value is computed in the constructor without a
 * signal.
 */
#include "ring_transfers_holder.h"

#include "features/transfer/transfer_notifier.h"

namespace tavelo::ring {

RingTransfersHolder::RingTransfersHolder(transfer::TransferNotifier& transfers, QObject* parent)
    : QObject(parent)
    , _transfers(transfers)
{
    connect(&_transfers, &transfer::TransferNotifier::stateChanged, this, &RingTransfersHolder::_recompute);
    _value = RingTransfers(RingTransfer::byDevice(_transfers.state().activeTransfers, _transfers.state().progressMap));
}

void RingTransfersHolder::_recompute()
{
    RingTransfers next(RingTransfer::byDevice(_transfers.state().activeTransfers, _transfers.state().progressMap));
    // Progress going from 0.421 to 0.428 gives 42 percent both times and stops here.
    if (next == _value)
        return;
    _value = std::move(next);
    Q_EMIT changed();
}

} // namespace tavelo::ring
