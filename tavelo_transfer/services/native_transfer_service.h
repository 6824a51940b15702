#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/integrity_key.h"
#include "services/secure_connector.h"
#include "services/transfer_service.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QSet>

namespace tavelo::lan {

class NonceCache;
class PairedDevicesStore;
class TransferServer;

// The LAN engine. This object is a facade: it owns the shared state tables and hands the work to its
// collaborators (identity, discovery, TLS server, pairing, sender, receiver, stores).
class NativeTransferService final : public TransferService {
    Q_OBJECT
public:
    static constexpr int kDiscoveryPort = 53418;
    static inline const QString kDeviceIdKey = QStringLiteral("device_id");

    NativeTransferService(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<SecureStore> secureStore,
                          const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
    ~NativeTransferService() override;

    QCoro::Task<void> initialize(TransferConfig config) override;
    bool isInitialized() const { return _initialized; }

    const DeviceInfo& localDevice() const override;
    const TransferConfig& config() const override;
    IdentityService& identity() const override;

    void updateDeviceName(const QString& name) override;
    void setPairedOnly(bool pairedOnly) override;

    QCoro::Task<QList<PairedDevice>> getPairedDevices() override;
    QCoro::Task<void> removePairedDevice(QString deviceId) override;
    bool isPaired(const QString& deviceId) const;

    // The nonces of accepted messages, shared by every receiver; and the key that signs trusted data.
    NonceCache& nonceCache() const;
    const IntegrityKey& integrityKey() const;
    // The TLS server (present once initialize() has run; it may still be binding).
    TransferServer& transferServer() const;

    // Stores a completed pairing (used by both sides of pairing): the table entry, and the peer's certificate
    // as its pin when the pairing connection recorded one.
    void _persistPairing(const QString& deviceId, const DeviceInfo& peer, const QString& fingerprint,
                         const std::optional<QString>& peerCertPem);

    // The limit on each secure-store call (60 s); tests shorten it.
    void setSecureStoreTimeLimit(std::chrono::milliseconds limit) { _secureStoreTimeLimit = limit; }

    // The device id of this installation: the one stored under "device_id", else a new random one
    // (16 lower-case hex characters) that is stored for every later start.
    static QString loadOrCreateDeviceId(PreferenceStore& prefs);

private:
    void _requireInitialized() const;
    // Sends the discovery announcement once, when the discovery socket is bound and a LAN address is known.
    void _announceOnce();
    // Saves the nonce cache shortly (many accepted messages within a second make one write).
    void _scheduleNoncePersist();
    // Binds the server again so that its trust list follows the pins.
    QCoro::Task<void> _rebindTransferServer();

public:
    // Outgoing connections: to a host, and to a discovered device (with one retry where it moved).
    QCoro::Task<std::unique_ptr<PeerConnection>> _secureConnect(QString host, quint16 port,
                                                                std::chrono::milliseconds timeLimit,
                                                                SecureConnector::Options options);
    QCoro::Task<std::unique_ptr<PeerConnection>> _connectToDevice(QString deviceId, std::chrono::milliseconds timeLimit,
                                                                  bool anonymous = false, bool pinCheck = true);

private:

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
    // Pins placed ahead for pairings under way; trusted like the pins of paired devices.
    QSet<QString> _pendingPinIds;
    std::unique_ptr<TransferServer> _transferServer;
    std::unique_ptr<SecureConnector> _connector;
};

}  // namespace tavelo::lan
