// A discovery datagram as any machine on the network may send it, decoded the way the discovery service does.
#include "services/discovery/discovery_targets.h"
#include "services/records/models.h"

#include <QByteArray>
#include <QHostAddress>

#include <cstdint>

using namespace tavelo::lan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)discovery_targets::peekAnnouncedDeviceId(datagram);
    try {
        const Json j = Json::parse(datagram.cbegin(), datagram.cend());
        if (!j.is_object())
            return 0;
        DeviceInfo device;
        if (j.contains("device"))
            device = DeviceInfo::fromJson(j.at("device"));
        else
            device = DeviceInfo::fromJson(j);
        (void)discovery_targets::peerAddress(device.ipAddress, QHostAddress(QHostAddress::LocalHost).toString());
        (void)DeviceInfo::fromJson(device.toJson());
    } catch (const std::exception&) {
    }
    return 0;
}
