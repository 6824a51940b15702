#pragma once

#include "adb_link.h"
#include "usb_devices.h"

#include <memory>
#include <string>
#include <vector>

struct libusb_device_handle;

namespace tavelo::adb {

// A phone's claimed ADB interface and its two bulk endpoints, held until the link is dropped (which releases the
// interface and closes the device; no ADB message is sent).
class UsbLink final : public AdbLink {
public:
    UsbLink(libusb_device_handle* handle, int interfaceNumber, BulkEndpoints endpoints);
    ~UsbLink() override;
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

protected:
    AdbStatus sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) override;
    AdbStatus receiveTransfer(
        std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds timeout) override;

private:
    libusb_device_handle* _handle;
    int _interface;
    BulkEndpoints _endpoints;
};

// Opens and claims the ADB interface of the phone with this exact serial number.
AdbResult<std::unique_ptr<AdbLink>> open_usb_device(const std::string& serial);
// The serial numbers of the attached devices with an ADB interface, read without opening any device.
AdbResult<std::vector<std::string>> list_adb_serials();

} // namespace tavelo::adb
