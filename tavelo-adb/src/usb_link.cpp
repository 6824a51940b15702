/*
 * Finds a phone on the USB bus by serial number and turns its ADB interface into a link that sends
 * and receives bulk transfers. Enumeration takes a snapshot of the attached devices, describes
 * each from its descriptors and sysfs, and leaves the choice to the selection functions, which
 * never touch libusb. Opening then goes in a fixed order: open, claim, find the endpoints, clear
 * their halts, build the link. Both public functions share one libusb context, and libusb error
 * codes are turned into ADB errors here.
 */
#include "usb_link.h"

#include "usb_devices.h"

#include <libusb-1.0/libusb.h>

#include <mutex>

namespace tavelo::adb {

namespace {

constexpr const char* kSysfsDevices = "/sys/bus/usb/devices";

// Codes without a case of their own, such as a timeout or a pipe error, end up as other.
UsbErrorCategory categoryOf(int error)
{
    switch (error) {
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbErrorCategory::disconnected;
    case LIBUSB_ERROR_BUSY:
        return UsbErrorCategory::busy;
    case LIBUSB_ERROR_ACCESS:
        return UsbErrorCategory::permissionDenied;
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbErrorCategory::notFound;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return UsbErrorCategory::unsupported;
    default:
        return UsbErrorCategory::other;
    }
}

// Serves context, enumeration and claim failures; a failed open takes another mapping that also
// looks at the sandbox.
AdbError mapped(int error)
{
    return usbErrorToAdbError(categoryOf(error), libusb_strerror(static_cast<libusb_error>(error)));
}

// The process's USB context, made once and kept until the process ends.
AdbResult<libusb_context*> context()
{
    static std::once_flag once;
    static libusb_context* ctx = nullptr;
    static int initError = 0;
    // Concurrent first callers wait here until the context is ready. A failed init is remembered
    // too: the flag is spent, so each later call returns the same error without trying again.
    std::call_once(once, [] { initError = libusb_init(&ctx); });
    if (initError != 0)
        return mapped(initError);
    return ctx;
}

// The attached devices, released together.
class DeviceList {
public:
    static AdbResult<DeviceList> get()
    {
        auto ctx = context();
        if (!ctx)
            return ctx.error();
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx.value(), &list);
        // A negative count is a libusb error code, and no list was allocated then.
        if (n < 0)
            return mapped(static_cast<int>(n));
        return DeviceList(list, static_cast<std::size_t>(n));
    }
    // The source is left with a null list, so its destructor doesn't free the array a second time.
    DeviceList(DeviceList&& o) noexcept
        : _list(std::exchange(o._list, nullptr))
        , _size(o._size)
    {
    }
    ~DeviceList()
    {
        // The 1 also drops the list's reference on each device, so a pointer taken from the list
        // must not be used after this unless something else holds a reference.
        if (_list)
            libusb_free_device_list(_list, 1);
    }
    std::size_t size() const { return _size; }
    libusb_device* operator[](std::size_t i) const { return _list[i]; }

private:
    DeviceList(libusb_device** list, std::size_t size)
        : _list(list)
        , _size(size)
    {
    }
    libusb_device** _list;
    std::size_t _size;
};

// What enumeration tells about a device without opening it; none when its descriptors cannot be read.
std::optional<UsbDeviceInfo> describe(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    // A device in the unconfigured state has no active configuration and also ends here.
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config)
        return std::nullopt;
    UsbDeviceInfo info;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& iface = config->interface[i];
        // Each alternate setting adds an entry, so an interface with settings 0 and 1 appears
        // twice under the same number.
        for (int a = 0; a < iface.num_altsetting; ++a) {
            const libusb_interface_descriptor& d = iface.altsetting[a];
            info.interfaces.push_back(
                {d.bInterfaceNumber, d.bInterfaceClass, d.bInterfaceSubClass, d.bInterfaceProtocol});
        }
    }
    libusb_free_config_descriptor(config);
    std::uint8_t ports[8];
    // The port path names the sysfs directory: bus 3 with ports 1 and 4 gives 3-1.4. A root hub
    // has depth 0 and an error is negative; both leave the serial absent.
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth > 0)
        info.serial = sysfsSerial(
            kSysfsDevices, libusb_get_bus_number(device), std::vector<std::uint8_t>(ports, ports + depth));
    return info;
}

std::vector<std::optional<UsbDeviceInfo>> describeAll(const DeviceList& list)
{
    std::vector<std::optional<UsbDeviceInfo>> out;
    out.reserve(list.size());
    // An unreadable device still takes a slot, which keeps index i here equal to index i in the
    // list. open_usb_device relies on that to get from the description back to the device.
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(describe(list[i]));
    return out;
}

} // namespace

// Takes over a handle whose interface is already claimed; the destructor gives both back.
UsbLink::UsbLink(libusb_device_handle* handle, int interfaceNumber, BulkEndpoints endpoints)
    : _handle(handle)
    , _interface(interfaceNumber)
    , _endpoints(endpoints)
{
}

UsbLink::~UsbLink()
{
    // The release needs a handle that is still open, so it comes before the close.
    libusb_release_interface(_handle, _interface);
    libusb_close(_handle);
}

AdbStatus UsbLink::sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout)
{
    int sent = 0;
    // libusb takes a non-const buffer for both directions, but an OUT transfer only reads it. A
    // timeout of 0 means no limit to libusb.
    const int rc = libusb_bulk_transfer(_handle, _endpoints.out, const_cast<std::uint8_t*>(data),
        static_cast<int>(size), &sent, static_cast<unsigned>(timeout.count()));
    if (rc == LIBUSB_ERROR_TIMEOUT)
        return AdbError::io(AdbError::IoKind::timedOut, 0, "write timed out");
    if (rc != 0)
        return AdbError::io(AdbError::IoKind::other, 0, libusb_strerror(static_cast<libusb_error>(rc)));
    // libusb can report success although fewer bytes went out, so the count is checked separately.
    if (static_cast<std::size_t>(sent) != size)
        return AdbError::io(AdbError::IoKind::other, 0, "short write");
    return success();
}

AdbStatus UsbLink::receiveTransfer(
    std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds timeout)
{
    int received = 0;
    const int rc = libusb_bulk_transfer(
        _handle, _endpoints.in, out, static_cast<int>(capacity), &received, static_cast<unsigned>(timeout.count()));
    got = static_cast<std::size_t>(received > 0 ? received : 0); // partial data of a timed-out transfer is kept
    if (rc == LIBUSB_ERROR_TIMEOUT)
        return AdbError::io(AdbError::IoKind::timedOut, 0, "read timed out");
    if (rc != 0)
        return AdbError::io(AdbError::IoKind::other, 0, libusb_strerror(static_cast<libusb_error>(rc)));
    return success();
}

AdbResult<std::unique_ptr<AdbLink>> open_usb_device(const std::string& serial)
{
    // The list has to outlive libusb_open, because the device pointer comes from it.
    auto list = DeviceList::get();
    if (!list)
        return list.error();
    const auto devices = describeAll(list.value());
    const auto index = selectDevice(devices, serial);
    if (!index)
        return AdbError::noDevice();
    // Both dereferences rely on selectDevice returning only entries that are present and have an
    // ADB interface.
    const int interfaceNumber = *firstAdbInterface(*devices[*index]);

    libusb_device_handle* handle = nullptr;
    if (const int rc = libusb_open(list.value()[*index], &handle); rc != 0)
        return openErrorToAdbError(categoryOf(rc), runningInSandbox());
    if (const int rc = libusb_claim_interface(handle, interfaceNumber); rc != 0) {
        // Nothing is claimed yet, so closing is enough; the later failures must release first.
        libusb_close(handle);
        return mapped(rc);
    }
    // From here on the link owns the handle and the claim, and gives them back on every path.
    std::vector<UsbEndpointInfo> endpoints;
    libusb_config_descriptor* config = nullptr;
    const libusb_interface_descriptor* setting = nullptr;
    // The descriptions hold no endpoints, so the configuration is read again.
    if (libusb_get_active_config_descriptor(list.value()[*index], &config) == 0 && config) {
        for (int i = 0; i < config->bNumInterfaces && !setting; ++i) {
            const libusb_interface& iface = config->interface[i];
            for (int a = 0; a < iface.num_altsetting; ++a) {
                // No alternate setting is selected in this function, so the endpoints are taken
                // from setting 0, the default one.
                if (iface.altsetting[a].bInterfaceNumber == interfaceNumber
                    && iface.altsetting[a].bAlternateSetting == 0) {
                    setting = &iface.altsetting[a];
                    break;
                }
            }
        }
    }
    if (setting) {
        for (int e = 0; e < setting->bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& ep = setting->endpoint[e];
            // For example, address 0x81 with attributes 0x02 is a bulk IN endpoint.
            endpoints.push_back(
                {ep.bEndpointAddress, (ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK});
        }
    }
    // setting points into config, so after this it may only be compared with null; the endpoints
    // were copied out before.
    if (config)
        libusb_free_config_descriptor(config);
    if (!setting) {
        libusb_release_interface(handle, interfaceNumber);
        libusb_close(handle);
        return AdbError::usb("interface has no descriptor");
    }
    auto bulk = pickBulkEndpoints(endpoints);
    if (!bulk) {
        libusb_release_interface(handle, interfaceNumber);
        libusb_close(handle);
        return bulk.error();
    }
    // Clearing a halt also resets the endpoint's data toggle. The results are ignored, so a
    // failure here doesn't stop the opening.
    libusb_clear_halt(handle, bulk.value().in);
    libusb_clear_halt(handle, bulk.value().out);
    return std::unique_ptr<AdbLink>(std::make_unique<UsbLink>(handle, interfaceNumber, bulk.value()));
}

AdbResult<std::vector<std::string>> list_adb_serials()
{
    auto list = DeviceList::get();
    if (!list)
        return list.error();
    // An attached phone without a readable serial is left out, and an empty list is still a
    // success.
    return adbSerials(describeAll(list.value()));
}

} // namespace tavelo::adb
