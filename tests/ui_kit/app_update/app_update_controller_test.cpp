// The update controller against a backend whose answers the test gives, a clock and timers that stand still, and
// preferences in memory: the state table, the stored options, postponing and skipping, downloads with their fencing,
// and the prompt that the update bar shows.
#include "app_update/application/app_update_controller.h"

#include "fake_clock.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "update_test_backend.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>

namespace tavelo::kit {
namespace {

using test::Pending;
using test::runTask;

constexpr qint64 kHourMs = 3'600'000;

// Builds the release that a fake check answers with. With linuxDownloads off it offers just a
// macOS package, which stands for a release that this system cannot install.
AppVersion release(const QString& version, bool critical = false, bool linuxDownloads = true)
{
    AppVersion v;
    v.version = version;
    v.releasedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    v.isCritical = critical;
    const QStringList keys = linuxDownloads ? QStringList{"linux_deb", "linux_appimage"} : QStringList{"macos_pkg"};
    for (const QString& key : keys) {
        DownloadInfo info;
        info.platform = key;
        info.url = "https://updates.test/" + key;
        info.filename = "tavelo-" + version + "." + key;
        // The order is kept: the deb comes before the AppImage, which matters where a default is
        // chosen from the list.
        v.downloads.emplace_back(key, info);
    }
    return v;
}

// The release must have a "linux_deb" entry, since the optional is read without a check. The
// result is a copy and does not depend on v.
DownloadInfo debOf(const AppVersion& v)
{
    return *v.download(QStringLiteral("linux_deb"));
}

// Replaces the controller's periodic timer with one that never ticks by itself. The controller
// owns the timers it gets from factory(), while this object keeps a plain pointer to the newest
// one, so a test can see whether a timer is armed, read its interval and fire it by hand.
class FakeTimers {
public:
    struct Timer final : PeriodicTimer {
        Timer(FakeTimers& owner, std::chrono::milliseconds interval, std::function<void()> tick)
            : owner(owner)
            , interval(interval)
            , tick(std::move(tick))
        {
            owner.running = this;
        }
        ~Timer() override
        {
            // When a timer is replaced, the new one may register before the old one is destroyed.
            // The comparison keeps the old one from clearing the pointer to its successor.
            if (owner.running == this)
                owner.running = nullptr;
        }
        FakeTimers& owner;
        std::chrono::milliseconds interval;
        std::function<void()> tick;
    };

    // The returned function and the timers it makes refer back to this object, which must outlive
    // them. In the fixture that holds, because the controllers are locals of the test body and go
    // first.
    PeriodicTimerFactory factory()
    {
        return [this](std::chrono::milliseconds interval, std::function<void()> tick) {
            ++made;
            return std::make_unique<Timer>(*this, interval, std::move(tick));
        };
    }
    // Needs an armed timer; with none running this would follow a null pointer, so tests assert on
    // running first.
    void fire() const { running->tick(); }

    // Not owned. Null means that the newest timer has been destroyed, which is how the tests see
    // that auto-check is off.
    Timer* running = nullptr;
    // Counts the timers ever made, not those still alive, and is reset by hand where a test reuses
    // the fixture.
    int made = 0;
};

// Preferences whose store fails on demand.
class FailingPreferences final : public UpdatePreferences {
public:
    explicit FailingPreferences(std::shared_ptr<UpdatePreferences> inner)
        : inner(std::move(inner))
    {
    }
    // Called first in each override, before the comma, so a failing call throws without reaching
    // the real preferences and nothing is written.
    void maybeFail() const
    {
        if (failing)
            throw std::runtime_error("store is read-only");
    }
    std::optional<QDateTime> readLastChecked() override { return maybeFail(), inner->readLastChecked(); }
    void writeLastChecked(const QDateTime& at) override { maybeFail(), inner->writeLastChecked(at); }
    bool readAutoCheck() override { return maybeFail(), inner->readAutoCheck(); }
    void writeAutoCheck(bool on) override { maybeFail(), inner->writeAutoCheck(on); }
    bool readIncludePreRelease() override { return maybeFail(), inner->readIncludePreRelease(); }
    std::optional<QString> readSkippedVersion() override { return maybeFail(), inner->readSkippedVersion(); }
    void writeSkippedVersion(const std::optional<QString>& v) override { maybeFail(), inner->writeSkippedVersion(v); }
    std::optional<QString> readDownloadFolder() override { return maybeFail(), inner->readDownloadFolder(); }
    void writeDownloadFolder(const QString& folder) override { maybeFail(), inner->writeDownloadFolder(folder); }
    std::optional<QString> readDownloadFormat() override { return maybeFail(), inner->readDownloadFormat(); }
    void writeDownloadFormat(const QString& key) override { maybeFail(), inner->writeDownloadFormat(key); }

    std::shared_ptr<UpdatePreferences> inner;
    // Read at each call, so a test can let one step succeed and the next one fail on the same
    // controller.
    bool failing = false;
};

// Holds what outlives a single controller: the backend, the store, the clock, the timers and the
// log. Controllers made one after another in a test share them, as successive runs would, so
// blocks that count calls or seed options first clear what an earlier block left behind.
class AppUpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override { backend->context = test::linuxTestContext(); }

    std::unique_ptr<AppUpdateController> make()
    {
        // The clock is passed by address and the other hooks refer to the fixture, so a test can
        // move the time or read the log while the controller lives.
        return std::make_unique<AppUpdateController>(backend, preferences, nullptr,
            AppUpdateControllerOptions{.clock = &clock,
                .timerFactory = timers.factory(),
                .logger = [this](const QString& level, const QString& message, const QString& tag) {
                    // The log lines read "tag level message", as in "AppUpdate info Update 2.0.0
                    // is available". The three texts are put in by one call, so a percent sign
                    // with a digit inside a message is not taken as a placeholder.
                    logs << QStringLiteral("%1 %2 %3").arg(tag, level, message);
                }});
    }

    // A started controller whose first check (due: the last check is forgotten) found `found`.
    std::unique_ptr<AppUpdateController> startedWith(std::optional<AppVersion> found)
    {
        // Without a stored time a check is due, so start() is sure to send the request that is
        // answered two lines below.
        store->remove("app_update_last_check");
        auto controller = make();
        auto started = controller->start();
        backend->lastCheck().resolve(std::move(found));
        // Answering the backend's call lets the controller go on at once, inside resolve(). That
        // is why the tests can look at the state on the next line without running an event loop.
        EXPECT_TRUE(started.isReady());
        return controller;
    }

    // A controller that holds a saved installer of `v`.
    std::unique_ptr<AppUpdateController> downloadedWith(const AppVersion& v)
    {
        // Goes through the real sequence of check, offer and download, so the state matches what a
        // user would have reached. The release needs a deb for debOf().
        auto controller = startedWith(v);
        auto done = controller->download(debOf(v), "/home/me/Downloads");
        backend->lastDownload().result->resolve("/home/me/Downloads/" + debOf(v).filename);
        EXPECT_EQ(controller->state().status, UpdateStatus::downloaded);
        return controller;
    }

    std::shared_ptr<test::TestUpdateBackend> backend = std::make_shared<test::TestUpdateBackend>();
    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
    // Three layers: the failure switch, the real preference code and the store in memory. Tests
    // seed and inspect the store directly, so they can do so even while the switch is on. The
    // store must be declared above this member, which uses it when it is built.
    std::shared_ptr<FailingPreferences> preferences
        = std::make_shared<FailingPreferences>(std::make_shared<PreferenceStoreUpdatePreferences>(store));
    test::FakeClock clock;
    FakeTimers timers;
    QStringList logs;
};

TEST(AppUpdateStateTest, CopyWithKeepsAbsentFieldsAndLetsClearFlagsWin)
{
    AppUpdateState state;
    EXPECT_EQ(state.status, UpdateStatus::unknown);
    EXPECT_EQ(state.currentVersion, "0.0.0");
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'000'000);
    // Fills the optional fields first, so that the two copies below have something to clear or to
    // keep.
    state = state.copyWith({.availableUpdate = release("2.0.0"),
        .lastCheckedAt = at,
        .downloadProgress = 0.5,
        .downloadedInstallerPath = QStringLiteral("/x.deb"),
        .errorMessage = QStringLiteral("e")});

    // Each cleared field is also given a new value here, which shows that the flag wins over the
    // value and not just over the old content.
    const AppUpdateState cleared = state.copyWith({.availableUpdate = release("3.0.0"),
        .downloadedInstallerPath = QStringLiteral("/y.deb"),
        .errorMessage = QStringLiteral("f"),
        .clearUpdate = true,
        .clearDownload = true,
        .clearError = true});
    EXPECT_FALSE(cleared.availableUpdate);
    EXPECT_FALSE(cleared.downloadedInstallerPath);
    EXPECT_FALSE(cleared.errorMessage);
    EXPECT_EQ(cleared.downloadProgress, 0.5); // clearing the installer leaves the progress
    EXPECT_EQ(cleared.lastCheckedAt, at); // absent: kept

    // Naming one field changes that field alone; the offer, the path and the error pass through.
    const AppUpdateState kept = state.copyWith({.status = UpdateStatus::error});
    EXPECT_EQ(kept.availableUpdate->version, "2.0.0");
    EXPECT_EQ(kept.downloadedInstallerPath, "/x.deb");
    EXPECT_EQ(kept.errorMessage, "e");
}

TEST(AppUpdateStateTest, PromptPerStatus)
{
    // One row gives a status and an offer, and the prompt expected for them; postponed is the
    // version that the user has put off.
    struct Case {
        const char* what;
        UpdateStatus status;
        bool critical;
        std::optional<QString> postponed;
        UpdatePromptKind kind;
        bool canSkip;
    };
    // The offer in each row is 2.0.0. Postponing hides it when the versions are equal, so "1.9.0"
    // hides nothing, and a critical offer ignores it. Skipping is possible for an offer or a
    // failure that is not critical, but not once a download runs or an installer is saved.
    const Case cases[] = {
        {"available", UpdateStatus::updateAvailable, false, {}, UpdatePromptKind::available, true},
        {"checking keeps the offer", UpdateStatus::checking, false, {}, UpdatePromptKind::available, true},
        {"available, postponed", UpdateStatus::updateAvailable, false, "2.0.0", UpdatePromptKind::none, false},
        {"postponed another version", UpdateStatus::updateAvailable, false, "1.9.0", UpdatePromptKind::available, true},
        {"critical, postponed", UpdateStatus::updateAvailable, true, "2.0.0", UpdatePromptKind::critical, false},
        {"downloading", UpdateStatus::downloading, false, {}, UpdatePromptKind::downloading, false},
        {"downloaded", UpdateStatus::downloaded, false, {}, UpdatePromptKind::downloaded, false},
        {"downloaded, postponed", UpdateStatus::downloaded, false, "2.0.0", UpdatePromptKind::none, false},
        {"failed", UpdateStatus::error, false, {}, UpdatePromptKind::failed, true},
        {"failed critical", UpdateStatus::error, true, {}, UpdatePromptKind::failed, false},
        {"up to date", UpdateStatus::upToDate, false, {}, UpdatePromptKind::none, false},
        {"unknown", UpdateStatus::unknown, false, {}, UpdatePromptKind::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state carries a progress, a path and an error in each row, whatever the status, so
        // the prompt has to pick its content by status and not by which fields are filled.
        const AppUpdateState state = AppUpdateState().copyWith({.status = c.status,
            .availableUpdate = release("2.0.0", c.critical),
            .downloadProgress = 1.7,
            .downloadedInstallerPath = QStringLiteral("/d/x.deb"),
            .errorMessage = QStringLiteral("boom")});
        const UpdatePrompt prompt = resolveUpdatePrompt(state, c.postponed);
        EXPECT_EQ(prompt.kind, c.kind);
        EXPECT_EQ(prompt.canSkip(), c.canSkip);
        if (c.kind == UpdatePromptKind::downloading) {
            EXPECT_EQ(prompt.progress, 1.0); // clamped
        }
        if (c.kind == UpdatePromptKind::failed) {
            EXPECT_EQ(prompt.errorMessage, "boom");
        }
        if (c.kind == UpdatePromptKind::downloaded) {
            EXPECT_EQ(prompt.installerPath, "/d/x.deb");
        }
    }
    // No update, or updates from the system: nothing to show.
    EXPECT_EQ(
        resolveUpdatePrompt(AppUpdateState().copyWith({.status = UpdateStatus::error})).kind, UpdatePromptKind::none);
    // The same status and offer give a prompt in the table above; the system flag alone suppresses
    // it.
    EXPECT_EQ(resolveUpdatePrompt(AppUpdateState().copyWith({.status = UpdateStatus::updateAvailable,
                                      .availableUpdate = release("2.0.0"),
                                      .updatesManagedBySystem = true}))
                  .kind,
        UpdatePromptKind::none);

    const InstallContext linux = test::linuxTestContext();
    // The answer depends on the platform keys of the offer: a deb and an AppImage fit the Linux
    // context, a lone macOS package does not, and neither does a prompt without an update.
    EXPECT_TRUE(UpdatePrompt{.update = release("2.0.0")}.hasInstallerFor(linux));
    EXPECT_FALSE(UpdatePrompt{.update = release("2.0.0", false, false)}.hasInstallerFor(linux));
    EXPECT_FALSE(UpdatePrompt{}.hasInstallerFor(linux));
    EXPECT_FALSE(UpdatePrompt{}.canSkip());
}

TEST_F(AppUpdateControllerTest, NothingStoredMeansAutoCheckOnPreReleasesOffAndACheckAtStart)
{
    auto controller = make();
    // Connected before start(), so the signal of the initialisation is counted too.
    QSignalSpy changed(controller.get(), &AppUpdateController::stateChanged);
    auto started = controller->start();
    // Initialising has finished although the check is still unanswered: start() runs up to the
    // backend's call before it hands back its task.
    EXPECT_TRUE(controller->initialized());
    EXPECT_TRUE(controller->autoCheck());
    EXPECT_EQ(controller->state().currentVersion, "1.0.0");
    EXPECT_EQ(controller->state().currentBuildNumber, 10);
    EXPECT_EQ(backend->lastIncludePreRelease, false);
    ASSERT_EQ(backend->checks.size(), 1u);
    EXPECT_EQ(controller->state().status, UpdateStatus::checking);
    ASSERT_NE(timers.running, nullptr);
    // 86,400,000 ms are 24 hours.
    EXPECT_EQ(timers.running->interval, std::chrono::milliseconds(86'400'000));

    backend->lastCheck().resolve(std::nullopt);
    EXPECT_TRUE(started.isReady());
    EXPECT_EQ(controller->state().status, UpdateStatus::upToDate);
    // The time of the check is stored in milliseconds and comes from the fake clock, which stands
    // still, so the exact value can be compared.
    EXPECT_EQ(store->getInt("app_update_last_check"), clock.nowMs());
    EXPECT_EQ(controller->state().lastCheckedAt->toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_GE(changed.size(), 3); // initialised, checking, up to date

    // Initialising happens once, whoever asks.
    runTask(controller->initialize());
    runTask(controller->setAutoCheck(true));
    // Neither the repeated initialize() nor setAutoCheck() reads the version again.
    EXPECT_EQ(backend->versionReads, 1);
}

TEST_F(AppUpdateControllerTest, StartFollowsTheStoredOptions)
{
    {
        SCOPED_TRACE("auto-check off: no timer, no check");
        // The options must be in the store before start(), which is when the controller reads
        // them.
        store->setBool("app_update_auto_check", false);
        store->setBool("app_update_include_prerelease", true);
        auto controller = make();
        runTask(controller->start());
        EXPECT_FALSE(controller->autoCheck());
        EXPECT_EQ(timers.made, 0);
        EXPECT_TRUE(backend->checks.empty());
        // Pre-releases are asked for when stored so, and never written.
        auto checked = controller->check(true);
        EXPECT_EQ(backend->lastIncludePreRelease, true);
        backend->lastCheck().resolve(std::nullopt);
        // A check started by the user does not arm the timer while auto-check is off.
        EXPECT_EQ(timers.made, 0);
    }
    {
        SCOPED_TRACE("last check 23 hours ago: none at start, one when the timer fires 24 hours later");
        store->remove("app_update_auto_check");
        // The backend is shared by the blocks, so the check of the block above must go before the
        // calls are counted.
        backend->checks.clear();
        // 23 hours is less than the interval of 24, so no check is due yet.
        store->setInt("app_update_last_check", clock.nowMs() - 23 * kHourMs);
        auto controller = make();
        runTask(controller->start());
        EXPECT_TRUE(backend->checks.empty());
        ASSERT_NE(timers.running, nullptr);
        // The last check is now 23 + 24 = 47 hours old. Moving the clock alone starts nothing; the
        // tick has to come from fire().
        clock.advanceMs(24 * kHourMs);
        timers.fire();
        ASSERT_EQ(backend->checks.size(), 1u);
        backend->lastCheck().resolve(release("2.0.0"));
        EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
        // The timer ticks whether or not a check is due.
        timers.fire();
        // The clock has not moved since the check just answered, and still the tick sends a second
        // request.
        EXPECT_EQ(backend->checks.size(), 2u);
    }
    {
        SCOPED_TRACE("updates from the system: no timer, no check, nothing saved");
        backend->checks.clear();
        timers.made = 0;
        // The variable FLATPAK_ID makes the context count as a copy that the system keeps up to
        // date.
        backend->context = test::linuxTestContext({{"FLATPAK_ID", "app.tavelo.Transfer"}});
        store->remove("app_update_last_check");
        auto controller = make();
        runTask(controller->start());
        // Even what the user asks for is turned down here: neither the check nor the download
        // reaches the backend.
        runTask(controller->check(true));
        runTask(controller->download(debOf(release("2.0.0")), "/tmp"));
        EXPECT_EQ(timers.made, 0);
        EXPECT_TRUE(backend->checks.empty());
        EXPECT_TRUE(backend->downloads.empty());
        EXPECT_TRUE(controller->state().updatesManagedBySystem);
        EXPECT_TRUE(logs.contains("AppUpdate info Updates for this copy come from the system (linuxFlatpak): the "
                                  "updater checks and saves nothing"));
        EXPECT_TRUE(logs.contains("AppUpdate info Update check skipped: the system updates this copy"));
    }
}

TEST_F(AppUpdateControllerTest, SetAutoCheckStoresTheFlagAndArmsOrDropsTheTimer)
{
    // Two hours old, so start() arms the timer but makes no check that would disturb the counts
    // below.
    store->setInt("app_update_last_check", clock.nowMs() - 2 * kHourMs);
    auto controller = make();
    runTask(controller->start());
    ASSERT_NE(timers.running, nullptr);
    // Connected after start(), so it counts just the change made by setAutoCheck().
    QSignalSpy changed(controller.get(), &AppUpdateController::stateChanged);

    runTask(controller->setAutoCheck(false));
    // Switching off destroys the timer, and the destructor of the fake clears the pointer.
    EXPECT_EQ(timers.running, nullptr);
    EXPECT_EQ(store->getBool("app_update_auto_check"), false);
    EXPECT_EQ(changed.size(), 1);

    // On again while a check is due: the timer counts from now and a check runs.
    clock.advanceMs(30 * kHourMs);
    auto on = controller->setAutoCheck(true);
    EXPECT_NE(timers.running, nullptr);
    EXPECT_EQ(store->getBool("app_update_auto_check"), true);
    // The last check is 2 + 30 = 32 hours old, more than 24, so switching on asks the backend at
    // once and does not wait for the first tick.
    EXPECT_EQ(backend->checks.size(), 1u);
    backend->lastCheck().resolve(std::nullopt);
    EXPECT_TRUE(on.isReady());
}

TEST_F(AppUpdateControllerTest, CheckOutcomes)
{
    {
        SCOPED_TRACE("newer release");
        auto controller = startedWith(release("2.0.0"));
        EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
        EXPECT_EQ(controller->state().availableUpdate->version, "2.0.0");
        EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::available);
        EXPECT_TRUE(logs.contains("AppUpdate info Update 2.0.0 is available"));
    }
    {
        SCOPED_TRACE("the running version or older");
        backend->version = "2.0.0";
        // A leading "v" does not count in the comparison, so "v2.0.0" equals the running 2.0.0 and
        // is no update.
        auto controller = startedWith(release("v2.0.0"));
        EXPECT_EQ(controller->state().status, UpdateStatus::upToDate);
        EXPECT_FALSE(controller->state().availableUpdate);
        // Put back, because the next blocks need 2.0.0 to be newer than the running version.
        backend->version = "1.0.0";
    }
    {
        SCOPED_TRACE("skipped version found again, and a critical one with the skipped version");
        // Stored before the controller is made, as if an earlier run had skipped this version.
        store->setString("app_update_dismissed_version", "2.0.0");
        auto controller = startedWith(release("2.0.0"));
        EXPECT_EQ(controller->state().status, UpdateStatus::upToDate);
        EXPECT_TRUE(logs.contains("AppUpdate info Update 2.0.0 is skipped"));
        auto again = controller->check(true);
        // The same version number, now critical: the stored skip no longer hides it.
        backend->lastCheck().resolve(release("2.0.0", true));
        EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
        EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::critical);
        store->remove("app_update_dismissed_version");
    }
    {
        SCOPED_TRACE("a saved installer is kept through checks");
        const AppVersion v = release("2.0.0");
        auto controller = downloadedWith(v);
        // The same version with other notes. The check takes over the fresh release data but
        // leaves the status and the path of the saved installer as they are.
        AppVersion renewed = v;
        renewed.releaseNotes = QStringLiteral("fresh notes");
        auto same = controller->check(true);
        backend->lastCheck().resolve(renewed);
        EXPECT_EQ(controller->state().status, UpdateStatus::downloaded);
        EXPECT_EQ(controller->state().availableUpdate->releaseNotes, "fresh notes");
        EXPECT_EQ(
            controller->state().downloadedInstallerPath, "/home/me/Downloads/" + v.download("linux_deb")->filename);
        auto nothing = controller->check(true);
        // An answer without a release does not take away an installer that is already on disk.
        backend->lastCheck().resolve(std::nullopt);
        EXPECT_EQ(controller->state().status, UpdateStatus::downloaded);
        EXPECT_TRUE(controller->state().downloadedInstallerPath);
        // A newer release than the saved one replaces the offer.
        auto newer = controller->check(true);
        backend->lastCheck().resolve(release("2.1.0"));
        EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
        // The saved file belongs to 2.0.0, so its path must go when the offer becomes 2.1.0;
        // otherwise the prompt would offer the wrong installer.
        EXPECT_FALSE(controller->state().downloadedInstallerPath);
    }
    {
        SCOPED_TRACE("a check while one runs does nothing");
        backend->checks.clear();
        auto controller = make();
        auto first = controller->check(true);
        auto second = controller->check(true);
        EXPECT_EQ(backend->checks.size(), 1u);
        // The second call returns finished and does not wait for the check of the first.
        EXPECT_TRUE(second.isReady());
        backend->lastCheck().resolve(std::nullopt);
    }
}

TEST_F(AppUpdateControllerTest, CheckFailuresByWhoStartedThem)
{
    // A row says what the controller knew before, who started the failing check, and what must be
    // left afterwards.
    struct Case {
        const char* what;
        std::optional<AppVersion> before; // found by the first check; none: up to date
        bool userInitiated;
        UpdateStatus status;
        bool failureRecorded;
    };
    // A failed automatic check goes back to the earlier status and records no failure. One started
    // by the user is recorded, but the status becomes error just when there is no offer; a known
    // offer stays on view. The error message is kept in all four rows.
    const Case cases[] = {
        {"automatic, up to date", std::nullopt, false, UpdateStatus::upToDate, false},
        {"automatic, update available", release("2.0.0"), false, UpdateStatus::updateAvailable, false},
        {"user-started, up to date", std::nullopt, true, UpdateStatus::error, true},
        {"user-started, update available", release("2.0.0"), true, UpdateStatus::updateAvailable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        auto controller = startedWith(c.before);
        auto failing = controller->check(c.userInitiated);
        EXPECT_EQ(controller->state().status, UpdateStatus::checking);
        // No failure is reported while the check is still waiting for its answer.
        EXPECT_FALSE(controller->checkFailed());
        backend->lastCheck().fail(AppUpdateException("Server returned 503", "CHECK_FAILED"));
        EXPECT_TRUE(failing.isReady());
        EXPECT_EQ(controller->state().status, c.status);
        EXPECT_EQ(controller->state().errorMessage, "Server returned 503");
        EXPECT_EQ(controller->state().availableUpdate.has_value(), c.before.has_value());
        EXPECT_EQ(controller->lastFailure().has_value(), c.failureRecorded);
        EXPECT_EQ(controller->checkFailed(), c.failureRecorded);
        EXPECT_TRUE(logs.contains("AppUpdate warning Update check failed: Server returned 503"));
    }
    {
        SCOPED_TRACE("an automatic check from unknown; other errors lose a leading \"Exception: \"");
        backend->checks.clear();
        auto controller = make();
        // An automatic check on a controller that was never started: it still sends its request,
        // and after the failure the status returns to unknown.
        auto failing = controller->check(false);
        backend->lastCheck().fail(std::runtime_error("Exception: socket closed"));
        EXPECT_EQ(controller->state().status, UpdateStatus::unknown);
        EXPECT_EQ(controller->state().errorMessage, "socket closed");
        EXPECT_FALSE(controller->lastFailure());
        // retry without a recorded failure checks only after an error status.
        auto nothing = controller->retry();
        // The status is unknown and no failure is recorded, so retry() sent nothing and the count
        // is still 1.
        EXPECT_EQ(backend->checks.size(), 1u);
    }
    {
        SCOPED_TRACE("retry after a user-started failure checks again, and a store that cannot write fails quietly");
        backend->checks.clear();
        auto controller = make();
        auto failing = controller->check(true);
        backend->lastCheck().fail(std::runtime_error("offline"));
        ASSERT_TRUE(controller->checkFailed());
        auto retried = controller->retry();
        ASSERT_EQ(backend->checks.size(), 2u);
        EXPECT_FALSE(controller->checkFailed()); // checking
        // Switched on while the check waits for its answer, so reading the options has already
        // worked and just the writing that follows the answer can fail.
        preferences->failing = true;
        backend->lastCheck().resolve(release("2.0.0"));
        EXPECT_TRUE(retried.isReady());
        // The release was found, but the failed write turns the check into an error with the
        // store's message. The exception does not leave the task.
        EXPECT_EQ(controller->state().status, UpdateStatus::error);
        EXPECT_EQ(controller->state().errorMessage, "store is read-only");
    }
}

TEST_F(AppUpdateControllerTest, PostponeHidesTheOfferUntilAUserStartedCheck)
{
    auto controller = startedWith(release("2.0.0"));
    QSignalSpy changed(controller.get(), &AppUpdateController::stateChanged);
    controller->postpone();
    // Postponing changes the prompt without changing the status, so it has to announce itself for
    // the bar to be redrawn.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::none);
    EXPECT_TRUE(controller->canSkip()); // canSkip ignores postponing

    // An automatic check keeps it hidden; a user-started one forgets it.
    auto automatic = controller->check(false);
    backend->lastCheck().resolve(release("2.0.0"));
    EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::none);
    auto user = controller->check(true);
    // Forgotten as soon as the user's check begins, before the backend has answered.
    EXPECT_FALSE(controller->postponedVersion());
    backend->lastCheck().resolve(release("2.0.0"));
    EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::available);

    // A critical offer is never hidden.
    auto critical = controller->check(true);
    backend->lastCheck().resolve(release("2.0.0", true));
    controller->postpone();
    // postpone() does nothing for a critical offer: no version is remembered, and so the prompt
    // stays.
    EXPECT_FALSE(controller->postponedVersion());
    EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::critical);

    // A saved installer's prompt can be put off.
    auto saved = downloadedWith(release("3.0.0"));
    saved->postpone();
    EXPECT_EQ(saved->prompt().kind, UpdatePromptKind::none);
    // Putting off the prompt hides it and nothing more; the saved installer is still held in the
    // state.
    EXPECT_EQ(saved->state().status, UpdateStatus::downloaded);
}

TEST_F(AppUpdateControllerTest, SkipIsRefusedUnlessTheOfferCanBeSkipped)
{
    {
        auto critical = startedWith(release("2.0.0", true));
        // A critical release cannot be skipped, even though it is offered.
        EXPECT_FALSE(critical->skip());
    }
    {
        auto downloading = startedWith(release("2.0.0"));
        auto running = downloading->download(debOf(release("2.0.0")), "/d");
        EXPECT_FALSE(downloading->skip());
        backend->lastDownload().result->resolve("/d/x.deb");
        // The offer can no longer be skipped once its installer is saved, and neither refusal
        // leaves a key in the store, as checked below.
        EXPECT_FALSE(downloading->skip()); // downloaded
        EXPECT_FALSE(store->contains("app_update_dismissed_version"));
    }

    auto controller = startedWith(release("2.0.0"));
    EXPECT_TRUE(controller->skip());
    // Skipping drops the offer and ends as up to date, the same result as a later check that finds
    // the skipped version again.
    EXPECT_EQ(controller->state().status, UpdateStatus::upToDate);
    EXPECT_FALSE(controller->state().availableUpdate);
    EXPECT_EQ(store->getString("app_update_dismissed_version"), "2.0.0");
    EXPECT_EQ(controller->skippedVersion(), "2.0.0");
    EXPECT_TRUE(logs.contains("AppUpdate info Update 2.0.0 skipped"));

    // Unskipping forgets it (the key goes) and checks again, as the user.
    controller->postpone(); // nothing to postpone
    QSignalSpy changed(controller.get(), &AppUpdateController::stateChanged);
    auto unskipped = controller->unskip();
    // The key is removed before the new check is answered; otherwise the answer would be taken as
    // skipped again.
    EXPECT_FALSE(store->contains("app_update_dismissed_version"));
    EXPECT_FALSE(controller->skippedVersion());
    EXPECT_GE(changed.size(), 1);
    backend->lastCheck().resolve(release("2.0.0"));
    EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
}

TEST_F(AppUpdateControllerTest, PreferenceFailuresOutsideChecksAndDownloadsReachTheCaller)
{
    // Set before the controller is made, so the first reading of the options fails.
    preferences->failing = true;
    auto controller = make();
    EXPECT_THROW(runTask(controller->start()), std::runtime_error);
    // A failed start does not count as initialised, so the later call reads the options again and
    // succeeds.
    EXPECT_FALSE(controller->initialized());
    preferences->failing = false;
    EXPECT_NO_THROW(runTask(controller->initialize()));
    EXPECT_TRUE(controller->initialized());

    // The switch must be off here, because startedWith() needs a check that can store its time.
    auto available = startedWith(release("2.0.0"));
    preferences->failing = true;
    EXPECT_THROW(runTask(available->setAutoCheck(false)), std::runtime_error);
    // skip() is no task, so it throws straight to its caller, while setAutoCheck() passes the
    // exception on through its task.
    EXPECT_THROW(available->skip(), std::runtime_error);
    // A download that cannot store its choice ends in the state instead.
    runTask(available->download(debOf(release("2.0.0")), "/d"));
    EXPECT_EQ(available->state().status, UpdateStatus::error);
    EXPECT_EQ(available->lastFailure(), UpdateFailure::download);
}

TEST_F(AppUpdateControllerTest, DownloadSavesReportsProgressAndStoresTheChoice)
{
    const AppVersion v = release("2.0.0");
    auto controller = startedWith(v);
    auto running = controller->download(debOf(v), "/home/me/Downloads");
    EXPECT_EQ(controller->state().status, UpdateStatus::downloading);
    // The format and folder are stored while the transfer still runs, so the choice is kept even
    // if the download fails later.
    EXPECT_EQ(store->getString("app_update_download_format"), "linux_deb");
    EXPECT_EQ(store->getString("app_update_download_folder"), "/home/me/Downloads");

    // A second download while one runs is ignored.
    auto ignored = controller->download(debOf(v), "/elsewhere");
    // The ignored call did not reach the backend, and the state stays with the first one.
    EXPECT_EQ(backend->downloads.size(), 1u);

    auto& call = backend->lastDownload();
    // Progress is limited to the range 0 to 1 before it enters the state: 0.125 passes unchanged,
    // 1.4 becomes 1.0 and -2 becomes 0.0.
    call.onProgress(0.125);
    EXPECT_EQ(controller->state().downloadProgress, 0.125);
    EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::downloading);
    call.onProgress(1.4);
    EXPECT_EQ(controller->state().downloadProgress, 1.0);
    call.onProgress(-2);
    EXPECT_EQ(controller->state().downloadProgress, 0.0);

    call.result->resolve("/home/me/Downloads/x.deb");
    EXPECT_TRUE(running.isReady());
    EXPECT_EQ(controller->state().status, UpdateStatus::downloaded);
    // The last report was limited to 0.0, so the 1.0 here is set by the completion itself.
    EXPECT_EQ(controller->state().downloadProgress, 1.0);
    EXPECT_EQ(controller->prompt().installerPath, "/home/me/Downloads/x.deb");
    EXPECT_TRUE(logs.contains("AppUpdate info Update 2.0.0 saved to /home/me/Downloads/x.deb"));
    call.onProgress(0.5); // late: dropped
    EXPECT_EQ(controller->state().downloadProgress, 1.0);
}

TEST_F(AppUpdateControllerTest, CancelThenAnImmediateDownloadWaitsForTheOldCall)
{
    const AppVersion v = release("2.0.0");
    auto controller = startedWith(v);
    auto first = controller->download(debOf(v), "/a");
    auto& old = backend->lastDownload();
    old.onProgress(0.3);

    // The state goes back to the offer at once, although the backend's call has not returned yet.
    controller->cancelDownload();
    EXPECT_EQ(backend->cancels, 1);
    EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
    EXPECT_EQ(controller->state().downloadProgress, 0.0);

    auto second = controller->download(debOf(v), "/b");
    // The state already shows the second download, while its request waits for the first call to
    // end. That keeps two transfers from running in the backend at the same time.
    EXPECT_EQ(controller->state().status, UpdateStatus::downloading);
    EXPECT_EQ(backend->downloads.size(), 1u); // the old call has not returned yet
    old.onProgress(0.9);
    // A report from the cancelled call must not move the bar of the download that replaced it.
    EXPECT_EQ(controller->state().downloadProgress, 0.0);

    // Ending the old call does two things: its own task finishes without touching the state, and
    // the waiting download is sent to the backend.
    old.result->fail(AppUpdateException("Download cancelled", "DOWNLOAD_CANCELLED"));
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(controller->state().status, UpdateStatus::downloading); // the old failure is dropped
    // An ASSERT, because the lines below use the last call and would otherwise work on the old
    // one.
    ASSERT_EQ(backend->downloads.size(), 2u);
    EXPECT_EQ(backend->lastDownload().folder, "/b");
    backend->lastDownload().onProgress(0.4);
    EXPECT_EQ(controller->state().downloadProgress, 0.4);
    backend->lastDownload().result->resolve("/b/x.deb");
    EXPECT_EQ(controller->state().downloadedInstallerPath, "/b/x.deb");

    // A cancelled call that still saved its file leaves the state alone.
    auto third = controller->check(true);
    // The newer 2.1.0 replaces the saved 2.0.0, which brings the state back to an offer that can
    // be downloaded.
    backend->lastCheck().resolve(release("2.1.0"));
    auto fourth = controller->download(debOf(release("2.1.0")), "/c");
    controller->cancelDownload();
    // The backend may finish just as the user cancels. The late success is dropped like a late
    // failure, so the state shows no installer.
    backend->lastDownload().result->resolve("/c/x.deb");
    EXPECT_EQ(controller->state().status, UpdateStatus::updateAvailable);
    EXPECT_FALSE(controller->state().downloadedInstallerPath);
}

TEST_F(AppUpdateControllerTest, DownloadFailuresAndRetry)
{
    const AppVersion v = release("2.0.0");
    {
        SCOPED_TRACE("a folder that fails the probe; retry repeats the same download");
        auto controller = startedWith(v);
        // Makes the backend's test of the folder fail.
        backend->writable = false;
        runTask(controller->download(debOf(v), "/ro"));
        EXPECT_EQ(controller->state().status, UpdateStatus::error);
        EXPECT_EQ(controller->state().errorMessage, "Cannot save in /ro");
        EXPECT_EQ(controller->lastFailure(), UpdateFailure::folderNotWritable);
        EXPECT_EQ(controller->prompt().kind, UpdatePromptKind::failed);
        // The folder is tested before the transfer and before the choice is stored, so a bad
        // folder neither reaches the backend nor becomes the remembered one.
        EXPECT_TRUE(backend->downloads.empty());
        EXPECT_FALSE(store->contains("app_update_download_folder"));
        EXPECT_TRUE(logs.contains("AppUpdate error Cannot save in /ro"));

        backend->writable = true;
        // retry() after a download failure repeats the download with the same installer and
        // folder; it does not check for updates.
        auto retried = controller->retry();
        ASSERT_EQ(backend->downloads.size(), 1u);
        EXPECT_EQ(backend->lastDownload().folder, "/ro");
        EXPECT_EQ(backend->lastDownload().info, debOf(v));
        backend->lastDownload().result->resolve("/ro/x.deb");
        EXPECT_EQ(controller->state().status, UpdateStatus::downloaded);
        // A successful download clears the recorded failure.
        EXPECT_FALSE(controller->lastFailure());
    }
    struct Case {
        const char* what;
        // Holds exceptions of different types in one table.
        std::exception_ptr error;
        UpdateFailure failure;
        const char* message;
    };
    // The kind of failure follows the code of the exception: FOLDER_NOT_WRITABLE gives the same
    // result as the failed folder test above, while a checksum error or one without a code counts
    // as a failed download.
    const Case cases[] = {
        {"folder refused by the service",
            std::make_exception_ptr(AppUpdateException("Folder is not writable", "FOLDER_NOT_WRITABLE")),
            UpdateFailure::folderNotWritable, "Folder is not writable"},
        {"checksum", std::make_exception_ptr(AppUpdateException("Checksum verification failed", "CHECKSUM_FAILED")),
            UpdateFailure::download, "Checksum verification failed"},
        {"disk", std::make_exception_ptr(std::runtime_error("No space left on device")), UpdateFailure::download,
            "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend->downloads.clear();
        auto controller = startedWith(v);
        auto running = controller->download(debOf(v), "/d");
        backend->lastDownload().onProgress(0.5);
        // Throwing the stored exception again gives back its type, so fail() receives the
        // AppUpdateException with its code and not just a general error.
        try {
            std::rethrow_exception(c.error);
        } catch (const AppUpdateException& e) {
            backend->lastDownload().result->fail(e);
        } catch (const std::runtime_error& e) {
            backend->lastDownload().result->fail(e);
        }
        EXPECT_EQ(controller->state().status, UpdateStatus::error);
        EXPECT_EQ(controller->state().errorMessage, c.message);
        // The 0.5 reported above is reset, so a retry does not begin with a half-filled bar.
        EXPECT_EQ(controller->state().downloadProgress, 0.0);
        EXPECT_EQ(controller->lastFailure(), c.failure);
        EXPECT_TRUE(logs.contains(QStringLiteral("AppUpdate error Update download failed: ") + c.message));
        auto retried = controller->retry();
        // One call was sent by download() and one by retry(); the list was cleared at the start of
        // the row.
        EXPECT_EQ(backend->downloads.size(), 2u);
    }
}

TEST_F(AppUpdateControllerTest, DisposeStopsEverythingWithoutTouchingTheState)
{
    const AppVersion v = release("2.0.0");
    auto controller = startedWith(v);
    auto running = controller->download(debOf(v), "/d");
    auto& call = backend->lastDownload();
    // Connected after the download has begun, so a count of 0 means that nothing was announced
    // from dispose() onwards.
    QSignalSpy changed(controller.get(), &AppUpdateController::stateChanged);
    controller->dispose();
    // Disposing destroys the timer, so no later tick can start a check.
    EXPECT_EQ(timers.running, nullptr);
    call.onProgress(0.5);
    call.result->resolve("/d/x.deb");
    // The state stays as it was at dispose(): still downloading at 0.0, though the backend
    // reported progress and then a saved file.
    EXPECT_EQ(controller->state().status, UpdateStatus::downloading);
    EXPECT_EQ(controller->state().downloadProgress, 0.0);
    EXPECT_EQ(changed.size(), 0);
    runTask(controller->check(true));
    // The one request is that of the start; a check on a disposed controller finishes without
    // asking the backend.
    EXPECT_EQ(backend->checks.size(), 1u);

    // A controller destroyed while its check waits: the answer goes nowhere.
    auto gone = startedWith(std::nullopt);
    auto pending = gone->check(true);
    // Destroys the controller in the middle of its check. The task still has to finish when the
    // answer comes, and must not use the controller after the wait.
    gone.reset();
    backend->lastCheck().resolve(release("2.0.0"));
    EXPECT_TRUE(pending.isReady());
}

TEST_F(AppUpdateControllerTest, DownloadChoice)
{
    auto controller = startedWith(release("2.0.0"));
    // Written after the controller has started, so the choice must read the store when it is asked
    // and not rely on values from the start.
    store->setString("app_update_download_format", "linux_appimage");
    store->setString("app_update_download_folder", "/gone");
    DownloadChoice choice = runTask(controller->downloadChoice());
    ASSERT_EQ(choice.downloads.size(), 2u);
    EXPECT_EQ(choice.defaultKey, "linux_appimage");
    EXPECT_EQ(choice.folder, "/home/me/Downloads"); // the stored folder no longer exists

    // The stored folder exists from here on, so it is used in place of the default one.
    backend->existing << "/gone";
    // A stored format that the release does not offer for this system, so the default has to come
    // from the rule for the platform.
    store->setString("app_update_download_format", "windows_exe");
    choice = runTask(controller->downloadChoice());
    EXPECT_EQ(choice.folder, "/gone");
    EXPECT_EQ(choice.defaultKey, "linux_appimage"); // no dpkg here: the AppImage comes first

    // With no offer there is nothing to choose from, and with no saved installer there is no file
    // to show.
    auto nothing = startedWith(std::nullopt);
    EXPECT_TRUE(runTask(nothing->downloadChoice()).downloads.empty());
    EXPECT_FALSE(runTask(nothing->showInFolder()));
}

} // namespace
} // namespace tavelo::kit
