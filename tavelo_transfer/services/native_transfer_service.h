#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "platform/system_clipboard.h"
#include "services/connections/device_connector.h"
#include "services/connections/peer_connector.h"
#include "services/discovery/discovery.h"
#include "services/discovery/local_address.h"
#include "services/discovery/peer_addresses.h"
#include "services/security/integrity_key.h"
#include "services/security/paired_device_directory.h"
#include "services/transfer_service.h"
#include "services/transfers/active_transfers.h"
#include "services/transfers/transfer_history_store.h"

#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

namespace tavelo::lan {

class FileReceiver;
class FileSender;
class IncomingOffers;
class NonceCache;
class PairedDevicesStore;
class PairingInitiator;
class PairingRecorder;
class PairingResponder;
class TextExchange;
class TransferServer;
class RemoteFolderClient;
class SharedFolders;
class SharedFolderServer;

// The LAN engine. This object is a facade: it owns the shared state tables and hands the work to its
// collaborators (identity, discovery, TLS server, pairing, sender, receiver, stores).
class NativeTransferService final : public TransferService {
    Q_OBJECT
public:
    static constexpr int kDiscoveryPort = 53418;
    static inline const QString kDeviceIdKey = QStringLiteral("device_id");

    // What the engine takes from outside that tests and the test peer replace.
    struct Seams {
        // The interface list to try before the system's; none: the native core's (when it is loaded).
        LocalAddressLookup::InterfaceSource nativeInterfaces;
        // The paired devices and their pins; none: the engine's own paired devices and pins.
        std::shared_ptr<const PairedDeviceDirectory> paired;
        DiscoveryTimings discovery;
        // The system clipboard of clipboard sync; none: the desktop session's.
        std::shared_ptr<SystemClipboard> clipboard;
    };

    NativeTransferService(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<SecureStore> secureStore,
        const Clock& clock = SystemClock::instance(), Seams seams = {}, QObject* parent = nullptr);
    ~NativeTransferService() override;

    QCoro::Task<void> initialize(TransferConfig config) override;
    bool isInitialized() const { return _initialized; }

    const DeviceInfo& localDevice() const override;
    const TransferConfig& config() const override;
    IdentityService& identity() const override;

    void updateDeviceName(const QString& name) override;
    void setPairedOnly(bool pairedOnly) override;

    // Discovery and addressing.
    bool isDiscovering() const override;
    QCoro::Task<void> startDiscovery() override;
    void startScan(std::chrono::milliseconds duration = std::chrono::seconds(15)) override;
    void stopScan() override;
    QCoro::Task<AddressProbe> findDeviceAt(QString address) override;
    std::optional<QString> manualAddressOf(const QString& deviceId) const override;
    QCoro::Task<void> forgetManualAddress(QString address) override;

    // Sending files and incoming offers.
    QCoro::Task<QString> sendFiles(QString deviceId, QStringList paths) override;
    QCoro::Task<void> acceptTransfer(QString transferId) override;
    QCoro::Task<void> declineTransfer(QString transferId) override;
    void setAutoAcceptPaired(bool value) override;
    void setDownloadDir(const QString& path) override;
    QCoro::Task<void> setAcceptWithoutAsking(QString deviceId, bool value) override;
    // Whether a paired device's files are accepted without asking (ids loaded from "auto_accept_devices").
    bool acceptsWithoutAsking(const QString& deviceId) const override { return _autoAcceptDevices.contains(deviceId); }
    // The receiving side, which the application's quit ends first.
    FileReceiver& fileReceiver() const { return *_receiver; }

    // Paired devices.
    QCoro::Task<QList<PairedDevice>> getPairedDevices() override;
    QCoro::Task<void> removePairedDevice(QString deviceId) override;
    bool isPaired(const QString& deviceId) const;

    // Pairing.
    QCoro::Task<QString> pairDevice(QString deviceId) override;
    std::optional<QString> pendingPairFingerprint(const QString& deviceId) const override;
    QCoro::Task<void> confirmInitiatorPairing(QString deviceId) override;
    QCoro::Task<void> cancelInitiatorPairing(QString deviceId) override;
    QCoro::Task<void> acceptPairing(QString deviceId, std::optional<quint64> requestId = std::nullopt) override;
    QCoro::Task<void> declinePairing(QString deviceId, std::optional<quint64> requestId = std::nullopt) override;

    // Shared folders, remote browsing, remote download and upload.
    QCoro::Task<QList<SharedDirectory>> getSharedDirectories() override;
    QCoro::Task<void> shareDirectory(QString path, QString alias, bool readOnly) override;
    QCoro::Task<void> updateSharedDirectory(QString alias, QString newAlias, bool readOnly) override;
    QCoro::Task<void> unshareDirectory(QString alias) override;
    QCoro::Task<QList<RemoteDirEntry>> listRemoteDirectory(QString deviceId, QString path) override;
    QCoro::Task<void> downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
        ByteProgress onProgress = {}, std::shared_ptr<CancelHandle> cancel = {}) override;
    QCoro::Task<void> uploadToRemoteDirectory(QString deviceId, QString remoteFolder, QString localPath,
        ByteProgress progress = {}, std::shared_ptr<CancelHandle> cancel = {}) override;

    // Texts, clipboard sync and link sharing.
    QCoro::Task<void> sendText(QString deviceId, QString text) override;
    QCoro::Task<void> enableClipboardSync() override;
    QCoro::Task<void> disableClipboardSync() override;
    QCoro::Task<std::unique_ptr<LinkShareServer>> startLinkShare(QStringList paths) override;

    // The folder that holds the transfer history; set before the first history operation.
    void setAppDataDir(const QString& dir) { _appDataDir = dir; }

    QCoro::Task<QList<TransferStatus>> getActiveTransfers() override;
    std::shared_ptr<TransferProgressStream> getTransferProgress(const QString& transferId) override;
    QCoro::Task<void> cancelTransfer(const QString& transferId) override;

    QCoro::Task<QList<TransferRecord>> getTransferHistory(int limit, int offset = 0) override;
    QCoro::Task<QList<TransferRecord>> searchTransferHistory(const QString& query) override;
    QCoro::Task<TransferStats> getTransferStats() override;
    QCoro::Task<void> deleteHistoryRecord(const QString& id) override;
    QCoro::Task<void> clearTransferHistory() override;

    // The active-transfer table that the sending and receiving sides drive.
    ActiveTransfers& activeTransfers() { return *_activeTransfers; }
    // The nonces of accepted messages, shared by every receiver (saved at quit).
    NonceCache& nonceCache() const;

    const Clock& clock() const { return _clock; }
    std::optional<DeviceInfo> discoveredDevice(const QString& deviceId) const { return _discovery->device(deviceId); }

    // The limit on each secure-store call (60 s); tests shorten it.
    void setSecureStoreTimeLimit(std::chrono::milliseconds limit) { _secureStoreTimeLimit = limit; }

private:
    // Tests reach the collaborators through it (tests/support/native_service_internals.h).
    friend struct NativeTransferServiceInternals;
    struct SharedPorts;

    // The constructor's steps: the paired devices and pins as read from the engine's own stores, the ports that
    // many collaborators share, the collaborators of each area, and their events re-emitted as the facade's.
    std::shared_ptr<const PairedDeviceDirectory> _ownPairedDirectory();
    SharedPorts _sharedPorts();
    void _buildPairing(const SharedPorts& shared);
    void _buildFoldersAndTexts(const SharedPorts& shared, std::shared_ptr<SystemClipboard> clipboard);
    void _buildTransfers(const SharedPorts& shared);
    void _forwardCollaboratorEvents();
    // Re-emits a collaborator's signal as the facade's own, once the current code has reached its next wait.
    template <typename Collaborator, typename... Args>
    void _forwardLater(
        Collaborator* from, void (Collaborator::*signal)(Args...), void (TransferService::*ours)(Args...));
    // The TLS server (present once initialize() has run; it may still be binding).
    TransferServer& _server() const;
    // Records a finished transfer (end time now); never fails: a transfer does not fail for its history.
    QCoro::Task<void> _addHistoryRecord(FinishedTransfer finished);
    // Sending files and incoming offers: the handlers and the auto-accept list.
    void _registerTransferHandlers();
    QCoro::Task<void> _saveAutoAcceptDevices();
    void _requireInitialized() const;
    // Files, folders and texts go only to paired devices (whose pin the connection then checks): StateError
    // "Device <id> is not paired" otherwise.
    void _requirePaired(const QString& deviceId) const;
    void _registerPairingHandlers();
    void _registerFolderHandlers();
    void _registerTextHandlers();
    // Saves the nonce cache shortly (many accepted messages within a second make one write).
    void _scheduleNoncePersist();
    // Binds the server again so that its trust list follows the pins.
    QCoro::Task<void> _rebindTransferServer();
    // Finds the local address for the first time and starts the servers; runs detached from initialize().
    QCoro::Task<void> _startNetworking();
    // Heartbeat step: adopts a changed usable address and announces it.
    QCoro::Task<void> _refreshLocalAddress();
    // "<application data folder>/transfer_history.json"; throws when there is no such folder.
    QString _getHistoryFile() const;
    // Created on first use and kept for the process.
    TransferHistoryStore& _history();
    // Removes stale resume state from the download folder, in the background.
    void _startResumeSweep();

    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<SecureStore> _secureStore;
    std::chrono::milliseconds _secureStoreTimeLimit{60'000};
    const Clock& _clock;
    bool _initialized = false;
    bool _initializing = false;

    std::optional<TransferConfig> _config;
    std::optional<DeviceInfo> _localDevice;
    std::unique_ptr<IdentityService> _identity;
    std::unique_ptr<NonceCache> _nonceCache;
    std::optional<IntegrityKey> _integrityKey;
    std::unique_ptr<PairedDevicesStore> _pairedDevices;
    std::unique_ptr<PairingRecorder> _pairings;
    std::unique_ptr<TransferServer> _transferServer;
    std::unique_ptr<DeviceConnector> _connector;

    QString _appDataDir;
    ActiveTransfers* _activeTransfers = nullptr; // child
    TransferHistoryStore* _historyStore = nullptr; // child, created on first use

    std::shared_ptr<const PairedDeviceDirectory> _paired;
    std::unique_ptr<SharedPorts> _shared;
    QSet<QString> _autoAcceptDevices;
    PeerAddressBook _addresses;
    LocalAddressLookup _localAddress;
    std::unique_ptr<Discovery> _discovery; // after the tables it reads, so that it goes first
    std::unique_ptr<PairingResponder> _responder;
    std::unique_ptr<PairingInitiator> _initiator; // after the responder, which asks it

    // Shared folders; destroyed in reverse order, the server side before the table and the transfer server it uses.
    std::unique_ptr<SharedFolders> _sharedFolders;
    std::unique_ptr<RemoteFolderClient> _remoteFolders;
    std::unique_ptr<SharedFolderServer> _folderServer;
    std::unique_ptr<TextExchange> _texts;
    // Sending files and incoming offers.
    std::unique_ptr<FileReceiver> _receiver;
    std::unique_ptr<FileSender> _sender;
    std::unique_ptr<IncomingOffers> _offers; // after the receiver it hands accepted offers to
};

} // namespace tavelo::lan
