#include "native_transfer_service.h"

#include "platform/openssl_util.h"
#include "services/discovery_targets.h"
#include "services/errors.h"
#include "tavelo_lan_log.h"

#include <QPointer>

namespace tavelo::lan {

namespace {
const QString kNotInitialized = QStringLiteral("NativeTransferService.initialize() not called");
}

// Defined by the identity module; declared here so that the facade can own it before that module exists.
class IdentityService {
public:
    virtual ~IdentityService() = default;
};

namespace {

class NothingPaired final : public PairedDeviceDirectory {
public:
    QStringList pairedIds() const override { return {}; }
    std::optional<QString> pinnedFingerprint(const QString&) const override { return std::nullopt; }
};

}  // namespace

NativeTransferService::NativeTransferService(std::shared_ptr<PreferenceStore> prefs, const Clock& clock,
                                             QObject* parent)
    : NativeTransferService(std::move(prefs), clock, Seams{}, parent)
{
}

NativeTransferService::NativeTransferService(std::shared_ptr<PreferenceStore> prefs, const Clock& clock, Seams seams,
                                             QObject* parent)
    : TransferService(parent),
      _prefs(std::move(prefs)),
      _clock(clock),
      _paired(seams.paired ? seams.paired : std::make_shared<NothingPaired>()),
      _addresses(_prefs),
      _localAddress(std::move(seams.nativeInterfaces))
{
    DiscoveryContext context{
        .localDevice = [this] { return *_localDevice; },
        .pairedOnly = [this] { return _config->pairedOnly; },
        .pairedIds = [this] { return _paired->pairedIds(); },
        .pinnedFingerprint = [this](const QString& id) { return _paired->pinnedFingerprint(id); },
        .refreshLocalAddress = [this] { return _refreshLocalAddress(); },
        .onSweep = {},  // the nonce cache is pruned here once it exists
    };
    _discovery = std::make_unique<Discovery>(std::move(context), _addresses, _localAddress, _clock, seams.discovery);
    connect(_discovery.get(), &Discovery::devicesChanged, this,
            [this](const QList<DeviceInfo>& list) { postEvent([this, list] { Q_EMIT discoveredDevicesChanged(list); }); });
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

    DeviceInfo local;
    local.id = deviceId;
    local.name = _config->deviceName;
    local.deviceType = DeviceType::desktop;
    local.os = DeviceOS::linux_;
    local.status = DeviceStatus::paired;
    local.ipAddress = QStringLiteral("0.0.0.0");
    local.port = _config->port;
    local.usbTethered = false;
    local.textMessages = true;
    _localDevice = local;

    // The paired devices are loaded by their store before this.
    _autoAcceptDevices = _addresses.load([this](const QString& id) { return _isPaired(id); });

    _initializing = false;
    _initialized = true;
    qCInfo(lcTaveloLan).noquote() << "[Transfer] ready as" << local.name << "(" + local.id + ")";
    _startNetworking();
    co_return;
}

QCoro::Task<void> NativeTransferService::_startNetworking()
{
    QPointer<NativeTransferService> self(this);
    try {
        auto lookup = _localAddress.getLocalIp();
        const QString address = co_await std::move(lookup);
        if (!self)
            co_return;
        _localDevice = _localDevice->copyWith({.ipAddress = address});
    } catch (const std::exception&) {
        // the address stays "0.0.0.0"
    }
    // The TLS server is started here once it exists.
}

QCoro::Task<void> NativeTransferService::_refreshLocalAddress()
{
    QPointer<NativeTransferService> self(this);
    auto lookup = _localAddress.getLocalIp();
    const QString address = co_await std::move(lookup);
    if (!self || !discovery_targets::shouldAdoptAddress(_localDevice->ipAddress, address))
        co_return;
    _localDevice = _localDevice->copyWith({.ipAddress = address});
    _discovery->sendBroadcast();
}

bool NativeTransferService::_isPaired(const QString& deviceId) const
{
    return _paired->pairedIds().contains(deviceId);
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
    _discovery->sendBroadcast();
}

void NativeTransferService::setPairedOnly(bool pairedOnly)
{
    _requireInitialized();
    if (pairedOnly == _config->pairedOnly)
        return;
    _config = _config->copyWith({.pairedOnly = pairedOnly});
    if (!pairedOnly && _discovery->isDiscovering())
        _discovery->sendBroadcast();
}

bool NativeTransferService::isDiscovering() const
{
    return _discovery->isDiscovering();
}

QCoro::Task<void> NativeTransferService::startDiscovery()
{
    _requireInitialized();
    return _discovery->startDiscovery();
}

void NativeTransferService::startScan(std::chrono::milliseconds duration)
{
    _requireInitialized();
    _discovery->startScan(duration);
}

void NativeTransferService::stopScan()
{
    _discovery->stopScan();
}

QCoro::Task<AddressProbe> NativeTransferService::findDeviceAt(QString address)
{
    _requireInitialized();
    return _discovery->findDeviceAt(std::move(address));
}

std::optional<QString> NativeTransferService::manualAddressOf(const QString& deviceId) const
{
    return _addresses.manualAddressOf(deviceId);
}

QCoro::Task<void> NativeTransferService::forgetManualAddress(QString address)
{
    _addresses.forgetManual(address);
    co_return;
}

}  // namespace tavelo::lan
