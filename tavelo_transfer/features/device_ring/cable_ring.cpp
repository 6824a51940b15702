/*
 * Filters the cable phones down to those that no LAN device stands for, and keeps the result
 * current. Claimed phones and cable records are compared through the same bus key, so both sides
 * must build it with one function. The holder connects to its sources on the first read of value
 * and emits nothing before that.
 */
#include "cable_ring.h"

#include "features/device_ring/device_ring_notifier.h"
#include "usb/application/usb_providers.h"
#include "usb/domain/usb_match.h"

#include <QSet>

namespace tavelo::ring {

QString cableBusKey(const usb::UsbDeviceInfo& device)
{
    // An empty serial counts as none; otherwise such phones would share the key "serial:" and one
    // claim would hide them all.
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

CableOnlyDevicesHolder::CableOnlyDevicesHolder(usb::UsbProviders& usb, DeviceRingNotifier& ring, QObject* parent)
    : QObject(parent)
    , _usb(usb)
    , _ring(ring)
{
}

const QList<usb::CableDevice>& CableOnlyDevicesHolder::value()
{
    if (!_started) {
        _started = true;
        connect(&_usb, &usb::UsbProviders::cableDevicesChanged, this, &CableOnlyDevicesHolder::_recompute);
        connect(&_usb, &usb::UsbProviders::usbDevicesChanged, this, [this] {
            _recompute();
            // Sent after the recompute, so a listener that reads value here gets the list for the
            // new listing.
            Q_EMIT usbDevicesChanged();
        });
        connect(&_ring, &DeviceRingNotifier::stateChanged, this, &CableOnlyDevicesHolder::_recompute);
        _value = cableOnlyDevices(usbDevices(), _usb.cableDevicesProvider(), _ring.state().devices);
    }
    return _value;
}

bool CableOnlyDevicesHolder::usbFeaturesEnabled() const
{
    return _usb.usbFeaturesEnabledProvider();
}

QList<usb::UsbDeviceInfo> CableOnlyDevicesHolder::usbDevices()
{
    return _usb.usbDevicesProvider().value_or(QList<usb::UsbDeviceInfo>());
}

void CableOnlyDevicesHolder::_recompute()
{
    auto next = cableOnlyDevices(usbDevices(), _usb.cableDevicesProvider(), _ring.state().devices);
    // The ring's state changes with every countdown tick, so without this test the views would
    // rebuild each second of a scan.
    if (next == _value)
        return;
    _value = std::move(next);
    Q_EMIT changed();
}

} // namespace tavelo::ring
