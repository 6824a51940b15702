/*
 * Derives the display texts of a USB device from its raw numbers. The version and the speed are
 * worked out independently and each may be absent; linkDescription joins whichever exist. Nothing
 * is cached, so the texts follow the fields' current values.
 */
#include "usb_device_info.h"

#include <QStringList>

namespace tavelo::usb {

namespace {

QString hex4(qint64 value)
{
    // Padding only widens: 5 becomes "0005", and a value of more than four digits keeps them all.
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// value / divisor rounded half away from zero, for positive values.
qint64 roundedDiv(qint64 value, qint64 divisor)
{
    return (value + divisor / 2) / divisor;
}

} // namespace

QString UsbDeviceInfo::usbId() const
{
    return hex4(vendorId) + QLatin1Char(':') + hex4(productId);
}

std::optional<QString> UsbDeviceInfo::usbVersionDescription() const
{
    if (!bcdUsb || *bcdUsb <= 0)
        return std::nullopt;
    const qint64 bcd = *bcdUsb;
    // The high byte holds two decimal digits, followed by one each for minor and sub-minor: 0x0210
    // gives 2, 1 and 0, and 0x0201 gives "USB 2.0.1".
    const qint64 major = ((bcd >> 12) & 0xF) * 10 + ((bcd >> 8) & 0xF);
    if (major == 0)
        return std::nullopt;
    const qint64 minor = (bcd >> 4) & 0xF;
    const qint64 subMinor = bcd & 0xF;
    QString text = QStringLiteral("USB %1.%2").arg(major).arg(minor);
    if (subMinor != 0)
        text += QLatin1Char('.') + QString::number(subMinor);
    return text;
}

std::optional<QString> UsbDeviceInfo::linkSpeedDescription() const
{
    if (!linkSpeed || *linkSpeed <= 0)
        return std::nullopt;
    const qint64 speed = *linkSpeed;
    // Below 1 Gb/s the number is whole: 1,500,000 gives (1,500,000 + 500,000) / 1,000,000 = 2, so
    // "2 Mb/s".
    if (speed < 1'000'000)
        return QString::number(roundedDiv(speed, 1'000)) + QStringLiteral(" kb/s");
    if (speed < 1'000'000'000)
        return QString::number(roundedDiv(speed, 1'000'000)) + QStringLiteral(" Mb/s");
    // Exact multiples drop the decimal: "10 Gb/s", but "1.5 Gb/s".
    if (speed % 1'000'000'000 == 0)
        return QString::number(speed / 1'000'000'000) + QStringLiteral(" Gb/s");
    return QString::number(double(speed) / 1e9, 'f', 1) + QStringLiteral(" Gb/s");
}

std::optional<QString> UsbDeviceInfo::linkDescription() const
{
    QStringList parts;
    if (const auto version = usbVersionDescription())
        parts << *version;
    if (const auto speed = linkSpeedDescription())
        parts << *speed;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

QString UsbDeviceInfo::toString() const
{
    // One arg call with all four texts substitutes in a single pass, so a "%1" inside a device's
    // name stays as it is.
    return QStringLiteral("UsbDeviceInfo(%1, %2, %3, %4)")
        .arg(usbId(), vendorName, productName, serialNumber.value_or(QStringLiteral("null")));
}

} // namespace tavelo::usb
