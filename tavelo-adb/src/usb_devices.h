#pragma once

// Choosing a phone's ADB interface among the attached USB devices. The choice works on plain descriptions of the
// devices, so it is the same for the bus and for test fixtures.

#include "adb_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::adb {

struct UsbInterfaceInfo {
    std::uint8_t number = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;
};

struct UsbDeviceInfo {
    std::optional<std::string> serial; // absent when the device has none
    std::vector<UsbInterfaceInfo> interfaces;
};

struct UsbEndpointInfo {
    std::uint8_t address = 0; // bit 7 set: IN
    bool bulk = false;
};

struct BulkEndpoints {
    std::uint8_t in;
    std::uint8_t out;
};

// The error categories of the USB host library.
enum class UsbErrorCategory { disconnected, busy, permissionDenied, notFound, unsupported, other };

// Class 0xFF, subclass 0x42, protocol 0x01.
bool isAdbInterface(const UsbInterfaceInfo& i);
// The number of the first ADB interface of a device, if it has one.
std::optional<std::uint8_t> firstAdbInterface(const UsbDeviceInfo& device);
// The first device, in order, whose serial equals `serial` exactly and that has an ADB interface. Devices whose
// information could not be read are absent entries.
std::optional<std::size_t> selectDevice(
    const std::vector<std::optional<UsbDeviceInfo>>& devices, const std::string& serial);
// The serial numbers of the devices with an ADB interface and a serial number, in order.
std::vector<std::string> adbSerials(const std::vector<std::optional<UsbDeviceInfo>>& devices);
// The last bulk IN and the last bulk OUT endpoint; "no bulk IN" / "no bulk OUT" when one is missing.
AdbResult<BulkEndpoints> pickBulkEndpoints(const std::vector<UsbEndpointInfo>& endpoints);

// The general mapping of USB host library failures (enumeration, claiming, endpoints).
AdbError usbErrorToAdbError(UsbErrorCategory category, const std::string& text);
// The mapping of a failure to open the device.
AdbError openErrorToAdbError(UsbErrorCategory category, bool sandboxed);
// Inside a Flatpak sandbox: FLATPAK_ID is set (even empty) or /.flatpak-info exists.
bool runningInSandbox();

// The serial number the kernel read from the device, from <sysfsRoot>/<bus>-<port>.<port>.../serial, without
// opening the device; none when the device has no serial number.
std::optional<std::string> sysfsSerial(const std::string& sysfsRoot, int bus, const std::vector<std::uint8_t>& ports);

} // namespace tavelo::adb
