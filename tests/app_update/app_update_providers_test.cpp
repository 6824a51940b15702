// The updater's providers: when the controller starts, its replacement on a new portalUrl, the download page, the
// about card's state before the controller initialised, and a folder picker that cannot be shown.
#include "features/app_update/app_update_providers.h"

#include "features/app_settings/app_settings.h"
#include "memory_preference_store.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "update_test_backend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

namespace tavelo::app_update {
namespace {

// Runs AppUpdateProviders over in-memory preferences and a fake backend that records its checks.
// The factory in options() appends one Made per set of dependencies, so the tests read from that
// list how many controllers were built, for which address, and whether each was disposed. Stored
// preferences go in first. Then startWhenLoaded() asks for a start, which takes effect only once
// the settings notifier loads.
class AppUpdateProvidersTest : public ::testing::Test {
protected:
    // Dependencies over a backend the test answers; each records its address and whether it was disposed.
    struct Made {
        QString portalUrl;
        std::shared_ptr<test::TestUpdateBackend> backend;
        bool disposed = false;
    };

    AppUpdateProviders::Options options()
    {
        return {.settings = &settings,
            .store = prefs,
            .makeDependencies =
                [this](const QString& portalUrl) {
                    // The record is shared between the fixture's list and the dispose callback, so
                    // a test can still read the flag after the controller that owned the
                    // dependencies is gone.
                    auto made = std::make_shared<Made>(Made{portalUrl, std::make_shared<test::TestUpdateBackend>()});
                    made->backend->context = test::linuxTestContext();
                    this->made.push_back(made);
                    return kit::AppUpdateDependencies{.backend = made->backend,
                        .preferences = std::make_shared<kit::PreferenceStoreUpdatePreferences>(prefs),
                        .dispose = [made] { made->disposed = true; }};
                },
            .urlOpener = &opener};
    }

    // Declared before the notifier, which is constructed from it; members initialise in
    // declaration order, so swapping the two would hand over a null store.
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    shell::SettingsNotifier settings{prefs, QStringLiteral("host")};
    test::RecordingUrlOpener opener;
    std::vector<std::shared_ptr<Made>> made;
};

TEST_F(AppUpdateProvidersTest, StartsOnceAfterTheSettingsLoad)
{
    prefs->setString(shell::settings_keys::portalUrl, QStringLiteral("https://portal.example"));
    AppUpdateProviders updates(options());
    // Asking for a start before the load must not even build the dependencies, as the empty list
    // shows.
    updates.startWhenLoaded();
    EXPECT_TRUE(made.empty()) << "nothing before the settings load";

    settings.load();
    ASSERT_EQ(made.size(), 1u);
    kit::AppUpdateController* controller = updates.controller();
    EXPECT_TRUE(controller->initialized());
    EXPECT_EQ(made[0]->backend->checks.size(), 1u);

    // A later change of the settings with the same controller does not start it again.
    made[0]->backend->lastCheck().resolve(std::nullopt);
    // The first check has already been answered with no release, so the counts below do not rest
    // on a check that is still open.
    settings.setDeviceName(QStringLiteral("Desk"));
    updates.startWhenLoaded();
    EXPECT_EQ(made[0]->backend->checks.size(), 1u);
    EXPECT_EQ(made.size(), 1u);
}

// Without an update server (none set, or the old placeholder stored) nothing checks, the card shows where updates
// come from instead of its controls, and there is no download page to open.
TEST_F(AppUpdateProvidersTest, WithoutAnUpdateAddressNothingChecksAndTheCardSaysSo)
{
    // The null string stands for a preference that was never written, so the first pass skips the
    // write and the second stores the placeholder.
    for (const QString& stored : {QString(), QStringLiteral("https://updates.tavelo.invalid")}) {
        SCOPED_TRACE(stored.toStdString());
        if (!stored.isEmpty())
            prefs->setString(shell::settings_keys::portalUrl, stored);
        // Each pass needs a notifier that has not loaded yet, because the fixture's own one would
        // carry its state from one pass to the next.
        shell::SettingsNotifier loaded(prefs, QStringLiteral("host"));
        AppUpdateProviders::Options o = options();
        o.settings = &loaded;
        AppUpdateProviders updates(o);
        updates.startWhenLoaded();
        loaded.load();
        EXPECT_FALSE(updates.hasSource());
        // The list keeps the records of the earlier pass too, and the loop also holds if no
        // dependencies were built at all.
        for (const auto& m : made)
            EXPECT_TRUE(m->backend->checks.empty());
        const QVariantMap card = updates.card();
        EXPECT_EQ(card.value("noSource"), true);
        EXPECT_FALSE(card.value("noSourceTitle").toString().isEmpty());
        EXPECT_FALSE(card.value("noSourceMessage").toString().isEmpty());
        // A missing address is a normal state with its own title and message, and must not show up
        // as a failed check.
        EXPECT_EQ(card.value("errorMessage").toString(), QString());
        updates.openDownloadPage();
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

TEST_F(AppUpdateProvidersTest, ANewPortalUrlReplacesTheControllerAndStartsTheNewOne)
{
    prefs->setString(shell::settings_keys::portalUrl, QStringLiteral("https://127.0.0.1:9"));
    AppUpdateProviders updates(options());
    // Asking for the controller before the load forces one into being over the default address.
    // The QPointer turns null once that object is really deleted, which the end of the test relies
    // on.
    QPointer<kit::AppUpdateController> old = updates.controller(); // over the default address
    int replaced = 0;
    // Connected after the first controller exists, so the count covers replacements only.
    QObject::connect(&updates, &AppUpdateProviders::controllerChanged, [&] { ++replaced; });
    updates.startWhenLoaded();

    settings.load(); // portalUrl: default -> the stored address
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->portalUrl, shell::AppSettings::kDefaultPortalUrl);
    EXPECT_EQ(made[1]->portalUrl, "https://127.0.0.1:9");
    EXPECT_EQ(replaced, 1);
    // The old one is disposed and its client closed; it never started (the settings were not loaded yet).
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->disposed());
    EXPECT_TRUE(made[0]->disposed);
    EXPECT_TRUE(made[0]->backend->checks.empty());
    // The new one started once.
    kit::AppUpdateController* current = updates.controller();
    EXPECT_NE(current, old.data());
    EXPECT_TRUE(current->initialized());
    EXPECT_EQ(made[1]->backend->checks.size(), 1u);
    EXPECT_FALSE(made[1]->disposed);
    // The old controller is deleted through a posted event, so it outlives the swap. No event loop
    // runs here, so the event has to be delivered by hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);

    // Other settings changes keep the dependencies.
    settings.setDeviceName(QStringLiteral("Desk"));
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->backend->checks.size(), 1u);
}

TEST_F(AppUpdateProvidersTest, DownloadPageFollowsPortalUrl)
{
    {
        // First half: nothing is stored, so this call must open nothing. The scope ends these
        // providers before the second half starts.
        AppUpdateProviders updates(options());
        settings.load();
        updates.openDownloadPage();
    }
    prefs->setString(shell::settings_keys::portalUrl, QStringLiteral("https://portal.example/"));
    // The fixture's notifier has already loaded without an address, so a fresh one reads the value
    // just stored.
    shell::SettingsNotifier stored(prefs, QStringLiteral("host"));
    stored.load();
    AppUpdateProviders::Options o = options();
    o.settings = &stored;
    AppUpdateProviders updates(o);
    updates.openDownloadPage();
    EXPECT_EQ(opener.opened, (QStringList{"https://portal.example/downloads"})) << "none without an address";
}

TEST_F(AppUpdateProvidersTest, CardSwitchShowsTheStoredSettingBeforeAndAfterInitialising)
{
    prefs->setBool(kit::update_keys::kAutoCheck, false);
    prefs->setString(shell::settings_keys::portalUrl, QStringLiteral("https://portal.example"));
    AppUpdateProviders updates(options());
    updates.startWhenLoaded();
    // The controller is fetched anew on both sides of the load, since the stored address differs
    // from the default and the load replaces the controller.
    ASSERT_FALSE(updates.controller()->initialized());
    EXPECT_EQ(updates.card().value("autoCheck"), false);
    settings.load();
    ASSERT_TRUE(updates.controller()->initialized());
    EXPECT_EQ(updates.card().value("autoCheck"), false);
}

TEST(UpdateCardStateTest, StartupVersionUntilTheControllerInitialised)
{
    // These values differ from every start-up value in the table, so each row shows which source
    // was used.
    kit::AppUpdateState state;
    state.currentVersion = QStringLiteral("2.0.0");
    state.currentBuildNumber = 77;
    struct Case {
        bool initialized;
        std::optional<QString> version, build;
        QString shownVersion;
        int shownBuild;
    };
    // Before initialising, the start-up values win: "57" gives build 57, while "57a" is not wholly
    // a number and gives 0. A missing version reads "unknown". Once initialised they are ignored,
    // and the state's 2.0.0 and 77 show.
    const Case cases[] = {
        {false, QStringLiteral("1.4.0"), QStringLiteral("57"), "1.4.0", 57},
        {false, std::nullopt, std::nullopt, "unknown", 0},
        {false, QStringLiteral("1.4.0"), QStringLiteral("57a"), "1.4.0", 0},
        {false, QStringLiteral("1.4.0"), QStringLiteral(""), "1.4.0", 0},
        {true, QStringLiteral("1.4.0"), QStringLiteral("57"), "2.0.0", 77},
    };
    for (const Case& c : cases) {
        const kit::AppUpdateState shown = updateCardState(state, c.initialized, c.version, c.build);
        EXPECT_EQ(shown.currentVersion, c.shownVersion);
        EXPECT_EQ(shown.currentBuildNumber, c.shownBuild) << c.build.value_or("none").toStdString();
    }
}

TEST(PickUpdateFolderTest, RaisesWhenNoDialogCanBeShown)
{
    // The failure has to reach the awaiting caller as an exception, so it cannot be taken for a
    // user who closed the dialog without choosing.
    EXPECT_THROW(test::runTask(pickUpdateFolder(nullptr, nullptr, QStringLiteral("Choose"))), std::runtime_error);
}

} // namespace
} // namespace tavelo::app_update
