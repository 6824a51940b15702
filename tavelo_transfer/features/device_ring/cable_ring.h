#pragma once

#include "services/records/models.h"
#include "usb/domain/cable_device.h"
#include "usb/domain/usb_device_info.h"

#include <QList>
#include <QObject>
#include <QString>

namespace tavelo::usb {
class UsbProviders;
} // namespace tavelo::usb

namespace tavelo::ring {

class DeviceRingNotifier;

// A cable device's key on the bus: "serial:" + its USB serial number when it has one, else its USB id.
QString cableBusKey(const usb::UsbDeviceInfo& device);

// The cable phones that no LAN device claims, in their order. A LAN device claims a phone only when it matches
// that phone's USB record by name (an operating-system hint does not count); a phone without a USB record (known
// only from the debug bridge) is never claimed.
QList<usb::CableDevice> cableOnlyDevices(const QList<usb::UsbDeviceInfo>& usbDevices,
    const QList<usb::CableDevice>& cables, const QList<lan::DeviceInfo>& lanDevices);

// The cable-only phones kept up to date: recomputed on every change of the cable list, the USB list and the ring's
// state (all of its devices, whatever the view shows). The first read of `value` starts the USB polls; `changed`
// comes only when the list differs.
class CableOnlyDevicesHolder : public QObject {
    Q_OBJECT
public:
    CableOnlyDevicesHolder(usb::UsbProviders& usb, DeviceRingNotifier& ring, QObject* parent = nullptr);

    const QList<usb::CableDevice>& value();
    bool usbFeaturesEnabled() const;
    // The USB devices' latest listing (empty before the first), for the nodes' cable badges.
    QList<usb::UsbDeviceInfo> usbDevices();

Q_SIGNALS:
    void changed();
    // The USB listing changed (the cable badges may follow).
    void usbDevicesChanged();

private:
    void _recompute();

    usb::UsbProviders& _usb;
    DeviceRingNotifier& _ring;
    bool _started = false;
    QList<usb::CableDevice> _value;
};

} // namespace tavelo::ring
