// Choosing the phone's ADB interface on fixtures of the USB bus (there is no USB bus here).
#include "usb_devices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::adb {
namespace {

// The last three values are class, subclass and protocol. ADB and fastboot share 0xFF and 0x42, so
// the protocol alone (0x01 against 0x03) tells them apart.
const UsbInterfaceInfo kAdb{1, 0xFF, 0x42, 0x01};
const UsbInterfaceInfo kMtp{0, 0x06, 0x01, 0x01};
const UsbInterfaceInfo kFastboot{0, 0xFF, 0x42, 0x03};

TEST(UsbDevices, SelectionAndListingFollowSerialAndInterface)
{
    // Positions matter here: selectDevice answers with an index into this list, so an entry
    // inserted before "abc123" shifts the expected 4.
    const std::vector<std::optional<UsbDeviceInfo>> bus = {
        std::nullopt, // information unreadable: skipped
        UsbDeviceInfo{std::nullopt, {kMtp, kAdb}}, // ADB but no serial
        UsbDeviceInfo{std::string("KEYBOARD"), {kMtp}}, // no ADB interface
        UsbDeviceInfo{std::string("R58M"), {kFastboot}}, // other protocol
        UsbDeviceInfo{std::string("abc123"), {kMtp, kAdb}},
        UsbDeviceInfo{std::string("abc123"), {kAdb}}, // same serial, later
        UsbDeviceInfo{std::string(""), {kAdb}}, // empty serial is listed as an empty text
    };
    // Duplicates and the empty serial are kept, in bus order; a device without a serial is left
    // out because it could not be chosen by one.
    EXPECT_EQ(adbSerials(bus), (std::vector<std::string>{"abc123", "abc123", ""}));
    // Entries 4 and 5 share the serial, and the earlier one wins.
    EXPECT_EQ(selectDevice(bus, "abc123"), 4u);
    EXPECT_EQ(firstAdbInterface(*bus[4]), 1);
    EXPECT_EQ(selectDevice(bus, "ABC123"), std::nullopt); // compared exactly
    EXPECT_EQ(selectDevice(bus, "KEYBOARD"), std::nullopt);
    // This device has a serial and the right class and subclass, so it is the protocol that rules
    // it out.
    EXPECT_EQ(selectDevice(bus, "R58M"), std::nullopt);
}

TEST(UsbDevices, BulkEndpointsTheLastOfEachDirection)
{
    using E = UsbEndpointInfo;
    // The top bit of an address marks the IN direction. 0x81 and 0x82 are both bulk IN, so the
    // later one is taken; 0x83 comes between them but is not bulk and does not count.
    EXPECT_EQ(
        pickBulkEndpoints({{0x81, true}, {0x01, true}, {0x83, false}, {0x82, true}, {0x02, true}}).value().in, 0x82);
    EXPECT_EQ(pickBulkEndpoints({{0x81, true}, {0x01, true}, {0x02, true}}).value().out, 0x02);
    // IN is checked before OUT, so an empty list reports the missing IN. In the last list 0x81
    // exists but is not bulk, which counts as missing too.
    for (const auto& endpoints :
        {std::vector<E>{{0x01, true}}, std::vector<E>{}, std::vector<E>{{0x81, false}, {0x01, true}}})
        EXPECT_EQ(pickBulkEndpoints(endpoints).error().displayText(), "usb: no bulk IN");
    EXPECT_EQ(pickBulkEndpoints({{0x81, true}}).error().displayText(), "usb: no bulk OUT");
}

TEST(UsbDevices, ErrorMappings)
{
    using C = UsbErrorCategory;
    using K = AdbError::Kind;
    const std::pair<C, K> general[]
        = {{C::disconnected, K::NoDevice}, {C::busy, K::InterfaceBusy}, {C::permissionDenied, K::NoPermission},
            {C::notFound, K::NoDevice}, {C::unsupported, K::DriverNotBound}, {C::other, K::Usb}};
    for (const auto& [category, kind] : general)
        EXPECT_EQ(usbErrorToAdbError(category, "pipe error").kind(), kind);
    EXPECT_EQ(usbErrorToAdbError(C::other, "Pipe error").displayText(), "usb: Pipe error");

    // On opening, the second argument decides what "not found" means: with false the device is
    // gone, with true it is there but may not be opened. A disconnected device stays NoDevice even
    // with true.
    EXPECT_EQ(openErrorToAdbError(C::notFound, false).kind(), K::NoDevice);
    EXPECT_EQ(openErrorToAdbError(C::notFound, true).kind(), K::NoPermission);
    EXPECT_EQ(openErrorToAdbError(C::permissionDenied, false).kind(), K::NoPermission);
    EXPECT_EQ(openErrorToAdbError(C::disconnected, true).kind(), K::NoDevice);
    // Opening maps these differently from the general table, where busy, for example, gives
    // InterfaceBusy.
    for (C c : {C::busy, C::unsupported, C::other})
        EXPECT_EQ(openErrorToAdbError(c, false).kind(), K::HeldByOs);
}

TEST(UsbDevices, SerialFromSysfsWithoutOpeningTheDevice)
{
    QTemporaryDir root;
    // The folder name is the bus number, a dash and the port path joined by dots: bus 3 with ports
    // {1, 4} gives "3-1.4".
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("3-1.4")));
    QFile serial(root.filePath(QStringLiteral("3-1.4/serial")));
    ASSERT_TRUE(serial.open(QIODevice::WriteOnly));
    serial.write("0123456789ABCDEF\n");
    // Closing flushes the text to disk before sysfsSerial reads it.
    serial.close();
    const std::string r = root.path().toStdString();
    // The line break that ends the file is not part of the serial.
    EXPECT_EQ(sysfsSerial(r, 3, {1, 4}), "0123456789ABCDEF");
    EXPECT_EQ(sysfsSerial(r, 3, {1, 5}), std::nullopt); // no serial file: the device has none
    EXPECT_EQ(sysfsSerial(r, 3, {}), std::nullopt); // a root hub
}

} // namespace
} // namespace tavelo::adb
