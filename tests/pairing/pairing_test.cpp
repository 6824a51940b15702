// Pairing over the recording fake service: one attempt from this computer (the code, the acceptance, the notice
// that ends it and the dialog it closes at most once), and the queue of requests from other devices with its host
// (order, repeats, withdrawals, expiry, the countdown).
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/pairing/pairing_dialog.h"
#include "features/device_ring/pairing/pairing_request_host.h"
#include "features/device_ring/pairing/pairing_request_provider.h"
#include "pairing_fakes.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/secure_connector.h"
#include "services/records/errors.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavelo::pairing {
namespace {

using namespace std::chrono_literals;
using lan::SocketError;
using lan::TransferException;
using Kind = PairingNotice::Kind;
using test::drainEvents;
using test::pumpUntil;

// Runs one outgoing pairing attempt, then the queue of incoming requests with its host, against a
// fake service whose calls a test can hold and whose signals it emits. An attempt suspends on
// pairDevice while the test plays the peer through pendingFingerprints and
// initiatorRemoteAccepted, then resolves the call to end it. Incoming requests go from the
// service's signal through the notifier to the host, which opens logged dialogs that the test
// presses. Dialogs open and close while a signal is emitted, but answers reach the service through
// the event loop, so the tests drain it before they compare calls.
lan::DeviceInfo laptop()
{
    return lan::DeviceInfo{.id = QStringLiteral("dev-l"), .name = QStringLiteral("Laptop"), .port = 53317};
}

// Carries the same id as laptop(), so placing it in service.pairedDevices makes the device of the
// attempt a paired one.
lan::PairedDevice pairedLaptop()
{
    lan::PairedDevice d;
    d.id = QStringLiteral("dev-l");
    d.name = QStringLiteral("Laptop");
    return d;
}

// The attempt runs as a suspended coroutine owned by the fixture, while the test reads its effects
// from the shared dialog log.
class PairingAttemptTest : public ::testing::Test {
protected:
    // The ring subscribes to the service from the event loop, so that has to happen before an
    // attempt begins.
    PairingAttemptTest() { drainEvents(); }

    // Starts an attempt with Laptop; it runs until the service's pairDevice answers (held unless told).
    void start(bool holdPairing = true)
    {
        // The hold is only ever added: start(false) runs through only when no earlier start() of
        // the same test held the call.
        if (holdPairing)
            service.held.insert(QStringLiteral("pairDevice"));
        // A second start() destroys the previous attempt here, before its task is replaced below,
        // so a test has to wait for ended() first. The surface writes to the log that dialog
        // points to at this moment; a test that wants fresh counts replaces dialog before calling
        // start(). The 1 ms poll keeps the waits for the code short.
        attempt = std::make_unique<PairingAttempt>(ring, service, laptop(),
            std::make_unique<test::FakeWaitingSurface>(dialog), PairingAttempt::Options{.poll = 1ms});
        // A QCoro task starts at once and runs to its first suspension, so the dialog is already
        // open when start() returns.
        running.emplace(attempt->run());
    }
    // Needs a held pairDevice call, since the pending call is used unchecked. The error is set
    // before the call is resolved, so that the resumed call finds it.
    void failPairing(std::exception_ptr error)
    {
        service.pairError = std::move(error);
        service.pendingCall(QStringLiteral("pairDevice"))->resolve();
    }
    // False before the first start() as well as while the attempt is suspended.
    bool ended() const { return running && running->isReady(); }

    // Declaration order matters: the ring refers to the service, and the attempt to both.
    // Destruction goes the other way, so the task and the attempt go before what they use, also in
    // tests that finish with the call still held.
    test::FakeTransferService service;
    ring::DeviceRingNotifier ring{service};
    std::shared_ptr<test::WaitingDialogLog> dialog = std::make_shared<test::WaitingDialogLog>();
    std::unique_ptr<PairingAttempt> attempt;
    std::optional<QCoro::Task<void>> running;
};

// The classification is checked twice: the test classifies the error itself and compares that with
// the table, then expects the attempt to have shown exactly that notice.
TEST_F(PairingAttemptTest, FailuresOfTheEngineBecomeTheirNotices)
{
    struct Case {
        std::exception_ptr error;
        Kind kind;
        QString key;
    };
    // The type and the text both count. An unfamiliar text in a SocketError still means
    // unreachable, and so does a plain runtime_error whose text speaks of a SocketException, while
    // an unfamiliar TransferException falls through to the generic error.
    const QList<Case> cases{
        {std::make_exception_ptr(TransferException("Pairing cancelled")), Kind::none, ""},
        {std::make_exception_ptr(TransferException("Pairing declined by Laptop")), Kind::warning,
            "pairingDeclinedError"},
        {std::make_exception_ptr(SocketError("Connection timed out")), Kind::error, "pairingTimedOutError"},
        {std::make_exception_ptr(TransferException("Remote device closed the connection")), Kind::error,
            "pairingNotReadyError"},
        {std::make_exception_ptr(TransferException("Pairing confirmation not delivered to Laptop")), Kind::error,
            "pairingConfirmNotDeliveredError"},
        {std::make_exception_ptr(SocketError("Connection refused")), Kind::error, "pairingUnreachableError"},
        {std::make_exception_ptr(SocketError("the pinned certificate changed")), Kind::error,
            "pairingUnreachableError"},
        {std::make_exception_ptr(TransferException("Device not found")), Kind::error, "pairingFailedGenericError"},
        {std::make_exception_ptr(std::runtime_error("SocketException: reset")), Kind::error, "pairingUnreachableError"},
    };
    for (const Case& c : cases) {
        const QString text = pairingErrorText(c.error);
        SCOPED_TRACE(text.toStdString());
        // A new log for each case, so that the counts of closes and notices start from zero.
        dialog = std::make_shared<test::WaitingDialogLog>();
        start();
        ASSERT_TRUE(dialog->open);
        failPairing(c.error);
        ASSERT_TRUE(pumpUntil([&] { return ended(); }));
        EXPECT_EQ(dialog->closes, 1);
        const PairingNotice expected = classifyPairingFailure(text, isSocketFailure(c.error), "Laptop");
        EXPECT_EQ(expected.kind, c.kind);
        EXPECT_EQ(expected.key, c.key);
        // Only errors carry a log line, for example "[Pairing] failed with Laptop: Connection
        // refused"; a cancel or a decline is a person's choice and has none.
        if (c.kind == Kind::error)
            EXPECT_EQ(expected.logLine, "[Pairing] failed with Laptop: " + text);
        else
            EXPECT_FALSE(expected.logLine);
        // Kind::none means that no notice is shown at all, not that an empty one is.
        EXPECT_EQ(dialog->notices, c.kind == Kind::none ? QList<PairingNotice>{} : QList<PairingNotice>{expected});
        // No code was ever offered here, so it is the end of the attempt that stops the polling.
        EXPECT_FALSE(attempt->polling());
    }
    // The ring keeps the last failure in its own words.
    EXPECT_EQ(ring.state().errorMessage, "Pairing failed: SocketException: reset");
}

TEST_F(PairingAttemptTest, ErrorTextsAsTheEngineWritesThem)
{
    // A TransferException gains the prefix "Exception: " and a SocketError stays bare, so the
    // classification has to find its phrases inside a longer text.
    EXPECT_EQ(pairingErrorText(std::make_exception_ptr(TransferException("Pairing cancelled"))),
        "Exception: Pairing cancelled");
    EXPECT_EQ(pairingErrorText(std::make_exception_ptr(SocketError("Connection refused"))), "Connection refused");
    EXPECT_TRUE(isSocketFailure(std::make_exception_ptr(SocketError("x"))));
    EXPECT_FALSE(isSocketFailure(std::make_exception_ptr(TransferException("x"))));
    // The first matching rule wins: a timed-out socket error is the did-not-respond error.
    EXPECT_EQ(classifyPairingFailure("Connection timed out", true, "L").key, "pairingTimedOutError");
}

TEST_F(PairingAttemptTest, AFailureEndsAsSuccessOnlyWhenThisAttemptStoredThePairing)
{
    // Not paired before, paired after the failed confirmation: the pairing was stored.
    start();
    // The list was empty when the attempt began and gains Laptop while the call is held. The
    // failure below would otherwise give pairingConfirmNotDeliveredError, as in the table above.
    service.pairedDevices = {pairedLaptop()};
    failPairing(std::make_exception_ptr(TransferException("Pairing confirmation not delivered to Laptop")));
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingSuccessSnackbar"});

    // Paired before (the peer forgot us and now declined): the decline is what happened.
    dialog = std::make_shared<test::WaitingDialogLog>();
    // pairedDevices still holds Laptop from the first half, so finding it there after the failure
    // says nothing about this attempt.
    start();
    failPairing(std::make_exception_ptr(TransferException("Pairing declined by Laptop")));
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingDeclinedError"});
}

TEST_F(PairingAttemptTest, SuccessClosesTheDialogAndSaysPaired)
{
    // Without a hold the service answers by itself: the attempt succeeds with no code and no
    // acceptance, and the flow has to close the dialog.
    start(false);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->opens, 1);
    EXPECT_EQ(dialog->closes, 1);
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingSuccessSnackbar"});
    EXPECT_TRUE(dialog->controller->closed());
}

TEST_F(PairingAttemptTest, TheCodeIsPolledUntilKnownAndTheAcceptanceEnablesConfirm)
{
    start();
    int changes = 0;
    // The controller exists only once the attempt has opened its dialog, so the connection comes
    // after start().
    QObject::connect(dialog->controller.get(), &PairingDialogController::changed, [&] { ++changes; });
    // These turns of the loop find no code; they must neither end the polling nor count as a
    // change.
    drainEvents();
    EXPECT_FALSE(dialog->controller->fingerprint());
    EXPECT_TRUE(attempt->polling());
    service.pendingFingerprints.insert("dev-l", "AAAA-BBBB-CCCC-DDDD");
    // The polling stops once the code is known, so its end serves as the signal to wait for.
    ASSERT_TRUE(pumpUntil([&] { return !attempt->polling(); }));
    EXPECT_EQ(dialog->controller->fingerprintText(), "AAAA-BBBB-CCCC-DDDD");
    EXPECT_FALSE(dialog->controller->remoteAccepted());
    Q_EMIT service.initiatorRemoteAccepted("dev-l");
    EXPECT_TRUE(dialog->controller->remoteAccepted());
    // One change for the code and one for the acceptance; the empty polls added none.
    EXPECT_EQ(changes, 2);
    // Confirming only sends the confirmation. The attempt goes on until pairDevice itself answers,
    // which the test brings about below.
    dialog->press(PairingDialogResult::confirmed);
    drainEvents();
    EXPECT_EQ(service.transferCallLines("confirmInitiatorPairing"), QStringList{"confirmInitiatorPairing dev-l"});
    service.pendingCall("pairDevice")->resolve();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->closes, 0); // the user closed it already
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingSuccessSnackbar"});
}

TEST_F(PairingAttemptTest, AnAcceptanceBeforeThePollSawTheCodeShowsBoth)
{
    start();
    // The event loop does not run between this line and the checks, so the code can only have been
    // read by the handler of the acceptance.
    service.pendingFingerprints.insert("dev-l", "AAAA-BBBB-CCCC-DDDD");
    Q_EMIT service.initiatorRemoteAccepted("dev-l"); // before any tick
    EXPECT_EQ(dialog->controller->fingerprintText(), "AAAA-BBBB-CCCC-DDDD");
    EXPECT_TRUE(dialog->controller->remoteAccepted());
}

TEST_F(PairingAttemptTest, TheUsersCancelAndTheFlowsEndCloseTheDialogOnce)
{
    start();
    dialog->press(PairingDialogResult::cancelled);
    drainEvents();
    // The cancel goes to the service, but the attempt ends only when pairDevice fails in answer to
    // it.
    EXPECT_EQ(service.transferCallLines("cancelInitiatorPairing"), QStringList{"cancelInitiatorPairing dev-l"});
    failPairing(std::make_exception_ptr(TransferException("Pairing cancelled")));
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    // closes counts the closings made by the flow; the user's press had already closed this
    // dialog, so there is none.
    EXPECT_EQ(dialog->closes, 0);
    EXPECT_TRUE(dialog->notices.isEmpty());

    // The other way round: the flow closes it, a late click changes nothing.
    dialog = std::make_shared<test::WaitingDialogLog>();
    start();
    failPairing(std::make_exception_ptr(TransferException("Pairing declined by Laptop")));
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    dialog->press(PairingDialogResult::cancelled);
    EXPECT_EQ(dialog->closes, 1);
}

TEST_F(PairingAttemptTest, AfterTheEndLateEventsChangeNothing)
{
    start();
    // Set after start(), because the dialog has to open first.
    dialog->mounted = false; // the page went: no notice, the dialog is left to the user
    failPairing(std::make_exception_ptr(TransferException("Pairing declined by Laptop")));
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->closes, 0);
    EXPECT_TRUE(dialog->notices.isEmpty());
    // The fixture still owns the attempt, so these events stay without effect because the attempt
    // has ended, not because it was destroyed.
    service.pendingFingerprints.insert("dev-l", "AAAA-BBBB-CCCC-DDDD");
    Q_EMIT service.initiatorRemoteAccepted("dev-l");
    EXPECT_FALSE(dialog->controller->remoteAccepted());
    EXPECT_FALSE(dialog->controller->fingerprint());
}

TEST(PairingDialogController, ChangesNotifyOnceAndNothingAfterDispose)
{
    PairingDialogController c;
    int changes = 0;
    QObject::connect(&c, &PairingDialogController::changed, [&] { ++changes; });
    // Equal values are dropped: nullopt is the initial state, and the second "A" and the second
    // acceptance repeat what is known. Of five calls, two notify.
    c.setFingerprint(std::nullopt);
    c.setFingerprint(QStringLiteral("A"));
    c.setFingerprint(QStringLiteral("A"));
    c.markRemoteAccepted();
    c.markRemoteAccepted();
    EXPECT_EQ(changes, 2);
    c.dispose();
    c.setFingerprint(QStringLiteral("B"));
    EXPECT_EQ(c.fingerprintText(), "A");
    EXPECT_EQ(changes, 2);
}

// --- requests from other devices

lan::IncomingPairRequest request(const QString& device, quint64 requestId, const QString& code = "1111-2222-3333-4444")
{
    // The name follows from the id: device "a" appears as "host a", which the text of the alert
    // relies on.
    return lan::IncomingPairRequest{.deviceId = device,
        .name = "host " + device,
        .deviceType = lan::DeviceType::phone,
        .os = lan::DeviceOS::android,
        .code = code,
        .requestId = requestId};
}

// Requests enter through the fake service's signals, and the host acts on the notifier's queue.
// The tests look at both ends: the dialogs logged and the answers the service received.
class PairingRequestTest : public ::testing::Test {
protected:
    PairingRequestTest()
    {
        // A countdown that never ticks by itself: the tests tick it.
        host = std::make_unique<PairingRequestHost>(requests, std::make_unique<test::FakeRequestDialogs>(dialogs),
            PairingRequestHost::Options{.tick = 1h, .language = {}});
    }
    // The notifier and the host react during the emit, so a dialog that can open is in the log
    // when this returns.
    void arrive(const lan::IncomingPairRequest& r) { Q_EMIT service.incomingPairRequest(r); }
    // Lists the accepts first and then the declines, so the order between the two kinds is not the
    // order in time.
    QStringList answers() const
    {
        return service.transferCallLines("acceptPairing") + service.transferCallLines("declinePairing");
    }
    // Front first, as "device:requestId"; the front request is the one whose dialog is open.
    QStringList queued() const
    {
        QStringList out;
        for (const auto& r : requests.state().queue)
            out << r->request.deviceId + ":" + QString::number(r->request.requestId);
        return out;
    }

    // The host is built over requests, and requests over the service and the clock, so they are
    // declared in that order and destroyed in reverse.
    test::FakeTransferService service;
    test::FakeClock clock;
    PairingRequestNotifier requests{service, clock};
    std::shared_ptr<test::RequestDialogsLog> dialogs = std::make_shared<test::RequestDialogsLog>();
    std::unique_ptr<PairingRequestHost> host;
};

TEST_F(PairingRequestTest, TwoDevicesAreAskedInTheOrderTheyCame)
{
    arrive(request("a", 1));
    arrive(request("b", 2));
    ASSERT_EQ(dialogs->dialogs.size(), 1);
    EXPECT_EQ(dialogs->dialogs[0]->request->request.deviceId, "a");
    // Only the request being shown raises an alert; b is waiting and has raised none yet.
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_EQ(dialogs->alerts[0].id, 1003);
    EXPECT_EQ(dialogs->alerts[0].title, "Pairing request");
    EXPECT_EQ(dialogs->alerts[0].body, "host a wants to pair with this device");
    dialogs->dialogs[0]->press(true);
    drainEvents();
    EXPECT_EQ(answers(), QStringList{"acceptPairing a 1"});
    ASSERT_EQ(dialogs->dialogs.size(), 2);
    EXPECT_EQ(dialogs->dialogs[1]->request->request.deviceId, "b");
    dialogs->dialogs[1]->press(false);
    drainEvents();
    EXPECT_EQ(answers(), (QStringList{"acceptPairing a 1", "declinePairing b 2"}));
    EXPECT_TRUE(queued().isEmpty());
}

// With no other device waiting, the new request takes the place of the old one at once. It gets
// its own dialog, code and full 60 seconds, and the answer has to carry its id, 2, rather than 1.
TEST_F(PairingRequestTest, ARepeatReplacesTheOpenDialogAndTheAnswerNamesTheNewRequest)
{
    arrive(request("a", 1, "1111-1111-1111-1111"));
    arrive(request("a", 2, "2222-2222-2222-2222"));
    ASSERT_EQ(dialogs->dialogs.size(), 2);
    EXPECT_FALSE(dialogs->dialogs[0]->open);
    EXPECT_FALSE(dialogs->dialogs[0]->withdrawnNotice);
    EXPECT_EQ(dialogs->dialogs[1]->request->request.code, "2222-2222-2222-2222");
    EXPECT_EQ(dialogs->dialogs[1]->countdown->secondsLeft(), 60);
    dialogs->dialogs[0]->press(true); // closed: no answer
    dialogs->dialogs[1]->press(true);
    drainEvents();
    EXPECT_EQ(answers(), QStringList{"acceptPairing a 2"});
}

TEST_F(PairingRequestTest, ARepeatedHeadWithAnotherDeviceWaitingGoesBehindIt)
{
    arrive(request("a", 1));
    arrive(request("b", 2));
    arrive(request("a", 3));
    // a:1 leaves the front and a:3 joins at the back, so a device cannot keep its place by asking
    // again while another waits.
    EXPECT_EQ(queued(), (QStringList{"b:2", "a:3"}));
    ASSERT_EQ(dialogs->openOnes().size(), 1);
    EXPECT_EQ(dialogs->openOnes()[0]->request->request.deviceId, "b");
    EXPECT_FALSE(dialogs->dialogs[0]->open);
    dialogs->openOnes()[0]->press(false);
    drainEvents();
    ASSERT_EQ(dialogs->openOnes().size(), 1);
    EXPECT_EQ(dialogs->openOnes()[0]->request->request.requestId, 3u);
    // The replaced request a 1 gets no decline; only b was answered.
    EXPECT_EQ(answers(), QStringList{"declinePairing b 2"});
}

TEST_F(PairingRequestTest, WithdrawalsOfTheOpenAQueuedAndAnUnknownRequest)
{
    arrive(request("a", 1));
    arrive(request("b", 2));
    arrive(request("c", 3));
    int changes = 0;
    // Connected after the three arrivals, so that only withdrawals are counted.
    QObject::connect(&requests, &PairingRequestNotifier::stateChanged, [&] { ++changes; });
    Q_EMIT service.pairRequestWithdrawn("zz");
    EXPECT_EQ(changes, 0);

    Q_EMIT service.pairRequestWithdrawn("b"); // queued: leaves quietly
    EXPECT_EQ(queued(), (QStringList{"a:1", "c:3"}));
    // lastWithdrawn is set for a queued request too, though no dialog was open to show a notice.
    EXPECT_EQ(requests.state().lastWithdrawn->request.deviceId, "b");
    EXPECT_EQ(dialogs->dialogs.size(), 1);

    Q_EMIT service.pairRequestWithdrawn("a"); // open: closed with the notice, the next one shows
    EXPECT_FALSE(dialogs->dialogs[0]->open);
    EXPECT_TRUE(dialogs->dialogs[0]->withdrawnNotice);
    ASSERT_EQ(dialogs->dialogs.size(), 2);
    EXPECT_EQ(dialogs->dialogs[1]->request->request.deviceId, "c");
    // A withdrawal must not be answered; draining gives a wrongly sent decline the time to show
    // up.
    drainEvents();
    EXPECT_TRUE(answers().isEmpty());
    // A late answer to the withdrawn request reaches nobody.
    test::runTask(requests.acceptPairing("a", 1));
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(PairingRequestTest, TimeCountsFromArrivalAndAnExpiredRequestIsDroppedUnseen)
{
    arrive(request("a", 1));
    clock.advanceMs(20'000);
    arrive(request("b", 2));
    // The clock stands at 45.5 s. Request a, from 0 s, is still within its 60; b, from 20 s, has
    // 34.5 s left, which shows as 34.
    clock.advanceMs(25'500);
    dialogs->dialogs[0]->press(true);
    drainEvents();
    ASSERT_EQ(dialogs->dialogs.size(), 2);
    EXPECT_EQ(dialogs->dialogs[1]->countdown->secondsLeft(), 34); // 60 s from its arrival, 25.5 s ago

    arrive(request("c", 3));
    // c arrived at 45.5 s and the clock now stands at 105.5 s, so exactly 60 s already count as
    // expired. The open dialog of b is older still, but its countdown moves only by ticks, so it
    // can still be accepted.
    clock.advanceMs(60'000);
    dialogs->dialogs[1]->press(true);
    drainEvents();
    EXPECT_EQ(dialogs->dialogs.size(), 2); // c's time ran out while it waited: no dialog
    EXPECT_EQ(answers(), (QStringList{"acceptPairing a 1", "acceptPairing b 2", "declinePairing c 3"}));
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(PairingRequestTest, TheCountdownDeclinesOnTheSixtiethTick)
{
    arrive(request("a", 1));
    PairingRequestCountdown* countdown = dialogs->dialogs[0]->countdown;
    // The clock stands still here: the open countdown goes by its ticks, from 60 down to 1 after
    // 59 of them.
    for (int i = 0; i < 59; ++i)
        countdown->tick();
    EXPECT_EQ(countdown->secondsLeft(), 1);
    EXPECT_TRUE(dialogs->dialogs[0]->open);
    countdown->tick();
    drainEvents();
    EXPECT_FALSE(dialogs->dialogs[0]->open);
    EXPECT_EQ(answers(), QStringList{"declinePairing a 1"});
}

TEST_F(PairingRequestTest, ARequestWaitsForTheRootsWindow)
{
    dialogs->ready = false;
    arrive(request("a", 1));
    drainEvents();
    EXPECT_TRUE(dialogs->dialogs.isEmpty());
    dialogs->ready = true;
    // The host has to find out by itself that the window is there, so the test pumps the loop
    // instead of looking at once.
    ASSERT_TRUE(pumpUntil([&] { return dialogs->dialogs.size() == 1; }));
    // The wait must not repeat the alert.
    EXPECT_EQ(dialogs->alerts.size(), 1);
}

TEST(PairingRequestKind, DescribesTheSystemAndType)
{
    using lan::DeviceOS;
    using lan::DeviceType;
    // An unknown system is left out and the type gets a capital letter, "Desktop"; an unknown type
    // is still named, as in "Windows unknown".
    const QList<std::tuple<DeviceType, DeviceOS, QString>> cases{
        {DeviceType::phone, DeviceOS::android, "Android phone"},
        {DeviceType::laptop, DeviceOS::macos, "macOS laptop"},
        {DeviceType::tablet, DeviceOS::ipados, "iPadOS tablet"},
        {DeviceType::phone, DeviceOS::huawei, "HarmonyOS phone"},
        {DeviceType::desktop, DeviceOS::linux_, "Linux desktop"},
        {DeviceType::desktop, DeviceOS::unknown, "Desktop"},
        {DeviceType::unknown, DeviceOS::windows, "Windows unknown"},
    };
    for (const auto& [type, os, text] : cases)
        EXPECT_EQ(describeDevice(type, os), text);
}

} // namespace
} // namespace tavelo::pairing
