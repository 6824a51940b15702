#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/transfer_service.h"

#include <chrono>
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

    // The limit on each secure-store call (60 s); tests shorten it.
    void setSecureStoreTimeLimit(std::chrono::milliseconds limit) { _secureStoreTimeLimit = limit; }

    // The device id of this installation: the one stored under "device_id", else a new random one
    // (16 lower-case hex characters) that is stored for every later start.
    static QString loadOrCreateDeviceId(PreferenceStore& prefs);

private:
    void _requireInitialized() const;
    // Sends the discovery announcement once, when the discovery socket is bound and a LAN address is known.
    void _announceOnce();

    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<SecureStore> _secureStore;
    std::chrono::milliseconds _secureStoreTimeLimit{60'000};
    const Clock& _clock;
    bool _initialized = false;
    bool _initializing = false;

    std::optional<TransferConfig> _config;
    std::optional<DeviceInfo> _localDevice;
    std::unique_ptr<IdentityService> _identity;
};

}  // namespace tavelo::lan
