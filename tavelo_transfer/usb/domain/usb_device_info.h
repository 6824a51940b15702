#pragma once

// One device on this computer's USB bus, as the USB probe reports it, with the texts the screens derive from it.
//
//   UsbDeviceInfo pixel{.vendorName = "Google", .productName = "Pixel 8", .vendorId = 0x18D1, .productId = 0x4EE7,
//                       .linkSpeed = 480'000'000, .bcdUsb = 0x0210};
//   pixel.usbId();            // "18D1:4EE7"
//   pixel.linkDescription();  // "USB 2.1, 480 Mb/s"

#include <QList>
#include <QString>

#include <optional>

namespace tavelo::usb {

struct UsbDeviceInfo {
    QString vendorName; // empty when the device does not report one
    QString productName; // empty when the device does not report one
    std::optional<QString> serialNumber;
    qint64 vendorId = 0;
    qint64 productId = 0;
    std::optional<qint64> linkSpeed; // bits per second
    std::optional<qint64> bcdUsb; // the USB version in BCD digits (0x0210 is USB 2.1)

    // Vendor and product id as upper-case hexadecimal of at least 4 digits, joined by ":" ("18D1:4EE7").
    QString usbId() const;
    // "USB 2.1", "USB 2.0.1"; none when the version is absent, not positive or has major version 0.
    std::optional<QString> usbVersionDescription() const;
    // "12 Mb/s", "1.5 Gb/s", "10 Gb/s", rounded half away from zero; none when the speed is absent or not positive.
    std::optional<QString> linkSpeedDescription() const;
    // The version and speed descriptions that exist, joined by ", "; none when neither exists.
    std::optional<QString> linkDescription() const;
    // "UsbDeviceInfo(18D1:4EE7, Google, Pixel 8, <serial or null>)".
    QString toString() const;

    bool operator==(const UsbDeviceInfo&) const = default;
};

} // namespace tavelo::usb
