#pragma once

#include "platform/clock.h"
#include "services/connections/peer_connection.h"
#include "services/records/models.h"
#include "services/transfers/active_transfers.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <optional>

namespace tavelo::lan {

class ReceiveSession;

// An offer the receiver accepted: what it declared, where its files go, and where resume lets it start.
struct AcceptedOffer {
    QString transferId;
    QString senderName;
    QString senderId;
    QList<FileEntry> entries;
    qint64 totalSize = 0;
    QString downloadDir;
    std::optional<QString> resumeKey; // only when it is the key of `entries`
    qint64 offset = 0; // the resume offset found when the offer arrived
};

// The receiving half of a file transfer once an offer is accepted: the connection then carries the raw bytes of
// all files back to back. They are cut by the declared sizes, written to "<relative path>.tavelopart" in the
// download folder (one writer per partial file), checked against their SHA-256 as they arrive and moved to
// their final name, or to the first free "<base> (n)<ext>" (its base shortened to fit the folder's name limit); a
// file that cannot be given a name fails the receive. A receive that breaks off keeps its partial file and a resume
// sidecar when the offer carried its resume key. Every way out ends the transfer exactly once.
class FileReceiver final : public QObject {
    Q_OBJECT
public:
    // Nothing received for this long fails a receive.
    static constexpr std::chrono::milliseconds kIdleTimeout{60'000};

    // What the receiving side uses of the rest of the engine.
    struct Ports {
        // Closes a connection at once (the server then reports its end).
        std::function<void(PeerConnection*)> dropConnection;
        // Records a completed receive (a failed one is recorded by the table).
        ActiveTransfers::HistorySink recordHistory;
    };

    FileReceiver(ActiveTransfers& table, Ports ports, const Clock& clock, QObject* parent = nullptr);
    ~FileReceiver() override;

    // Takes the connection over for raw bytes and starts the receive. Yields the position from which the sender
    // is to stream (the offset when the bytes on disk still match, else 0); nothing when the receive could not
    // start, in which case it has ended as failed (when it was registered) and the connection is closed.
    QCoro::Task<std::optional<qint64>> redirectToReceive(QPointer<PeerConnection> connection, AcceptedOffer offer);

    // The server's report that a connection ended ("closed by the peer" or "error: <error>").
    void connectionClosed(PeerConnection* connection, const QString& reason);
    // Ends every receive as a connection error would (the partial file and its sidecar stay for a resume, the
    // transfer is recorded as failed), once the bytes already received are written; idle() then holds.
    void interruptAll(const QString& reason);
    bool idle() const { return _sessions.isEmpty(); }

    void setIdleTimeout(std::chrono::milliseconds timeout) { _idleTimeout = timeout; }
    // Whether a receive is writing that partial file now.
    bool isPartialInUse(const QString& path) const { return _partialsInUse.contains(path); }

Q_SIGNALS:
    // The last receive under way ended.
    void becameIdle();
    // An accepted offer's first file could not be opened, before the accept was sent: the offer was declined with
    // a reason instead. `reason` names the path and what went wrong.
    void receiveRefused(const QString& senderName, const QString& reason);

private:
    friend class ReceiveSession;
    bool _claimPartial(const QString& path);
    void _releasePartial(const QString& path) { _partialsInUse.remove(path); }
    void _forget(ReceiveSession* session);

    ActiveTransfers& _table;
    const Ports _ports;
    const Clock& _clock;
    QHash<PeerConnection*, ReceiveSession*> _sessions;
    QSet<QString> _partialsInUse;
    std::chrono::milliseconds _idleTimeout = kIdleTimeout;
};

} // namespace tavelo::lan
