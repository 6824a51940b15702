#pragma once

#include "services/records/models.h"
#include "services/records/transfer_status.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace tavelo::transfer {

// Where the active transfers stand as a whole, in this order: hashing files before an offer, waiting for the
// peer's answer, moving bytes.
enum class ActivePhase { preparing, waiting, moving };

// The wire-like name of a phase ("preparing", "waiting", "moving").
QString phaseName(ActivePhase phase);

// The active transfers condensed into one value, as the title bar's chip, the sidebar badge and the ring's marks
// show them. Built by from(); the empty summary (no active transfer) has phase moving.
//   const auto summary = ActiveTransferSummary::from(state.activeTransfers, state.progressMap);
//   if (summary.count > 0) show(summary.percent());
struct ActiveTransferSummary {
    int count = 0;
    double progress = 0.0; // 0..1
    qint64 speed = 0; // bytes per second, summed over the counted transfers
    ActivePhase phase = ActivePhase::moving;
    std::optional<lan::TransferDirection> direction; // when every counted transfer goes the same way
    std::optional<QString> peerName; // the sender name when exactly one transfer is counted

    // The whole part of progress (clamped to 0..1) times 100: 0 to 100.
    int percent() const;

    // Counts the pending, in-progress and paused transfers. Each transfer's latest progress event (by id in
    // `progress`) wins over its status; an event's size counts only when it is at least 1 byte. Fractions are
    // clamped to 0..1; a transfer that is not moving counts with fraction 0.
    static ActiveTransferSummary from(
        const QList<lan::TransferStatus>& transfers, const QHash<QString, lan::TransferProgress>& progress);

    // "ActiveTransferSummary(count: 2, moving, percent: 42%, speed: 1500000 B/s)"
    QString toString() const;

    // All six fields; progress as a real number, so a NaN is never equal.
    friend bool operator==(const ActiveTransferSummary&, const ActiveTransferSummary&) = default;
};

std::size_t qHash(const ActiveTransferSummary& summary, std::size_t seed = 0) noexcept;

} // namespace tavelo::transfer
