#pragma once

// The USB devices attached to this computer.
//
//   SysfsUsbProbe probe;                       // or SysfsUsbProbe({.root = fixtureFolder})
//   const QList<UsbDeviceInfo> devices = co_await probe.listDevices();
//
// SysfsUsbProbe reads the kernel's device folders under /sys/bus/usb/devices on the thread pool: every entry whose
// name has no ":" (those are interfaces) and is not a root hub "usbN". Each attribute file is the device's own
// report: idVendor and idProduct in hexadecimal (a device lacking either is skipped), manufacturer and product (""
// when absent), serial (absent or empty: none), speed in Mb/s ("1.5", "480", "5000") and version (" 2.10" is BCD
// 0x0210). The list is sorted by entry name. The probe never fails: a missing root, an unreadable tree or a read
// that takes longer than the time limit gives an empty list.

#include "usb/domain/usb_device_info.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <chrono>

namespace tavelo::usb {

class UsbProbe {
public:
    virtual ~UsbProbe() = default;
    virtual QCoro::Task<QList<UsbDeviceInfo>> listDevices() const = 0;
};

class SysfsUsbProbe final : public UsbProbe {
public:
    // How long one listing may take before it counts as failed.
    static constexpr std::chrono::milliseconds kTimeLimit{5000};

    struct Options {
        QString root = QStringLiteral("/sys/bus/usb/devices");
        std::chrono::milliseconds timeLimit = kTimeLimit;
    };

    SysfsUsbProbe()
        : SysfsUsbProbe(Options{})
    {
    }
    explicit SysfsUsbProbe(Options options)
        : _options(std::move(options))
    {
    }

    QCoro::Task<QList<UsbDeviceInfo>> listDevices() const override;

    // The listing itself, blocking on the calling thread.
    static QList<UsbDeviceInfo> readDevices(const QString& root);

private:
    Options _options;
};

} // namespace tavelo::usb
