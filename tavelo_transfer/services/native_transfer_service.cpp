/*
 * Assembles the LAN transfer engine and exposes it as one service: pairing, discovery, texts,
 * shared folders and file transfers live in collaborators, and the public methods mostly check
 * state and delegate. The collaborators are wired in the constructor with lambdas that look up the
 * engine's members when called, so they can exist before identity, settings and paired devices are
 * loaded. initialize() loads those in dependency order, creates the transfer server, registers its
 * message handlers and starts networking without waiting for it. Peer messages then run from the
 * server through a handler into a collaborator, whose signals come out again as the service's own.
 * Setters replace the shared _config and _localDevice values, which the lambdas see at their next
 * call.
 */
#include "native_transfer_service.h"

#include "platform/openssl_util.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery_targets.h"
#include "services/folders/remote_folder_client.h"
#include "services/folders/shared_folder_server.h"
#include "services/folders/shared_folders.h"
#include "services/link_share/link_share_server.h"
#include "services/native_core_adapters.h"
#include "services/pairing/pairing_initiator.h"
#include "services/pairing/pairing_recorder.h"
#include "services/pairing/pairing_responder.h"
#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/nonce_cache.h"
#include "services/security/paired_devices_store.h"
#include "services/texts/text_exchange.h"
#include "services/transfers/file_receiver.h"
#include "services/transfers/file_sender.h"
#include "services/transfers/incoming_offers.h"
#include "services/transfers/resume_store.h"
#include "services/transfers/transfer_paths.h"
#include "tavelo_lan_log.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo::lan {

namespace {

// Shared by _requireInitialized(), identity() and the connector, so that use before start-up is
// reported with the same text.
const QString kNotInitialized = QStringLiteral("NativeTransferService.initialize() not called");

// The paired devices and pins as discovery reads them, answered by the given functions.
class FunctionPairedDirectory final : public PairedDeviceDirectory {
public:
    // Both functions run again on each query. The directory keeps no copy of the devices or pins,
    // so a new pairing or a removed one shows in the next answer.
    FunctionPairedDirectory(std::function<QStringList()> ids, std::function<std::optional<QString>(const QString&)> pin)
        : _ids(std::move(ids))
        , _pin(std::move(pin))
    {
    }
    QStringList pairedIds() const override { return _ids(); }
    std::optional<QString> pinnedFingerprint(const QString& id) const override { return _pin(id); }

private:
    std::function<QStringList()> _ids;
    std::function<std::optional<QString>(const QString&)> _pin;
};

} // namespace

// What many collaborators read of the engine or ask of it: built once, each collaborator's ports take from it.
struct NativeTransferService::SharedPorts {
    std::function<DeviceInfo()> localDevice;
    std::function<TransferConfig()> config;
    std::function<bool(const QString& deviceId)> isPaired;
    std::function<std::optional<DeviceInfo>(const QString& deviceId)> discoveredDevice;
    // The one entry copied as a value while the ports are built; _connector must therefore exist
    // before _sharedPorts() runs.
    PeerConnector connector;
    ActiveTransfers::HistorySink recordHistory;
    // Goes through _server(), which throws StateError until initialize() has finished.
    std::function<void(PeerConnection*)> dropConnection;
    // Gives null until initialize() has loaded the cache. A function returning a pointer, rather
    // than a reference, lets the collaborators be built before there is a cache.
    std::function<NonceCache*()> nonceCache;
    std::function<void()> nonceAccepted;
    std::function<QCoro::Task<void>()> rebindServer;
    // Takes its type from the responder's port, so a change of that signature carries over to
    // here. The initiator is given the same function.
    decltype(PairingResponder::Ports::persistPairing) persistPairing;
};

// The order of the steps matters where something is used at once rather than from a lambda: the
// connector comes before the shared ports, the ports before the collaborators, and those before
// their signals are connected. The lambdas themselves may name members that are still empty here,
// because nothing in the constructor is meant to call them.
NativeTransferService::NativeTransferService(std::shared_ptr<PreferenceStore> prefs,
    std::shared_ptr<SecureStore> secureStore, const Clock& clock, Seams seams, QObject* parent)
    : TransferService(parent)
    , _prefs(std::move(prefs))
    , _secureStore(std::move(secureStore))
    , _clock(clock)
    , _addresses(_prefs)
    , _localAddress(seams.nativeInterfaces ? std::move(seams.nativeInterfaces) : nativeLanInterfaces)
{
    // A directory passed in replaces the engine's own for discovery and for the auto-accept test
    // in initialize(). isPaired() does not look at it and still asks the paired devices store.
    _paired = seams.paired ? seams.paired : _ownPairedDirectory();

    // Owned as a QObject child, so it is deleted by the base destructor after the members of this
    // class are gone. The receiver and the sender, which are built on a reference to it, therefore
    // go first.
    _activeTransfers = new ActiveTransfers(_clock, this);
    // Queued, so listeners run from the event loop after the code that registered the transfer has
    // returned and cannot re-enter it halfway.
    connect(_activeTransfers, &ActiveTransfers::registered, this, &TransferService::activeTransfersChanged,
        Qt::QueuedConnection);

    // These read _localDevice and _config directly, not through localDevice() and config(), so
    // they carry no check. Discovery may call them once initialize() has filled both; before that
    // there is no value to dereference.
    DiscoveryContext context{
        .localDevice = [this] { return *_localDevice; },
        .pairedOnly = [this] { return _config->pairedOnly; },
        .pairedIds = [this] { return _paired->pairedIds(); },
        .pinnedFingerprint = [this](const QString& id) { return _paired->pinnedFingerprint(id); },
        .refreshLocalAddress = [this] { return _refreshLocalAddress(); },
        .onSweep = {}, // the nonce cache prunes on its own timer
    };
    _discovery = std::make_unique<Discovery>(std::move(context), _addresses, _localAddress, _clock, seams.discovery);
    _connector = std::make_unique<DeviceConnector>(
        DeviceConnector::Ports{
            .lookup = [this](const QString& id) { return _discovery->device(id); },
            // The device's new record when discovery sees it at another address or port within a short wait.
            .awaitMoved = [this](QString id,
                              DeviceInfo last) { return _discovery->awaitMovedDevice(std::move(id), std::move(last)); },
            // A paired device's address moves (in the table, the remembered addresses and so the reserved
            // handshake slots) only once its pinned certificate answered there.
            .proven = [this](const QString& id, const QString& address,
                          quint16 port) { _discovery->addressProven(id, address, port); },
        },
        kNotInitialized);

    // Kept as a member because initialize() takes isPaired and recordHistory from it again for the
    // transfer server, the connector and the folder server.
    _shared = std::make_unique<SharedPorts>(_sharedPorts());
    _activeTransfers->setHistorySink(_shared->recordHistory);
    _buildPairing(*_shared);
    _buildFoldersAndTexts(*_shared, seams.clipboard ? std::move(seams.clipboard) : desktopClipboard());
    _buildTransfers(*_shared);
    // Comes last, since it connects to objects that the three build steps create.
    _forwardCollaboratorEvents();
}

// Both answers cope with being asked before initialize(): without a store the id list is empty,
// and without an identity there is no fingerprint.
std::shared_ptr<const PairedDeviceDirectory> NativeTransferService::_ownPairedDirectory()
{
    return std::make_shared<FunctionPairedDirectory>(
        [this] {
            QStringList ids;
            if (_pairedDevices)
                for (const PairedDevice& d : _pairedDevices->devices())
                    ids << d.id;
            return ids;
        },
        [this](const QString& id) -> std::optional<QString> {
            if (!_identity)
                return std::nullopt;
            try {
                return _identity->getPinnedCertFingerprint(id);
            } catch (const std::exception&) {
                return std::nullopt; // an unreadable pin matches nothing
            }
        });
}

NativeTransferService::SharedPorts NativeTransferService::_sharedPorts()
{
    // Apart from the connector, each entry captures the engine and works on its state at the time
    // of the call. Before initialize() ends, localDevice and config throw StateError while
    // isPaired simply says false. persistPairing names _pairings, which _buildPairing() creates
    // after this; capturing the engine instead of the recorder makes that order possible.
    return SharedPorts{
        .localDevice = [this] { return localDevice(); },
        .config = [this] { return config(); },
        .isPaired = [this](const QString& id) { return isPaired(id); },
        .discoveredDevice = [this](const QString& id) { return discoveredDevice(id); },
        .connector = _connector->peerConnector(),
        .recordHistory = [this](FinishedTransfer f) { return _addHistoryRecord(std::move(f)); },
        .dropConnection = [this](PeerConnection* c) { _server().dropConnection(c); },
        .nonceCache = [this] { return _nonceCache.get(); },
        .nonceAccepted = [this] { _scheduleNoncePersist(); },
        .rebindServer = [this] { return _rebindTransferServer(); },
        .persistPairing
        = [this](const QString& id, const DeviceInfo& peer, const QString& fingerprint,
              const std::optional<QString>& pem) { return _pairings->persist(id, peer, fingerprint, pem); },
    };
}

// The three pairing objects refer to each other: both the responder and the initiator store a
// finished pairing through the recorder, and the responder asks the initiator whether it awaits an
// answer from the same device. The initiator is created last, so the responder reaches it through
// the engine and must not call that port during construction.
void NativeTransferService::_buildPairing(const SharedPorts& shared)
{
    // These lambdas dereference _localDevice, _pairedDevices and _identity without a check, so the
    // recorder can do its work only after initialize() has created all three.
    // stopAcceptingWithoutAsking clears the device's auto-accept entry and saves the change.
    _pairings = std::make_unique<PairingRecorder>(
        PairingRecorder::Ports{
            .localDeviceId = [this] { return _localDevice->id; },
            .putDevice = [this](const PairedDevice& d) { _pairedDevices->put(d); },
            .removeDevice = [this](const QString& id) { _pairedDevices->remove(id); },
            .saveDevices = [this] { return _pairedDevices->save(); },
            .pinPeerCert = [this](const QString& id, const QString& pem) { _identity->pinPeerCert(id, pem); },
            .unpinPeerCert = [this](const QString& id) { _identity->unpinPeerCert(id); },
            .rememberAddress = [this](const QString& id, const QString& address) { _addresses.remember(id, address); },
            .forgetAddress = [this](const QString& id) { _addresses.forgetRemembered(id); },
            .setDeviceStatus
            = [this](const QString& id, DeviceStatus status) { _discovery->setDeviceStatus(id, status); },
            .stopAcceptingWithoutAsking = [this](QString id) { return setAcceptWithoutAsking(std::move(id), false); },
            .rebindServer = shared.rebindServer,
        },
        _clock);
    // The identity is reached through identity() here, so a call that comes too early throws
    // StateError instead of dereferencing null. pinAhead marks a device in the recorder before it
    // is in the store; the pin trust test set in initialize() accepts such a device, which a
    // certificate pinned in the middle of a pairing depends on.
    _responder = std::make_unique<PairingResponder>(
        PairingResponder::Ports{
            .localDevice = shared.localDevice,
            .config = shared.config,
            .isPaired = shared.isPaired,
            .certFingerprint = [this] { return identity().certFingerprint(); },
            .pins = {.pinnedCertPem = [this](const QString& id) { return identity().pinnedCertPem(id); },
                .pinPeerCert = [this](const QString& id, const QString& pem) { identity().pinPeerCert(id, pem); },
                .unpinPeerCert = [this](const QString& id) { identity().unpinPeerCert(id); }},
            .nonceCache = shared.nonceCache,
            .nonceAccepted = shared.nonceAccepted,
            .putDevice = [this](const DeviceInfo& d) { _discovery->putDevice(d); },
            .emitDevices = [this] { _discovery->emitDevices(); },
            .admitPairRequest
            = [this](const QString& address, qint64 nowMs,
                  std::chrono::milliseconds gap) { return _discovery->admitPairRequest(address, nowMs, gap); },
            .pinAhead = [this](const QString& id, bool pinned) { _pairings->pinAhead(id, pinned); },
            .rebindServer = shared.rebindServer,
            .dropConnection = shared.dropConnection,
            .persistPairing = shared.persistPairing,
            .awaitingAnswer = [this](const QString& id) { return _initiator->awaitingAnswer(id); },
        },
        _clock);
    // Gets the same persistPairing as the responder, so a pairing is recorded in the same way
    // whichever side began it.
    _initiator
        = std::make_unique<PairingInitiator>(PairingInitiator::Ports{
                                                 .connector = shared.connector,
                                                 .localDevice = shared.localDevice,
                                                 .certFingerprint = [this] { return identity().certFingerprint(); },
                                                 .certPem = [this] { return identity().certPem(); },
                                                 .discoveredDevice = shared.discoveredDevice,
                                                 .persistPairing = shared.persistPairing,
                                             },
            _clock);
}

void NativeTransferService::_buildFoldersAndTexts(const SharedPorts& shared, std::shared_ptr<SystemClipboard> clipboard)
{
    // Starts without its list: initialize() calls loadSharedDirectories() later.
    _sharedFolders = std::make_unique<SharedFolders>(_prefs);
    _remoteFolders = std::make_unique<RemoteFolderClient>(
        RemoteFolderClient::Ports{
            .connector = shared.connector,
            .localDevice = shared.localDevice,
            .isPaired = shared.isPaired,
            .discoveredDevice = shared.discoveredDevice,
            .addHistoryRecord = shared.recordHistory,
        },
        _clock);
    // Clipboard sync has its on/off state in _config, and the exchange reads and changes it
    // through two ports. The reading one goes through config() and throws before initialize()
    // ends; the writing one copies _config unchecked, which is why the public enable and disable
    // methods check first.
    _texts = std::make_unique<TextExchange>(
        TextExchange::Ports{
            .connector = shared.connector,
            .localDevice = shared.localDevice,
            .isPaired = shared.isPaired,
            .pairedName = [this](const QString& id) -> std::optional<QString> {
                // Before the store exists a device has no paired name, the same answer as for an
                // id that is not paired.
                if (!_pairedDevices)
                    return std::nullopt;
                if (const std::optional<PairedDevice> paired = _pairedDevices->find(id))
                    return paired->name;
                return std::nullopt;
            },
            .discoveredDevice = shared.discoveredDevice,
            .discoveredDevices = [this] { return _discovery->devices(); },
            .clipboardSyncEnabled = [this] { return config().enableClipboardSync; },
            .setClipboardSync = [this](bool on) { _config = _config->copyWith({.enableClipboardSync = on}); },
            .nonceCache = shared.nonceCache,
            .nonceAccepted = shared.nonceAccepted,
        },
        _clock, std::move(clipboard));
}

// The receiver and the sender work on the same ActiveTransfers, so one id lookup or cancellation
// covers both directions. An offer moves from IncomingOffers to the receiver through startReceive
// once it is accepted.
void NativeTransferService::_buildTransfers(const SharedPorts& shared)
{
    _receiver = std::make_unique<FileReceiver>(*_activeTransfers,
        FileReceiver::Ports{
            .dropConnection = shared.dropConnection,
            .recordHistory = shared.recordHistory,
        },
        _clock);
    _sender = std::make_unique<FileSender>(*_activeTransfers,
        FileSender::Ports{
            .localDevice = shared.localDevice,
            .discoveredDevice = shared.discoveredDevice,
            .requirePaired = [this](const QString& id) { _requirePaired(id); },
            .connector = shared.connector,
            .recordHistory = shared.recordHistory,
        },
        _clock);
    // startReceive passes the connection in a QPointer, which turns null if the connection is
    // deleted between the acceptance and the start of receiving. A plain pointer would dangle
    // there.
    _offers = std::make_unique<IncomingOffers>(IncomingOffers::Ports{
        .config = shared.config,
        .isPaired = shared.isPaired,
        .acceptsWithoutAsking = [this](const QString& id) { return acceptsWithoutAsking(id); },
        .pinnedFingerprint = [this](const QString& id) { return identity().getPinnedCertFingerprint(id); },
        .discoveredDevice = shared.discoveredDevice,
        .pairedDeviceType = [this](const QString& id) -> std::optional<DeviceType> {
            // Finds the type by id among the stored devices, so it is known even for a paired
            // device that discovery does not currently see.
            if (_pairedDevices)
                for (const PairedDevice& d : _pairedDevices->devices())
                    if (d.id == id)
                        return d.deviceType;
            return std::nullopt;
        },
        .isActive = [this](const QString& transferId) { return _activeTransfers->isActive(transferId); },
        .dropConnection = shared.dropConnection,
        .startReceive
        = [this](QPointer<PeerConnection> c,
              AcceptedOffer offer) { return _receiver->redirectToReceive(std::move(c), std::move(offer)); },
    });
}

// Re-emits a collaborator's signal as one of TransferService's, through postEvent() instead of
// from inside the collaborator's own emit. Both signals must have the same argument list, and each
// argument must be copyable.
template <typename Collaborator, typename... Args>
void NativeTransferService::_forwardLater(
    Collaborator* from, void (Collaborator::*signal)(Args...), void (TransferService::*ours)(Args...))
{
    connect(from, signal, this, [this, ours](Args... args) {
        // The arguments are copied into the posted function because references passed to a signal
        // need not outlive the emit: a const QString& parameter, for example, is held here as a
        // QString of its own.
        postEvent([this, ours, ... values = std::decay_t<Args>(args)] { (this->*ours)(values...); });
    });
}

void NativeTransferService::_forwardCollaboratorEvents()
{
    _forwardLater(_discovery.get(), &Discovery::devicesChanged, &TransferService::discoveredDevicesChanged);
    _forwardLater(_responder.get(), &PairingResponder::incomingPairRequest, &TransferService::incomingPairRequest);
    _forwardLater(_responder.get(), &PairingResponder::pairRequestWithdrawn, &TransferService::pairRequestWithdrawn);
    _forwardLater(_initiator.get(), &PairingInitiator::remoteAccepted, &TransferService::initiatorRemoteAccepted);
    _forwardLater(_texts.get(), &TextExchange::textMessageReceived, &TransferService::textMessageReceived);
    _forwardLater(_texts.get(), &TextExchange::clipboardUpdated, &TransferService::clipboardUpdated);
    _forwardLater(_offers.get(), &IncomingOffers::incomingTransfer, &TransferService::incomingTransfer);
    _forwardLater(_offers.get(), &IncomingOffers::offerWithdrawn, &TransferService::offerWithdrawn);
    _forwardLater(_offers.get(), &IncomingOffers::receiveRefused, &TransferService::receiveRefused);
    // A refusal can come from the offer stage or from the receiver; listeners get both through the
    // same signal.
    _forwardLater(_receiver.get(), &FileReceiver::receiveRefused, &TransferService::receiveRefused);
}

// Defined in this file because SharedPorts is complete only here, and deleting it through its
// smart pointer needs the full type.
NativeTransferService::~NativeTransferService() = default;

// Takes the engine from constructed to usable. A call during or after a successful start-up throws
// StateError. Each stage feeds the next: the identity and the integrity key go into the paired
// devices store, and the identity goes into the server and the connector. Since _initialized is
// set near the end, localDevice() and config() still throw while this runs, so the code here uses
// the members themselves.
QCoro::Task<void> NativeTransferService::initialize(TransferConfig config)
{
    if (_initialized || _initializing)
        throw StateError(QStringLiteral("NativeTransferService.initialize() already called"));
    // Set before the first co_await, so that a second call arriving while the key store is being
    // waited for is refused.
    _initializing = true;
    // A failed start-up may be tried again.
    const auto settled = qScopeGuard([self = QPointer<NativeTransferService>(this)] {
        // The coroutine may end after the service was destroyed during one of its waits; the
        // QPointer keeps the guard from writing to a deleted object.
        if (self)
            self->_initializing = false;
    });

    _config = std::move(config);
    // A per-installation random id: two machines with the same host name must not look like one device. An empty or
    // malformed stored id counts as missing.
    const std::optional<QString> storedText = _prefs->getString(kDeviceIdKey);
    // Stays empty for a missing, empty or malformed setting. storedText keeps the raw value apart
    // from it for the warning below.
    std::optional<QString> storedId;
    if (storedText && isValidDeviceId(*storedText))
        storedId = storedText;
    // Provisional: the identity is loaded or made with this id, but a certificate that was loaded
    // may still replace it below.
    QString deviceId = storedId ? *storedId : secureRandomHex(8);

    // The identity becomes readable only once it has been loaded or made.
    auto identity = std::make_unique<IdentityService>(_secureStore, _prefs, deviceId, _secureStoreTimeLimit, _clock);
    const IdentityOutcome outcome = co_await identity->initialize();
    _identity = std::move(identity);
    // The certificate names the id peers know: a loaded identity brings its id, whatever the settings hold (an id
    // written while the key store was away, a damaged settings file). A temporary identity (no key store) writes no
    // id, so the stored one is found again once the store is back.
    const std::optional<QString> cn = IdentityService::cnOfPem(_identity->certPem());
    // Example: the settings hold id A and the loaded certificate names B. B is taken, a warning
    // shows both, and the write further down stores B, so the next start finds them equal. A
    // certificate without a valid name changes nothing.
    if (outcome == IdentityOutcome::loaded && cn && isValidDeviceId(*cn)) {
        // Also true when nothing valid was stored, because deviceId is then the random one. The
        // raw setting is cut to kMaxDeviceIdLength for the log, as a malformed value can have any
        // length.
        if (*cn != deviceId)
            qCWarning(lcTaveloLan).noquote()
                << "[Pairing] device id" << *cn << "taken from the stored certificate; the settings had"
                << (storedText ? QStringLiteral("\"%1\"").arg(storedText->left(kMaxDeviceIdLength))
                               : QStringLiteral("none"));
        deviceId = *cn;
    } else if (!storedId && outcome != IdentityOutcome::keyStoreUnreadable) {
        qCInfo(lcTaveloLan).noquote() << "[Pairing] new device id" << deviceId;
    }
    // An empty storedId compares unequal to every string, so a missing or malformed setting is
    // written as well. An id that is already stored causes no write.
    if (outcome != IdentityOutcome::keyStoreUnreadable && storedId != deviceId) {
        _prefs->setString(kDeviceIdKey, deviceId);
        _prefs->sync();
    }
    if (_identity->keyStoreTimedOut())
        qCWarning(lcTaveloLan).noquote() << "[Pairing] key store did not answer in 60s";
    // Empty when there is no certificate. The log shows its first eight characters; the local
    // device record below gets it whole.
    const QString fp = _identity->certFingerprint();
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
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
    // This is the machine's own record, not that of a peer, so no pairing stands behind the
    // status.
    local.status = DeviceStatus::paired;
    // Stands until _startNetworking() finds an address. startLinkShare() recognizes it and refuses
    // to share.
    local.ipAddress = QStringLiteral("0.0.0.0");
    // The configured port for now; the handler of TransferServer::bound below replaces it with the
    // port actually in use.
    local.port = _config->port;
    local.fingerprint = fp;
    local.usbTethered = false;
    local.textMessages = true;
    _localDevice = local;

    // Needs the identity and the integrity key, which is why it is created after both of those
    // waits.
    _pairedDevices
        = std::make_unique<PairedDevicesStore>(_prefs, _secureStore, *_identity, *_integrityKey, _secureStoreTimeLimit);
    co_await _pairedDevices->load();
    // A pin counts if its device is in the store, or if a running pairing has pinned it ahead of
    // being stored. The test is set after load() so that it does not judge pins against a store
    // that is still being filled.
    _identity->setPinTrust(
        [this](const QString& id) { return _pairedDevices->contains(id) || _pairings->isPinnedAhead(id); });

    // Must follow the store's load(): asked earlier, the engine's own directory would list no ids
    // and this test would say no to each saved device.
    _autoAcceptDevices = _addresses.load([this](const QString& id) { return _paired->pairedIds().contains(id); });
    _sharedFolders->loadSharedDirectories();

    // Does not listen yet. start() follows in _startNetworking(), after the handlers below are
    // registered, so a peer's first message already finds its handler.
    _transferServer = std::make_unique<TransferServer>(*_identity, _shared->isPaired);
    // The cast keeps the low 16 bits, so the configured port has to lie within 0 to 65535; 70000
    // would turn into 4464.
    _transferServer->setSettingsPort(quint16(_config->port));
    // Where a paired device was last reached with its pinned certificate: its connections keep room of their own
    // during a flood. An announcement alone never grants that (anyone can repeat one).
    _transferServer->setPairedAddressTest([this](const QString& address) {
        // Both conditions are needed: an address still remembered for a device that is no longer
        // paired earns nothing. The list is walked on each question, so a newly remembered address
        // counts at once.
        for (const auto& [id, remembered] : _addresses.remembered())
            if (remembered == address && isPaired(id))
                return true;
        return false;
    });
    // Keeps the local record on the port where peers can really connect, after the first start as
    // well as after a rebind that reports another port.
    connect(_transferServer.get(), &TransferServer::bound, this,
        [this](quint16 port) { _localDevice = _localDevice->copyWith({.port = port}); });
    _registerPairingHandlers();
    _registerFolderHandlers();
    _registerTextHandlers();
    _registerTransferHandlers();
    // Comes after the identity and the store are loaded, because outgoing connections use the
    // certificate and the pairing test handed over here.
    _connector->start(*_identity, _shared->isPaired);

    _initializing = false;
    // Nothing since the store's load() waits, so no other event can run between creating the
    // server and this line and find the engine partly wired.
    _initialized = true;
    qCInfo(lcTaveloLan).noquote() << "[Transfer] ready as" << local.name << "(" + local.id + ")";
    _startResumeSweep();
    // Not waited for: screens may run before the address is known and the server listens.
    _startNetworking();
    co_return;
}

// Runs detached from initialize(), so a failure here does not fail the start-up. If the address
// lookup throws, the server is started all the same and _refreshLocalAddress() can supply an
// address later.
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
    // Checked again because the catch branch also arrives here, without having looked at whether
    // the service still exists.
    if (!self)
        co_return;
    _transferServer->start(std::nullopt);
}

// Called by discovery through its context to follow a change of network. Unlike at start-up, an
// exception from the lookup goes on to the caller.
QCoro::Task<void> NativeTransferService::_refreshLocalAddress()
{
    QPointer<NativeTransferService> self(this);
    auto lookup = _localAddress.getLocalIp();
    const QString address = co_await std::move(lookup);
    // The pointer is tested first, since the second condition already reads a member. If the
    // address is not to be adopted, the old one stays and nothing is sent.
    if (!self || !discovery_targets::shouldAdoptAddress(_localDevice->ipAddress, address))
        co_return;
    _localDevice = _localDevice->copyWith({.ipAddress = address});
    // Announces the new address right away, after the record was updated, so that the broadcast
    // can carry it.
    _discovery->sendBroadcast();
}

void NativeTransferService::_requireInitialized() const
{
    if (!_initialized)
        throw StateError(kNotInitialized);
}

void NativeTransferService::_requirePaired(const QString& deviceId) const
{
    requirePaired(_shared->isPaired, deviceId);
}

// The reference leads into _localDevice, which a rename, a new address or a newly bound port
// overwrites. Copy it to keep a consistent picture across a wait.
const DeviceInfo& NativeTransferService::localDevice() const
{
    _requireInitialized();
    return *_localDevice;
}

// As with localDevice(), the setters overwrite the value behind this reference; do not hold it
// across a wait.
const TransferConfig& NativeTransferService::config() const
{
    _requireInitialized();
    return *_config;
}

// Tests for the identity itself, not for _initialized, so it already works in the later part of
// initialize().
IdentityService& NativeTransferService::identity() const
{
    if (!_identity)
        throw StateError(kNotInitialized);
    return *_identity;
}

// Changes the running device record and announces it. _config keeps the name given to
// initialize(), and nothing is saved here.
void NativeTransferService::updateDeviceName(const QString& name)
{
    _requireInitialized();
    _localDevice = _localDevice->copyWith({.name = name});
    _discovery->sendBroadcast();
}

// Switching the restriction off during discovery sends a broadcast at once, so others need not
// wait for the next regular one. Switching it on needs no message: discovery reads the flag
// through its port.
void NativeTransferService::setPairedOnly(bool pairedOnly)
{
    _requireInitialized();
    if (pairedOnly == _config->pairedOnly)
        return;
    _config = _config->copyWith({.pairedOnly = pairedOnly});
    if (!pairedOnly && _discovery->isDiscovering())
        _discovery->sendBroadcast();
}

// Says false, rather than throwing, while no store exists, so it can be asked at any stage of the
// start-up.
bool NativeTransferService::isPaired(const QString& deviceId) const
{
    return _pairedDevices && _pairedDevices->contains(deviceId);
}

NonceCache& NativeTransferService::nonceCache() const
{
    _requireInitialized();
    return *_nonceCache;
}

// Does nothing until the cache is loaded. The collaborators call it after accepting a nonce, to
// have the cache saved.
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

// The handlers hold the responder as a plain pointer. This relies on it being created once in the
// constructor and kept for as long as the server may deliver messages.
void NativeTransferService::_registerPairingHandlers()
{
    PairingResponder* r = _responder.get();
    _transferServer->registerHandler(
        QStringLiteral("pair_request"), [r](PeerConnection* c, const Json& m) { r->handlePairRequest(c, m); });
    _transferServer->registerHandler(
        QStringLiteral("pair_confirm"), [r](PeerConnection* c, const Json& m) { r->handlePairConfirm(c, m); });
    _transferServer->registerHandler(
        QStringLiteral("pair_cancel"), [r](PeerConnection* c, const Json& m) { r->handlePairCancel(c, m); });
    _transferServer->registerHandler(
        QStringLiteral("pair_accept"), [r](PeerConnection* c, const Json& m) { r->handlePairAccept(c, m); });
    // With the responder as the receiving object, Qt removes this connection by itself when the
    // responder is destroyed.
    connect(_transferServer.get(), &TransferServer::connectionClosed, r, &PairingResponder::pairConnectionClosed);
}

// ---- Texts, clipboard sync and link sharing ----

void NativeTransferService::_registerTextHandlers()
{
    // The connection is dropped in both handlers: the exchange gets the message alone and has to
    // take the sender from its contents.
    TextExchange* t = _texts.get();
    _transferServer->registerHandler(
        QStringLiteral("text_message"), [t](PeerConnection*, const Json& m) { t->handleTextMessage(m); });
    _transferServer->registerHandler(
        QStringLiteral("clipboard_update"), [t](PeerConnection*, const Json& m) { t->handleClipboardUpdate(m); });
}

QCoro::Task<void> NativeTransferService::sendText(QString deviceId, QString text)
{
    auto sending = _texts->sendText(std::move(deviceId), std::move(text));
    co_await std::move(sending);
}

QCoro::Task<void> NativeTransferService::enableClipboardSync()
{
    _requireInitialized();
    _texts->enableClipboardSync();
    co_return;
}

QCoro::Task<void> NativeTransferService::disableClipboardSync()
{
    _requireInitialized();
    _texts->disableClipboardSync();
    co_return;
}

// Starts a share and gives it to the caller, who then owns it; the service keeps no pointer, so
// destroying the result ends the share. The caller has to set confirm on it before downloads work,
// since a share without it answers them with 403. Each call makes a separate server with its own
// port and token.
QCoro::Task<std::unique_ptr<LinkShareServer>> NativeTransferService::startLinkShare(QStringList paths)
{
    QPointer<NativeTransferService> self(this);
    // A shared folder may hold a large tree: it is walked on the thread pool.
    QFuture<std::pair<QList<SendPath>, QString>> walking = QtConcurrent::run([paths] {
        // Exceptions are turned into text on the pool thread, so that a failed walk reaches the
        // caller as a TransferException whatever type was thrown.
        try {
            return std::pair{expandSendPaths(paths), QString()};
        } catch (const std::exception& e) {
            return std::pair{QList<SendPath>(), QString::fromUtf8(e.what())};
        }
    });
    auto [files, walkError] = co_await std::move(walking);
    // Tested before any member is used, because the service may have been destroyed while a large
    // folder was walked.
    if (!self)
        throw StateError(QStringLiteral("The transfer service has ended"));
    if (!walkError.isEmpty())
        throw TransferException(QStringLiteral("Cannot read what to share: ") + walkError);
    // Also stops a failed walk whose exception had an empty message: it passes the test above, but
    // its list is empty.
    if (files.isEmpty())
        throw TransferException(QStringLiteral("Nothing to share"));
    // Without a local device the empty text gives a null address, which the next test refuses
    // along with loopback and the initial 0.0.0.0. None of these would make a link that another
    // machine can open.
    const QHostAddress address(_localDevice ? _localDevice->ipAddress : QString());
    if (address.isNull() || address.isLoopback() || address == QHostAddress::AnyIPv4)
        throw TransferException(QStringLiteral("No network address yet"));
    // The share keeps a reference to the clock, which therefore has to outlive the returned
    // server, not just this service.
    auto server = std::make_unique<LinkShareServer>(address, identity().webContext(), std::move(files), _clock);
    auto starting = server->start();
    // Throws if the address cannot be bound; the unique_ptr then deletes the server and the caller
    // gets none.
    co_await std::move(starting);
    co_return server;
}

QCoro::Task<QString> NativeTransferService::pairDevice(QString deviceId)
{
    _requireInitialized();
    auto pairing = _initiator->pairDevice(std::move(deviceId));
    co_return co_await std::move(pairing);
}

std::optional<QString> NativeTransferService::pendingPairFingerprint(const QString& deviceId) const
{
    return _initiator->pendingPairFingerprint(deviceId);
}

QCoro::Task<void> NativeTransferService::confirmInitiatorPairing(QString deviceId)
{
    return _initiator->confirmInitiatorPairing(std::move(deviceId));
}

QCoro::Task<void> NativeTransferService::cancelInitiatorPairing(QString deviceId)
{
    return _initiator->cancelInitiatorPairing(std::move(deviceId));
}

QCoro::Task<void> NativeTransferService::acceptPairing(QString deviceId, std::optional<quint64> requestId)
{
    _requireInitialized();
    auto accepting = _responder->acceptPairing(std::move(deviceId), requestId);
    co_await std::move(accepting);
}

QCoro::Task<void> NativeTransferService::declinePairing(QString deviceId, std::optional<quint64> requestId)
{
    return _responder->declinePairing(std::move(deviceId), requestId);
}

// The recorder works through the ports from _buildPairing(), which reach the store, the pinned
// certificate, the remembered address, the auto-accept entry and the server's rebind.
QCoro::Task<void> NativeTransferService::removePairedDevice(QString deviceId)
{
    _requireInitialized();
    QCoro::Task<void> forgetting = _pairings->forget(std::move(deviceId));
    co_await std::move(forgetting);
}

TransferServer& NativeTransferService::_server() const
{
    _requireInitialized();
    return *_transferServer;
}

// Without a server there is nothing to rebind, and the task ends at once.
QCoro::Task<void> NativeTransferService::_rebindTransferServer()
{
    if (_transferServer)
        co_await _transferServer->rebind();
}

bool NativeTransferService::isDiscovering() const
{
    return _discovery->isDiscovering();
}

// A plain function, not a coroutine: StateError leaves the call itself. In methods that use
// co_await, such as sendFiles(), the same error is kept in the task and appears when that is
// awaited.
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

// Finished by the time the call returns, because a QCoro task runs at once up to its first wait
// and this one has none. The shared directory methods below work the same way.
QCoro::Task<void> NativeTransferService::forgetManualAddress(QString address)
{
    _addresses.forgetManual(address);
    co_return;
}

// ---- Shared folders ----

void NativeTransferService::_registerFolderHandlers()
{
    // Created here and not in the constructor, since it needs the transfer server that
    // initialize() makes.
    _folderServer = std::make_unique<SharedFolderServer>(
        *_sharedFolders, *_transferServer, _shared->isPaired, _clock, _shared->recordHistory);
    _folderServer->registerHandlers();
    connect(_transferServer.get(), &TransferServer::connectionClosed, _folderServer.get(),
        &SharedFolderServer::connectionClosed);
}

QCoro::Task<QList<SharedDirectory>> NativeTransferService::getSharedDirectories()
{
    co_return _sharedFolders->getSharedDirectories();
}

QCoro::Task<void> NativeTransferService::shareDirectory(QString path, QString alias, bool readOnly)
{
    _sharedFolders->shareDirectory(path, alias, readOnly);
    co_return;
}

QCoro::Task<void> NativeTransferService::updateSharedDirectory(QString alias, QString newAlias, bool readOnly)
{
    _sharedFolders->updateSharedDirectory(alias, newAlias, readOnly);
    co_return;
}

QCoro::Task<void> NativeTransferService::unshareDirectory(QString alias)
{
    _sharedFolders->unshareDirectory(alias);
    co_return;
}

QCoro::Task<QList<RemoteDirEntry>> NativeTransferService::listRemoteDirectory(QString deviceId, QString path)
{
    _requireInitialized();
    auto listing = _remoteFolders->listRemoteDirectory(std::move(deviceId), std::move(path));
    co_return co_await std::move(listing);
}

QCoro::Task<void> NativeTransferService::downloadRemoteFile(QString deviceId, QString remotePath, QString localPath,
    ByteProgress onProgress, std::shared_ptr<CancelHandle> cancel)
{
    _requireInitialized();
    auto downloading = _remoteFolders->downloadRemoteFile(
        std::move(deviceId), std::move(remotePath), std::move(localPath), std::move(onProgress), std::move(cancel));
    co_await std::move(downloading);
}

QCoro::Task<void> NativeTransferService::uploadToRemoteDirectory(QString deviceId, QString remoteFolder,
    QString localPath, ByteProgress progress, std::shared_ptr<CancelHandle> cancel)
{
    _requireInitialized();
    auto uploading = _remoteFolders->uploadToRemoteDirectory(
        std::move(deviceId), std::move(remoteFolder), std::move(localPath), std::move(progress), std::move(cancel));
    co_await std::move(uploading);
}

// ---- Sending files and incoming offers ----

void NativeTransferService::_registerTransferHandlers()
{
    IncomingOffers* offers = _offers.get();
    _transferServer->registerHandler(QStringLiteral("transfer_offer"),
        [offers](PeerConnection* c, const Json& m) { offers->handleTransferOffer(c, m); });
    // A closed connection concerns both sides of an acceptance: offers still waiting on it are
    // withdrawn, and the receiver learns of it for files already on their way.
    connect(_transferServer.get(), &TransferServer::connectionClosed, offers, &IncomingOffers::withdrawOffersOn);
    connect(_transferServer.get(), &TransferServer::connectionClosed, _receiver.get(), &FileReceiver::connectionClosed);
}

QCoro::Task<QString> NativeTransferService::sendFiles(QString deviceId, QStringList paths)
{
    _requireInitialized();
    QCoro::Task<QString> sending = _sender->sendFiles(std::move(deviceId), std::move(paths));
    co_return co_await std::move(sending);
}

QCoro::Task<void> NativeTransferService::acceptTransfer(QString transferId)
{
    QCoro::Task<void> accepting = _offers->acceptTransfer(std::move(transferId));
    co_await std::move(accepting);
}

QCoro::Task<void> NativeTransferService::declineTransfer(QString transferId)
{
    QCoro::Task<void> declining = _offers->declineTransfer(std::move(transferId));
    co_await std::move(declining);
}

// Changes the settings in memory only. IncomingOffers reads them through its config port, so the
// new value is there the next time it asks.
void NativeTransferService::setAutoAcceptPaired(bool value)
{
    _requireInitialized();
    if (_config->autoAcceptPaired != value)
        _config = _config->copyWith({.autoAcceptPaired = value});
}

void NativeTransferService::setDownloadDir(const QString& path)
{
    _requireInitialized();
    // An empty path is ignored and the previous folder stays in use.
    if (!path.isEmpty() && path != _config->downloadDir)
        _config = _config->copyWith({.downloadDir = path});
}

// Switching on takes a paired device and is silently ignored for others. Switching off works for
// any id, so the entry can still be cleared once the device has left the store. Preferences are
// written only if the set really changed.
QCoro::Task<void> NativeTransferService::setAcceptWithoutAsking(QString deviceId, bool value)
{
    bool changed = false;
    if (value && isPaired(deviceId) && !_autoAcceptDevices.contains(deviceId)) {
        _autoAcceptDevices.insert(deviceId);
        changed = true;
    } else if (!value) {
        // remove() says whether the id was in the set, so switching off twice saves once.
        changed = _autoAcceptDevices.remove(deviceId);
    }
    if (changed)
        co_await _saveAutoAcceptDevices();
}

QCoro::Task<void> NativeTransferService::_saveAutoAcceptDevices()
{
    try {
        // A QSet has no fixed order; sorting makes the same set of devices always save as the same
        // list.
        QStringList ids = _autoAcceptDevices.values();
        ids.sort();
        _prefs->setStringList(PeerAddressBook::kAutoAcceptKey, ids);
        _prefs->sync();
    } catch (const std::exception& e) {
        // The set in memory stays changed, so the choice holds for this run even though it was not
        // stored.
        qCDebug(lcTaveloLan) << "auto-accept devices not saved:" << e.what();
    }
    co_return;
}

// ---- Active transfers ----

QCoro::Task<QList<TransferStatus>> NativeTransferService::getActiveTransfers()
{
    co_return _activeTransfers->activeTransfers();
}

std::shared_ptr<TransferProgressStream> NativeTransferService::getTransferProgress(const QString& transferId)
{
    return _activeTransfers->progressStream(transferId);
}

// Covers sending and receiving alike, as both work on the same ActiveTransfers.
QCoro::Task<void> NativeTransferService::cancelTransfer(const QString& transferId)
{
    QCoro::Task<void> ending = _activeTransfers->endTransfer(transferId, TransferState::cancelled);
    co_await std::move(ending);
}

// ---- History ----

QString NativeTransferService::_getHistoryFile() const
{
    // Checked when the path is needed, so the engine runs without a data folder until the history
    // is used.
    if (_appDataDir.isEmpty())
        throw TransferException(QStringLiteral("no application data folder for the transfer history"));
    return _appDataDir + u'/' + TransferHistoryStore::kFileName;
}

TransferHistoryStore& NativeTransferService::_history()
{
    // Created at first use, by a finished transfer or by a history query, whichever comes first.
    // Nothing locks this step, so it has to stay on the service's own thread.
    if (!_historyStore) {
        // The store gets a function instead of a path, so creating it cannot fail for want of a
        // folder; the error comes when it asks for the file.
        _historyStore = new TransferHistoryStore([this] { return _getHistoryFile(); }, this);
        // Queued, so that a listener reloading the history does so after the store's own call has
        // returned.
        connect(_historyStore, &TransferHistoryStore::changed, this, &TransferService::historyChanged,
            Qt::QueuedConnection);
    }
    return *_historyStore;
}

QCoro::Task<void> NativeTransferService::_addHistoryRecord(FinishedTransfer finished)
{
    // The time is that of recording, taken here from the injected clock and turned into local
    // time.
    return _history().record(std::move(finished), _clock.now().toLocalTime());
}

QCoro::Task<QList<TransferRecord>> NativeTransferService::getTransferHistory(int limit, int offset)
{
    return _history().page(limit, offset);
}

QCoro::Task<QList<TransferRecord>> NativeTransferService::searchTransferHistory(const QString& query)
{
    return _history().search(query);
}

QCoro::Task<TransferStats> NativeTransferService::getTransferStats()
{
    return _history().stats();
}

QCoro::Task<void> NativeTransferService::deleteHistoryRecord(const QString& id)
{
    QCoro::Task<void> removing = _history().remove(id);
    co_await std::move(removing);
}

QCoro::Task<void> NativeTransferService::clearTransferHistory()
{
    QCoro::Task<void> clearing = _history().clear();
    co_await std::move(clearing);
}

// ---- Resume ----

void NativeTransferService::_startResumeSweep()
{
    // Without a download folder there is no place where resume states could lie.
    if (_config->downloadDir.isEmpty())
        return;
    // Runs on its own; it touches only the download folder, never this object.
    [](ResumeStore store, QDateTime now) -> QCoro::Task<void> {
        // The store and the time are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures would vanish with the temporary lambda at the end of the
        // statement, before the sweep is done.
        QCoro::Task<int> sweeping = store.sweepStale(now);
        const int removed = co_await std::move(sweeping);
        if (removed > 0)
            qCInfo(lcTaveloLan).noquote() << "[Transfer] removed" << removed << "stale resume state(s)";
    }(ResumeStore(_config->downloadDir), _clock.now());
}

} // namespace tavelo::lan
