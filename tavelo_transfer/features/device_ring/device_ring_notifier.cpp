/*
 * Holds the device ring's state and turns service signals, timer ticks and user actions into
 * replacements of it. Every change goes through _update, which swaps the state and then emits
 * stateChanged. The work starts in a queued _init, which connects the service's signals and starts
 * the local device check. The coroutines may resume after the notifier has been destroyed, so they
 * test a guarded pointer before touching members again.
 */
#include "device_ring_notifier.h"

#include "platform/record_changes.h"
#include "services/transfer_service.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace tavelo::ring {

namespace {

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Only these three fields decide whether the periodic check publishes a new record; a difference
// elsewhere in the record does not.
bool sameAddress(const lan::DeviceInfo& a, const lan::DeviceInfo& b)
{
    return a.ipAddress == b.ipAddress && a.port == b.port && a.name == b.name;
}

} // namespace

DeviceRingState DeviceRingState::copyWith(const Changes& c) const
{
    DeviceRingState next = *this;
    applyChange(next.devices, c.devices);
    applyChange(next.selectedDevice, c.selectedDevice, c.clearSelectedDevice);
    applyChange(next.isListening, c.isListening);
    applyChange(next.isScanning, c.isScanning);
    applyChange(next.scanSecondsRemaining, c.scanSecondsRemaining);
    applyChange(next.localDevice, c.localDevice);
    applyChange(next.errorMessage, c.errorMessage, c.clearError);
    return next;
}

DeviceRingNotifier::DeviceRingNotifier(lan::TransferService& service, Options options, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _options(options)
{
    _scanTimer.setInterval(_options.scanTick);
    _localDeviceTimer.setInterval(_options.localDeviceCheck);
    connect(&_scanTimer, &QTimer::timeout, this, &DeviceRingNotifier::_scanTick);
    connect(&_localDeviceTimer, &QTimer::timeout, this, &DeviceRingNotifier::_checkLocalDevice);
    // The first state stands before any change: the rest starts once the event loop runs.
    QMetaObject::invokeMethod(this, &DeviceRingNotifier::_init, Qt::QueuedConnection);
}

DeviceRingNotifier::~DeviceRingNotifier()
{
    _scanTimer.stop();
    _localDeviceTimer.stop();
    disconnect(&_service, nullptr, this, nullptr);
    _remoteAcceptedCallbacks.clear();
}

// Emits even when the changes leave every field as it was, so callers that run on a timer compare
// first. Directly connected listeners run inside this call.
void DeviceRingNotifier::_update(const DeviceRingState::Changes& changes)
{
    _state = _state.copyWith(changes);
    Q_EMIT stateChanged();
}

void DeviceRingNotifier::_init()
{
    try {
        const lan::DeviceInfo local = _service.localDevice();
        _update({.isListening = _service.isDiscovering(), .localDevice = local});
    } catch (const std::exception&) {
        // Not initialised yet: the five-second check picks the record up.
    }
    // Outside the try, so the check runs even when the first read threw.
    _localDeviceTimer.start();
    connect(&_service, &lan::TransferService::discoveredDevicesChanged, this, &DeviceRingNotifier::_onDevices);
    connect(&_service, &lan::TransferService::initiatorRemoteAccepted, this, &DeviceRingNotifier::_onRemoteAccepted);
}

void DeviceRingNotifier::_onDevices(const QList<lan::DeviceInfo>& devices)
{
    // List and selection go into one update, so listeners don't see the new list beside the old
    // selection. A selected device that is still listed takes its fresh record; one that has left
    // is deselected.
    DeviceRingState::Changes changes{.devices = devices};
    if (_state.selectedDevice) {
        const auto it = std::find(devices.cbegin(), devices.cend(), *_state.selectedDevice);
        if (it != devices.cend())
            changes.selectedDevice = *it;
        else
            changes.clearSelectedDevice = true;
    }
    _update(changes);
}

void DeviceRingNotifier::_onRemoteAccepted(const QString& deviceId)
{
    // Taken out before the call, so it runs at most once, and a callback that registers again for
    // the same device keeps its new registration. Without a registration the result is an empty
    // function, which the test below skips.
    const auto callback = _remoteAcceptedCallbacks.take(deviceId);
    _callbackTokens.remove(deviceId);
    if (callback)
        callback();
}

void DeviceRingNotifier::_checkLocalDevice()
{
    try {
        const lan::DeviceInfo& local = _service.localDevice();
        // Without the comparison each check would emit stateChanged, with nothing new to show.
        if (!_state.localDevice || !sameAddress(*_state.localDevice, local))
            _update({.localDevice = local});
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

QCoro::Task<void> DeviceRingNotifier::startDiscovery()
{
    QPointer<DeviceRingNotifier> self(this);
    try {
        // Inside the try because localDevice throws while the service has no record; discovery is
        // then not attempted and the error is shown.
        _update({.localDevice = _service.localDevice(), .clearError = true});
        co_await _service.startDiscovery();
        if (!self)
            co_return;
        // The service returns normally even when no discovery socket could be bound.
        if (!_service.isDiscovering())
            throw std::runtime_error("no discovery socket could be opened");
        _update({.isListening = true});
        _startScanCountdown();
    } catch (const std::exception& e) {
        // The exception can arrive after the notifier's end; there is then no state left to write
        // it to.
        if (self)
            _update(
                {.isListening = false, .errorMessage = QStringLiteral("Failed to start discovery: ") + describe(e)});
    }
}

QCoro::Task<void> DeviceRingNotifier::startScan()
{
    // Stopped before the attempt, so that a failed start leaves no old countdown ticking. Nothing
    // is awaited in this method, so the scan has started or failed by the time the caller gets the
    // task.
    _scanTimer.stop();
    try {
        _service.startScan(std::chrono::seconds(kScanSeconds));
    } catch (const std::exception& e) {
        _update({.isScanning = false,
            .scanSecondsRemaining = 0,
            .errorMessage = QStringLiteral("Failed to start scan: ") + describe(e)});
        co_return;
    }
    _startScanCountdown();
    co_return;
}

void DeviceRingNotifier::_startScanCountdown()
{
    _scanTimer.stop();
    // The full count is published before the timer starts, so the first tick, one interval later,
    // takes 15 to 14.
    _update({.isScanning = true, .scanSecondsRemaining = kScanSeconds, .clearError = true});
    _scanTimer.start();
}

void DeviceRingNotifier::_scanTick()
{
    // At 2 the tick publishes 1 and goes on; at 1 it computes 0, stops the timer and ends the scan
    // in the same update. A countdown from 15 thus ends on its fifteenth tick.
    const int remaining = _state.scanSecondsRemaining - 1;
    if (remaining > 0) {
        _update({.scanSecondsRemaining = remaining});
        return;
    }
    _scanTimer.stop();
    _update({.isScanning = false, .scanSecondsRemaining = 0});
}

void DeviceRingNotifier::stopScan()
{
    _scanTimer.stop();
    _service.stopScan();
    _update({.isScanning = false, .scanSecondsRemaining = 0});
}

void DeviceRingNotifier::selectDevice(const std::optional<lan::DeviceInfo>& device)
{
    // An empty selectedDevice in the changes means "leave it", so clearing needs its own flag.
    if (device)
        _update({.selectedDevice = device});
    else
        _update({.clearSelectedDevice = true});
}

QCoro::Task<std::optional<QString>> DeviceRingNotifier::removePairedDevice(QString deviceId)
{
    QPointer<DeviceRingNotifier> self(this);
    std::optional<QString> failure;
    try {
        co_await _service.removePairedDevice(deviceId);
        // Checked after the wait, since the user may have selected another device meanwhile. The
        // removed device can stay in the list, so _onDevices alone would not deselect it.
        if (self && _state.selectedDevice && _state.selectedDevice->id == deviceId)
            _update({.clearSelectedDevice = true});
    } catch (const std::exception& e) {
        // Built before the guard is tested, because the caller gets the text even when the
        // notifier is gone.
        failure = QStringLiteral("Remove failed: ") + describe(e);
        if (self)
            _update({.errorMessage = *failure});
    }
    co_return failure;
}

QCoro::Task<QString> DeviceRingNotifier::sendFilesToDevice(QString deviceId, QStringList paths)
{
    QPointer<DeviceRingNotifier> self(this);
    _update({.clearError = true});
    try {
        QString id = co_await _service.sendFiles(std::move(deviceId), std::move(paths));
        // No guard is needed on success, as no member is touched after the wait.
        co_return id;
    } catch (const std::exception& e) {
        if (self)
            _update({.errorMessage = QStringLiteral("Send failed: ") + describe(e)});
        // Outside the guard, so the caller learns of the failure even if the notifier no longer
        // exists.
        throw;
    }
}

void DeviceRingNotifier::refreshLocalDevice()
{
    try {
        _update({.localDevice = _service.localDevice()});
    } catch (const std::exception&) {
        // Not initialised yet: nothing to show.
    }
}

QCoro::Task<QString> DeviceRingNotifier::pairDevice(QString deviceId)
{
    QPointer<DeviceRingNotifier> self(this);
    _update({.clearError = true});
    try {
        auto pairing = _service.pairDevice(std::move(deviceId));
        QString code = co_await std::move(pairing);
        co_return code;
    } catch (const std::exception& e) {
        if (self)
            _update({.errorMessage = QStringLiteral("Pairing failed: ") + describe(e)});
        throw;
    }
}

QCoro::Task<void> DeviceRingNotifier::confirmInitiatorPairing(QString deviceId)
{
    // Nothing is caught here or in cancelInitiatorPairing: a failure goes to whoever awaits the
    // task and leaves errorMessage alone.
    auto confirming = _service.confirmInitiatorPairing(std::move(deviceId));
    co_await std::move(confirming);
}

QCoro::Task<void> DeviceRingNotifier::cancelInitiatorPairing(QString deviceId)
{
    auto cancelling = _service.cancelInitiatorPairing(std::move(deviceId));
    co_await std::move(cancelling);
}

std::optional<QString> DeviceRingNotifier::pendingPairFingerprint(const QString& deviceId) const
{
    return _service.pendingPairFingerprint(deviceId);
}

std::function<void()> DeviceRingNotifier::registerRemoteAcceptedCallback(
    const QString& deviceId, std::function<void()> callback)
{
    // Tokens start at 1, while a missing entry reads as 0, so unregistering after the callback has
    // run matches nothing. If a device is registered twice, with tokens 1 and 2, the first
    // returned function finds 2 and leaves the newer callback in place.
    const quint64 token = ++_nextCallbackToken;
    _remoteAcceptedCallbacks.insert(deviceId, std::move(callback));
    _callbackTokens.insert(deviceId, token);
    QPointer<DeviceRingNotifier> self(this);
    return [self, deviceId, token] {
        // Only the registration it came from: a later one for the same device stays.
        if (self && self->_callbackTokens.value(deviceId) == token) {
            self->_remoteAcceptedCallbacks.remove(deviceId);
            self->_callbackTokens.remove(deviceId);
        }
    };
}

} // namespace tavelo::ring
