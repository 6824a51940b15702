/*
 * Condenses the active transfers into one count, speed, phase and progress. A single pass gathers
 * the sums for every phase at once; only afterwards is the phase chosen and the matching sums
 * divided. Equal summaries hash alike, as the hash takes in the same fields that equality
 * compares.
 */
#include "features/transfer/active_transfer_summary.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tavelo::transfer {

namespace {

double clamp01(double value)
{
    // NaN stays NaN through std::clamp; a fraction that is not a number counts as none done.
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

bool isActive(lan::TransferState state)
{
    return state == lan::TransferState::pending || state == lan::TransferState::inProgress
        || state == lan::TransferState::paused;
}

} // namespace

QString phaseName(ActivePhase phase)
{
    switch (phase) {
    case ActivePhase::preparing:
        return QStringLiteral("preparing");
    case ActivePhase::waiting:
        return QStringLiteral("waiting");
    case ActivePhase::moving:
        break;
    }
    // Moving shares the return after the switch, so every path yields a name.
    return QStringLiteral("moving");
}

int ActiveTransferSummary::percent() const
{
    // Rounds down: 0.999 gives 99, so 100 appears only once progress is full.
    return int(std::floor(clamp01(progress) * 100.0));
}

ActiveTransferSummary ActiveTransferSummary::from(
    const QList<lan::TransferStatus>& transfers, const QHash<QString, lan::TransferProgress>& progress)
{
    ActiveTransferSummary out;
    QSet<int> directions;
    QString lastPeer;
    int moving = 0;
    int preparing = 0;
    double preparingSize = 0;
    double preparingWeighted = 0;
    int unsized = 0;
    double unsizedFractions = 0;
    double sizedSize = 0;
    double sizedWeighted = 0;

    for (const lan::TransferStatus& t : transfers) {
        const auto it = progress.constFind(t.transferId);
        const lan::TransferProgress* p = it == progress.constEnd() ? nullptr : &*it;
        const lan::TransferState state = p ? p->state : t.state;
        const qint64 speed = p ? p->speed : t.speed;
        // An event that carries no size yet must not hide the size the status already knows.
        const qint64 size = p && p->totalSize >= 1 ? p->totalSize : t.totalSize;
        double fraction = clamp01(p ? p->progress : t.progress);
        const bool preparingFlag = p ? p->preparing : t.preparing;
        if (!isActive(state))
            continue;
        ++out.count;
        directions.insert(int(t.direction));
        lastPeer = t.senderName;
        out.speed += speed;

        const bool isMoving = state == lan::TransferState::inProgress || state == lan::TransferState::paused;
        if (isMoving) {
            ++moving;
        } else if (preparingFlag) {
            ++preparing;
            preparingSize += double(size);
            // Uses the fraction before the reset below zeroes it: the share prepared so far counts
            // for the preparing phase but not as bytes moved.
            preparingWeighted += double(size) * fraction;
        }
        if (!isMoving)
            fraction = 0.0;
        // Without a size there is no weight to give, so these fractions are summed apart and later
        // count per transfer.
        if (size < 1) {
            ++unsized;
            unsizedFractions += fraction;
        } else {
            sizedSize += double(size);
            sizedWeighted += double(size) * fraction;
        }
    }
    if (out.count == 0)
        return ActiveTransferSummary{};

    if (moving > 0) {
        out.phase = ActivePhase::moving;
        // Sizes weigh the sized transfers: 100 bytes at 0.5 and 300 at 0.1 give 80 / 400 = 0.2. An
        // unsized third at 0.5 makes it (0.2 * 2 + 0.5) / 3 = 0.3. With nothing unsized, sizedSize
        // is at least 1, so the divisor is not zero.
        if (unsized == 0)
            out.progress = sizedWeighted / sizedSize;
        else if (sizedSize == 0)
            out.progress = unsizedFractions / unsized;
        else
            out.progress = (sizedWeighted / sizedSize * (out.count - unsized) + unsizedFractions) / out.count;
    } else if (preparing == 0) {
        out.phase = ActivePhase::waiting;
        out.progress = 0.0;
    } else {
        // One preparing transfer is enough for this phase when none moves; those merely waiting
        // stay out of its progress.
        out.phase = ActivePhase::preparing;
        out.progress = preparingSize < 1 ? 0.0 : preparingWeighted / preparingSize;
    }
    out.progress = clamp01(out.progress);
    if (directions.size() == 1)
        out.direction = lan::TransferDirection(*directions.cbegin());
    if (out.count == 1)
        out.peerName = lastPeer;
    return out;
}

QString ActiveTransferSummary::toString() const
{
    return QStringLiteral("ActiveTransferSummary(count: %1, %2, percent: %3%, speed: %4 B/s)")
        .arg(count)
        .arg(phaseName(phase))
        .arg(percent())
        .arg(speed);
}

std::size_t qHash(const ActiveTransferSummary& s, std::size_t seed) noexcept
{
    // A missing direction hashes as -1, and has_value() keeps a missing name apart from an empty
    // one.
    return qHashMulti(seed, s.count, s.progress, s.speed, int(s.phase), s.direction ? int(*s.direction) : -1,
        s.peerName.value_or(QString()), s.peerName.has_value());
}

} // namespace tavelo::transfer
