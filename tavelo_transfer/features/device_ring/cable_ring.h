#pragma once

#include "services/models.h"
#include "usb/domain/cable_device.h"
#include "usb/domain/usb_device_info.h"

#include <QList>
#include <QString>

namespace tavelo::ring {

// A cable device's key on the bus: "serial:" + its USB serial number when it has one, else its USB id.
QString cableBusKey(const usb::UsbDeviceInfo& device);

// The cable phones that no LAN device claims, in their order. A LAN device claims a phone only when it matches
// that phone's USB record by name (an operating-system hint does not count); a phone without a USB record (known
// only from the debug bridge) is never claimed.
QList<usb::CableDevice> cableOnlyDevices(const QList<usb::UsbDeviceInfo>& usbDevices,
    const QList<usb::CableDevice>& cables, const QList<lan::DeviceInfo>& lanDevices);

} // namespace tavelo::ring
