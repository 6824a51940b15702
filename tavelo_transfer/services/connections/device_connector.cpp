/*
 * Opens outgoing connections through one SecureConnector, which exists only after start(). Both
 * connect calls fetch it through _started(). Connecting to a device looks up its address, tries
 * it, and after a socket error waits for discovery to report a new place before a single retry. A
 * pin-checked success is reported through the proven port.
 */
#include "device_connector.h"

#include "services/records/errors.h"
#include "tavelo_lan_connections_log.h"

namespace tavelo::lan {

DeviceConnector::DeviceConnector(Ports ports, QString notStartedText)
    : _ports(std::move(ports))
    , _notStarted(std::move(notStartedText))
{
}

DeviceConnector::~DeviceConnector() = default;

void DeviceConnector::start(IdentityService& identity, std::function<bool(const QString&)> isPaired)
{
    // Calling start() again destroys the former connector and puts a new one in its place.
    _connector = std::make_unique<SecureConnector>(identity, std::move(isPaired));
}

SecureConnector& DeviceConnector::_started() const
{
    if (!_connector)
        throw StateError(_notStarted);
    return *_connector;
}

QCoro::Task<std::unique_ptr<PeerConnection>> DeviceConnector::connectTo(
    QString host, quint16 port, std::chrono::milliseconds timeLimit, SecureConnector::Options options)
{
    // _started() throws inside the coroutine, so a StateError reaches the caller when the task is
    // awaited, not from the call itself.
    auto connecting = _started().secureConnect(host, port, timeLimit, options);
    auto connection = co_await std::move(connecting);
    co_return connection;
}

QCoro::Task<std::unique_ptr<PeerConnection>> DeviceConnector::connectToDevice(
    QString deviceId, std::chrono::milliseconds timeLimit, bool anonymous, bool pinCheck)
{
    SecureConnector& connector = _started();
    // An unset lookup is treated as an unknown device, since calling an empty std::function would
    // throw std::bad_function_call.
    const std::optional<DeviceInfo> device = _ports.lookup ? _ports.lookup(deviceId) : std::nullopt;
    if (!device)
        throw TransferException(QStringLiteral("Device not found"));
    const SecureConnector::Options options{anonymous, pinCheck ? std::optional<QString>(deviceId) : std::nullopt};
    const AwaitMoved awaitMoved = _ports.awaitMoved;

    // Without the pin check this stays empty, so a peer whose certificate was not compared never
    // counts as proof of an address.
    const Proven proven = pinCheck ? _ports.proven : Proven{};
    std::optional<SocketError> firstError;
    try {
        auto first = connector.secureConnect(device->ipAddress, quint16(device->port), timeLimit, options);
        auto connection = co_await std::move(first);
        if (proven)
            proven(deviceId, device->ipAddress, quint16(device->port));
        co_return connection;
    } catch (const SocketError& e) {
        // Kept for later because co_await is not allowed in a catch handler. Exceptions of other
        // types skip the retry and go straight to the caller.
        firstError = e;
    }
    std::optional<DeviceInfo> moved;
    if (awaitMoved) {
        auto waiting = awaitMoved(deviceId, *device);
        moved = co_await std::move(waiting);
    }
    // With no new place, or no awaitMoved at all, the caller gets the first attempt's error.
    if (!moved)
        throw *firstError;
    qCInfo(lcTaveloLanConnections).noquote() << QStringLiteral("[Transfer] %1 moved from %2:%3 to %4:%5: retrying")
                                                    .arg(deviceId, device->ipAddress)
                                                    .arg(device->port)
                                                    .arg(moved->ipAddress)
                                                    .arg(moved->port);
    // The retry is given the full timeLimit again: with 5 s, the two attempts may take 10 s plus
    // the wait between them. Its own error reaches the caller unchanged.
    auto second = connector.secureConnect(moved->ipAddress, quint16(moved->port), timeLimit, options);
    auto connection = co_await std::move(second);
    if (proven)
        proven(deviceId, moved->ipAddress, quint16(moved->port));
    co_return connection;
}

PeerConnector DeviceConnector::peerConnector()
{
    // The lambdas hold `this`, not the connector, so they also work when start() is called after
    // they were handed out.
    return PeerConnector{
        .connectTo = [this](QString host, quint16 port, std::chrono::milliseconds limit,
                         SecureConnector::Options options) { return connectTo(host, port, limit, options); },
        .connectToDevice = [this](QString id, std::chrono::milliseconds limit, bool anonymous,
                               bool pinCheck) { return connectToDevice(id, limit, anonymous, pinCheck); },
    };
}

} // namespace tavelo::lan
