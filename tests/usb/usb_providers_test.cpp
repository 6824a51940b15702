// The two polls and the cable list with a probe, an ADB native side and a pause timer under the test's control.
#include "fake_adb_native.h"
#include "run_task.h"
#include "usb_poll_doubles.h"

#include "usb/application/usb_providers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tavelo::usb {
namespace {

using tavelo::test::drainEvents;
using tavelo::test::pumpUntil;
using namespace std::chrono_literals;

// Drives UsbProviders through its two polls without real devices or real waiting. A first read
// starts a poll, its result is stored and announced by a signal, and the poll then asks the timer
// for a pause; the next round begins when the test fires that pause. The cable list is built from
// whatever both polls have delivered so far. Results arrive through the event loop, so the tests
// pump it until a condition holds, or drain it to show that nothing more happens. The serial given
// to this helper tells the devices apart.
UsbDeviceInfo pixel(const QString& serial)
{
    return UsbDeviceInfo{"Google", "Pixel 8", serial, 0x18D1, 0x4EE7};
}

// The doubles are shared pointers so that the fixture can still inspect them, and release a held
// answer, after the providers that used them are destroyed.
class UsbProvidersTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ScriptedProbe> probe = std::make_shared<test::ScriptedProbe>();
    std::shared_ptr<test::ManualPollTimer> timer = std::make_shared<test::ManualPollTimer>();
    std::shared_ptr<usb::test::FakeAdbNative> native = std::make_shared<usb::test::FakeAdbNative>();

    // Each call makes a new AdbClient over the same native fake, so several providers in one test
    // share the fake, the probe and the timer.
    UsbProviders::Options options(bool enabled = true)
    {
        return {.probe = probe,
            .adbClient = std::make_shared<const AdbClient>(QStringLiteral("/nonexistent-keys"), native),
            .timer = timer,
            .userEnabled = enabled};
    }
};

TEST_F(UsbProvidersTest, pollsStartOnFirstReadAndRunAgainOnlyAfterThePause)
{
    UsbProviders usb(options());
    QSignalSpy usbChanged(&usb, &UsbProviders::usbDevicesChanged);
    drainEvents();
    EXPECT_EQ(probe->calls, 0) << "nothing runs before the first read";

    probe->answer = {pixel("P1")};
    // The first read returns at once with no value and starts the poll. The answer was set before
    // it because the probe reads it while the listing runs.
    EXPECT_EQ(usb.usbDevicesProvider(), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return usbChanged.size() == 1; }));
    EXPECT_EQ(usb.usbDevicesProvider(), QList<UsbDeviceInfo>{pixel("P1")});
    EXPECT_EQ(probe->calls, 1);
    // The pause is requested after the result, and the manual timer just records it, so the ten
    // seconds are checked but not waited for.
    ASSERT_EQ(timer->pending.size(), 1u);
    EXPECT_EQ(timer->pending.front().pause, 10s);

    // Further reads start nothing; the pause does.
    usb.usbDevicesProvider();
    drainEvents();
    EXPECT_EQ(probe->calls, 1);
    probe->answer = {pixel("P1"), pixel("P2")};
    ASSERT_TRUE(timer->fireNext());
    ASSERT_TRUE(pumpUntil([&] { return usbChanged.size() == 2; }));
    EXPECT_EQ(probe->calls, 2);
    EXPECT_EQ(usb.usbDevicesProvider()->size(), 2);
}

TEST_F(UsbProvidersTest, aSlowPollIsNeverOverlappedAndThePauseStartsAfterItsResult)
{
    UsbProviders usb(options());
    // With the gate held, the USB listing starts and then stays unfinished until the release
    // below.
    probe->gate->held = true;
    usb.usbDevicesProvider();
    usb.cableDevicesProvider();
    drainEvents();
    // The cable list reads the USB devices too, but joins the running poll instead of starting a
    // second one.
    EXPECT_EQ(probe->calls, 1);
    EXPECT_TRUE(timer->pending.size() == 1u) << "only the ADB poll's pause: the USB poll has no result yet";

    // Firing every pending pause (the ADB poll's) several times starts no second USB listing.
    for (int i = 0; i < 3; ++i) {
        // Firing takes the one pending pause away, and the ADB poll queues another after its next
        // answer. The loop waits for that, or the next fireNext would find nothing.
        ASSERT_TRUE(timer->fireNext());
        ASSERT_TRUE(pumpUntil([&] { return !timer->pending.empty(); }));
    }
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->mostAtOnce, 1);

    probe->gate->release();
    // The second pause is the USB poll's own, which could not exist before its result came.
    ASSERT_TRUE(pumpUntil([&] { return timer->pending.size() == 2u; }));
    EXPECT_EQ(probe->mostAtOnce, 1);
}

TEST_F(UsbProvidersTest, cableListBeforeAndAfterTheFirstAdbResult)
{
    // The ADB poll is held back by a native side that answers only when the test says so.
    struct HeldNative : usb::test::FakeAdbNative {
        std::shared_ptr<test::Gate> gate = std::make_shared<test::Gate>();
        QCoro::Task<QList<AdbDeviceRecord>> listDevices(QString) override
        {
            // The local copy keeps the gate alive while the coroutine is suspended on its signal.
            const auto g = gate;
            if (g->held)
                co_await qCoro(g.get(), &test::Gate::opened);
            co_return devices;
        }
    };
    auto held = std::make_shared<HeldNative>();
    held->gate->held = true;
    held->devices = {{"P1", AdbAvailability::deviceUnauthorized}};
    auto opts = options();
    opts.adbClient = std::make_shared<const AdbClient>(QStringLiteral("/nonexistent-keys"), held);
    UsbProviders usb(opts);
    QSignalSpy cablesChanged(&usb, &UsbProviders::cableDevicesChanged);

    probe->answer = {pixel("P1"), pixel("P9")};
    // Neither poll has answered yet, so the list is empty and not filled with guesses.
    EXPECT_TRUE(usb.cableDevicesProvider().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return usb.usbDevicesProvider().has_value(); }));
    // USB has answered and ADB has not, so both phones are listed as "checking".
    const auto before = usb.cableDevicesProvider();
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before[0].state, CableDeviceState::checking);
    EXPECT_EQ(before[1].state, CableDeviceState::checking);

    held->gate->release();
    ASSERT_TRUE(pumpUntil([&] { return usb.adbDevicesProvider().has_value(); }));
    const auto after = usb.cableDevicesProvider();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].id(), "cable:P1");
    EXPECT_EQ(after[0].state, CableDeviceState::unauthorized);
    EXPECT_TRUE(after[0].usb.has_value()) << "one entry with both records";
    EXPECT_EQ(after[1].id(), "cable:P9");
    EXPECT_EQ(after[1].state, CableDeviceState::debuggingOff);
    // One change comes from the USB result and one from the ADB result.
    EXPECT_EQ(cablesChanged.size(), 2);
}

TEST_F(UsbProvidersTest, featuresOffGiveOneEmptyValueAndRunNothing)
{
    UsbProviders usb(options(false));
    QSignalSpy usbChanged(&usb, &UsbProviders::usbDevicesChanged);
    QSignalSpy adbChanged(&usb, &UsbProviders::adbDevicesChanged);
    // Both doubles have a device to offer, so the empty values below show that they were not used.
    native->devices = {{"P1", AdbAvailability::ready}};
    probe->answer = {pixel("P1")};

    EXPECT_FALSE(usb.usbFeaturesEnabledProvider());
    EXPECT_TRUE(usb.usbPlatformSupportedProvider());
    // Switched off is a known state: the first read already gives an empty list, where a running
    // poll would give no value.
    EXPECT_EQ(usb.usbDevicesProvider(), QList<UsbDeviceInfo>());
    EXPECT_EQ(usb.adbDevicesProvider(), AdbDeviceList::empty());
    EXPECT_TRUE(usb.cableDevicesProvider().isEmpty());
    drainEvents();
    // Reading again must neither announce the empty value a second time nor start a poll.
    usb.usbDevicesProvider();
    usb.adbDevicesProvider();
    drainEvents();
    EXPECT_EQ(usbChanged.size(), 1);
    EXPECT_EQ(adbChanged.size(), 1);
    EXPECT_EQ(probe->calls, 0);
    EXPECT_TRUE(timer->pending.empty());
}

TEST_F(UsbProvidersTest, aResultArrivingAfterTheProvidersAreGoneIsDropped)
{
    probe->gate->held = true;
    {
        // The inner scope destroys the providers while the listing is suspended. The release then
        // lets it finish with nobody left to take the result; a pending pause would show that the
        // result was still handled.
        UsbProviders usb(options());
        usb.usbDevicesProvider();
        drainEvents();
    }
    probe->gate->release();
    drainEvents();
    EXPECT_TRUE(timer->pending.empty());
}

TEST_F(UsbProvidersTest, theClientIsDescribedOncePerProcess)
{
    // The message handler is a plain function pointer, so its lambda cannot capture and the
    // counter has to be static. It is set to zero separately because a static keeps its value when
    // the test is repeated in one process.
    static int described = 0;
    described = 0;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith(QLatin1String("[usb] adb: native")))
            ++described;
    });
    {
        UsbProviders first(options());
        UsbProviders second(options());
        first.adbDevicesProvider();
        second.adbDevicesProvider();
        ASSERT_TRUE(pumpUntil([&] { return timer->pending.size() == 2u; }));
        timer->fireNext();
        ASSERT_TRUE(pumpUntil([&] { return timer->pending.size() == 2u; }));
    }
    qInstallMessageHandler(previous);
    // At most one, not exactly one: an earlier test in the same process may already have caused
    // the message.
    EXPECT_LE(described, 1);
}

} // namespace
} // namespace tavelo::usb
