#pragma once

#include "platform/clock.h"
#include "services/connections/peer_connection.h"
#include "services/connections/peer_connector.h"
#include "services/folders/shared_folders.h"
#include "services/records/folder_records.h"
#include "services/records/transfer_record.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

// The time limits of the client side of shared folders.
struct RemoteFolderTimings {
    std::chrono::milliseconds listConnect{5'000};
    std::chrono::milliseconds listWait{10'000}; // from the request to the listing
    std::chrono::milliseconds downloadConnect{5'000};
    std::chrono::milliseconds downloadWait{1'800'000}; // from the request to the last byte
    std::chrono::milliseconds downloadStall{60'000}; // without a byte for this long, a download ends
    std::chrono::milliseconds uploadConnect{10'000};
    std::chrono::milliseconds uploadAnswer{10'000};
};

// The client side of a paired peer's shared folders: listings, downloads and uploads, each on a connection of its
// own with the peer's certificate pin checked. A remote path is an alias followed by the path inside that folder.
class RemoteFolderClient {
public:
    // The most a listing line, and an answer line before file bytes, may hold.
    static constexpr qsizetype kMaxListingBytes = qsizetype(64) << 20;
    static constexpr qsizetype kMaxAnswerBytes = qsizetype(64) << 10;

    // What the client uses of the rest of the engine.
    struct Ports {
        PeerConnector connector;
        // This device's record (the sender of each request).
        std::function<DeviceInfo()> localDevice;
        std::function<bool(const QString& deviceId)> isPaired;
        // The devices table of discovery.
        std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
        // Records a finished download or upload in the history; never fails.
        std::function<QCoro::Task<void>(FinishedTransfer)> addHistoryRecord;
    };

    RemoteFolderClient(Ports ports, const Clock& clock);

    void setTimings(const RemoteFolderTimings& timings) { _timings = timings; }
    const RemoteFolderTimings& timings() const { return _timings; }

    // The entries of a peer's folder; entries whose names are not a single plain path component are left out.
    QCoro::Task<QList<RemoteDirEntry>> listRemoteDirectory(QString deviceId, QString path);
    // Fetches a peer's file into `localPath` (creating its folders), which is replaced only once every announced
    // byte has arrived. A cancel before then fails it with "Cancelled" and leaves `localPath` as it was.
    QCoro::Task<void> downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
        ByteProgress onProgress = {}, std::shared_ptr<CancelHandle> cancel = {});
    // Puts a local file into a peer's folder under the local file's name. A cancel before the last byte is sent
    // fails it with "Cancelled" and cuts the connection, so the peer discards what it staged.
    QCoro::Task<void> uploadToRemoteDirectory(QString deviceId, QString remoteFolder, QString localPath,
        ByteProgress progress = {}, std::shared_ptr<CancelHandle> cancel = {});

    // Whether a name a peer listed can stand as one component of a local path: not empty, "." or "..", and
    // without "/" or control characters.
    static bool isSafeEntryName(const QString& name);

private:
    // The discovered device, when it is also paired; throws otherwise.
    DeviceInfo _requirePairedDevice(const QString& deviceId) const;
    QString _deviceName(const QString& deviceId, const QString& fallback) const;
    // A request line: magic, type, alias, path, the size of an upload, and this device as sender.
    Json _request(const QString& type, const RemotePath& remote, std::optional<qint64> size = std::nullopt) const;
    // A connection to the device with its pin checked.
    QCoro::Task<std::unique_ptr<PeerConnection>> _connect(QString deviceId, std::chrono::milliseconds limit);

    Ports _ports;
    const Clock& _clock;
    RemoteFolderTimings _timings;
    // Gone with this object: a download or upload that outlives it records nothing.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

} // namespace tavelo::lan
