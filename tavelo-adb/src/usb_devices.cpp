/*
 * Decides from plain descriptions of USB devices which ones speak ADB, which endpoints to use and
 * what a USB error means to the caller. Selection and listing share one filter, so a serial from
 * adbSerials can be found by selectDevice in the same list. The last two functions look at the
 * system itself, for a sandbox and for a serial in sysfs.
 */
#include "usb_devices.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tavelo::adb {

// All three numbers must match, since class 0xFF just means vendor-specific and other interfaces
// use it too.
bool isAdbInterface(const UsbInterfaceInfo& i)
{
    return i.interfaceClass == 0xFF && i.subclass == 0x42 && i.protocol == 0x01;
}

std::optional<std::uint8_t> firstAdbInterface(const UsbDeviceInfo& device)
{
    for (const auto& i : device.interfaces) {
        if (isAdbInterface(i))
            return i.number;
    }
    return std::nullopt;
}

// The index refers to the list as passed in, empty entries included. If two devices share a
// serial, the first one wins.
std::optional<std::size_t> selectDevice(
    const std::vector<std::optional<UsbDeviceInfo>>& devices, const std::string& serial)
{
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& d = devices[i];
        if (d && d->serial && *d->serial == serial && firstAdbInterface(*d))
            return i;
    }
    return std::nullopt;
}

std::vector<std::string> adbSerials(const std::vector<std::optional<UsbDeviceInfo>>& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices) {
        if (d && d->serial && firstAdbInterface(*d))
            out.push_back(*d->serial);
    }
    return out;
}

AdbResult<BulkEndpoints> pickBulkEndpoints(const std::vector<UsbEndpointInfo>& endpoints)
{
    std::optional<std::uint8_t> in, out;
    for (const auto& e : endpoints) {
        if (!e.bulk)
            continue;
        // The top bit of an endpoint address gives the direction: 0x81 is IN and 0x02 is OUT. The
        // whole address is kept, and if a direction has several bulk endpoints, the last one wins.
        if (e.address & 0x80)
            in = e.address;
        else
            out = e.address;
    }
    if (!in)
        return AdbError::usb("no bulk IN");
    if (!out)
        return AdbError::usb("no bulk OUT");
    return BulkEndpoints{*in, *out};
}

// `text` reaches the caller only for the category `other`; the named errors replace it.
AdbError usbErrorToAdbError(UsbErrorCategory category, const std::string& text)
{
    switch (category) {
    case UsbErrorCategory::disconnected:
    case UsbErrorCategory::notFound:
        return AdbError::noDevice();
    case UsbErrorCategory::busy:
        return AdbError::interfaceBusy();
    case UsbErrorCategory::permissionDenied:
        return AdbError::noPermission();
    case UsbErrorCategory::unsupported:
        return AdbError::driverNotBound();
    case UsbErrorCategory::other:
        break;
    }
    return AdbError::usb(text);
}

// Opening has its own mapping: inside a sandbox a device that is not found is reported as a
// missing permission, and busy, unsupported and other all become heldByOs.
AdbError openErrorToAdbError(UsbErrorCategory category, bool sandboxed)
{
    switch (category) {
    case UsbErrorCategory::notFound:
        return sandboxed ? AdbError::noPermission() : AdbError::noDevice();
    case UsbErrorCategory::permissionDenied:
        return AdbError::noPermission();
    case UsbErrorCategory::disconnected:
        return AdbError::noDevice();
    default:
        return AdbError::heldByOs();
    }
}

bool runningInSandbox()
{
    return std::getenv("FLATPAK_ID") != nullptr || ::access("/.flatpak-info", F_OK) == 0;
}

// Bus 1 with ports 2 and 4 gives the directory name "1-2.4". A missing file gives none, while an
// empty file gives an empty string.
std::optional<std::string> sysfsSerial(const std::string& sysfsRoot, int bus, const std::vector<std::uint8_t>& ports)
{
    if (ports.empty())
        return std::nullopt; // a root hub
    std::string name = std::to_string(bus) + "-";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (i > 0)
            name += ".";
        name += std::to_string(ports[i]);
    }
    std::ifstream file(sysfsRoot + "/" + name + "/serial", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string serial((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // One trailing newline is removed; other white space stays part of the serial.
    if (!serial.empty() && serial.back() == '\n')
        serial.pop_back();
    return serial;
}

} // namespace tavelo::adb
