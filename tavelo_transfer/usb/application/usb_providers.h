#pragma once

// The USB side's long-lived objects and its two polls, for the whole run.
//
//   UsbProviders usb;                                   // or UsbProviders({.probe = ..., .timer = ...})
//   QObject::connect(&usb, &UsbProviders::cableDevicesChanged, view, [&] { show(usb.cableDevicesProvider()); });
//   usb.cableDevicesProvider();                          // the first read starts both polls
//
// The USB poll (the probe's listing) and the ADB poll (AdbClient::devices of the run's one client) each start on
// the first read of their provider, or of cableDevicesProvider, which reads both. Each runs at once and then again
// kPollPause after each result, so a slow poll never overlaps itself. Before the first result a poll's value is
// none. With USB features off, each poll's value is one empty list and nothing more runs. The ADB poll writes
// "[usb] " + AdbClient::describe once per process. Neither poll fails: the probe and the client turn every failure
// into an empty answer. Outstanding polls end quietly when the object is destroyed.

#include "usb/domain/cable_device.h"
#include "usb/domain/usb_device_info.h"
#include "usb/platform/adb_client.h"
#include "usb/platform/usb_probe.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::usb {

// The pause between polls. Tests put a timer they fire by hand in its place.
class PollTimer {
public:
    virtual ~PollTimer() = default;
    // Calls `fire` once after `pause`, unless `context` is destroyed first.
    virtual void start(std::chrono::milliseconds pause, QObject* context, std::function<void()> fire) = 0;
};

// PollTimer on Qt's timers.
class QtPollTimer final : public PollTimer {
public:
    void start(std::chrono::milliseconds pause, QObject* context, std::function<void()> fire) override;
};

class UsbProviders : public QObject {
    Q_OBJECT

public:
    // The pause after each poll's result before it runs again.
    static constexpr std::chrono::milliseconds kPollPause{10'000};

    struct Options {
        std::shared_ptr<const UsbProbe> probe; // default: SysfsUsbProbe of /sys/bus/usb/devices
        std::shared_ptr<const AdbClient> adbClient; // default: AdbClient with the native core and the default keys
        std::shared_ptr<PollTimer> timer; // default: QtPollTimer
        bool userEnabled = true; // no setting changes it yet
        std::optional<bool> platformSupported; // default: the platform has a probe (true on Linux)
    };

    explicit UsbProviders(QObject* parent = nullptr);
    explicit UsbProviders(Options options, QObject* parent = nullptr);
    ~UsbProviders() override;

    const UsbProbe& usbProbeProvider() const { return *_probe; }
    bool usbPlatformSupportedProvider() const { return _platformSupported; }
    bool usbUserEnabledProvider() const { return _userEnabled; }
    bool usbFeaturesEnabledProvider() const { return _platformSupported && _userEnabled; }
    // The run's one client; the exit path calls its shutdown.
    const std::shared_ptr<const AdbClient>& adbClientProvider() const { return _adbClient; }

    // The latest listing of each poll (none before its first result); the first read starts the poll.
    std::optional<QList<UsbDeviceInfo>> usbDevicesProvider();
    std::optional<AdbDeviceList> adbDevicesProvider();
    // mergeCableDevices of both polls' latest values, recomputed on every result; empty with USB features off.
    QList<CableDevice> cableDevicesProvider();

Q_SIGNALS:
    void usbDevicesChanged();
    void adbDevicesChanged();
    void cableDevicesChanged();

private:
    void _startUsb();
    void _startAdb();
    void _pollUsb();
    void _pollAdb();
    void _recomputeCables();

    std::shared_ptr<const UsbProbe> _probe;
    std::shared_ptr<const AdbClient> _adbClient;
    std::shared_ptr<PollTimer> _timer;
    bool _userEnabled;
    bool _platformSupported;

    bool _usbStarted = false;
    bool _adbStarted = false;
    std::optional<QList<UsbDeviceInfo>> _usbDevices;
    std::optional<AdbDeviceList> _adbDevices;
    QList<CableDevice> _cableDevices;
};

} // namespace tavelo::usb
