#include "cable_ring.h"

#include "usb/domain/usb_match.h"

#include <QSet>

namespace tavelo::ring {

QString cableBusKey(const usb::UsbDeviceInfo& device)
{
    if (device.serialNumber && !device.serialNumber->isEmpty())
        return QStringLiteral("serial:") + *device.serialNumber;
    return device.usbId();
}

QList<usb::CableDevice> cableOnlyDevices(const QList<usb::UsbDeviceInfo>& usbDevices,
    const QList<usb::CableDevice>& cables, const QList<lan::DeviceInfo>& lanDevices)
{
    if (cables.isEmpty())
        return {};
    QSet<QString> claimed;
    for (const auto& peer : lanDevices) {
        const usb::UsbMatch match = usb::matchUsbDevice(peer, usbDevices);
        if (match.strength == usb::UsbMatchStrength::name && match.device)
            claimed.insert(cableBusKey(*match.device));
    }
    QList<usb::CableDevice> out;
    for (const auto& cable : cables)
        if (!cable.usb || !claimed.contains(cableBusKey(*cable.usb)))
            out << cable;
    return out;
}

} // namespace tavelo::ring
