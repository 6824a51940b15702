#include "native_transfer_service.h"

#include "platform/openssl_util.h"
#include "services/errors.h"
#include "services/identity_service.h"
#include "tavelo_lan_log.h"

namespace tavelo::lan {

namespace {
const QString kNotInitialized = QStringLiteral("NativeTransferService.initialize() not called");
}

NativeTransferService::NativeTransferService(std::shared_ptr<PreferenceStore> prefs,
                                             std::shared_ptr<SecureStore> secureStore, const Clock& clock,
                                             QObject* parent)
    : TransferService(parent), _prefs(std::move(prefs)), _secureStore(std::move(secureStore)), _clock(clock)
{
}

NativeTransferService::~NativeTransferService() = default;

QString NativeTransferService::loadOrCreateDeviceId(PreferenceStore& prefs)
{
    if (auto stored = prefs.getString(kDeviceIdKey))
        return *stored;
    // A per-installation random id: two machines with the same host name must not look like one device.
    const QString id = secureRandomHex(8);
    prefs.setString(kDeviceIdKey, id);
    prefs.sync();
    return id;
}

QCoro::Task<void> NativeTransferService::initialize(TransferConfig config)
{
    if (_initialized || _initializing)
        throw StateError(QStringLiteral("NativeTransferService.initialize() already called"));
    _initializing = true;

    _config = std::move(config);
    const QString deviceId = loadOrCreateDeviceId(*_prefs);

    // The identity becomes readable only once it has been loaded or made.
    auto identity = std::make_unique<IdentityService>(_secureStore, _prefs, deviceId, _secureStoreTimeLimit, _clock);
    const IdentityOutcome outcome = co_await identity->initialize();
    _identity = std::move(identity);
    if (_identity->keyStoreTimedOut())
        qCWarning(lcTaveloLan).noquote() << "[Pairing] key store did not answer in 60s";
    const QString fp = _identity->certFingerprint();
    qCInfo(lcTaveloLan).noquote() << QStringLiteral("[Pairing] identity %1, certificate %2, %3 pinned peer(s)")
                                         .arg(enumName(outcome), fp.isEmpty() ? QStringLiteral("none") : fp.left(8))
                                         .arg(_identity->pinnedPeerCount());

    DeviceInfo local;
    local.id = deviceId;
    local.name = _config->deviceName;
    local.deviceType = DeviceType::desktop;
    local.os = DeviceOS::linux_;
    local.status = DeviceStatus::paired;
    local.ipAddress = QStringLiteral("0.0.0.0");
    local.port = _config->port;
    local.fingerprint = fp;
    local.usbTethered = false;
    local.textMessages = true;
    _localDevice = local;

    _initializing = false;
    _initialized = true;
    qCInfo(lcTaveloLan).noquote() << "[Transfer] ready as" << local.name << "(" + local.id + ")";
    co_return;
}

void NativeTransferService::_requireInitialized() const
{
    if (!_initialized)
        throw StateError(kNotInitialized);
}

const DeviceInfo& NativeTransferService::localDevice() const
{
    _requireInitialized();
    return *_localDevice;
}

const TransferConfig& NativeTransferService::config() const
{
    _requireInitialized();
    return *_config;
}

IdentityService& NativeTransferService::identity() const
{
    if (!_identity)
        throw StateError(kNotInitialized);
    return *_identity;
}

void NativeTransferService::updateDeviceName(const QString& name)
{
    _requireInitialized();
    _localDevice = _localDevice->copyWith({.name = name});
    _announceOnce();
}

void NativeTransferService::setPairedOnly(bool pairedOnly)
{
    _requireInitialized();
    if (pairedOnly == _config->pairedOnly)
        return;
    _config = _config->copyWith({.pairedOnly = pairedOnly});
    if (!pairedOnly)
        _announceOnce();
}

void NativeTransferService::_announceOnce()
{
    // Nothing to send until discovery has bound its socket.
}

}  // namespace tavelo::lan
