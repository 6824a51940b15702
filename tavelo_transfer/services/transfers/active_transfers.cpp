/*
 * Keeps the table of running transfers together with what hangs on each: its progress source,
 * connection, source paths and bytes moved. A transfer enters through registerActive(), is updated
 * by id, and leaves through completeTransfer() or endTransfer(), whichever comes first. Both clear
 * its entries from all the tables, so late updates for that id find nothing to change. Only
 * endTransfer() aborts the connection and writes a history record.
 */
#include "active_transfers.h"

#include "platform/record_changes.h"
#include "services/connections/peer_connection.h"

#include "tavelo_lan_transfers_log.h"

#include <algorithm>

namespace tavelo::lan {

// Leaves this status untouched; only these four values can differ in the copy.
TransferStatus TransferStatus::copyWith(const Changes& c) const
{
    TransferStatus s = *this;
    applyChange(s.progress, c.progress);
    applyChange(s.speed, c.speed);
    applyChange(s.eta, c.eta);
    applyChange(s.state, c.state);
    return s;
}

// Progress counts from the start of the data, speed only what this connection moved, so a resumed
// transfer does not look faster than it is. With position 6000, moved 4000, total 10000 and 2500
// ms, progress is 0.6, speed 4000 / 2 = 2000 per second and the remaining time 4000 / 2000 = 2 s.
// Under one second counts as one.
ProgressFigures ProgressFigures::compute(qint64 position, qint64 movedOnConnection, qint64 totalSize, qint64 elapsedMs)
{
    ProgressFigures f;
    f.progress = totalSize < 1 ? 0.0 : double(position) / double(totalSize);
    f.speed = movedOnConnection / std::max<qint64>(1, elapsedMs / 1000);
    // A speed of 0 gives 0 seconds, which avoids a division by zero and here means "not known".
    f.eta = std::chrono::seconds(f.speed < 1 ? 0 : (totalSize - position) / f.speed);
    return f;
}

ActiveTransfers::ActiveTransfers(const Clock& clock, QObject* parent)
    : QObject(parent)
    , _clock(clock)
{
}

ActiveTransfers::~ActiveTransfers() = default;

// Listed in the order of registration, which _order keeps; each id in it must therefore also have
// a table entry.
QList<TransferStatus> ActiveTransfers::activeTransfers() const
{
    QList<TransferStatus> out;
    out.reserve(_order.size());
    for (const QString& id : _order)
        out.append(_activeTransfers.value(id));
    return out;
}

std::optional<TransferStatus> ActiveTransfers::status(const QString& transferId) const
{
    auto it = _activeTransfers.constFind(transferId);
    if (it == _activeTransfers.cend())
        return std::nullopt;
    return *it;
}

// Registering a known id replaces its status but keeps its place in the order; the signal is
// emitted either way.
void ActiveTransfers::registerActive(const TransferStatus& status)
{
    if (!_activeTransfers.contains(status.transferId))
        _order.append(status.transferId);
    _activeTransfers.insert(status.transferId, status);
    Q_EMIT registered();
}

void ActiveTransfers::updateActiveProgress(
    const QString& transferId, std::chrono::seconds eta, qint64 speed, double progress)
{
    auto it = _activeTransfers.find(transferId);
    // An unknown id is ignored, so progress arriving after the end does not bring the transfer
    // back.
    if (it != _activeTransfers.end())
        *it = it->copyWith({.progress = progress, .speed = speed, .eta = eta});
}

// The figure is a running total that replaces the previous one, not an amount to add.
void ActiveTransfers::noteMoved(const QString& transferId, qint64 bytes)
{
    if (_activeTransfers.contains(transferId))
        _moved.insert(transferId, bytes);
}

void ActiveTransfers::setState(const QString& transferId, TransferState state)
{
    auto it = _activeTransfers.find(transferId);
    if (it != _activeTransfers.end())
        *it = it->copyWith({.state = state});
}

// An existing source is kept, so streams already handed out go on receiving events.
void ActiveTransfers::openProgress(const QString& transferId)
{
    if (!_progressControllers.contains(transferId))
        _progressControllers.insert(transferId, new ProgressSource(_clock, _progressIntervalMs, this));
}

void ActiveTransfers::addProgress(const QString& transferId, const TransferProgress& progress)
{
    if (ProgressSource* source = _progressControllers.value(transferId))
        source->add(progress);
}

std::shared_ptr<TransferProgressStream> ActiveTransfers::progressStream(const QString& transferId) const
{
    if (ProgressSource* source = _progressControllers.value(transferId))
        return source->stream();
    return ProgressSource::endedStream();
}

// Held so that endTransfer() can abort it; completeTransfer() merely forgets it.
void ActiveTransfers::holdConnection(const QString& transferId, PeerConnection* connection)
{
    _transferSockets.insert(transferId, connection);
}

void ActiveTransfers::setSendSourcePaths(const QString& transferId, const QStringList& paths)
{
    _sendSourcePaths.insert(transferId, paths);
}

// Returns false when the transfer has already ended, so of two competing endings only the first
// takes effect. The final event is added before the source closes, and no history record is
// written here.
bool ActiveTransfers::completeTransfer(const QString& transferId, const TransferProgress& finalEvent)
{
    if (!_activeTransfers.remove(transferId))
        return false;
    _order.removeOne(transferId);
    _transferSockets.remove(transferId);
    _sendSourcePaths.remove(transferId);
    _moved.remove(transferId);
    if (ProgressSource* source = _progressControllers.take(transferId)) {
        source->add(finalEvent);
        source->close();
        source->deleteLater();
    }
    return true;
}

QCoro::Task<void> ActiveTransfers::endTransfer(const QString& transferId, TransferState state)
{
    auto it = _activeTransfers.find(transferId);
    if (it == _activeTransfers.end())
        co_return;
    // Copied because erasing the entry invalidates the iterator. The entry goes before the abort
    // below, so code reacting to the closed connection finds the transfer already ended.
    const TransferStatus status = *it;
    _activeTransfers.erase(it);
    _order.removeOne(transferId);
    std::optional<QStringList> sourcePaths;
    if (auto paths = _sendSourcePaths.find(transferId); paths != _sendSourcePaths.end()) {
        sourcePaths = *paths;
        _sendSourcePaths.erase(paths);
    }
    if (QPointer<PeerConnection> connection = _transferSockets.take(transferId))
        connection->abort();
    // Stays empty if noteMoved() was never called, which the history can tell apart from 0 bytes
    // moved.
    const std::optional<qint64> moved
        = _moved.contains(transferId) ? std::optional(_moved.take(transferId)) : std::nullopt;

    if (ProgressSource* source = _progressControllers.take(transferId)) {
        TransferProgress last;
        last.progress = status.state == TransferState::pending ? 0.0 : status.progress;
        last.state = state;
        last.totalSize = status.totalSize;
        source->add(last);
        source->deleteLater();
    }

    // Without a history sink the transfer still ends fully, just without a record.
    if (!_history)
        co_return;
    FinishedTransfer finished{.deviceId = status.senderId,
        .deviceName = status.senderName,
        .direction = status.direction,
        .files = status.files,
        .startedAt = status.startedAt,
        .state = state,
        .totalBytes = status.totalSize,
        .movedBytes = moved,
        .id = transferId,
        .sourcePaths = status.direction == TransferDirection::send ? sourcePaths : std::nullopt};
    // Nothing of this object is used after the wait: the table may be gone by then.
    HistorySink sink = _history;
    // The local copy keeps the sink's captures alive while the coroutine it started is running.
    QCoro::Task<void> recording = sink(std::move(finished));
    co_await std::move(recording);
}

} // namespace tavelo::lan
