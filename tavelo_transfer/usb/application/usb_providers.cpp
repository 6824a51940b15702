/*
 * Polls USB and ADB in two independent loops and merges their latest values into one cable list.
 * The first read of a value starts its loop; each result is stored, merged, announced by signal,
 * and only then followed by the timer that starts the next round. The started flags, values and
 * merged list are plain members without locks, so reads belong on the object's own thread.
 */
#include "usb_providers.h"

#include "tavelo_usb_application_log.h"

#include <QTimer>

#include <atomic>

namespace tavelo::usb {

namespace {

// "[usb] " + the client's description, once per process however many providers exist.
void describeOnce(const AdbClient& client)
{
    static std::atomic<bool> written{false};
    // exchange() returns the old value, so exactly one caller sees false, even with several
    // threads.
    if (!written.exchange(true))
        qCDebug(lcTaveloUsbApplication).noquote() << "[usb]" << client.describe();
}

} // namespace

void QtPollTimer::start(std::chrono::milliseconds pause, QObject* context, std::function<void()> fire)
{
    QTimer::singleShot(pause, context, std::move(fire));
}

UsbProviders::UsbProviders(QObject* parent)
    : UsbProviders(Options{}, parent)
{
}

// A null pointer in the options selects the default object, so the three members are never null
// afterwards.
UsbProviders::UsbProviders(Options options, QObject* parent)
    : QObject(parent)
    , _probe(options.probe ? std::move(options.probe) : std::make_shared<const SysfsUsbProbe>())
    , _adbClient(options.adbClient ? std::move(options.adbClient) : std::make_shared<const AdbClient>())
    , _timer(options.timer ? std::move(options.timer) : std::make_shared<QtPollTimer>())
    , _userEnabled(options.userEnabled)
    , _platformSupported(options.platformSupported.value_or(true))
{
}

UsbProviders::~UsbProviders() = default;

std::optional<QList<UsbDeviceInfo>> UsbProviders::usbDevicesProvider()
{
    // With USB features on, the first read returns none, as the poll is only queued here; the
    // value follows with usbDevicesChanged.
    _startUsb();
    return _usbDevices;
}

std::optional<AdbDeviceList> UsbProviders::adbDevicesProvider()
{
    _startAdb();
    return _adbDevices;
}

QList<CableDevice> UsbProviders::cableDevicesProvider()
{
    _startUsb();
    _startAdb();
    return _cableDevices;
}

void UsbProviders::_startUsb()
{
    if (_usbStarted)
        return;
    _usbStarted = true;
    if (!usbFeaturesEnabledProvider()) {
        _usbDevices = QList<UsbDeviceInfo>();
        // The value is set at once but the signal is queued, so a reader is not notified in the
        // middle of its own read.
        QMetaObject::invokeMethod(this, &UsbProviders::usbDevicesChanged, Qt::QueuedConnection);
        return;
    }
    // Started from the event loop, so that no result is delivered inside the read that started the poll.
    QMetaObject::invokeMethod(this, &UsbProviders::_pollUsb, Qt::QueuedConnection);
}

void UsbProviders::_startAdb()
{
    if (_adbStarted)
        return;
    _adbStarted = true;
    if (!usbFeaturesEnabledProvider()) {
        _adbDevices = AdbDeviceList::empty();
        QMetaObject::invokeMethod(this, &UsbProviders::adbDevicesChanged, Qt::QueuedConnection);
        return;
    }
    // Placed after the feature check, so nothing is logged while USB features are off.
    describeOnce(*_adbClient);
    QMetaObject::invokeMethod(this, &UsbProviders::_pollAdb, Qt::QueuedConnection);
}

void UsbProviders::_pollUsb()
{
    // `this` is the context of the callback, which is dropped if the object is destroyed before
    // the listing arrives.
    QCoro::connect(_probe->listDevices(), this, [this](QList<UsbDeviceInfo> devices) {
        _usbDevices = std::move(devices);
        // The cable list is rebuilt first, so handlers of either signal read a list that already
        // includes this result.
        _recomputeCables();
        Q_EMIT usbDevicesChanged();
        _timer->start(kPollPause, this, [this] { _pollUsb(); });
    });
}

void UsbProviders::_pollAdb()
{
    QCoro::connect(_adbClient->devices(), this, [this](AdbDeviceList poll) {
        _adbDevices = std::move(poll);
        _recomputeCables();
        Q_EMIT adbDevicesChanged();
        // Started after the signals, so the pause begins once directly connected handlers have
        // returned.
        _timer->start(kPollPause, this, [this] { _pollAdb(); });
    });
}

void UsbProviders::_recomputeCables()
{
    // The first argument tells "ADB has not answered yet" apart from "ADB answered with no
    // devices", which would otherwise both look like an empty list.
    _cableDevices = mergeCableDevices(_adbDevices.has_value(), _adbDevices.value_or(AdbDeviceList::empty()),
        _usbDevices.value_or(QList<UsbDeviceInfo>()));
    // Sent after every result of either poll, even when the merged list is unchanged.
    Q_EMIT cableDevicesChanged();
}

} // namespace tavelo::usb
