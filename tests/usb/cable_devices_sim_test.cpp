// The cable list through the whole stack: the sysfs fixture bus for the USB poll, and for the ADB poll the native
// core (linked in) over simulated phones, one per state, with one phone on both.
#include "linked_core.h"
#include "run_task.h"
#include "usb_poll_doubles.h"

#include "adb_device_simulator.h"
#include "simulated_phone.h"
#include "simulated_phones.h"

#include "usb/application/usb_providers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tavelo::usb {
namespace {

namespace ta = tavelo::adb;
using Phone = ta::test::SimulatedPhone;
using tavelo::test::pumpUntil;

class CableDevicesOnSimulatedPhones : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tavelo::test::wireLinkedCore(); }
    void TearDown() override { ta::test::removeSimulatedPhone(); }

    QTemporaryDir keys;
    ta::test::AdbDeviceSimulator ready{{}};
};

TEST_F(CableDevicesOnSimulatedPhones, everyStateInOnePoll)
{
    ta::test::useSimulatedPhones({
        Phone::running("SIMREADY1", ready.port()), // also on the fixture bus as a Pixel 7
        Phone::failing("SIMAUTH", Phone::Failure::unauthorized),
        Phone::failing("SIMBUSY", Phone::Failure::busy),
        Phone::failing("SIMLOCK", Phone::Failure::heldByOs),
        Phone::failing("SIMPERM", Phone::Failure::noPermission),
        Phone::failing("SIMOFF", Phone::Failure::offline),
    });
    auto timer = std::make_shared<test::ManualPollTimer>();
    UsbProviders usb({
        .probe = std::make_shared<const SysfsUsbProbe>(
            SysfsUsbProbe::Options{.root = QStringLiteral(TAVELO_USB_FIXTURES "/sysfs_bus")}),
        .adbClient = std::make_shared<const AdbClient>(keys.path()),
        .timer = timer,
    });
    usb.cableDevicesProvider();
    ASSERT_TRUE(pumpUntil([&] { return usb.usbDevicesProvider() && usb.adbDevicesProvider(); }));

    QStringList seen;
    for (const CableDevice& d : usb.cableDevicesProvider())
        seen << d.id() + QLatin1Char(' ') + enumName(d.state) + QLatin1Char(' ') + d.displayName();
    EXPECT_EQ(seen,
        QStringList({
            "cable:04E8:6860 debuggingOff SAMSUNG Android", // no serial on the bus, unknown to ADB
            "cable:35121FDH2000GS debuggingOff Pixel 8", // on the bus, unknown to ADB
            "cable:SIMAUTH unauthorized SIMAUTH", "cable:SIMBUSY heldByAnotherProgram SIMBUSY",
            "cable:SIMLOCK lockedByOs SIMLOCK", "cable:SIMOFF unreachable SIMOFF",
            "cable:SIMPERM noPermissions SIMPERM",
            "cable:SIMREADY1 ready Pixel 7", // one entry with the ADB state and the USB record
        }));
    EXPECT_EQ(timer->pending.size(), 2u);

    // The ready phone's entry carries its USB details.
    const auto cables = usb.cableDevicesProvider();
    const auto readyPhone = std::find_if(
        cables.begin(), cables.end(), [](const CableDevice& d) { return d.state == CableDeviceState::ready; });
    ASSERT_NE(readyPhone, cables.end());
    ASSERT_TRUE(readyPhone->usb.has_value());
    EXPECT_EQ(readyPhone->usb->linkDescription(), "USB 2.1, 480 Mb/s");
}

} // namespace
} // namespace tavelo::usb
