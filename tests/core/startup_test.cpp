/*
 * Checks the order of application startup and what happens when one step fails. A recording
 * implementation of the steps writes down each call, and runStartup drives it as a coroutine that
 * runTask carries to its end. Values produced by early steps are followed into the overrides
 * handed to the user interface. The last test covers the gate that delays the views until a first
 * frame or a time limit.
 */
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "services/native_transfer_service.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// Records every step; the transfer service step can be made to fail.
class RecordingSteps final : public StartupSteps {
public:
    QStringList steps;
    QStringList arguments;
    bool failService = false;
    // Copied from startUi so that a test can inspect it after the run has ended.
    StartupOverrides overrides;
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    // Built from prefs, which must stay declared above it because members are initialised in
    // declaration order.
    lan::NativeTransferService service{prefs, std::make_shared<test::FakeSecureStore>()};

    void listenForReveal() override { steps << "listenForReveal"; }
    QCoro::Task<void> startOpenFiles(QStringList args) override
    {
        steps << "startOpenFiles";
        arguments = args;
        co_return;
    }
    void registerNativeCoreLicenses() override { steps << "registerNativeCoreLicenses"; }
    QCoro::Task<void> initializeNativeCore() override
    {
        steps << "initializeNativeCore";
        co_return;
    }
    void resolveVersion() override { steps << "resolveVersion"; }
    std::shared_ptr<PreferenceStore> openPreferences() override
    {
        steps << "openPreferences";
        return prefs;
    }
    void initializeWindow(PreferenceStore&) override { steps << "initializeWindow"; }
    QCoro::Task<lan::TransferService*> startTransferService(std::shared_ptr<PreferenceStore>) override
    {
        steps << "startTransferService";
        // Thrown after the step is recorded, so a failed run ends with this step's name. The task
        // carries the exception to whoever awaits it.
        if (failService)
            throw std::runtime_error("secret store locked");
        // Hands out the address of a member, so this object must outlive the overrides that
        // receive the pointer.
        co_return &service;
    }
    bool readOnboardingFlag(PreferenceStore&) override
    {
        steps << "readOnboardingFlag";
        // Returned as true so that the test can see the flag arrive in the overrides.
        return true;
    }
    void loadSettings(std::shared_ptr<PreferenceStore>) override { steps << "loadSettings"; }
    QCoro::Task<void> awaitLaunchFrame() override
    {
        steps << "awaitLaunchFrame";
        co_return;
    }
    void startUi(const StartupOverrides& o) override
    {
        steps << "startUi";
        overrides = o;
    }
    void armRevealTimer() override { steps << "armRevealTimer"; }
};

} // namespace

TEST(Startup, RunsEveryStepInOrder)
{
    RecordingSteps s;
    // The order matters because later steps use earlier results: the window, service, onboarding
    // flag and settings all take the preferences that openPreferences returns.
    test::runTask(runStartup(s, {"/tmp/a"}));
    EXPECT_EQ(s.steps,
        QStringList({"listenForReveal", "startOpenFiles", "registerNativeCoreLicenses", "initializeNativeCore",
            "resolveVersion", "openPreferences", "initializeWindow", "startTransferService", "readOnboardingFlag",
            "loadSettings", "awaitLaunchFrame", "startUi", "armRevealTimer"}));
    EXPECT_EQ(s.arguments, QStringList({"/tmp/a"}));
    EXPECT_EQ(s.overrides.transferService, &s.service);
    EXPECT_TRUE(s.overrides.onboardingSeed);
}

TEST(Startup, AFailingStepEndsTheRunWithItsError)
{
    RecordingSteps s;
    s.failService = true;
    try {
        test::runTask(runStartup(s, {}));
        // Reached only if the error was swallowed; without it, a run that succeeded would pass
        // through the try block unnoticed.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "secret store locked");
    }
    // Nothing may follow the failed step, so the user interface is not started without a transfer
    // service.
    EXPECT_EQ(s.steps.last(), "startTransferService");
    EXPECT_FALSE(s.steps.contains("startUi"));
}

// The views wait for the splash's first frame, and for no longer than the limit when no frame comes.
TEST(LaunchFrameGate, OpensAtTheFirstFrameOrAtTheLimit)
{
    {
        // With a limit of an hour, only the frame's notice can open the gate within the test.
        LaunchFrameGate gate(std::chrono::hours(1));
        EXPECT_FALSE(gate.isOpen());
        // The frame's notice arrives while the wait runs.
        QMetaObject::invokeMethod(&gate, &LaunchFrameGate::open, Qt::QueuedConnection);
        // The queued call is delivered only once the event loop turns, so this wait begins with
        // the gate still closed.
        test::runTask(gate.opened());
        EXPECT_TRUE(gate.isOpen());
        test::runTask(gate.opened()); // open already: at once
    }
    LaunchFrameGate gate(std::chrono::milliseconds(1));
    test::runTask(gate.opened()); // no frame comes: the limit opens it
    EXPECT_TRUE(gate.isOpen());
}
