#pragma once

#include "platform/clock.h"
#include "services/records/transfer_record.h"
#include "services/records/transfer_status.h"
#include "services/transfers/progress_source.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavelo::lan {

class PeerConnection;

// The table of active transfers, their progress sources, and how a transfer ends. Every send and every
// accepted receive is active from its registration to its end; a transfer ends exactly once, with one final
// progress event and one history record.
//
// The sending and receiving sides drive it:
//   registerActive() when a send has stat-ed its files, again when its offer goes out, and when a receive's
//   data is about to flow; openProgress()/addProgress() for their events; updateActiveProgress() per chunk;
//   setState() when a send is accepted; holdConnection()/setSendSourcePaths() for a send; completeTransfer()
//   plus their own history record when all bytes are through; endTransfer() for every failure.
class ActiveTransfers final : public QObject {
    Q_OBJECT
public:
    using HistorySink = std::function<QCoro::Task<void>(FinishedTransfer)>;

    explicit ActiveTransfers(const Clock& clock, QObject* parent = nullptr);
    ~ActiveTransfers() override;

    // Where ended transfers are recorded; errors are the sink's own business.
    void setHistorySink(HistorySink sink) { _history = std::move(sink); }
    // The least time between two delivered progress events of one transfer.
    void setProgressIntervalMs(qint64 ms) { _progressIntervalMs = ms; }

    // The statuses in the order of first registration.
    QList<TransferStatus> activeTransfers() const;
    bool isActive(const QString& transferId) const { return _activeTransfers.contains(transferId); }
    std::optional<TransferStatus> status(const QString& transferId) const;

    // Puts the status under its id (a re-registration keeps its place) and emits registered().
    void registerActive(const TransferStatus& status);
    // Replaces the progress figures of an active transfer; emits nothing.
    void updateActiveProgress(const QString& transferId, std::chrono::seconds eta, qint64 speed, double progress);
    // How many bytes of an active transfer have moved on its connection so far (sent, or received and written); what
    // its history record counts when it does not complete. Emits nothing.
    void noteMoved(const QString& transferId, qint64 bytes);
    // Replaces the state of an active transfer (a send accepted by its peer); emits nothing.
    void setState(const QString& transferId, TransferState state);

    // Creates the transfer's progress source when it has none.
    void openProgress(const QString& transferId);
    // Adds an event to the transfer's progress source, when it has one.
    void addProgress(const QString& transferId, const TransferProgress& progress);
    // The transfer's progress stream; one that ends at once when the transfer has no source.
    std::shared_ptr<TransferProgressStream> progressStream(const QString& transferId) const;

    // The connection of a running send, closed when the send is ended here.
    void holdConnection(const QString& transferId, PeerConnection* connection);
    // The paths the caller of a send gave, recorded when the send does not complete.
    void setSendSourcePaths(const QString& transferId, const QStringList& paths);

    // Ends a completed transfer: removes it from every table, delivers `finalEvent` and ends its stream.
    // Returns false, doing nothing, when it was not active. The caller records the completed transfer.
    bool completeTransfer(const QString& transferId, const TransferProgress& finalEvent);
    // Ends an active transfer as failed or cancelled: removes it from every table, closes a send's
    // connection, delivers the final event (file "", progress 0 while pending, else the last progress) and
    // records it in the history (with the caller's paths for a send, and the bytes noted as moved). Nothing for an
    // inactive id.
    QCoro::Task<void> endTransfer(const QString& transferId, TransferState state);

Q_SIGNALS:
    // One per registration; the end of a transfer is announced by its final progress event only.
    void registered();

private:
    const Clock& _clock;
    qint64 _progressIntervalMs = ProgressSource::kDefaultIntervalMs;
    HistorySink _history;

    QList<QString> _order; // ids by first registration
    QHash<QString, TransferStatus> _activeTransfers;
    QHash<QString, ProgressSource*> _progressControllers; // owned (children)
    QHash<QString, QPointer<PeerConnection>> _transferSockets;
    QHash<QString, QStringList> _sendSourcePaths;
    QHash<QString, qint64> _moved;
};

} // namespace tavelo::lan
