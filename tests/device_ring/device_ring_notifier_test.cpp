// The ring's state holder over the recording fake service, with a countdown of milliseconds: discovery and its
// countdown, scans, the selection across list updates, the local-device check, failures as texts, the acceptance
// callbacks, and nothing after disposal.
#include "fake_transfer_service.h"
#include "features/device_ring/device_ring_notifier.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavelo::ring {
namespace {

using namespace std::chrono_literals;
using lan::DeviceStatus;
using test::drainEvents;
using test::pumpUntil;
using test::runTask;

// Drives a DeviceRingNotifier over a FakeTransferService and checks the state it publishes, the
// calls the service records and the texts kept for failures. The fixture owns the service and
// make() builds a holder over it, so whatever the holder must find at its start is arranged before
// make(). Each stateChanged bumps `changes` and, once a scan has begun, adds to `seconds`, which
// the countdown tests compare as a sequence. Failures are armed by call name in service.failures,
// tasks are finished with runTask, and results that hang on a timer are awaited with pumpUntil.
lan::DeviceInfo lanDevice(const QString& id, DeviceStatus status = DeviceStatus::discovered,
    const QString& address = QStringLiteral("192.168.1.20"))
{
    return lan::DeviceInfo{.id = id, .name = id, .status = status, .ipAddress = address, .port = 53317};
}

class DeviceRingNotifierTest : public ::testing::Test {
protected:
    // Set before any holder exists, so that make() finds a local device; a test that wants none
    // resets it before calling make().
    DeviceRingNotifierTest() { service.local = lanDevice(QStringLiteral("me"), DeviceStatus::paired, "10.0.0.1"); }

    // A holder whose countdown ticks every millisecond and whose local check does not run by itself.
    std::unique_ptr<DeviceRingNotifier> make(DeviceRingNotifier::Options options = {1ms, 1h})
    {
        auto ring = std::make_unique<DeviceRingNotifier>(service, options);
        // Connected before the drain, so changes made during the start are counted too; that is
        // why tests compare `changes` with a value taken earlier and not with zero. The raw
        // pointer stays valid when the unique_ptr moves to the caller, and the connection ends
        // with the ring, its sender.
        QObject::connect(ring.get(), &DeviceRingNotifier::stateChanged, [this, r = ring.get()] {
            // The second condition lets the last value in: when the countdown ends, isScanning is
            // already false, but the list holds 15 to 1, so the closing 0 is added as well.
            if (r->state().isScanning || !seconds.isEmpty())
                seconds << r->state().scanSecondsRemaining;
            ++changes;
        });
        drainEvents(); // _init
        return ring;
    }

    test::FakeTransferService service;
    QList<int> seconds; // scanSecondsRemaining at each change once a countdown began
    int changes = 0;
};

TEST_F(DeviceRingNotifierTest, DiscoveryListensAndCountsDownFromFifteen)
{
    auto ring = make();
    EXPECT_EQ(ring->state().localDevice->ipAddress, "10.0.0.1");
    EXPECT_FALSE(ring->state().isListening);
    runTask(ring->startDiscovery());
    EXPECT_TRUE(ring->state().isListening);
    EXPECT_TRUE(ring->state().isScanning);
    ASSERT_TRUE(pumpUntil([&] { return !ring->state().isScanning; }));
    // Every change during the countdown adds an entry, so a change that left the seconds as they
    // were would show up as a repeated number.
    const QList<int> expected{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(seconds, expected);
    EXPECT_FALSE(ring->isCountingDown());
    EXPECT_TRUE(ring->state().isListening);

    // Opening the page again, with discovery already running: a fresh countdown all the same.
    seconds.clear();
    runTask(ring->startDiscovery());
    EXPECT_EQ(ring->state().scanSecondsRemaining, 15);
    // The second start reaches the service again, although the state already read isListening.
    EXPECT_EQ(service.transferCallLines("startDiscovery").size(), 2);
}

TEST_F(DeviceRingNotifierTest, DiscoveryFailuresReadNotListening)
{
    struct Case {
        const char* name;
        std::function<void(test::FakeTransferService&)> arrange;
        QString message;
    };
    // The texts share one prefix; what follows tells a failed bind, which needs no armed failure,
    // from an error text passed through as it came.
    const QList<Case> cases{
        {"no socket bound", [](auto& s) { s.discoveryBinds = false; },
            "Failed to start discovery: no discovery socket could be opened"},
        {"service throws", [](auto& s) { s.failures.insert("startDiscovery", "Bad state"); },
            "Failed to start discovery: Bad state"},
        {"no local device", [](auto& s) { s.local.reset(); },
            "Failed to start discovery: Bad state: NativeTransferService.initialize() not called"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own service, since a failed bind or a removed local device would
        // otherwise carry over into the next one.
        test::FakeTransferService fresh;
        // Set before arrange runs, so the last case can take it away again.
        fresh.local = lanDevice("me");
        c.arrange(fresh);
        // With an hour per tick no countdown can run out during the test: isCountingDown being
        // false means that none was left running.
        DeviceRingNotifier ring(fresh, {1h, 1h});
        drainEvents();
        runTask(ring.startDiscovery());
        EXPECT_FALSE(ring.state().isListening);
        EXPECT_FALSE(ring.state().isScanning);
        EXPECT_FALSE(ring.isCountingDown());
        EXPECT_EQ(ring.state().errorMessage, c.message);
    }
}

TEST_F(DeviceRingNotifierTest, ScanRestartsTheCountdownAndStopKeepsListening)
{
    auto ring = make({1h, 1h}); // ticks only when the test says so
    runTask(ring->startDiscovery());
    runTask(ring->startScan());
    EXPECT_EQ(ring->state().scanSecondsRemaining, 15);
    EXPECT_TRUE(ring->isCountingDown());
    // 15000 is the countdown's 15 seconds in milliseconds. The earlier startDiscovery is not in
    // this list; the tests read it through transferCallLines.
    EXPECT_EQ(service.calls, QStringList{"startScan 15000"});

    ring->stopScan();
    EXPECT_FALSE(ring->state().isScanning);
    EXPECT_EQ(ring->state().scanSecondsRemaining, 0);
    EXPECT_FALSE(ring->isCountingDown());
    EXPECT_TRUE(ring->state().isListening);
    EXPECT_EQ(service.calls.last(), "stopScan");

    service.failures.insert("startScan", "socket closed");
    runTask(ring->startScan());
    EXPECT_FALSE(ring->state().isScanning);
    EXPECT_FALSE(ring->isCountingDown());
    EXPECT_EQ(ring->state().errorMessage, "Failed to start scan: socket closed");
    // A countdown that starts clears the old error.
    service.failures.clear();
    runTask(ring->startScan());
    EXPECT_FALSE(ring->state().errorMessage);
}

TEST_F(DeviceRingNotifierTest, ScanDuringACountdownStartsAgainAtFifteen)
{
    auto ring = make();
    runTask(ring->startDiscovery());
    // Lets at least five ticks pass, so that the restart can be told from the first run. Discovery
    // has set the value to 15 by now; before it, a value of 0 would meet the condition at once.
    ASSERT_TRUE(pumpUntil([&] { return ring->state().scanSecondsRemaining <= 10; }));
    seconds.clear();
    runTask(ring->startScan());
    ASSERT_TRUE(pumpUntil([&] { return !ring->state().isScanning; }));
    ASSERT_FALSE(seconds.isEmpty());
    EXPECT_EQ(seconds.first(), 15);
    EXPECT_EQ(seconds.size(), 16); // 15 down to 1, then 0: one timer only
}

TEST_F(DeviceRingNotifierTest, ListUpdatesReplaceOrClearTheSelection)
{
    auto ring = make();
    // The holder handles the signal before the emit returns, so the state can be read without
    // draining events.
    Q_EMIT service.discoveredDevicesChanged({lanDevice("a"), lanDevice("b")});
    EXPECT_EQ(ring->state().devices.size(), 2);
    EXPECT_FALSE(ring->state().selectedDevice);

    ring->selectDevice(lanDevice("b"));
    // "b" changes place, address and status. The selection is matched by its id and takes over the
    // new entry, so it does not keep the stale address.
    Q_EMIT service.discoveredDevicesChanged({lanDevice("b", DeviceStatus::paired, "192.168.1.77"), lanDevice("a")});
    ASSERT_TRUE(ring->state().selectedDevice);
    EXPECT_EQ(ring->state().selectedDevice->ipAddress, "192.168.1.77");
    EXPECT_EQ(ring->state().selectedDevice->status, DeviceStatus::paired);

    const int before = changes;
    Q_EMIT service.discoveredDevicesChanged({lanDevice("a")});
    EXPECT_EQ(changes, before + 1); // list and selection in one replacement
    EXPECT_FALSE(ring->state().selectedDevice);
    EXPECT_EQ(ring->state().devices.size(), 1);

    ring->selectDevice(lanDevice("a"));
    ring->selectDevice(std::nullopt);
    EXPECT_FALSE(ring->state().selectedDevice);
}

TEST_F(DeviceRingNotifierTest, RemovingAPairingClearsOnlyItsOwnSelection)
{
    auto ring = make();
    ring->selectDevice(lanDevice("a"));
    runTask(ring->removePairedDevice("b"));
    EXPECT_TRUE(ring->state().selectedDevice);
    // An empty result means success; a failure comes back as its text.
    EXPECT_EQ(runTask(ring->removePairedDevice("a")), std::nullopt);
    EXPECT_FALSE(ring->state().selectedDevice);
    EXPECT_EQ(
        service.transferCallLines("removePairedDevice"), (QStringList{"removePairedDevice b", "removePairedDevice a"}));

    // Selected again because the successful removal cleared it; the last check then shows that a
    // failed removal leaves the selection alone.
    ring->selectDevice(lanDevice("a"));
    service.failures.insert("removePairedDevice", "Device not paired");
    EXPECT_EQ(runTask(ring->removePairedDevice("a")), "Remove failed: Device not paired"); // given back, not thrown
    EXPECT_EQ(ring->state().errorMessage, "Remove failed: Device not paired");
    EXPECT_TRUE(ring->state().selectedDevice);
}

TEST_F(DeviceRingNotifierTest, SendFailuresAreStoredAndPassedOn)
{
    auto ring = make();
    EXPECT_EQ(runTask(ring->sendFilesToDevice("a", {"/tmp/x"})), "sent-1");
    service.failures.insert("sendFiles", "Device not found or offline");
    // Unlike a removal, a failed send stores its text and also throws, and runTask hands the
    // exception on to the caller.
    EXPECT_THROW(runTask(ring->sendFilesToDevice("zz", {"/tmp/x"})), std::runtime_error);
    EXPECT_EQ(ring->state().errorMessage, "Send failed: Device not found or offline");
    service.failures.clear();
    runTask(ring->sendFilesToDevice("a", {"/tmp/x"}));
    EXPECT_FALSE(ring->state().errorMessage);
}

TEST_F(DeviceRingNotifierTest, LocalDeviceCheckIsSilentUntilSomethingChanges)
{
    service.local.reset(); // not known at start: the check picks it up
    // The second option is the interval of the local check, here the only fast timer.
    auto ring = make({1h, 1ms});
    EXPECT_FALSE(ring->state().localDevice);
    service.local = lanDevice("me", DeviceStatus::paired, "10.0.0.1");
    ASSERT_TRUE(pumpUntil([&] { return ring->state().localDevice.has_value(); }));

    // Equal address, port and name: the checks go on without a change; a rename shows by itself.
    const int before = changes;
    service.local->status = DeviceStatus::offline; // not compared
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(20);
    // Twenty milliseconds leave room for many checks at 1 ms. The wait ends early on any change,
    // and its result is ignored because the comparison of `changes` decides.
    pumpUntil([&] { return !settle.isActive() || changes != before; }, 1000);
    EXPECT_EQ(changes, before);
    service.local->name = "Renamed";
    ASSERT_TRUE(pumpUntil([&] { return ring->state().localDevice->name == "Renamed"; }));

    service.local->ipAddress = "10.0.0.9";
    // No events run between this call and the check below, so the new address has to come from the
    // call itself and not from the timer.
    ring->refreshLocalDevice();
    EXPECT_EQ(ring->state().localDevice->ipAddress, "10.0.0.9");
}

TEST_F(DeviceRingNotifierTest, AcceptanceCallbacksRunAtMostOnce)
{
    auto ring = make();
    int a = 0, b = 0;
    // The returned unregister function is dropped, which does not unregister. Were the entry
    // removed only after its callback had run, the emit inside would call it again without end.
    ring->registerRemoteAcceptedCallback("a", [&] {
        ++a;
        Q_EMIT service.initiatorRemoteAccepted("a"); // re-entrant: already removed
    });
    const auto unregisterB = ring->registerRemoteAcceptedCallback("b", [&] { ++b; });
    Q_EMIT service.initiatorRemoteAccepted("a");
    Q_EMIT service.initiatorRemoteAccepted("a");
    Q_EMIT service.initiatorRemoteAccepted("unknown");
    EXPECT_EQ(a, 1);
    unregisterB();
    Q_EMIT service.initiatorRemoteAccepted("b");
    EXPECT_EQ(b, 0);
}

TEST_F(DeviceRingNotifierTest, AnOlderAttemptsUnregisterLeavesTheNewerCallback)
{
    auto ring = make();
    int first = 0, second = 0;
    const auto unregisterFirst = ring->registerRemoteAcceptedCallback("a", [&] { ++first; });
    ring->registerRemoteAcceptedCallback("a", [&] { ++second; });
    // Both registrations use the id "a". Removing by id alone would take away the second callback,
    // which replaced the first.
    unregisterFirst();
    Q_EMIT service.initiatorRemoteAccepted("a");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(DeviceRingNotifierTest, PairingFailureIsKeptWithItsPrefixAndRaisedAgain)
{
    auto ring = make();
    service.failures.insert("pairDevice", "Pairing declined by Laptop");
    EXPECT_THROW(runTask(ring->pairDevice("a")), std::runtime_error);
    EXPECT_EQ(ring->state().errorMessage, "Pairing failed: Pairing declined by Laptop");
    service.failures.clear();
    EXPECT_EQ(runTask(ring->pairDevice("a")), service.pairCode); // a new attempt clears the error
    EXPECT_FALSE(ring->state().errorMessage);
    service.pendingFingerprints.insert("a", "1111-2222-3333-4444");
    EXPECT_EQ(ring->pendingPairFingerprint("a"), "1111-2222-3333-4444");
    EXPECT_EQ(ring->pendingPairFingerprint("b"), std::nullopt);
    runTask(ring->confirmInitiatorPairing("a"));
    runTask(ring->cancelInitiatorPairing("b"));
    // The failed attempt is recorded as well, hence two pairDevice lines; asking for a fingerprint
    // leaves no line.
    EXPECT_EQ(service.transferCallLines(),
        (QStringList{"pairDevice a", "pairDevice a", "confirmInitiatorPairing a", "cancelInitiatorPairing b"}));
}

TEST_F(DeviceRingNotifierTest, NothingRunsAfterDisposal)
{
    auto ring = make({1ms, 1ms});
    int called = 0;
    ring->registerRemoteAcceptedCallback("a", [&] { ++called; });
    runTask(ring->startDiscovery());
    // A held call stays unanswered until the test ends it, so the removal is still waiting when
    // the ring is destroyed.
    service.held = {"removePairedDevice"};
    auto pending = ring->removePairedDevice("a");
    ring.reset();
    // Resumes the waiting removal with an error after its holder is gone, where storing the error
    // text would touch a destroyed object.
    service.pendingCall("removePairedDevice")->fail("late");
    Q_EMIT service.initiatorRemoteAccepted("a");
    Q_EMIT service.discoveredDevicesChanged({lanDevice("a")});
    // Gives leftover timers and resumed tasks their chance to run. Only `called` is compared; a
    // step that used the destroyed ring could show only as a crash.
    drainEvents();
    EXPECT_EQ(called, 0);
}

TEST(DeviceRingState, ClearFlagsWinOverGivenValues)
{
    DeviceRingState s;
    s = s.copyWith({.selectedDevice = lanDevice("a"), .errorMessage = QStringLiteral("x")});
    const auto cleared = s.copyWith({.selectedDevice = lanDevice("b"),
        .errorMessage = QStringLiteral("y"),
        .clearSelectedDevice = true,
        .clearError = true});
    EXPECT_FALSE(cleared.selectedDevice);
    EXPECT_FALSE(cleared.errorMessage);
    // A field left out means "keep", so an empty optional cannot ask for removal; that is what the
    // clear flags are for.
    const auto kept = s.copyWith({.isListening = true});
    EXPECT_EQ(kept.selectedDevice->id, "a");
    EXPECT_EQ(kept.errorMessage, "x");
}

} // namespace
} // namespace tavelo::ring
