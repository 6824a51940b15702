/*
 * Runs UDP discovery on one event loop: a receiving socket takes in announcements, and two sending
 * sockets, one for broadcast and one for single addresses, send them out. Starting binds the
 * receiving socket and opens with a scan, and when the scan ends the slower heartbeat takes over.
 * Received datagrams pass a throttle, are parsed and update the device table, whose changes leave
 * as spaced publications. A periodic sweep ages out silent entries. The two lookup coroutines send
 * announcements and then poll that same table, so they depend on the receiving path to see an
 * answer.
 */
#include "discovery.h"

#include "platform/result.h"
#include "services/discovery/discovery_targets.h"
#include "services/discovery/local_address.h"
#include "services/discovery/peer_addresses.h"
#include "tavelo_lan_discovery_log.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace tavelo::lan {

namespace {

constexpr int kMaxProbes = 3;
constexpr int kPollsPerProbe = 5;
constexpr int kReplyBurstSize = 5;

// Joins the system's message and the number; on Linux 98 gives "Address already in use (os error
// 98)".
QString osErrorText(int err)
{
    return QStringLiteral("%1 (os error %2)").arg(QString::fromLocal8Bit(std::strerror(err))).arg(err);
}

// A UDP socket bound to 0.0.0.0:port with address reuse. QUdpSocket's ShareAddress sets only SO_REUSEADDR on
// Linux, so the socket is made here (port reuse and broadcast as asked) and handed to Qt.
Result<QUdpSocket*> bindUdpSocket(quint16 port, bool reusePort, bool broadcast, QObject* parent)
{
    // The descriptor must be non-blocking because Qt drives it from the event loop, and
    // close-on-exec keeps child processes from inheriting the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Result<QUdpSocket*>::fail(osErrorText(errno).toStdString());
    const int one = 1;
    // The error number is passed by value, so it is read before close() runs and can overwrite
    // errno.
    auto fail = [fd](int err) {
        ::close(fd);
        return Result<QUdpSocket*>::fail(osErrorText(err).toStdString());
    };
    // The reuse options count only when set before bind(), so this order must stay.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail(errno);
    if (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        return fail(errno);
    if (broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
        return fail(errno);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port; boundPort() then reports the chosen one.
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return fail(errno);
    auto* socket = new QUdpSocket(parent);
    // BoundState tells Qt the descriptor is bound already, so it can receive without another
    // bind(). From here on a successful socket owns the descriptor.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite)) {
        // The message is copied out before the socket that holds it is deleted.
        const QString error = socket->errorString();
        delete socket;
        ::close(fd);
        return Result<QUdpSocket*>::fail(error.toStdString());
    }
    return Result<QUdpSocket*>::ok(socket);
}

// Takes the pointer by reference to null it, since isScanning() reads a null end timer as "no
// scan". Deletion is deferred because a timer can be stopped from its own timeout, as in
// _onScanComplete().
void stopTimer(QTimer*& timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
}

// The local address with its last number replaced by 255, when it is a dotted IPv4 address.
std::optional<QString> fallbackBroadcast(const QString& local)
{
    QHostAddress a;
    // The dots are counted because setAddress() also accepts shortened forms with fewer parts,
    // which the section cut below could not handle. The result fits a 24-bit network prefix, so
    // sendBroadcast() uses it only when the lookup has no directed broadcast.
    if (local.count(u'.') != 3 || !a.setAddress(local) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return local.section(u'.', 0, 2) + QStringLiteral(".255");
}

} // namespace

// The address book, the lookup and the clock are held by reference and must outlive this object.
Discovery::Discovery(DiscoveryContext context, PeerAddressBook& addresses, const LocalAddressLookup& localAddress,
    const Clock& clock, DiscoveryTimings timings, QObject* parent)
    : QObject(parent)
    , _context(std::move(context))
    , _addresses(addresses)
    , _localAddress(localAddress)
    , _clock(clock)
    , _timings(timings)
{
}

Discovery::~Discovery() = default;

quint16 Discovery::boundPort() const
{
    return _discoverySocket ? _discoverySocket->localPort() : 0;
}

// --- Starting ---

QCoro::Task<void> Discovery::startDiscovery()
{
    // _starting covers the time before _discovering is set: _start() already emits announced(),
    // and a slot that calls back here must not bind a second socket.
    if (_discovering || _starting)
        co_return;
    _starting = true;
    // The discovery port first, shared with other programs that ask for port reuse; else an ephemeral port, on
    // which only datagrams sent to that port arrive.
    for (const quint16 port : {_timings.port, quint16(0)}) {
        QString error;
        try {
            // Throws when the bind fails, which happens before any timer or socket member is
            // touched, so the next port starts from a clean state.
            _start(port);
            break;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        qCWarning(lcTaveloLanDiscovery).noquote() << "[Transfer] discovery socket error:" << error;
        _discovering = false;
    }
    _starting = false;
}

void Discovery::_start(quint16 port)
{
    auto bound = bindUdpSocket(port, true, true, this);
    if (!bound)
        throw std::runtime_error(bound.error());
    _adoptDiscoverySocket(bound.value());
    _startHeartbeat();
    // Discovery is not on yet, so this first announcement has no send socket and sends nothing.
    sendBroadcast();
    // Once created the sweep timer is kept and goes on running; a second one would sweep twice as
    // often.
    if (!_sweepTimer) {
        _sweepTimer = new QTimer(this);
        connect(_sweepTimer, &QTimer::timeout, this, &Discovery::cleanupStaleDevices);
        _sweepTimer->start(_timings.sweep);
    }
    // Must come before the next two calls: ensureSendSockets() does nothing while this is false,
    // and the scan's first announcement needs those sockets. The scan also replaces the heartbeat
    // started above.
    _discovering = true;
    ensureSendSockets();
    startScan();
}

void Discovery::_adoptDiscoverySocket(QUdpSocket* socket)
{
    _discoverySocket = socket;
    connect(socket, &QUdpSocket::readyRead, this, &Discovery::_onDiscoveryReadable);
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket] {
        qCWarning(lcTaveloLanDiscovery).noquote() << "[Transfer] discovery socket error:" << socket->errorString();
    });
    // Closing may be reported by either signal or by both; the handler acts on the first and
    // ignores the second.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { _onDiscoverySocketClosed(socket); });
    connect(socket, &QIODevice::aboutToClose, this, [this, socket] { _onDiscoverySocketClosed(socket); });
}

void Discovery::_onDiscoverySocketClosed(QUdpSocket* socket)
{
    // A late signal from a socket already replaced must not take down its successor.
    if (_discoverySocket != socket)
        return;
    // Cleared before rebinding, because _rebindDiscoverySocket() returns at once while a socket is
    // set. Deletion is deferred since the socket is still emitting the signal that led here.
    _discoverySocket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    qCWarning(lcTaveloLanDiscovery).noquote() << "[Transfer] discovery socket closed; replacing it";
    _rebindDiscoverySocket();
}

void Discovery::_rebindDiscoverySocket()
{
    if (_discoverySocket)
        return;
    const qint64 now = _clock.nowMs();
    if (!discovery_targets::discoveryRebindDue(
            _lastRebindAttemptMs, _discovering, now, _rebindInProgress, _timings.rebindCooldownMs))
        return;
    _rebindInProgress = true;
    // Noted before the bind, so a failed attempt also counts towards the cooldown.
    _lastRebindAttemptMs = now;
    // Only the configured port is tried here, without the ephemeral fallback of startDiscovery().
    // After a failure the socket stays null and a later _heartbeat() tries again.
    auto bound = bindUdpSocket(_timings.port, true, true, this);
    _rebindInProgress = false;
    if (!bound) {
        qCWarning(lcTaveloLanDiscovery).noquote()
            << "[Transfer] could not replace the discovery socket:" << QString::fromStdString(bound.error());
        return;
    }
    if (!_discovering) {
        delete bound.value();
        return;
    }
    _adoptDiscoverySocket(bound.value());
    qCInfo(lcTaveloLanDiscovery).noquote() << "[Transfer] discovery socket replaced";
    sendBroadcast();
}

// --- Sending ---

void Discovery::ensureSendSockets()
{
    if (!_discovering)
        return;
    // A failed bind leaves the pointer null, and the next announcement or address probe tries
    // again.
    if (!_unicastSocket)
        _unicastSocket = _bindSendSocket(false);
    if (!_broadcastSocket && _discovering)
        _broadcastSocket = _bindSendSocket(true);
}

QUdpSocket* Discovery::_bindSendSocket(bool broadcast)
{
    // Bound to an ephemeral port without port reuse, so datagrams sent to the announcement port
    // are left to the discovery socket.
    auto bound = bindUdpSocket(0, false, broadcast, this);
    if (!bound) {
        qCWarning(lcTaveloLanDiscovery).noquote()
            << "[Transfer] no sending socket:" << QString::fromStdString(bound.error());
        return nullptr;
    }
    QUdpSocket* socket = bound.value();
    // Nothing is expected on a send socket: anything that arrives is read and dropped.
    connect(socket, &QUdpSocket::readyRead, socket, [socket] {
        // The queue has to be emptied: Qt does not signal readyRead again while a datagram is left
        // unread. Size 0 discards the content.
        while (socket->hasPendingDatagrams())
            (void)socket->receiveDatagram(0);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { _forgetSendSocket(socket); });
    connect(socket, &QIODevice::aboutToClose, this, [this, socket] { _forgetSendSocket(socket); });
    return socket;
}

void Discovery::_forgetSendSocket(QUdpSocket* socket)
{
    // A send to an unreachable address reports an error on some systems; only a closed socket is given up.
    if (socket->state() == QAbstractSocket::BoundState && socket->isOpen())
        return;
    if (_unicastSocket == socket)
        _unicastSocket = nullptr;
    if (_broadcastSocket == socket)
        _broadcastSocket = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
}

// Builds the tagged form that handleDatagram() recognises by "magic" and "type"; a change to these
// keys has to be made in both places.
QByteArray Discovery::discoveryPacket() const
{
    Json j = Json::object();
    j["magic"] = kMagic.toStdString();
    j["type"] = "discovery";
    j["device"] = _context.localDevice().toJson();
    j["timestamp"] = _clock.nowMs();
    return QByteArray::fromStdString(j.dump());
}

void Discovery::sendBroadcast()
{
    // Gathers the addresses known from the table, the address book and the pairings, lets
    // announcementDestinations() choose among them, and sends one packet to each. The early return
    // below emits no announced(), while a round in which every send failed still emits it with 0.
    const DeviceInfo local = _context.localDevice();
    if (!_discoverySocket || !discovery_targets::isUsableAnnounceAddress(local.ipAddress))
        return;
    const QByteArray packet = discoveryPacket();

    discovery_targets::AnnouncementInputs in;
    for (const DeviceInfo& d : _devices)
        in.deviceAddresses.append({d.id, d.ipAddress});
    in.manual = _addresses.manual();
    in.pairedIds = _context.pairedIds();
    in.pairedOnly = _context.pairedOnly();
    in.remembered = _addresses.remembered();
    in.localAddress = local.ipAddress;
    in.directedBroadcast = _localAddress.directedBroadcast();
    if (!in.directedBroadcast)
        in.directedBroadcast = fallbackBroadcast(local.ipAddress);
    const auto destinations = discovery_targets::announcementDestinations(in);

    if (!_unicastSocket || !_broadcastSocket)
        ensureSendSockets();
    int sent = 0;
    auto sendAll = [&](QUdpSocket* socket, const QStringList& addresses) {
        if (!socket)
            return;
        for (const QString& a : addresses) {
            const QHostAddress target(a);
            // Text that is not a literal address gives a null target and is skipped. A result of 0
            // or more means the system took the datagram, not that a peer received it.
            if (!target.isNull() && socket->writeDatagram(packet, target, _timings.peerPort) >= 0)
                ++sent;
        }
    };
    sendAll(_broadcastSocket, destinations.broadcast);
    sendAll(_unicastSocket, destinations.unicast);
    Q_EMIT announced(sent);
}

// --- Heartbeat and scan bursts ---

void Discovery::_startHeartbeat()
{
    // Replacing the timer restarts the interval, so the first beat comes one full interval from
    // now.
    stopTimer(_heartbeatTimer);
    _heartbeatTimer = new QTimer(this);
    connect(_heartbeatTimer, &QTimer::timeout, this, [this] { _heartbeat(); });
    _heartbeatTimer->start(_timings.heartbeat);
}

QCoro::Task<void> Discovery::_heartbeat()
{
    // The object may be destroyed while the coroutine waits. The guarded pointer lives in the
    // coroutine frame, so it can be tested afterwards without touching a member.
    QPointer<Discovery> self(this);
    try {
        if (_context.refreshLocalAddress) {
            auto refreshing = _context.refreshLocalAddress();
            co_await std::move(refreshing);
        }
    } catch (const std::exception&) {
        // a failed refresh keeps the current address
    }
    if (!self)
        co_return;
    // This is where a lost receiving socket is retried after an earlier rebind failed or fell
    // within the cooldown.
    if (_discovering && !_discoverySocket)
        _rebindDiscoverySocket();
    sendBroadcast();
}

void Discovery::startScan(std::optional<std::chrono::milliseconds> duration)
{
    // Clearing all three timers makes a call during a scan restart it with a new duration. By
    // default announcements go out at once and then at 2, 4, up to 14 s, eight in all, before the
    // end timer fires at 15 s.
    stopTimer(_heartbeatTimer);
    stopTimer(_scanTickTimer);
    stopTimer(_scanEndTimer);
    _scanTickTimer = new QTimer(this);
    connect(_scanTickTimer, &QTimer::timeout, this, &Discovery::sendBroadcast);
    _scanTickTimer->start(_timings.scanTick);
    sendBroadcast();
    _scanEndTimer = new QTimer(this);
    _scanEndTimer->setSingleShot(true);
    connect(_scanEndTimer, &QTimer::timeout, this, &Discovery::_onScanComplete);
    _scanEndTimer->start(duration.value_or(_timings.scanDuration));
}

void Discovery::_onScanComplete()
{
    stopTimer(_scanTickTimer);
    stopTimer(_scanEndTimer);
    _startHeartbeat();
}

void Discovery::stopScan()
{
    // Without this test a stop outside a scan would restart the heartbeat interval, or start a
    // heartbeat while discovery is off.
    if (isScanning())
        _onScanComplete();
}

void Discovery::_startReplyBurst()
{
    // A new burst replaces what is left of the previous one, so bursts never overlap.
    for (QTimer* t : std::as_const(_replyBurstTimers)) {
        t->stop();
        t->deleteLater();
    }
    _replyBurstTimers.clear();
    for (int i = 0; i < kReplyBurstSize; ++i) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, [this, t] {
            _replyBurstTimers.removeOne(t);
            t->deleteLater();
            if (_discovering && _discoverySocket)
                sendBroadcast();
        });
        // With the default spacing the five announcements fall at 0, 200, 400, 600 and 800 ms.
        t->start(_timings.replyBurstSpacing * i);
        _replyBurstTimers.append(t);
    }
}

// --- Receiving ---

void Discovery::_onDiscoveryReadable()
{
    QPointer<Discovery> self(this);
    // The object and the socket are tested before each read, because handling a datagram can emit
    // signals whose slots destroy this object or close the socket.
    for (int i = 0; i < kMaxDatagramsPerRead && self && _discoverySocket && _discoverySocket->hasPendingDatagrams();
         ++i) {
        const QNetworkDatagram d = _discoverySocket->receiveDatagram();
        if (d.isValid())
            handleDatagram(d.data(), d.senderAddress());
    }
}

bool Discovery::_isKnownAddress(const QString& address) const
{
    for (const DeviceInfo& d : _devices)
        if (d.ipAddress == address)
            return true;
    return false;
}

// Runs from cheap tests to costly ones: throttle or repeat check, parsing, own-id check, pairing
// check, storing. Datagrams dropped before the store leave the device table and last-seen times as
// they were, except that an exact repeat refreshes its last-seen time.
void Discovery::handleDatagram(const QByteArray& datagram, const QHostAddress& sourceAddress)
{
    const QString source = sourceAddress.toString();
    const qint64 now = _clock.nowMs();
    if (!_isKnownAddress(source)) {
        // The announced id is part of the key, so two devices behind one source address each get
        // their own window.
        QString key = source;
        if (const auto id = discovery_targets::peekAnnouncedDeviceId(datagram))
            key += u'|' + *id;
        const auto last = _throttle.constFind(key);
        // A dropped datagram does not renew the window. With 1000 ms, one taken at 0 blocks one at
        // 900, and one at 1000 passes.
        if (last != _throttle.cend() && now - *last < _timings.throttleMs)
            return;
        if (_throttle.size() >= kMaxThrottleEntries)
            _throttle.removeIf([&](const auto& e) { return now - e.value() >= _timings.throttleMs; });
        // Still full means every entry is recent. Clearing them keeps memory bounded at the price
        // of letting those senders through once more.
        if (_throttle.size() >= kMaxThrottleEntries)
            _throttle.clear();
        _throttle.insert(key, now);
    } else if (const auto last = _lastDatagram.constFind(source);
               last != _lastDatagram.cend() && last->first == datagram && _lastSeen.contains(last->second)) {
        // The same announcement again: only the time it was last heard changes.
        _lastSeen.insert(last->second, now);
        return;
    }

    DeviceInfo device;
    try {
        const Json j = Json::parse(datagram.cbegin(), datagram.cend());
        if (!j.is_object())
            return;
        const auto magic = j.find("magic");
        const auto type = j.find("type");
        // Two forms are accepted: the tagged envelope with the record under "device", and a bare
        // device object with an id and a name. A missing "device" makes at() throw, which drops
        // the datagram below.
        if (magic != j.end() && *magic == kMagic.toStdString() && type != j.end() && *type == "discovery")
            device = DeviceInfo::fromJson(j.at("device"));
        else if (j.contains("id") && j.contains("name"))
            device = DeviceInfo::fromJson(j);
        else
            return;
    } catch (const std::exception&) {
        return; // malformed or foreign traffic is dropped without a word
    }
    const DeviceInfo local = _context.localDevice();
    // Broadcasts come back to the sender, and this device must not list itself.
    if (device.id == local.id)
        return;

    const bool paired = _context.pairedIds().contains(device.id);
    const QString address = discovery_targets::peerAddress(device.ipAddress, source);
    DeviceInfo stored
        = device.copyWith({.status = paired ? DeviceStatus::paired : DeviceStatus::discovered, .ipAddress = address});
    // Anyone can send a datagram with a paired device's id and fingerprint (every announcement carries both): at an
    // address other than the one where the device was last reached, it only adds an address to try. The table
    // keeps the known record until a pinned connection at the new address proves it (addressProven).
    bool keepKnown = false;
    if (paired) {
        const std::optional<DeviceInfo> known = this->device(device.id);
        const QString* remembered = nullptr;
        for (const auto& [id, at] : _addresses.remembered())
            if (id == device.id)
                remembered = &at;
        // The table's address wins over the remembered one, which counts only when the device is
        // not in the table.
        const std::optional<QString> knownAddress
            = known ? std::optional(known->ipAddress) : (remembered ? std::optional(*remembered) : std::nullopt);
        // Say a paired device was last at A and now announces B. B becomes the candidate; a table
        // entry for A stays untouched, and without an entry one is added that still shows A. An
        // announcement from A itself drops the candidate.
        if (knownAddress && *knownAddress != address) {
            _candidates.insert(device.id, stored);
            keepKnown = known.has_value();
            stored = stored.copyWith({.ipAddress = *knownAddress});
        } else {
            _candidates.remove(device.id);
        }
    }
    const bool changed = !keepKnown && _storeDevice(stored);
    // Refreshed even when the known record is kept, so a paired device that announces from
    // elsewhere does not age out.
    _lastSeen.insert(device.id, now);
    // Clearing the whole map only costs one more parse per source, since it serves just to
    // recognise repeats.
    if (_lastDatagram.size() >= kMaxDevices && !_lastDatagram.contains(source))
        _lastDatagram.clear();
    _lastDatagram.insert(source, {datagram, device.id});

    if (changed)
        emitDevices();

    // A running scan already announces often enough. The comparison is strict: after a burst at 0,
    // an announcement at 5000 ms starts none and one at 5001 does.
    if (!isScanning() && (!_lastReplyBurstMs || now - *_lastReplyBurstMs > _timings.replyBurstCooldownMs)) {
        _lastReplyBurstMs = now;
        _startReplyBurst();
    }
}

bool Discovery::_storeDevice(const DeviceInfo& device)
{
    for (DeviceInfo& d : _devices)
        if (d.id == device.id) {
            // Compared before the overwrite, and through JSON, so only fields that toJson() writes
            // can count as a change.
            const bool same = d.toJson() == device.toJson();
            d = device;
            return !same;
        }
    if (_devices.size() >= kMaxDevices)
        _evictOldestUnpaired();
    _devices.append(device);
    return true;
}

void Discovery::_evictOldestUnpaired()
{
    const QStringList paired = _context.pairedIds();
    qsizetype oldest = -1;
    qint64 oldestSeen = 0;
    for (qsizetype i = 0; i < _devices.size(); ++i) {
        const DeviceInfo& d = _devices.at(i);
        if (paired.contains(d.id))
            continue;
        // Entries written by pairing were never heard from: they count as the oldest.
        const qint64 seen = _lastSeen.value(d.id, std::numeric_limits<qint64>::min());
        // The strict comparison keeps the earlier table entry when two are equally old.
        if (oldest < 0 || seen < oldestSeen) {
            oldest = i;
            oldestSeen = seen;
        }
    }
    if (oldest < 0)
        return; // all paired: the table grows with the paired devices only
    _lastSeen.remove(_devices.at(oldest).id);
    _devices.removeAt(oldest);
}

void Discovery::setDeviceStatus(const QString& id, DeviceStatus status)
{
    for (DeviceInfo& d : _devices)
        if (d.id == id) {
            if (d.status == status)
                return;
            d.status = status;
            emitDevices();
            return;
        }
}

std::optional<DeviceInfo> Discovery::device(const QString& id) const
{
    for (const DeviceInfo& d : _devices)
        if (d.id == id)
            return d;
    return std::nullopt;
}

void Discovery::putDevice(const DeviceInfo& device)
{
    _storeDevice(device);
}

std::optional<DeviceInfo> Discovery::candidate(const QString& id) const
{
    const auto it = _candidates.constFind(id);
    return it == _candidates.cend() ? std::nullopt : std::optional(*it);
}

void Discovery::addressProven(const QString& id, const QString& address, quint16 port)
{
    if (!_context.pairedIds().contains(id))
        return;
    // The candidate may have been replaced by a newer announcement while the connection was being
    // made, so it is taken only if both address and port are the proven ones.
    if (const auto it = _candidates.constFind(id);
        it != _candidates.cend() && it->ipAddress == address && it->port == port) {
        _storeDevice(*it);
        _candidates.remove(id);
        emitDevices();
    }
    _addresses.remember(id, address);
}

void Discovery::emitDevices()
{
    const QString localId = _context.localDevice().id;
    // Done before the early return, so a publication already pending leaves the local device out
    // too.
    _devices.removeIf([&](const DeviceInfo& d) { return d.id == localId; });
    if (_publishTimer && _publishTimer->isActive())
        return; // the publication already due carries this change
    const qint64 now = _clock.nowMs();
    const qint64 spacing = _timings.notifySpacing.count();
    const qint64 since = _lastPublishedMs ? now - *_lastPublishedMs : spacing;
    // A negative value means the clock was set back; publishing at once avoids a long wait.
    // Otherwise the rest of the spacing is waited out: published at 1000, changed at 1030, the
    // timer runs 70 ms.
    if (since >= spacing || since < 0) {
        _publishDevices();
        return;
    }
    if (!_publishTimer) {
        _publishTimer = new QTimer(this);
        _publishTimer->setSingleShot(true);
        connect(_publishTimer, &QTimer::timeout, this, &Discovery::_publishDevices);
    }
    _publishTimer->start(std::chrono::milliseconds(spacing - since));
}

void Discovery::_publishDevices()
{
    _lastPublishedMs = _clock.nowMs();
    Q_EMIT devicesChanged(_devices);
}

bool Discovery::admitPairRequest(const QString& address, qint64 nowMs, std::chrono::milliseconds gap)
{
    // A refused request does not move the noted time, so repeated attempts cannot extend the wait.
    // The sweep drops notes older than throttleKeepMs, so a longer gap would not be kept.
    const auto last = _pairRequestTimes.constFind(address);
    if (last != _pairRequestTimes.constEnd() && nowMs - *last < gap.count())
        return false;
    _pairRequestTimes.insert(address, nowMs);
    return true;
}

void Discovery::cleanupStaleDevices()
{
    const qint64 now = _clock.nowMs();
    QStringList stale;
    // Only devices with a last-seen time can age, so entries written through putDevice() alone
    // stay. Whole seconds are compared: with 90, a silence of 90,999 ms is kept and one of 91,000
    // ms is stale. Ids are collected first because removal would invalidate the iterator.
    for (auto it = _lastSeen.cbegin(); it != _lastSeen.cend(); ++it)
        if ((now - it.value()) / 1000 > _timings.staleAfterS)
            stale.append(it.key());
    for (const QString& id : std::as_const(stale)) {
        _lastSeen.remove(id);
        _candidates.remove(id);
        _devices.removeIf([&](const DeviceInfo& d) { return d.id == id; });
    }
    if (_context.onSweep)
        _context.onSweep();
    for (auto* table : {&_pairRequestTimes, &_throttle})
        table->removeIf([&](const auto& e) { return now - e.value() > _timings.throttleKeepMs; });
    if (!stale.isEmpty())
        emitDevices();
}

// --- Finding a device by address ---

QCoro::Task<AddressProbe> Discovery::findDeviceAt(QString text)
{
    QPointer<Discovery> self(this);
    QHostAddress address;
    if (!address.setAddress(text)) {
        // The host lookup blocks, so it runs on a pool thread while the event loop goes on.
        auto resolving = QtConcurrent::run([text] { return QHostInfo::fromName(text); });
        const QHostInfo info = co_await std::move(resolving);
        if (!self)
            co_return AddressProbe{};
        // Reset so that a name without an IPv4 address ends as a null address and returns an empty
        // probe below.
        address = QHostAddress();
        for (const QHostAddress& a : info.addresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a;
                break;
            }
    }
    AddressProbe probe;
    probe.localAddress = _context.localDevice().ipAddress;
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        co_return probe;

    const QString target = address.toString();
    probe.address = target;
    auto lookFor = [this, &target] {
        for (const DeviceInfo& d : _devices)
            if (d.ipAddress == target)
                return std::optional<DeviceInfo>(d);
        return std::optional<DeviceInfo>();
    };
    const qint64 deadline = _clock.nowMs() + _timings.findDeadlineMs;
    // A device already listed at this address is returned without probing or waiting.
    std::optional<DeviceInfo> found = lookFor();
    int probes = 0;
    // Each round waits up to five polls of 200 ms, so the three probes go out about a second apart
    // and later rounds only listen. The deadline is tested between rounds, not between polls.
    while (!found && _clock.nowMs() < deadline) {
        ensureSendSockets();
        // Without a sending socket no probe is counted, so the attempt is made again in the next
        // round.
        if (probes < kMaxProbes && _unicastSocket) {
            (void)_unicastSocket->writeDatagram(discoveryPacket(), address, _timings.peerPort);
            ++probes;
        }
        for (int i = 0; i < kPollsPerProbe && !found; ++i) {
            auto waiting = QCoro::sleepFor(_timings.probePoll);
            co_await std::move(waiting);
            if (!self)
                co_return probe;
            found = lookFor();
        }
    }
    if (found) {
        probe.device = found;
        // Stored as a manual address, which sendBroadcast() hands to the choice of destinations
        // from then on.
        _addresses.setManual(target, found->id);
        _addresses.save();
    }
    const auto& picked = _localAddress.pickedInterface();
    probe.sameSubnet = !picked || discovery_targets::onSameSubnet(*picked, target);
    co_return probe;
}

// --- A device that moved ---

QCoro::Task<std::optional<DeviceInfo>> Discovery::awaitMovedDevice(QString deviceId, DeviceInfo last)
{
    constexpr int kRounds = 3;
    constexpr int kLooksPerRound = 5;
    // An address already announced is worth trying at once. A changed port at the same address
    // counts as a move too.
    if (const std::optional<DeviceInfo> other = candidate(deviceId);
        other && (other->ipAddress != last.ipAddress || other->port != last.port))
        co_return other;
    QPointer<Discovery> self(this);
    for (int round = 0; round < kRounds; ++round) {
        // Tested again each round, since discovery can lose its socket during the waits and no
        // answer could then arrive.
        if (!_discovering || boundPort() == 0)
            co_return std::nullopt;
        sendBroadcast(); // peers answer with their own announcements
        for (int look = 0; look < kLooksPerRound; ++look) {
            auto waiting = QCoro::sleepFor(_timings.movedDevicePoll);
            co_await std::move(waiting);
            if (!self)
                co_return std::nullopt;
            // The table is looked at before the candidate, so a record in the table wins when both
            // differ from the failed one.
            for (const std::optional<DeviceInfo>& now : {device(deviceId), candidate(deviceId)})
                if (now && (now->ipAddress != last.ipAddress || now->port != last.port))
                    co_return now;
        }
    }
    co_return std::nullopt;
}

} // namespace tavelo::lan
