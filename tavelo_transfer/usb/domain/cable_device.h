#pragma once

// The phones on the cable: the USB probe's devices and the ADB poll's serials joined into one list.
//
//   const auto cables = mergeCableDevices(true, poll, probe.devices);
//   for (const CableDevice& phone : cables)
//       qDebug() << phone.id() << phone.displayName() << enumName(phone.state);
//
// A phone whose USB serial number equals its ADB serial appears once, with both records. USB devices that do not
// look like a phone and that ADB does not list (keyboards, hubs, disks) never become cable devices.

#include "usb/domain/adb_availability.h"
#include "usb/domain/usb_device_info.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace tavelo::usb {

// What can be done with a phone on the cable. The order is fixed: screens and tables index by it.
enum class CableDeviceState {
    ready,
    unauthorized,
    checking, // looks like a phone; no ADB poll result exists yet
    debuggingOff, // looks like a phone; the ADB poll does not list it
    noPermissions,
    heldByAnotherProgram,
    lockedByOs,
    unreachable,
};

QString enumName(CableDeviceState state);

struct CableDevice {
    std::optional<QString> serial; // the ADB serial
    std::optional<UsbDeviceInfo> usb; // the USB probe's record
    CableDeviceState state = CableDeviceState::checking;

    // "cable:" + the ADB serial, else the USB serial number; usbId when the chosen text is absent or empty.
    QString id() const;
    // The tidied product name, else the tidied vendor name, else the ADB serial, else usbId. Tidying turns "_"
    // into blanks, collapses white space and trims.
    QString displayName() const;

    // Equal by id and state only.
    bool operator==(const CableDevice& other) const { return id() == other.id() && state == other.state; }
};

std::size_t qHash(const CableDevice& device, std::size_t seed = 0) noexcept;

// Whether a USB device looks like an Android phone: "android" in its names, or a phone maker's vendor id together
// with a phone word in its names.
bool isLikelyAndroidPhone(const UsbDeviceInfo& device);

// The cable devices of one moment, sorted by id. `hasAdbResult` tells whether any ADB poll has answered yet; `poll`
// is its answer (empty lists while there is none).
QList<CableDevice> mergeCableDevices(bool hasAdbResult, const AdbDeviceList& poll, const QList<UsbDeviceInfo>& usb);

} // namespace tavelo::usb
