// Pairing between two real engines on loopback: A's attempt with its waiting dialog against B's request queue and
// host, with stand-ins for the dialogs only.
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/pairing/pairing_dialog.h"
#include "features/device_ring/pairing/pairing_request_host.h"
#include "features/device_ring/pairing/pairing_request_provider.h"
#include "loopback_engines.h"
#include "pairing_fakes.h"
#include "qt_printers.h"
#include "services/pairing/pairing_initiator.h"

#include <gtest/gtest.h>

namespace tavelo::pairing {
namespace {

using namespace std::chrono_literals;
using test::pumpUntil;

// Each engine keeps its own list of paired devices, so the tests ask the side they mean, or both
// in turn.
bool lists(lan::TransferService& service, const QString& deviceId)
{
    const QList<lan::PairedDevice> paired = test::runTask(service.getPairedDevices());
    return std::any_of(paired.cbegin(), paired.cend(), [&](const auto& d) { return d.id == deviceId; });
}

class PairingEnginesTest : public ::testing::Test {
protected:
    PairingEnginesTest()
    {
        a.sees(b);
        test::drainEvents(); // the ring subscribes
    }
    // A asks B; returns once B's dialog is open.
    void start()
    {
        // The short poll interval lets the attempt notice changes quickly and keeps the tests
        // fast.
        attempt = std::make_unique<PairingAttempt>(ring, *a.service, b.reachable(),
            std::make_unique<test::FakeWaitingSurface>(dialog), PairingAttempt::Options{.poll = 5ms});
        // The task may still be running when this returns. Tests that need B's dialog wait until
        // bDialog() is no longer null before using it.
        running.emplace(attempt->run());
    }
    bool ended() const { return running && running->isReady(); }
    // The dialog opened last, or null while B has opened none. It stays available after closing,
    // so a test can still look at how it ended.
    std::shared_ptr<test::RequestDialog> bDialog() const
    {
        return bDialogs->dialogs.isEmpty() ? nullptr : bDialogs->dialogs.last();
    }

    // Members are destroyed in reverse order, so the engines outlive the ring, the request queue,
    // the host and the attempt built on them.
    test::LoopbackEngine a{QStringLiteral("Atelier")};
    test::LoopbackEngine b{QStringLiteral("Bureau")};
    ring::DeviceRingNotifier ring{*a.service};
    PairingRequestNotifier bRequests{*b.service, SystemClock::instance()};
    std::shared_ptr<test::RequestDialogsLog> bDialogs = std::make_shared<test::RequestDialogsLog>();
    // A one-hour tick is far longer than a test, so the countdown does not step in the middle of
    // one.
    PairingRequestHost bHost{bRequests, std::make_unique<test::FakeRequestDialogs>(bDialogs), {.tick = 1h}};
    std::shared_ptr<test::WaitingDialogLog> dialog = std::make_shared<test::WaitingDialogLog>();
    std::unique_ptr<PairingAttempt> attempt;
    // Declared after the attempt so that the task is destroyed before the object whose run() it
    // belongs to.
    std::optional<QCoro::Task<void>> running;
};

TEST_F(PairingEnginesTest, ConfirmedAfterBAcceptsBothPairedWithTheSameCode)
{
    start();
    ASSERT_TRUE(pumpUntil([&] { return bDialog() != nullptr; }));
    // A second wait, because A's fingerprint and B's dialog appear independently; either may come
    // first.
    ASSERT_TRUE(pumpUntil([&] { return dialog->controller->fingerprint().has_value(); }));
    EXPECT_EQ(dialog->controller->fingerprintText(), bDialog()->request->request.code);
    EXPECT_EQ(bDialog()->request->request.name, "Atelier");
    EXPECT_FALSE(dialog->controller->remoteAccepted()); // Confirm still disabled
    bDialog()->press(true);
    ASSERT_TRUE(pumpUntil([&] { return dialog->controller->remoteAccepted(); }));
    // B's acceptance alone does not finish the attempt: A still has to confirm.
    EXPECT_FALSE(ended());
    dialog->press(PairingDialogResult::confirmed);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingSuccessSnackbar"});
    EXPECT_TRUE(lists(*a.service, b.id()));
    // A's attempt may end before B has stored the pairing, so B's list is awaited while A's is
    // checked at once.
    EXPECT_TRUE(pumpUntil([&] { return lists(*b.service, a.id()); }));
}

TEST_F(PairingEnginesTest, BDeclinesAndAIsWarned)
{
    start();
    ASSERT_TRUE(pumpUntil([&] { return bDialog() != nullptr; }));
    bDialog()->press(false);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    // Nobody pressed a button on A, so the flow itself has to close the waiting dialog, exactly
    // once.
    EXPECT_EQ(dialog->closes, 1);
    EXPECT_EQ(dialog->noticeKeys(), QStringList{"pairingDeclinedError"});
    EXPECT_FALSE(lists(*a.service, b.id()));
}

TEST_F(PairingEnginesTest, ACancelsSilentlyAndBsDialogIsWithdrawn)
{
    start();
    ASSERT_TRUE(pumpUntil([&] { return bDialog() != nullptr; }));
    dialog->press(PairingDialogResult::cancelled);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_TRUE(dialog->notices.isEmpty());
    // The press already closed the dialog on the user's side; the flow must not close it a second
    // time.
    EXPECT_EQ(dialog->closes, 0);
    // B's request went with A's connection: its dialog closes with the withdrawn notice.
    ASSERT_TRUE(pumpUntil([&] { return !bDialog()->open; }));
    EXPECT_TRUE(bDialog()->withdrawnNotice);
    EXPECT_FALSE(lists(*b.service, a.id()));
}

TEST_F(PairingEnginesTest, NoAnswerEndsSilentlyAtTheEnginesLimit)
{
    // Shortened before the attempt starts, so that the limit applies to this request. B never
    // answers, and the test ends after about 300 ms.
    internalsOf(*a.service).pairingInitiator().setAnswerTimeout(300ms);
    start();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    // The flow closes the dialog as it does after a refusal, but this time shows no notice.
    EXPECT_EQ(dialog->closes, 1);
    EXPECT_TRUE(dialog->notices.isEmpty());
    EXPECT_FALSE(lists(*a.service, b.id()));
}

} // namespace
} // namespace tavelo::pairing
