#pragma once

#include "platform/clock.h"
#include "services/records/models.h"
#include "services/records/transfer_record.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

class QFile;

namespace tavelo::lan {

class PeerConnection;
class SharedFolders;
class MessageDispatch;

// The server side of shared folders: listings, downloads and uploads that paired peers ask for. Every request
// stays inside the shared folder it names; every refusal is an error answer {"type": "error", "message"}.
class SharedFolderServer final : public QObject {
    Q_OBJECT
public:
    // The largest upload a peer may announce (10 GiB).
    static constexpr qint64 kMaxUploadBytes = 10'737'418'240;
    // How often a running upload must have made progress (at least 1 % of its size, at least one byte).
    static constexpr std::chrono::milliseconds kThroughputCheckInterval{60'000};

    // Answers a peer may test for.
    static inline const QString kNotPaired = QStringLiteral("Not paired");
    static inline const QString kNotFound = QStringLiteral("Not found");
    static inline const QString kAccessDenied = QStringLiteral("Access denied");
    static inline const QString kListFailed = QStringLiteral("Failed to list directory");
    static inline const QString kInvalidSize = QStringLiteral("Invalid size");
    static inline const QString kNotShared = QStringLiteral("Not shared");
    static inline const QString kReadOnly
        = QStringLiteral("Folder is read-only. The owner needs to disable read-only in Sharing settings.");
    static inline const QString kCannotWrite = QStringLiteral("Cannot write file");

    using HistorySink = std::function<QCoro::Task<void>(FinishedTransfer)>;
    // The device id a connection's client certificate names; none without a certificate.
    using PeerIdOf = std::function<std::optional<QString>(const PeerConnection*)>;

    // `peerIdOf`: none reads the connection's client certificate (certIdOf).
    SharedFolderServer(const SharedFolders& folders, MessageDispatch& server,
        std::function<bool(const QString&)> isPaired, const Clock& clock, HistorySink history, PeerIdOf peerIdOf = {},
        QObject* parent = nullptr);
    ~SharedFolderServer() override;

    // Registers the folder messages with the transfer server.
    void registerHandlers();
    // A connection ended (closed by the peer, or an error): an upload on it ends.
    void connectionClosed(PeerConnection* connection, const QString& reason)
    {
        _onConnectionClosed(connection, reason);
    }
    void setThroughputCheckInterval(std::chrono::milliseconds interval) { _throughputInterval = interval; }
    // Uploads being received.
    int runningUploads() const { return int(_uploads.size()); }

    // Whether an upload of `size` bytes made enough progress in one check period: at least 1 % of its size (at
    // least one byte) arrived, or every byte is in.
    static bool uploadKeepsUp(qint64 size, qint64 arrivedInPeriod, qint64 received)
    {
        return arrivedInPeriod >= std::max<qint64>(1, size / 100) || received >= size;
    }

    // The pairing rule of folder requests: the client certificate's common name is a paired device's id.
    static bool isFileAccessAuthorized(
        const std::function<bool(const QString&)>& isPaired, const std::optional<QString>& certId);
    // The common name of the connection's client certificate.
    static std::optional<QString> certIdOf(const PeerConnection* connection);

private:
    class Upload;
    friend class Upload;

    // Applies the pairing rule; answers "Not paired" when it fails.
    bool _authorizeFileAccess(PeerConnection* connection);

    void _handleDirListRequest(PeerConnection* connection, const Json& message);
    // Reads the folder on the thread pool and answers with its entries.
    QCoro::Task<void> _listOnPool(QPointer<PeerConnection> connection, QString folder);
    void _handleFileDownloadRequest(PeerConnection* connection, const Json& message);
    void _handleFileUploadRequest(PeerConnection* connection, const Json& message);

    QCoro::Task<void> _serveDownload(
        QPointer<PeerConnection> connection, std::shared_ptr<QFile> file, qint64 size, FinishedTransfer record);
    void _onConnectionClosed(PeerConnection* connection, const QString& reason);
    void _forgetUpload(PeerConnection* connection);
    // The "id" and "name" of the request's "sender"; "unknown" and "Unknown" where they are missing.
    static std::pair<QString, QString> _senderOf(const Json& message);

    const SharedFolders& _folders;
    MessageDispatch& _server;
    std::function<bool(const QString&)> _isPaired;
    PeerIdOf _peerIdOf;
    const Clock& _clock;
    HistorySink _history;
    std::chrono::milliseconds _throughputInterval = kThroughputCheckInterval;
    QHash<PeerConnection*, Upload*> _uploads; // children
};

} // namespace tavelo::lan
