#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

namespace tavelo::usb {

// What the App can do with one phone on the cable.
enum class AdbAvailability {
    ready, // connected and authorised
    deviceUnauthorized, // the phone has not yet accepted this computer's key
    noPermissions, // the USB device cannot be opened
    heldByAnotherProgram, // another program holds the phone's ADB interface
    lockedByOs, // the system has claimed the phone (e.g. for photo transfer)
    unreachable, // listed, but does not answer
    deviceNotFound, // not in the poll at all
};

QString enumName(AdbAvailability availability);

// One poll of the phones, their serials grouped by availability, each list in the order of the native list.
struct AdbDeviceList {
    QStringList ready;
    QStringList unauthorized;
    QStringList noPermissions;
    QStringList held;
    QStringList lockedByOs;
    QStringList unreachable;

    // The poll with no phone in it.
    static const AdbDeviceList& empty();

    // The first list holding the serial, in the order of the fields above; deviceNotFound when none does.
    AdbAvailability availabilityOf(const QString& serial) const;

    // "AdbDeviceList(ready: [a, b], unauthorized: [], ...)".
    QString toString() const;

    bool operator==(const AdbDeviceList&) const = default;
};

std::size_t qHash(const AdbDeviceList& list, std::size_t seed = 0) noexcept;

} // namespace tavelo::usb
