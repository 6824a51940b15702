#pragma once

#include "features/device_ring/ring_transfer.h"

#include <QObject>

namespace tavelo::transfer {
class TransferNotifier;
} // namespace tavelo::transfer

namespace tavelo::ring {

// The ring's transfers derived from the transfer holder. `changed` comes only when some device's phase, direction
// or whole percent changes, not on every progress event.
class RingTransfersHolder : public QObject {
    Q_OBJECT
public:
    explicit RingTransfersHolder(transfer::TransferNotifier& transfers, QObject* parent = nullptr);

    const RingTransfers& value() const { return _value; }

Q_SIGNALS:
    void changed();

private:
    void _recompute();

    transfer::TransferNotifier& _transfers;
    RingTransfers _value;
};

} // namespace tavelo::ring
