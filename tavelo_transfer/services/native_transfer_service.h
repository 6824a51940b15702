#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "services/active_transfers.h"
#include "services/transfer_history_store.h"
#include "services/discovery.h"
#include "services/local_address.h"
#include "services/paired_device_directory.h"
#include "services/peer_addresses.h"
#include "services/transfer_service.h"

#include <QSet>

#include <memory>
#include <optional>

namespace tavelo::lan {

// The LAN engine. This object is a facade: it owns the shared state tables and hands the work to its
// collaborators (identity, discovery, TLS server, pairing, sender, receiver, stores).
class NativeTransferService final : public TransferService {
    Q_OBJECT
public:
    static constexpr int kDiscoveryPort = 53418;
    static inline const QString kDeviceIdKey = QStringLiteral("device_id");

    // What the engine takes from outside that tests and the test peer replace.
    struct Seams {
        // The native core's interface list; none: the system's list is used.
        LocalAddressLookup::InterfaceSource nativeInterfaces;
        // The paired devices and their pins; none: nothing is paired.
        std::shared_ptr<const PairedDeviceDirectory> paired;
        DiscoveryTimings discovery;
    };

    explicit NativeTransferService(std::shared_ptr<PreferenceStore> prefs,
                                   const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
    NativeTransferService(std::shared_ptr<PreferenceStore> prefs, const Clock& clock, Seams seams,
                          QObject* parent = nullptr);
    ~NativeTransferService() override;

    QCoro::Task<void> initialize(TransferConfig config) override;
    bool isInitialized() const { return _initialized; }

    const DeviceInfo& localDevice() const override;
    const TransferConfig& config() const override;
    IdentityService& identity() const override;

    void updateDeviceName(const QString& name) override;
    void setPairedOnly(bool pairedOnly) override;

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
    // Records a finished transfer (end time now); never fails: a transfer does not fail for its history.
    QCoro::Task<void> _addHistoryRecord(FinishedTransfer finished);
    bool isDiscovering() const override;
    QCoro::Task<void> startDiscovery() override;
    void startScan(std::chrono::milliseconds duration = std::chrono::seconds(15)) override;
    void stopScan() override;
    QCoro::Task<AddressProbe> findDeviceAt(QString address) override;
    std::optional<QString> manualAddressOf(const QString& deviceId) const override;
    QCoro::Task<void> forgetManualAddress(QString address) override;

    // Whether a paired device's files are accepted without asking (ids loaded from "auto_accept_devices").
    bool acceptsWithoutAsking(const QString& deviceId) const { return _autoAcceptDevices.contains(deviceId); }

    // The device id of this installation: the one stored under "device_id", else a new random one
    // (16 lower-case hex characters) that is stored for every later start.
    static QString loadOrCreateDeviceId(PreferenceStore& prefs);

private:
    void _requireInitialized() const;
    // "<application data folder>/transfer_history.json"; throws when there is no such folder.
    QString _getHistoryFile() const;
    // Created on first use and kept for the process.
    TransferHistoryStore& _history();
    // Removes stale resume state from the download folder, in the background.
    void _startResumeSweep();
    bool _isPaired(const QString& deviceId) const;
    // Finds the local address for the first time and starts the servers; runs detached from initialize().
    QCoro::Task<void> _startNetworking();
    // Heartbeat step: adopts a changed usable address and announces it.
    QCoro::Task<void> _refreshLocalAddress();

    std::shared_ptr<PreferenceStore> _prefs;
    const Clock& _clock;
    bool _initialized = false;
    bool _initializing = false;

    std::optional<TransferConfig> _config;
    std::optional<DeviceInfo> _localDevice;
    std::unique_ptr<IdentityService> _identity;

    QString _appDataDir;
    ActiveTransfers* _activeTransfers = nullptr;  // child
    TransferHistoryStore* _historyStore = nullptr;  // child, created on first use
    std::shared_ptr<const PairedDeviceDirectory> _paired;
    QSet<QString> _autoAcceptDevices;
    PeerAddressBook _addresses;
    LocalAddressLookup _localAddress;
    std::unique_ptr<Discovery> _discovery;  // after the tables it reads, so that it goes first
};

}  // namespace tavelo::lan
