#pragma once

#include "services/discovery/address_probe.h"
#include "services/pairing/pairing_code.h"
#include "services/records/folder_records.h"
#include "services/records/models.h"
#include "services/records/transfer_record.h"
#include "services/records/transfer_status.h"
#include "services/security/paired_device.h"
#include "services/transfers/transfer_progress_stream.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tavelo::lan {

class IdentityService;
class LinkShareServer;

// The one interface through which the screens reach the LAN engine. Its event streams are the signals
// below: every listener gets each event after the emitting code has reached its next wait, in the order
// emitted, whatever connection type it used.
class TransferService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TransferService() override = default;

    // Start-up; called once with the first settings.
    virtual QCoro::Task<void> initialize(TransferConfig config) = 0;

    virtual const DeviceInfo& localDevice() const = 0;
    virtual const TransferConfig& config() const = 0;
    virtual IdentityService& identity() const = 0;

    virtual void updateDeviceName(const QString& name) = 0;
    virtual void setPairedOnly(bool pairedOnly) = 0;

    // Active transfers.
    virtual QCoro::Task<QList<TransferStatus>> getActiveTransfers() = 0;
    // The progress stream of one transfer; it ends at once for a transfer that is not active.
    virtual std::shared_ptr<TransferProgressStream> getTransferProgress(const QString& transferId) = 0;
    // Ends an active transfer as cancelled; nothing for one that is not active.
    virtual QCoro::Task<void> cancelTransfer(const QString& transferId) = 0;

    // History, newest first.
    virtual QCoro::Task<QList<TransferRecord>> getTransferHistory(int limit, int offset = 0) = 0;
    virtual QCoro::Task<QList<TransferRecord>> searchTransferHistory(const QString& query) = 0;
    virtual QCoro::Task<TransferStats> getTransferStats() = 0;
    virtual QCoro::Task<void> deleteHistoryRecord(const QString& id) = 0;
    virtual QCoro::Task<void> clearTransferHistory() = 0;
    // Discovery on the local network.
    virtual bool isDiscovering() const = 0;
    virtual QCoro::Task<void> startDiscovery() = 0;
    virtual void startScan(std::chrono::milliseconds duration = std::chrono::seconds(15)) = 0;
    virtual void stopScan() = 0;
    // Probes a typed address or host name (see discovery_targets::parsePeerAddress) for a device.
    virtual QCoro::Task<AddressProbe> findDeviceAt(QString address) = 0;
    virtual std::optional<QString> manualAddressOf(const QString& deviceId) const = 0;
    virtual QCoro::Task<void> forgetManualAddress(QString address) = 0;
    // The paired devices in the order they were paired, and forgetting one.
    virtual QCoro::Task<QList<PairedDevice>> getPairedDevices() = 0;
    virtual QCoro::Task<void> removePairedDevice(QString deviceId) = 0;

    // Pairing as the initiator: the result is the display code once the pairing is stored.
    virtual QCoro::Task<QString> pairDevice(QString deviceId) = 0;
    virtual std::optional<QString> pendingPairFingerprint(const QString& deviceId) const = 0;
    virtual QCoro::Task<void> confirmInitiatorPairing(QString deviceId) = 0;
    virtual QCoro::Task<void> cancelInitiatorPairing(QString deviceId) = 0;
    // Answering a pair request; with `requestId` (from IncomingPairRequest) only that very request.
    virtual QCoro::Task<void> acceptPairing(QString deviceId, std::optional<quint64> requestId = std::nullopt) = 0;
    virtual QCoro::Task<void> declinePairing(QString deviceId, std::optional<quint64> requestId = std::nullopt) = 0;

    // Shared folders, remote browsing, remote download and upload. A remote path is a peer's shared-folder alias
    // followed by the path inside that folder ("Photos/2024/a.jpg").
    virtual QCoro::Task<QList<SharedDirectory>> getSharedDirectories() = 0;
    virtual QCoro::Task<void> shareDirectory(QString path, QString alias, bool readOnly) = 0;
    virtual QCoro::Task<void> updateSharedDirectory(QString alias, QString newAlias, bool readOnly) = 0;
    virtual QCoro::Task<void> unshareDirectory(QString alias) = 0;
    virtual QCoro::Task<QList<RemoteDirEntry>> listRemoteDirectory(QString deviceId, QString path) = 0;
    // Both end failed with "Cancelled" when `cancel` is cancelled before they complete (see CancelHandle).
    virtual QCoro::Task<void> downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
        ByteProgress onProgress = {}, std::shared_ptr<CancelHandle> cancel = {})
        = 0;
    virtual QCoro::Task<void> uploadToRemoteDirectory(QString deviceId, QString remoteFolder, QString localPath,
        ByteProgress progress = {}, std::shared_ptr<CancelHandle> cancel = {})
        = 0;

    // Texts, clipboard sync and link sharing.
    // Sends one text to a paired device that discovery sees.
    virtual QCoro::Task<void> sendText(QString deviceId, QString text) = 0;
    virtual QCoro::Task<void> enableClipboardSync() = 0;
    virtual QCoro::Task<void> disableClipboardSync() = 0;
    // Starts an HTTPS server on the LAN address that offers the files behind `paths` to web browsers.
    virtual QCoro::Task<std::unique_ptr<LinkShareServer>> startLinkShare(QStringList paths) = 0;
    // Sending files and incoming offers.
    // Sends files and folders to a paired device; the result is the transfer id once the offer is out.
    virtual QCoro::Task<QString> sendFiles(QString deviceId, QStringList paths) = 0;
    // Answers an offer announced by incomingTransfer(); nothing for an id that is not pending.
    virtual QCoro::Task<void> acceptTransfer(QString transferId) = 0;
    virtual QCoro::Task<void> declineTransfer(QString transferId) = 0;
    virtual void setAutoAcceptPaired(bool value) = 0;
    // An empty path is ignored.
    virtual void setDownloadDir(const QString& path) = 0;
    // Accepting a paired device's files without asking; true for a device that is not paired changes nothing.
    virtual QCoro::Task<void> setAcceptWithoutAsking(QString deviceId, bool value) = 0;
    virtual bool acceptsWithoutAsking(const QString& deviceId) const = 0;

Q_SIGNALS:
    // The whole current list of discovered devices.
    void discoveredDevicesChanged(const QList<tavelo::lan::DeviceInfo>& devices);
    void incomingPairRequest(const tavelo::lan::IncomingPairRequest& request);
    void pairRequestWithdrawn(const QString& deviceId);
    void initiatorRemoteAccepted(const QString& deviceId);
    void offerWithdrawn(const QString& transferId);
    void activeTransfersChanged();
    void historyChanged();
    // Texts and clipboard: received text messages; new local clipboard texts and texts received from peers.
    void textMessageReceived(const tavelo::lan::TextMessage& message);
    void clipboardUpdated(const tavelo::lan::ClipboardUpdate& update);

    // Sending files and incoming offers: an offer that waits for the user (offerWithdrawn() tells when its
    // connection went away).
    void incomingTransfer(const tavelo::lan::IncomingTransfer& offer);
    // Files offered by `senderName` were declined because they cannot be written here; `reason` names the download
    // folder and what is wrong with it.
    void receiveRefused(const QString& senderName, const QString& reason);

protected:
    // Emits a stream event once the current code has reached its next wait; events keep their order.
    //   postEvent([this, list] { Q_EMIT discoveredDevicesChanged(list); });
    template <typename F> void postEvent(F&& emitter)
    {
        QMetaObject::invokeMethod(this, std::forward<F>(emitter), Qt::QueuedConnection);
    }
};

} // namespace tavelo::lan
