// The USB probe over sysfs fixture folders, its time limit, and the registry listing parser over fixture texts.
#include "run_task.h"

#include "usb/platform/ioreg_parser.h"
#include "usb/platform/usb_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;

// Runs the sysfs probe over folder trees and the ioreg parser over texts, so no real USB device is
// needed. One tree and one listing are fixtures stored with the tests; the broken and the hanging
// trees are built in temporary folders. runTask turns the probe's asynchronous listing into a
// plain list, while the parser is called directly. Both sides end in UsbDeviceInfo records, so
// much is compared through toString and the derived link texts.
const QString kFixtures = QStringLiteral(TAVELO_USB_FIXTURES);

// Gives an empty string when the file cannot be opened, so a caller must check for that before
// trusting a result drawn from the text.
QString readFixture(const QString& name)
{
    QFile f(kFixtures + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(SysfsUsbProbe, readsDevicesAndSkipsInterfacesRootHubsAndDevicesWithoutIds)
{
    const QList<UsbDeviceInfo> devices
        = runTask(SysfsUsbProbe({.root = kFixtures + QStringLiteral("/sysfs_bus")}).listDevices());
    QStringList seen;
    for (const UsbDeviceInfo& d : devices)
        seen << d.toString();
    // Entry order: 1-1 (external hub), 1-1.1, 1-1.2, 1-1.3, 1-2 (keyboard); 1-3 lacks idVendor, usb1 is a root hub.
    EXPECT_EQ(seen,
        QStringList({
            "UsbDeviceInfo(05E3:0610, , USB2.0 Hub, null)",
            "UsbDeviceInfo(18D1:4EE7, Google, Pixel 8, 35121FDH2000GS)",
            "UsbDeviceInfo(04E8:6860, SAMSUNG, SAMSUNG_Android, null)",
            "UsbDeviceInfo(18D1:4EE7, Google, Pixel 7, SIMREADY1)",
            "UsbDeviceInfo(046D:C31C, Logitech, USB Keyboard, null)",
        }));
    // The indexes below are read without a bounds check, so the test has to stop here if the count
    // is wrong.
    ASSERT_EQ(devices.size(), 5);
    // Sysfs gives the speed in megabits per second and the record holds bits per second, so 480
    // becomes 480'000'000. The slowest device needs the fraction: 1.5 becomes 1'500'000, which is
    // rounded to 2 Mb/s just in the text.
    const struct {
        qsizetype index;
        qint64 speed;
        qint64 bcd;
        const char* link;
    } links[] = {
        {0, 480'000'000, 0x0210, "USB 2.1, 480 Mb/s"},
        {2, 5'000'000'000, 0x0320, "USB 3.2, 5 Gb/s"},
        {4, 1'500'000, 0x0110, "USB 1.1, 2 Mb/s"},
    };
    for (const auto& l : links) {
        EXPECT_EQ(devices[l.index].linkSpeed, l.speed) << l.index;
        EXPECT_EQ(devices[l.index].bcdUsb, l.bcd) << l.index;
        EXPECT_EQ(devices[l.index].linkDescription(), QString::fromLatin1(l.link)) << l.index;
    }
}

TEST(SysfsUsbProbe, missingOrBrokenAttributesGiveNothingRatherThanGarbage)
{
    QTemporaryDir root;
    // Creates the parent folders first, since QFile does not. The file is closed when the lambda
    // returns, so the content is on disk before the probe reads it.
    const auto write = [&](const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(root.filePath(path)).path());
        QFile f(root.filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write("2-1/idVendor", "zz12\n"); // not hexadecimal: skipped
    write("2-1/idProduct", "0001\n");
    // This device has valid ids, and its speed, version and serial are each unusable in a
    // different way. It must still be listed, with those fields missing: just a bad id costs a
    // device its place.
    write("2-2/idVendor", "18d1\n");
    write("2-2/idProduct", "4ee7\n");
    write("2-2/speed", "unknown\n");
    write("2-2/version", "2.1.0\n");
    write("2-2/serial", "  \n");
    const auto devices = runTask(SysfsUsbProbe({.root = root.path()}).listDevices());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].usbId(), "18D1:4EE7");
    EXPECT_EQ(devices[0].serialNumber, std::nullopt);
    EXPECT_EQ(devices[0].linkSpeed, std::nullopt);
    EXPECT_EQ(devices[0].bcdUsb, std::nullopt);
    // An absent manufacturer file gives an empty name, not a missing value, because the name is a
    // plain string and the serial is an optional.
    EXPECT_EQ(devices[0].vendorName, "");

    // A root folder that does not exist means no devices and is not an error.
    EXPECT_TRUE(runTask(SysfsUsbProbe({.root = root.filePath("missing")}).listDevices()).isEmpty());
}

// A listing that hangs (here: a named pipe nobody writes to) gives an empty list at the time limit.
TEST(SysfsUsbProbe, aListingPastTheTimeLimitGivesAnEmptyList)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("3-1"));
    // Opening a named pipe for reading blocks until some process opens it for writing, which makes
    // this attribute hang the way an unresponsive device could.
    const QByteArray fifo = root.filePath("3-1/idVendor").toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    QFile product(root.filePath("3-1/idProduct"));
    ASSERT_TRUE(product.open(QIODevice::WriteOnly));
    product.write("0001\n");
    product.close();

    // The short limit keeps the test fast; the listing itself would not end without a writer.
    const auto devices
        = runTask(SysfsUsbProbe({.root = root.path(), .timeLimit = std::chrono::milliseconds(50)}).listDevices());
    EXPECT_TRUE(devices.isEmpty());
    // Let the stuck reader go: open the pipe for writing and close it, so its read ends.
    const int writer = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
}

TEST(IoregParser, topLevelPropertiesOfEachHostDevice)
{
    // The same expectations run with both line endings, since a carriage return left at the end of
    // a line would spoil numbers and closing quotes.
    for (const bool crlf : {false, true}) {
        QString text = readFixture(QStringLiteral("ioreg_usb.txt"));
        // An unreadable fixture would otherwise look like a parser that finds no devices.
        ASSERT_FALSE(text.isEmpty());
        if (crlf)
            text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        const auto devices = ioreg_parser::parseIoregUsbDevices(text);
        ASSERT_EQ(devices.size(), 2) << "the node without idVendor is skipped";

        // The first "idVendor" wins; the child interface's serial and name are ignored.
        const UsbDeviceInfo& pixel = devices[0];
        EXPECT_EQ(pixel.toString(), "UsbDeviceInfo(18D1:4EE7, Google, Pixel 8, 35121FDH2000GS)");
        EXPECT_EQ(pixel.linkSpeed, 480'000'000);
        EXPECT_EQ(pixel.bcdUsb, 0x0210);

        // Hexadecimal values; a blank quoted vendor name and an empty serial count as missing.
        const UsbDeviceInfo& samsung = devices[1];
        EXPECT_EQ(samsung.toString(), "UsbDeviceInfo(04E8:6860, , SAMSUNG_Android, null)");
        EXPECT_EQ(samsung.linkDescription(), "USB 3.2, 5 Gb/s");
    }
}

TEST(IoregParser, nodeBodies)
{
    using ioreg_parser::_parseNode;
    EXPECT_EQ(_parseNode({}), std::nullopt);
    EXPECT_EQ(_parseNode({"  | {", "  | }"}), std::nullopt);
    // A missing vendorId in a row means that the whole node must be refused. "18d1" without the 0x
    // prefix is such a case: it is not a decimal number and is not guessed to be hexadecimal. A
    // lone quote has no partner to be removed with, so it stays. Trimming comes after the quotes
    // are removed, which turns " AB 12 " into AB 12.
    const struct {
        const char* what;
        QStringList body;
        std::optional<QString> serial;
        std::optional<qint64> vendorId;
    } cases[] = {
        {"decimal", {R"(  "idVendor" = 6353)", R"(  "idProduct" = 1)"}, std::nullopt, 6353},
        {"hex", {R"(  "idVendor" = 0x18d1)", R"(  "idProduct" = 0X1)"}, std::nullopt, 0x18D1},
        {"not an integer", {R"(  "idVendor" = 18d1)", R"(  "idProduct" = 1)"}, std::nullopt, std::nullopt},
        {"a lone quote is kept", {R"(  "idVendor" = 1)", R"(  "idProduct" = 1)", R"(  "USB Serial Number" = ")"}, "\"",
            1},
        {"quotes removed then trimmed",
            {R"(  "idVendor" = 1)", R"(  "idProduct" = 1)", R"(  "USB Serial Number" = " AB 12 ")"}, "AB 12", 1},
    };
    for (const auto& c : cases) {
        const auto d = _parseNode(c.body);
        EXPECT_EQ(d.has_value(), c.vendorId.has_value()) << c.what;
        if (d) {
            EXPECT_EQ(d->vendorId, *c.vendorId) << c.what;
            EXPECT_EQ(d->serialNumber, c.serial) << c.what;
        }
    }
}

} // namespace
} // namespace tavelo::usb
