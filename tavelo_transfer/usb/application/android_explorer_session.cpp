/*
 * Brings one phone from an ADB check to a mounted drive: mount() relies on ensureServer(), that on
 * ensureFileSystem(), and that on check(), each reusing what already exists. Results are published
 * through _emit(). The longer operations are coroutines, and at each co_await another call may run
 * or the session may be destroyed; hence the QPointer tests and the second looks at members after
 * a wait. _generation tells a waiting mount() that an unmount has happened meanwhile.
 */
#include "android_explorer_session.h"

#include "tavelo_usb_application_log.h"

#include <QHashFunctions>
#include <QPointer>

namespace tavelo::usb {

// QHash finds this by argument-dependent lookup, so it belongs in the namespace of
// AndroidDeviceRef.
std::size_t qHash(const AndroidDeviceRef& ref, std::size_t seed) noexcept
{
    return qHashMulti(seed, ref.serial, ref.name);
}

QString enumName(AndroidExplorerStage stage)
{
    switch (stage) {
    case AndroidExplorerStage::idle:
        return QStringLiteral("idle");
    case AndroidExplorerStage::checking:
        return QStringLiteral("checking");
    case AndroidExplorerStage::unavailable:
        return QStringLiteral("unavailable");
    case AndroidExplorerStage::mounting:
        return QStringLiteral("mounting");
    case AndroidExplorerStage::mounted:
        return QStringLiteral("mounted");
    case AndroidExplorerStage::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn about a forgotten stage.
    return QStringLiteral("idle");
}

const AndroidExplorerState& AndroidExplorerState::idle()
{
    // Built once and kept for the whole run, so the returned reference stays valid.
    static const AndroidExplorerState state;
    return state;
}

const AndroidExplorerState& AndroidExplorerState::checking()
{
    static const AndroidExplorerState state{AndroidExplorerStage::checking, {}, {}, {}};
    return state;
}

const AndroidExplorerState& AndroidExplorerState::mounting()
{
    static const AndroidExplorerState state{AndroidExplorerStage::mounting, {}, {}, {}};
    return state;
}

AndroidExplorerState AndroidExplorerState::unavailable(AdbAvailability availability)
{
    return {AndroidExplorerStage::unavailable, availability, {}, {}};
}

AndroidExplorerState AndroidExplorerState::mounted(QString mountPoint)
{
    return {AndroidExplorerStage::mounted, {}, std::move(mountPoint), {}};
}

AndroidExplorerState AndroidExplorerState::failed(MountFailure failure)
{
    return {AndroidExplorerStage::failed, {}, {}, std::move(failure)};
}

AndroidExplorerSession::AndroidExplorerSession(AndroidDeviceRef ref, QObject* parent)
    : AndroidExplorerSession(std::move(ref), Options{}, parent)
{
}

// Defaults for an empty client or mounter are made here, so the other methods use both without
// checking for null.
AndroidExplorerSession::AndroidExplorerSession(AndroidDeviceRef ref, Options options, QObject* parent)
    : QObject(parent)
    , _ref(std::move(ref))
    , _client(options.client ? std::move(*options.client) : AdbClient())
    , _mounter(options.mounter ? std::move(options.mounter) : std::make_shared<GioDavMount>())
    , _storageRoot(std::move(options.storageRoot))
    , _serverOptions(std::move(options.server))
    , _startServer(std::move(options.startServer))
{
    // Lets the state travel as an argument of queued signal connections.
    qRegisterMetaType<AndroidExplorerState>();
}

AndroidExplorerSession::~AndroidExplorerSession()
{
    // Only the server is stopped here, because a destructor cannot await an unmount. For an
    // orderly end, dispose() has to be awaited first.
    _stopServer();
}

void AndroidExplorerSession::_emit(const AndroidExplorerState& state)
{
    // Stored before the signal, so a slot that reads the session's state already sees the new one.
    // After dispose() the state is still stored, but silently.
    _state = state;
    if (!_closed)
        Q_EMIT changes(_state);
}

void AndroidExplorerSession::_stopServer()
{
    if (_server)
        _server->stop();
    // The server goes before the file system it was built on. Dropping the file system as well
    // makes the next ensureFileSystem() ask the phone again.
    _server.reset();
    _fileSystem.reset();
}

QCoro::Task<AdbAvailability> AndroidExplorerSession::check()
{
    QPointer<AndroidExplorerSession> self(this);
    _emit(AndroidExplorerState::checking());
    const AdbAvailability availability = co_await _client.availability(_ref.serial);
    if (!self)
        co_return availability;
    // A ready phone returns to idle, as there is no stage of its own for it. Any other answer is
    // kept in the state, where onPolledAvailability() compares it with later polls.
    _emit(availability == AdbAvailability::ready ? AndroidExplorerState::idle()
                                                 : AndroidExplorerState::unavailable(availability));
    co_return availability;
}

QCoro::Task<AdbAvailability> AndroidExplorerSession::ensureFileSystem()
{
    if (_fileSystem)
        co_return AdbAvailability::ready;
    QPointer<AndroidExplorerSession> self(this);
    const AdbAvailability availability = co_await check();
    if (!self || availability != AdbAvailability::ready)
        co_return availability;
    if (!_fileSystem) { // a call that overlapped this one may have made it
        _fileSystem = std::make_shared<AdbFs>(_client, _ref.serial, _storageRoot);
        // Not awaited: the sweep does not need the file system to stay.
        (void)_fileSystem->sweepPartials();
    }
    co_return AdbAvailability::ready;
}

QCoro::Task<bool> AndroidExplorerSession::ensureServer()
{
    if (_server)
        co_return true;
    QPointer<AndroidExplorerSession> self(this);
    if (co_await ensureFileSystem() != AdbAvailability::ready || !self)
        co_return false;
    // Looked at again because an overlapping call may have set it during the wait above.
    if (_server)
        co_return true;
    // Held locally until it has started, so _server never points to a server that is still
    // starting or has failed.
    auto server = std::make_unique<DavServer>(_fileSystem, _ref.name, _serverOptions);
    // One named task: g++ 12 destroys the result twice when both branches of a conditional await.
    QCoro::Task<Status> starting = _startServer ? _startServer(*server) : server->start();
    const Status started = co_await std::move(starting);
    if (!self)
        co_return false;
    if (!started) {
        qCWarning(lcTaveloUsbApplication).noquote()
            << "[usb] the drive's server did not start:" << QString::fromStdString(started.error());
        const MountFailure failure{MountFailureKind::unexpected, QString::fromStdString(started.error())};
        // The failure is published here, which is why mount() simply returns when it gets false.
        _emit(AndroidExplorerState::failed(failure));
        co_return false;
    }
    if (_server || !_fileSystem) { // another call started one meanwhile, or an unmount forgot the phone
        server->stop();
        // True when the other call's server can be used, false when an unmount left none.
        co_return bool(_server);
    }
    _server = std::move(server);
    co_return true;
}

QCoro::Task<void> AndroidExplorerSession::mount()
{
    if (_state.stage == AndroidExplorerStage::mounted)
        co_return;
    QPointer<AndroidExplorerSession> self(this);
    if (!co_await ensureServer() || !self)
        co_return;
    _emit(AndroidExplorerState::mounting());
    // Remembered to detect an unmount during the wait: if this is 0 and unmount() raises
    // _generation to 1, the mount that then completes is undone instead of published.
    const int generation = _generation;
    // Named, not braced into the call: g++ 12 mishandles braced temporaries across a coroutine's suspension.
    const QString url = _server->mountUrl();
    const DavCredentials credentials{DavServer::kUser, _server->password()};
    const MountResult result = co_await _mounter->mount(url, credentials);
    if (!self) {
        co_return;
    }
    if (generation != _generation) {
        // Unmounted while the mount ran: take back what it made.
        if (result.isMounted())
            (void)co_await _mounter->unmount(result.mountPoint());
        co_return;
    }
    _emit(result.isMounted() ? AndroidExplorerState::mounted(result.mountPoint())
                             : AndroidExplorerState::failed(result.failure()));
}

QCoro::Task<bool> AndroidExplorerSession::unmount()
{
    QPointer<AndroidExplorerSession> self(this);
    // A copy, so the path stays valid during the wait even if _state is replaced.
    if (const auto point = _state.mountPoint) {
        const UnmountOutcome outcome = co_await _mounter->unmountWithReason(*point);
        if (!self)
            co_return outcome.unmounted;
        if (!outcome.unmounted) {
            qCWarning(lcTaveloUsbApplication) << "[usb] the drive is still mounted; the server keeps running";
            if (!_closed)
                Q_EMIT unmountRefused(outcome.reason);
            // After a refusal the state, the server and _generation are left as they were, so the
            // mounted drive keeps working and unmount() can be called again.
            co_return false;
        }
    }
    // Raised also when there was no mount point, since that is the case in which a mount may still
    // be under way.
    ++_generation;
    _stopServer();
    _emit(AndroidExplorerState::idle());
    co_return true;
}

QCoro::Task<void> AndroidExplorerSession::reveal()
{
    if (const auto point = _state.mountPoint)
        co_await _mounter->reveal(*point);
}

QCoro::Task<bool> AndroidExplorerSession::autoMountOnce()
{
    const AndroidExplorerStage stage = _state.stage;
    // Only the idle, unavailable and failed stages go further, and only while the one automatic
    // attempt is unused.
    if (_autoMountDone || stage == AndroidExplorerStage::mounted || stage == AndroidExplorerStage::checking
        || stage == AndroidExplorerStage::mounting)
        co_return false;
    // Set before the wait, so an overlapping call returns false instead of starting a second
    // attempt.
    _autoMountDone = true;
    QPointer<AndroidExplorerSession> self(this);
    co_await mount();
    if (!self)
        co_return false;
    // Only an attempt that found the phone unavailable may be repeated later; a failed mount is
    // not retried automatically.
    _autoMountRearm = _state.stage == AndroidExplorerStage::unavailable;
    co_return _state.stage == AndroidExplorerStage::mounted;
}

bool AndroidExplorerSession::onPolledAvailability(AdbAvailability availability)
{
    // Recorded before the early returns, so that previous is the last poll's answer even when that
    // poll changed nothing.
    const std::optional<AdbAvailability> previous = std::exchange(_lastPolled, availability);
    if (_state.stage != AndroidExplorerStage::unavailable || _state.availability == availability)
        return false;
    if (availability != AdbAvailability::ready) {
        _emit(AndroidExplorerState::unavailable(availability));
        return false;
    }
    _emit(AndroidExplorerState::idle());
    // True asks the caller for another autoMountOnce(). It needs a poll that has just turned
    // ready: an unauthorised phone, for instance, that becomes ready gives true once. Without the
    // comparison, a phone whose polls say ready while its own check disagrees would be tried again
    // at poll after poll.
    if (_autoMountRearm && previous != AdbAvailability::ready) {
        _autoMountRearm = false;
        _autoMountDone = false;
        return true;
    }
    return false;
}

QCoro::Task<void> AndroidExplorerSession::dispose()
{
    QPointer<AndroidExplorerSession> self(this);
    const bool unmounted = co_await unmount();
    if (!self)
        co_return;
    if (!unmounted) {
        // Going away all the same: the drive stays behind, pointing at a server that is gone.
        ++_generation;
        _stopServer();
    }
    // Set last, so listeners still receive the idle state or the refusal from unmount(); later
    // changes are not signalled.
    _closed = true;
}

} // namespace tavelo::usb
