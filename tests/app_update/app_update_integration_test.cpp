// The application's side of the updater: every update text in every language, starting each controller once, the
// download page, and when the update notification is raised.
#include "features/app_update/app_update_provider.h"
#include "features/app_update/update_labels_factory.h"
#include "features/app_update/update_notification_controller.h"

#include "app_localizations.h"
#include "fake_desktop_notifications.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "update_test_backend.h"

#include <gtest/gtest.h>

namespace tavelo::app_update {
namespace {

using test::runTask;

// The label struct mixes plain strings with functions that take values. Plain strings only have to
// be non-blank, while functions are called with marker values that must turn up in the result. The
// lists are written by hand, so a new label is covered only once it is added to the matching one.
TEST(TransferUpdateLabelsTest, EveryEntryInEveryLanguage)
{
    for (const char* language : {"de", "en", "es", "fr", "nl", "pt"}) {
        // The EXPECT checks let the loop go on after a failure, so the trace is what tells which
        // language a failed line belongs to.
        SCOPED_TRACE(language);
        const kit::UpdateLabels l = buildTransferUpdateLabels(l10n::lookupAppLocalizations(language));
        for (const QString& text :
            {l.available, l.criticalAvailable, l.downloadingTitle, l.details, l.detailsPageTitle, l.noInfoAvailable,
                l.skipVersion, l.releaseNotes, l.stable, l.preRelease, l.critical, l.criticalSecurityHeaderTitle,
                l.criticalSecurityHeaderMessage, l.download, l.downloading, l.showInFolder, l.cancel, l.releasedToday,
                l.releasedYesterday, l.installerDiskImage, l.installerPackage, l.installerExe, l.installerMsix,
                l.installerDeb, l.installerRpm, l.installerAppImage, l.settingsLastChecked, l.settingsNever,
                l.settingsCheckNow, l.settingsUpToDate, l.settingsAutoCheckTitle, l.settingsAutoCheckSubtitle,
                l.settingsJustNow, l.later, l.retry, l.close, l.checkForUpdates, l.checkingForUpdates, l.upToDate,
                l.failedTitle, l.checkFailedTitle, l.showSkippedAgain, l.noInstallerForPlatform, l.openDownloadPage,
                l.copy, l.copied, l.formatSectionTitle, l.saveInSectionTitle, l.chooseFolder, l.folderPickerUnavailable,
                l.downloadEllipsis, l.savedTitle, l.instructionQuitAndOpen, l.instructionDmg, l.instructionZip,
                l.instructionTerminal, l.instructionAppImage, l.downloadAnotherFormat, l.installerZip})
            EXPECT_FALSE(text.trimmed().isEmpty());
        // Two entries that say the same thing in different places have to stay identical in every
        // language.
        EXPECT_EQ(l.upToDate, l.settingsUpToDate);
        // This is the name of a format, so a translation must leave it as it is.
        EXPECT_EQ(l.installerAppImage, "AppImage");
        // Functions put their values in.
        for (const QString& text : {l.versionAvailable("N@1"), l.criticalSecurityFixes("N@1"), l.versionLabel("N@1"),
                 l.releasedDate("N@1"), l.settingsUpdateTo("N@1"), l.settingsYesterdayAt("N@1"),
                 l.upToDateMessage("N@1"), l.skippedVersionNotice("N@1"), l.downloadDialogTitle("N@1"),
                 l.folderNotWritable("N@1"), l.settingsCurrentVersionValue("N@1", "B@2"), l.versionSaved("N@1", "B@2")})
            EXPECT_TRUE(text.contains("N@1")) << text.toStdString();
        // The loop above looks for the first value only, so the second value of the two-value
        // functions is checked separately, here and on the next line.
        EXPECT_TRUE(l.settingsCurrentVersionValue("N@1", "B@2").contains("B@2"));
        EXPECT_TRUE(l.versionSaved("N@1", "B@2").contains("B@2"));
        for (const QString& text : {l.releasedDaysAgo(5), l.settingsMinutesAgo(5), l.settingsHoursAgo(5),
                 l.settingsDaysAgo(5), l.percentComplete(57)})
            EXPECT_TRUE(text.contains("5")) << text.toStdString();
        // The "5" searched for in the loop would also be found in a cut-off percentage, so the
        // full number is checked as well.
        EXPECT_TRUE(l.percentComplete(57).contains("57"));
    }
}

// No built-in address: blank, and the ".invalid" placeholder that earlier versions stored, name no update server.
TEST(AppUpdateProviderTest, DownloadPageAndUpdateAddress)
{
    // Each row gives the stored setting, the base address expected from it and the download page.
    // An empty base stands for no update server, and an empty QUrl goes with it.
    const struct {
        QString portalUrl;
        QString base;
        QUrl downloads;
    } cases[] = {
        {"", "", QUrl()},
        {"  ", "", QUrl()},
        {"https://updates.tavelo.invalid", "", QUrl()},
        {"https://invalid/", "", QUrl()},
        {"https://portal.example/", "https://portal.example/", QUrl("https://portal.example/downloads")},
        {" https://127.0.0.1:8443", "https://127.0.0.1:8443", QUrl("https://127.0.0.1:8443/downloads")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portalUrl.toStdString());
        // The expected answer is derived from the base column, which ties the two functions
        // together: an address counts as present exactly when its base is not empty.
        EXPECT_EQ(hasUpdateAddress(c.portalUrl), !c.base.isEmpty());
        // Surrounding blanks are dropped, as the row with a leading space shows, but a trailing
        // slash is kept.
        EXPECT_EQ(updateBaseUrl(c.portalUrl), c.base);
        // The page path is joined with a single slash whether or not the base already ends in one.
        EXPECT_EQ(downloadPageUrl(c.portalUrl), c.downloads);
    }
}

class StarterTest : public ::testing::Test {
protected:
    // Every controller gets its own backend but shares the one store, so a setting written by a
    // test reaches all of them. Backends are kept in call order, which makes backends[0] the one
    // behind the first controller.
    std::unique_ptr<kit::AppUpdateController> make()
    {
        auto backend = std::make_shared<test::TestUpdateBackend>();
        backend->context = test::linuxTestContext();
        backends.push_back(backend);
        return std::make_unique<kit::AppUpdateController>(
            backend, std::make_shared<kit::PreferenceStoreUpdatePreferences>(store), nullptr);
    }

    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
    std::vector<std::shared_ptr<test::TestUpdateBackend>> backends;
    QStringList logs;
    // The callback writes into logs, which is declared earlier and therefore outlives the starter.
    // Each entry reads "tag level: message".
    AppUpdateStarter starter{[this](const QString& level, const QString& message, const QString& tag) {
        logs << tag + " " + level + ": " + message;
    }};
};

TEST_F(StarterTest, EachControllerStartsOnceAndAFailedStartIsLogged)
{
    auto first = make();
    // A true result means the starter had not seen this controller before and has now started it;
    // the start itself runs one check.
    EXPECT_TRUE(starter.onController(first.get()));
    EXPECT_TRUE(first->initialized());
    EXPECT_EQ(backends[0]->checks.size(), 1u);
    // Handing over the same controller again must return false and leave the count at one check.
    EXPECT_FALSE(starter.onController(first.get()));
    EXPECT_EQ(backends[0]->checks.size(), 1u);

    // A replaced controller (a new portal address) starts once too.
    auto second = make();
    // Automatic checking is switched off before the start, and the controller must still end up
    // initialized.
    store->setRawJson("app_update_auto_check", false);
    EXPECT_TRUE(starter.onController(second.get()));
    EXPECT_TRUE(second->initialized());

    // Only reading the last check time throws; the other members return plain values, so the
    // logged failure can have just one source.
    class BrokenPreferences final : public kit::UpdatePreferences {
        std::optional<QDateTime> readLastChecked() override { throw std::runtime_error("store gone"); }
        void writeLastChecked(const QDateTime&) override { }
        bool readAutoCheck() override { return true; }
        void writeAutoCheck(bool) override { }
        bool readIncludePreRelease() override { return false; }
        std::optional<QString> readSkippedVersion() override { return std::nullopt; }
        void writeSkippedVersion(const std::optional<QString>&) override { }
        std::optional<QString> readDownloadFolder() override { return std::nullopt; }
        void writeDownloadFolder(const QString&) override { }
        std::optional<QString> readDownloadFormat() override { return std::nullopt; }
        void writeDownloadFormat(const QString&) override { }
    };
    auto backend = std::make_shared<test::TestUpdateBackend>();
    kit::AppUpdateController broken(backend, std::make_shared<BrokenPreferences>(), nullptr);
    // The result is true although the start fails: it reports that a start was attempted, not that
    // it succeeded. The exception must not escape to the caller.
    EXPECT_TRUE(starter.onController(&broken));
    // Comparing the whole list also proves that the two earlier starts logged nothing.
    EXPECT_EQ(logs, QStringList{"AppUpdate error: Update checker failed to start: store gone"});
}

class NotificationControllerTest : public ::testing::Test {
protected:
    // Brings the controller to "up to date" before a test begins. The start opens a check that
    // stays pending until the backend is told its answer, so the order of the last two lines
    // matters.
    void SetUp() override
    {
        backend->context = test::linuxTestContext();
        runTask(notifier.initialize([this] { ++reveals; }));
        auto started = controller.start();
        backend->lastCheck().resolve(std::nullopt); // up to date
    }

    // A user-started check that finds `version`.
    void find(const QString& version, bool critical = false, std::optional<QString> name = std::nullopt)
    {
        kit::AppVersion v;
        v.version = version;
        v.isCritical = critical;
        v.releaseName = std::move(name);
        // The check has to be started first, because lastCheck() then refers to this request and
        // resolving it delivers the version.
        auto checked = controller.check(true);
        backend->lastCheck().resolve(v);
    }

    std::shared_ptr<test::TestUpdateBackend> backend = std::make_shared<test::TestUpdateBackend>();
    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
    kit::AppUpdateController controller{
        backend, std::make_shared<kit::PreferenceStoreUpdatePreferences>(store), nullptr};
    std::shared_ptr<test::FakeDesktopNotifications> notifications = std::make_shared<test::FakeDesktopNotifications>();
    // The notifier asks for this value through its coroutine, so a test can change it between two
    // finds.
    bool focused = false;
    int reveals = 0;
    // Declared after the controller, so it is destroyed first, while the controller it may be
    // attached to still exists. English labels are fixed here so that tests can compare exact
    // texts.
    UpdateNotificationController notifier{std::make_shared<kit::UpdateNotificationService>(notifications, store),
        [] { return buildTransferUpdateLabels(l10n::lookupAppLocalizations("en")); },
        [this]() -> QCoro::Task<bool> { co_return focused; }};
};

TEST_F(NotificationControllerTest, OnlyAChangeIntoAvailableWhileUnfocusedIsAnnounced)
{
    find("2.0.0");
    notifier.attach(&controller); // an offer present at attach is not announced
    EXPECT_TRUE(notifications->shown.isEmpty());

    // checking -> updateAvailable counts.
    find("2.1.0", false, QStringLiteral("Tavelo Transfer 2.1"));
    // ASSERT stops the test here if nothing was shown, since the next lines index into the list.
    ASSERT_EQ(notifications->shown.size(), 1);
    EXPECT_EQ(notifications->shown[0].id, 1001);
    EXPECT_EQ(notifications->shown[0].title, "Update available");
    EXPECT_TRUE(notifications->shown[0].body.contains("Tavelo Transfer 2.1"));
    EXPECT_EQ(notifier.lastNotifiedVersion(), "2.1.0");

    // Leaving and re-entering updateAvailable with the same version: once.
    find("2.1.0", false, QStringLiteral("Tavelo Transfer 2.1"));
    EXPECT_EQ(notifications->shown.size(), 1);

    // The window focused: nothing, and the version is not taken as announced.
    focused = true;
    find("2.2.0");
    EXPECT_EQ(notifications->shown.size(), 1);
    focused = false;
    // The same version is announced now, taking the count from 1 to 2. Had the focused find
    // recorded 2.2.0, this one would be dropped as a repeat, like the second 2.1.0.
    find("2.2.0");
    EXPECT_EQ(notifications->shown.size(), 2);

    // Critical without a release name.
    find("2.4.0", true);
    ASSERT_EQ(notifications->shown.size(), 3);
    EXPECT_EQ(notifications->shown[2].title, "Critical update available");
    // With no release name to show, the body falls back on the version number.
    EXPECT_EQ(notifications->shown[2].body, "Version 2.4.0 contains important security fixes.");

    // The click carries the id checked above and must reach the callback given to initialize() in
    // SetUp, exactly once.
    notifications->click(1001);
    EXPECT_EQ(reveals, 1);

    // Detached: changes go unheard.
    notifier.detach();
    EXPECT_EQ(notifier.attached(), nullptr);
    find("2.5.0");
    // The window is unfocused and the version is new, so only the detaching keeps the count at 3.
    EXPECT_EQ(notifications->shown.size(), 3);
}

} // namespace
} // namespace tavelo::app_update
