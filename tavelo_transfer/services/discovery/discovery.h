#pragma once

#include "platform/clock.h"
#include "services/discovery/address_probe.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QUdpSocket;

namespace tavelo::lan {

class LocalAddressLookup;
class PeerAddressBook;

// Durations and ports of discovery; tests shorten them.
struct DiscoveryTimings {
    quint16 port = 53418; // where announcements are received
    quint16 peerPort = 53418; // where announcements are sent
    std::chrono::milliseconds heartbeat{30'000};
    std::chrono::milliseconds sweep{30'000};
    std::chrono::milliseconds scanTick{2'000};
    std::chrono::milliseconds scanDuration{15'000};
    std::chrono::milliseconds replyBurstSpacing{200};
    std::chrono::milliseconds probePoll{200};
    std::chrono::milliseconds movedDevicePoll{160};
    qint64 findDeadlineMs = 5'000;
    qint64 replyBurstCooldownMs = 5'000;
    qint64 staleAfterS = 90;
    qint64 throttleMs = 1'000;
    qint64 throttleKeepMs = 600'000;
    qint64 rebindCooldownMs = 5'000;
    // Shortest time between two publications of the devices table; changes in between are published together.
    std::chrono::milliseconds notifySpacing{100};
};

// What discovery needs of the rest of the engine.
struct DiscoveryContext {
    std::function<DeviceInfo()> localDevice;
    std::function<bool()> pairedOnly;
    std::function<QStringList()> pairedIds;
    // The fingerprint pinned for a paired device, or nothing.
    std::function<std::optional<QString>(const QString& deviceId)> pinnedFingerprint;
    // The heartbeat's address refresh; announces by itself when the address changed.
    std::function<QCoro::Task<void>()> refreshLocalAddress;
    // Runs on every stale-device sweep (the nonce cache is pruned there).
    std::function<void()> onSweep;
};

// UDP discovery: announces the local device to the network's broadcast addresses and to every known peer address,
// keeps the table of devices heard from, answers new peers with a short burst, and ages silent ones out.
//
// Anyone on the network can send datagrams, as many and with as many ids as they like: the tables below are bounded
// (paired devices are never evicted; the unpaired entry heard from longest ago goes first), a datagram repeated
// from a known address is not parsed again, and the devices table is published at most once per notifySpacing.
class Discovery final : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray kMagic = QByteArrayLiteral("TAVELO_TRANSFER_V1");
    // Devices in the table.
    static constexpr int kMaxDevices = 256;
    // Entries of the announcement throttle; past it, entries outside the throttle window are dropped, then all.
    static constexpr int kMaxThrottleEntries = 1024;
    // Datagrams read in one turn of the event loop.
    static constexpr int kMaxDatagramsPerRead = 64;

    Discovery(DiscoveryContext context, PeerAddressBook& addresses, const LocalAddressLookup& localAddress,
        const Clock& clock, DiscoveryTimings timings = {}, QObject* parent = nullptr);
    ~Discovery() override;

    // Binds the discovery socket (port reuse; an ephemeral port when that fails), starts heartbeat and sweep,
    // binds the send sockets and runs a scan burst. Never fails; does nothing while discovery runs.
    QCoro::Task<void> startDiscovery();
    bool isDiscovering() const { return _discovering; }
    // The port the discovery socket is bound to, 0 without one.
    quint16 boundPort() const;

    // A burst of announcements every scan tick for `duration`, in place of the heartbeat.
    void startScan(std::optional<std::chrono::milliseconds> duration = std::nullopt);
    void stopScan();
    bool isScanning() const { return _scanEndTimer != nullptr; }

    // One announcement to every destination; nothing without a discovery socket or a usable local address.
    void sendBroadcast();
    // The announcement datagram of the current local device.
    QByteArray discoveryPacket() const;
    // Binds the missing send sockets while discovery runs.
    void ensureSendSockets();
    // Publishes a fresh copy of the devices table.
    void emitDevices();

    // Handles one received datagram (the receive socket's listener).
    void handleDatagram(const QByteArray& datagram, const QHostAddress& source);
    // Removes devices not heard from for longer than the stale window and prunes the throttle tables.
    void cleanupStaleDevices();
    // Probes a typed address or host name for a device (up to 3 announcements, about 5 s).
    QCoro::Task<AddressProbe> findDeviceAt(QString text);
    // After a failed connection to `last`: the device's record once the table shows it at another address or
    // port, or the paired device's address to try (see candidate(); at once when there is one). Three rounds of one
    // announcement then five looks a poll apart (about 2.4 s in all); nothing at once while discovery is stopped or has
    // no socket, nothing when the device does not show up elsewhere.
    QCoro::Task<std::optional<DeviceInfo>> awaitMovedDevice(QString deviceId, DeviceInfo last);

    // The devices table, in table order. Pairing writes entries too (without a last-seen time).
    QList<DeviceInfo> devices() const { return _devices; }
    std::optional<DeviceInfo> device(const QString& id) const;
    void putDevice(const DeviceInfo& device);
    // Where a paired device announced itself away from the address in the table: an address to try, not yet
    // proven.
    std::optional<DeviceInfo> candidate(const QString& id) const;
    // A connection whose certificate is the one pinned for the paired device reached it at this address and port:
    // the table takes the address (when it was the one to try) and so does the remembered address. Nothing for an
    // unpaired device.
    void addressProven(const QString& id, const QString& address, quint16 port);
    // Sets a device's status in the table (pairing and unpairing) and publishes the table; nothing when it is absent.
    void setDeviceStatus(const QString& id, DeviceStatus status);
    // Notes a pair request from the address at `nowMs` unless the last one noted from there came less than `gap`
    // before; false: too soon (nothing noted). The notes are pruned by the sweep.
    bool admitPairRequest(const QString& address, qint64 nowMs, std::chrono::milliseconds gap);
    // Peer address -> time of its last pair request that passed.
    const QHash<QString, qint64>& pairRequestTimes() const { return _pairRequestTimes; }
    qsizetype throttleEntries() const { return _throttle.size(); }

Q_SIGNALS:
    void devicesChanged(const QList<tavelo::lan::DeviceInfo>& devices);
    // After each announcement, with the number of datagrams it sent.
    void announced(int datagrams);

private:
    // Binds the discovery socket and starts everything; throws when the bind fails.
    void _start(quint16 port);
    void _adoptDiscoverySocket(QUdpSocket* socket);
    void _onDiscoveryReadable();
    void _onDiscoverySocketClosed(QUdpSocket* socket);
    void _rebindDiscoverySocket();
    QUdpSocket* _bindSendSocket(bool broadcast);
    void _forgetSendSocket(QUdpSocket* socket);
    void _startHeartbeat();
    QCoro::Task<void> _heartbeat();
    void _onScanComplete();
    void _startReplyBurst();
    // Stores or replaces the device; false when an equal record was there already.
    bool _storeDevice(const DeviceInfo& device);
    void _evictOldestUnpaired();
    void _publishDevices();
    bool _isKnownAddress(const QString& address) const;

    DiscoveryContext _context;
    PeerAddressBook& _addresses;
    const LocalAddressLookup& _localAddress;
    const Clock& _clock;
    DiscoveryTimings _timings;

    bool _discovering = false;
    bool _starting = false;
    QPointer<QUdpSocket> _discoverySocket;
    QPointer<QUdpSocket> _unicastSocket;
    QPointer<QUdpSocket> _broadcastSocket;
    QTimer* _heartbeatTimer = nullptr;
    QTimer* _sweepTimer = nullptr;
    QTimer* _scanTickTimer = nullptr;
    QTimer* _scanEndTimer = nullptr;
    QList<QTimer*> _replyBurstTimers;
    std::optional<qint64> _lastReplyBurstMs;
    bool _rebindInProgress = false;
    std::optional<qint64> _lastRebindAttemptMs;

    QList<DeviceInfo> _devices;
    // Paired devices' announced records at addresses not yet proven (see candidate()).
    QHash<QString, DeviceInfo> _candidates;
    QHash<QString, qint64> _lastSeen;
    QHash<QString, qint64> _throttle;
    QHash<QString, qint64> _pairRequestTimes;
    // Per source address: the last datagram taken from it and the id it announced.
    QHash<QString, std::pair<QByteArray, QString>> _lastDatagram;
    std::optional<qint64> _lastPublishedMs;
    QTimer* _publishTimer = nullptr;
};

} // namespace tavelo::lan
