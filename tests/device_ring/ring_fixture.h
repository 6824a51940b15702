#pragma once

// The ring page's holders over the App's registry of fakes: the real DeviceRingNotifier (as Providers.ring) over
// the recording fake service, whose countdown stands at its first value (an hour per tick) until a test ticks it,
// the view options in the fakes' preferences, the ring's transfers from the real transfer holder, and the
// cable-only phones from real USB polls over a fixed USB listing and a scripted debug bridge (polled once: the pause
// never ends).
//   RingFixture f;  f.publish({device("a", DeviceStatus::paired)});  f.phones({"R5CT"});
#include "../usb/fake_adb_native.h"
#include "app_providers.h"
#include "features/device_ring/cable_ring.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/ring_transfers_holder.h"
#include "features/device_ring/ring_view_options.h"
#include "features/device_ring/ui/device_ring_page.h"
#include "run_task.h"
#include "usb/application/usb_providers.h"

#include <chrono>
#include <memory>

namespace tavelo::ring::test {

class FixedProbe final : public usb::UsbProbe {
public:
    QList<usb::UsbDeviceInfo> answer;
    QCoro::Task<QList<usb::UsbDeviceInfo>> listDevices() const override
    {
        const QList<usb::UsbDeviceInfo> listed = answer;
        co_return listed;
    }
};

class NeverTimer final : public usb::PollTimer {
public:
    void start(std::chrono::milliseconds, QObject*, std::function<void()>) override { }
};

inline lan::DeviceInfo device(const QString& id, lan::DeviceStatus status, const QString& name = {},
    lan::DeviceType type = lan::DeviceType::laptop, lan::DeviceOS os = lan::DeviceOS::linux_)
{
    return lan::DeviceInfo{.id = id,
        .name = name.isEmpty() ? id : name,
        .deviceType = type,
        .os = os,
        .status = status,
        .ipAddress = QStringLiteral("192.168.1.20"),
        .port = 53317};
}

struct RingFixture {
    explicit RingFixture(std::chrono::milliseconds tick = std::chrono::hours(1))
        : ring(app.service, {.scanTick = tick, .localDeviceCheck = std::chrono::hours(1)})
    {
        app.service.local = device(QStringLiteral("me"), lan::DeviceStatus::paired, QStringLiteral("Studio"));
        app.providers.setRing(&ring);
        DeviceRingViews::install({.options = &options, .transfers = &transfers, .cables = &cables});
        tavelo::test::drainEvents();
    }
    ~RingFixture()
    {
        DeviceRingViews::install({});
        app.providers.setRing(nullptr);
    }

    // The service's list of devices, as its discovery event gives it.
    void publish(const QList<lan::DeviceInfo>& devices)
    {
        Q_EMIT app.service.discoveredDevicesChanged(devices);
        tavelo::test::drainEvents();
    }
    // Phones on the cable known to the debug bridge only, ready; read once (the next poll never comes).
    void phones(const QStringList& serials)
    {
        for (const QString& serial : serials)
            native->devices << usb::AdbDeviceRecord{serial, usb::AdbAvailability::ready};
    }

    tavelo::test::AppProviders app;
    DeviceRingNotifier ring;
    RingViewOptionsNotifier options{*app.prefs};
    RingTransfersHolder transfers{app.transfers};
    std::shared_ptr<FixedProbe> probe = std::make_shared<FixedProbe>();
    std::shared_ptr<usb::test::FakeAdbNative> native = std::make_shared<usb::test::FakeAdbNative>();
    usb::UsbProviders usb{usb::UsbProviders::Options{.probe = probe,
        .adbClient = std::make_shared<const usb::AdbClient>(QStringLiteral("/nonexistent-keys"), native),
        .timer = std::make_shared<NeverTimer>()}};
    CableOnlyDevicesHolder cables{usb, ring};
};

} // namespace tavelo::ring::test
