#pragma once

#include "features/transfer/active_transfer_summary.h"
#include "services/records/transfer_status.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace tavelo::ring {

// What the ring shows of one device's running transfers: the phase, the direction (none when they go both ways)
// and the whole percent of the overall progress (0 unless moving).
struct RingTransfer {
    transfer::ActivePhase phase = transfer::ActivePhase::moving;
    std::optional<lan::TransferDirection> direction;
    int percent = 0;

    friend bool operator==(const RingTransfer&, const RingTransfer&) = default;

    // The running transfers grouped by their peer (`senderId` holds the peer's id in both directions), each group
    // condensed with ActiveTransferSummary::from. Peers whose transfers have all ended have no entry.
    static QHash<QString, RingTransfer> byDevice(
        const QList<lan::TransferStatus>& transfers, const QHash<QString, lan::TransferProgress>& progress);
};

std::size_t qHash(const RingTransfer& transfer, std::size_t seed = 0) noexcept;

// The running transfers of every device by device id; equal when the same ids hold equal values, in any order.
class RingTransfers {
public:
    RingTransfers() = default;
    explicit RingTransfers(QHash<QString, RingTransfer> byId)
        : _byId(std::move(byId))
    {
    }

    std::optional<RingTransfer> of(const QString& deviceId) const;
    bool anyMoving() const;
    bool isEmpty() const { return _byId.isEmpty(); }
    const QHash<QString, RingTransfer>& entries() const { return _byId; }

    friend bool operator==(const RingTransfers& a, const RingTransfers& b) { return a._byId == b._byId; }

private:
    QHash<QString, RingTransfer> _byId;
};

std::size_t qHash(const RingTransfers& transfers, std::size_t seed = 0) noexcept;

} // namespace tavelo::ring
