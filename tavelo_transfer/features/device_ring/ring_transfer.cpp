/*
 * Condenses the list of transfers into one small value per peer and gives those values lookup and
 * hashing. Transfers are first grouped by peer id, then each group is summarised together with the
 * shared progress map, and groups with nothing running are left out. Rounding to whole percents
 * keeps the results equal across small progress steps.
 */
#include "ring_transfer.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace tavelo::ring {

QHash<QString, RingTransfer> RingTransfer::byDevice(
    const QList<lan::TransferStatus>& transfers, const QHash<QString, lan::TransferProgress>& progress)
{
    QList<QString> order;
    QHash<QString, QList<lan::TransferStatus>> groups;
    for (const auto& t : transfers) {
        auto it = groups.find(t.senderId);
        if (it == groups.end()) {
            order << t.senderId;
            it = groups.insert(t.senderId, {});
        }
        it->append(t);
    }
    QHash<QString, RingTransfer> out;
    for (const auto& id : order) {
        const auto summary = transfer::ActiveTransferSummary::from(groups.value(id), progress);
        if (summary.count < 1)
            continue;
        int percent = 0;
        if (summary.phase == transfer::ActivePhase::moving) {
            // NaN is replaced first, since clamp would let it through and converting it to int is
            // undefined.
            const double p = std::isnan(summary.progress) ? 0.0 : std::clamp(summary.progress, 0.0, 1.0);
            // Rounded down, so 0.999 shows 99 and 100 appears only at full progress.
            percent = int(std::floor(p * 100));
        }
        out.insert(id, RingTransfer{.phase = summary.phase, .direction = summary.direction, .percent = percent});
    }
    return out;
}

std::size_t qHash(const RingTransfer& transfer, std::size_t seed) noexcept
{
    // The shift by one keeps a missing direction (0) apart from an enumerator whose value is 0.
    return qHashMulti(
        seed, int(transfer.phase), transfer.direction ? int(*transfer.direction) + 1 : 0, transfer.percent);
}

std::optional<RingTransfer> RingTransfers::of(const QString& deviceId) const
{
    const auto it = _byId.constFind(deviceId);
    if (it == _byId.constEnd())
        return std::nullopt;
    return *it;
}

bool RingTransfers::anyMoving() const
{
    return std::any_of(
        _byId.cbegin(), _byId.cend(), [](const RingTransfer& t) { return t.phase == transfer::ActivePhase::moving; });
}

std::size_t qHash(const RingTransfers& transfers, std::size_t seed) noexcept
{
    // A sum of the entries' hashes does not depend on their order.
    std::size_t sum = 0;
    // Each entry is hashed with seed 0 and the caller's seed enters once at the end. Overflow of
    // the unsigned sum just wraps.
    for (auto it = transfers.entries().cbegin(); it != transfers.entries().cend(); ++it)
        sum += qHashMulti(0, it.key(), it.value());
    return ::qHash(quint64(sum), seed);
}

} // namespace tavelo::ring
