#pragma once

#include "platform/clock.h"
#include "services/connections/peer_connection.h"
#include "services/connections/peer_connector.h"
#include "services/records/models.h"
#include "services/transfers/active_transfers.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tavelo::lan {

// The sending half of a file transfer: expands the paths the user picked into file entries, hashes the files,
// offers them to the peer over a pinned connection and, once the peer accepts, streams exactly the announced
// bytes of every file back to back from the offset the peer names. Each send is an active transfer from the
// moment its files are known to its end.
class FileSender final : public QObject {
    Q_OBJECT
public:
    // Nothing taken by the connection for this long fails a send.
    static constexpr std::chrono::milliseconds kSendStallTimeout{60'000};
    static constexpr std::chrono::milliseconds kConnectTimeLimit{10'000};
    // Hashing progress goes out at most this often.
    static constexpr qint64 kHashReportIntervalMs = 100;
    // Bytes read per block (across file ends, on a worker thread), how many blocks are read ahead of the
    // connection, and how much may wait in the connection's buffers.
    static constexpr qint64 kStreamChunkBytes = 1 << 20;
    static constexpr qsizetype kReadAheadBlocks = 2;
    static constexpr qint64 kWriteAheadBytes = 4 << 20;
    // Files below this size are hashed in runs (up to so many files or bytes per run) on a worker thread.
    static constexpr qint64 kSmallFileBytes = 1 << 20;
    static constexpr qsizetype kSmallFileBatch = 512;
    static constexpr qint64 kHashBatchBytes = 32 << 20;

    using ConnectAction = std::function<QCoro::Task<std::unique_ptr<PeerConnection>>()>;

    // What the sending side uses of the rest of the engine.
    struct Ports {
        // This device as the offer names it.
        std::function<DeviceInfo()> localDevice;
        // The device as discovery lists it now.
        std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
        // Throws StateError when files may not go to that device (it is not paired).
        std::function<void(const QString& deviceId)> requirePaired;
        // Opens the pinned connection to a discovered device.
        PeerConnector connector;
        // Records a completed send (a failed or cancelled one is recorded by the table).
        ActiveTransfers::HistorySink recordHistory;
    };

    FileSender(ActiveTransfers& table, Ports ports, const Clock& clock, QObject* parent = nullptr);
    ~FileSender() override;

    // To a paired device that discovery lists; the result is the transfer id once the offer is written (or once
    // a cancellation during preparation was noticed). The streaming after the peer's answer is not part of it.
    QCoro::Task<QString> sendFiles(QString deviceId, QStringList paths);
    // The steps after the device is known; `connect` opens the connection to it.
    QCoro::Task<QString> prepareAndSend(DeviceInfo device, QStringList paths, ConnectAction connectAction);

    void setStallTimeout(std::chrono::milliseconds timeout) { _stallTimeout = timeout; }

    // The offer as the one line written to the peer, line feed included.
    static std::string offerLine(
        const DeviceInfo& local, const QString& transferId, const QList<FileEntry>& entries, qint64 totalSize);
    // Whether the peer takes a line this long (it drops the connection on a longer one).
    static bool fitsOneLine(const std::string& line);

    // First 12 lower-case hex of SHA-256("<micros>-<peerId>").
    static QString transferIdFor(qint64 micros, const QString& peerId);

private:
    QString _newTransferId(const QString& peerId);
    void _sendOver(std::unique_ptr<PeerConnection> connection, const QString& transferId, const DeviceInfo& peer,
        const QStringList& filePaths, const QList<FileEntry>& entries, qint64 totalSize);

    ActiveTransfers& _table;
    const Ports _ports;
    const Clock& _clock;
    std::chrono::milliseconds _stallTimeout = kSendStallTimeout;
    qint64 _lastIdMicros = 0;
};

} // namespace tavelo::lan
