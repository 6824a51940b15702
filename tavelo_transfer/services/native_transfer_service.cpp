#include "native_transfer_service.h"

#include "platform/openssl_util.h"
#include "services/errors.h"
#include "services/identity_service.h"
#include "services/nonce_cache.h"
#include "services/paired_devices_store.h"
#include "services/transfer_server.h"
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
    const std::string_view outcomeName = enumName(outcome);
    qCInfo(lcTaveloLan).noquote() << QStringLiteral("[Pairing] identity %1, certificate %2, %3 pinned peer(s)")
                                         .arg(QString::fromLatin1(outcomeName.data(), qsizetype(outcomeName.size())),
                                              fp.isEmpty() ? QStringLiteral("none") : fp.left(8))
                                         .arg(_identity->pinnedPeerCount());

    _nonceCache = NonceCache::load(_prefs, _clock);
    // Pruned on our own timer from the start, not only once discovery runs.
    _nonceCache->startPeriodicPrune();

    // A store that already kept us waiting is not asked again: the key then lives in memory only.
    if (_identity->keyStoreTimedOut())
        _integrityKey = IntegrityKey::session();
    else
        _integrityKey = co_await IntegrityKey::loadOrCreate(_secureStore, _secureStoreTimeLimit);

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

    _pairedDevices =
        std::make_unique<PairedDevicesStore>(_prefs, _secureStore, *_identity, *_integrityKey, _secureStoreTimeLimit);
    co_await _pairedDevices->load();
    _identity->setPinTrust(
        [this](const QString& id) { return _pairedDevices->contains(id) || _pendingPinIds.contains(id); });

    _transferServer = std::make_unique<TransferServer>(*_identity, [this](const QString& id) { return isPaired(id); });
    _transferServer->setSettingsPort(quint16(_config->port));
    connect(_transferServer.get(), &TransferServer::bound, this,
            [this](quint16 port) { _localDevice = _localDevice->copyWith({.port = port}); });
    _connector = std::make_unique<SecureConnector>(*_identity, [this](const QString& id) { return isPaired(id); });
    // Not waited for: screens may run before the server listens.
    _transferServer->start(std::nullopt);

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

bool NativeTransferService::isPaired(const QString& deviceId) const
{
    return _pairedDevices && _pairedDevices->contains(deviceId);
}

NonceCache& NativeTransferService::nonceCache() const
{
    _requireInitialized();
    return *_nonceCache;
}

const IntegrityKey& NativeTransferService::integrityKey() const
{
    _requireInitialized();
    return *_integrityKey;
}

void NativeTransferService::_scheduleNoncePersist()
{
    if (_nonceCache)
        _nonceCache->scheduleSave();
}

QCoro::Task<QList<PairedDevice>> NativeTransferService::getPairedDevices()
{
    _requireInitialized();
    co_return _pairedDevices->devices();
}

void NativeTransferService::_persistPairing(const QString& deviceId, const DeviceInfo& peer,
                                            const QString& fingerprint, const std::optional<QString>& peerCertPem)
{
    if (deviceId == _localDevice->id)
        return;
    _pairedDevices->put(PairedDevice{deviceId, peer.name, peer.deviceType, peer.os, fingerprint,
                                     _clock.now().toLocalTime()});
    _pairedDevices->save();  // not waited for; the store guards its own lifetime
    if (peerCertPem) {
        _identity->pinPeerCert(deviceId, *peerCertPem);
        _pendingPinIds.remove(deviceId);
        _rebindTransferServer();  // not waited for
    }
}

QCoro::Task<void> NativeTransferService::removePairedDevice(QString deviceId)
{
    _requireInitialized();
    _pairedDevices->remove(deviceId);
    co_await _pairedDevices->save();
    _identity->unpinPeerCert(deviceId);
    co_await _rebindTransferServer();
}

TransferServer& NativeTransferService::transferServer() const
{
    _requireInitialized();
    return *_transferServer;
}

QCoro::Task<std::unique_ptr<PeerConnection>> NativeTransferService::_secureConnect(
    QString host, quint16 port, std::chrono::milliseconds timeLimit, SecureConnector::Options options)
{
    if (!_connector)
        throw StateError(kNotInitialized);
    auto connection = co_await _connector->secureConnect(host, port, timeLimit, options);
    co_return connection;
}

QCoro::Task<std::unique_ptr<PeerConnection>> NativeTransferService::_connectToDevice(QString deviceId,
                                                                                     std::chrono::milliseconds timeLimit,
                                                                                     bool anonymous, bool pinCheck)
{
    if (!_connector)
        throw StateError(kNotInitialized);
    // The discovered-device table and the wait for a moved device come with discovery; until then no device
    // is found.
    const SecureConnector::DeviceLookup lookup = [](const QString&) { return std::optional<DeviceInfo>(); };
    const SecureConnector::AwaitMoved notMoved;
    auto connection = co_await _connector->connectToDevice(deviceId, timeLimit, anonymous, pinCheck, lookup, notMoved);
    co_return connection;
}

QCoro::Task<void> NativeTransferService::_rebindTransferServer()
{
    if (_transferServer)
        co_await _transferServer->rebind();
}

void NativeTransferService::_announceOnce()
{
    // Nothing to send until discovery has bound its socket.
}

}  // namespace tavelo::lan
