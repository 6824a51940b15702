/*
 * Exercises how SettingsNotifier loads, defaults and saves settings, and how OnboardingNotifier
 * keeps its flag. Both work on an in-memory preference store that the tests also hold, so a test
 * can plant values before load() and inspect the raw keys after a setter has run. A setter saves
 * the whole state rather than one key, which is why some checks look at keys that no setter named.
 * The range checks skip the notifier and call the read functions directly on a store.
 */
#include "features/app_settings/app_settings.h"
#include "log_capture.h"
#include "memory_preference_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tavelo;
using namespace tavelo::shell;
using tavelo::test::MemoryPreferenceStore;

namespace {

struct Fixture {
    // Must stay above notifier: members are initialised in declaration order, and the notifier's
    // initialiser uses this pointer.
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    SettingsNotifier notifier{prefs, "workstation"};
};

} // namespace

TEST(AppSettings, DefaultsWhenNothingIsStored)
{
    Fixture f;
    EXPECT_FALSE(f.notifier.state().isLoaded);
    f.notifier.load();
    const AppSettings& s = f.notifier.state();
    EXPECT_TRUE(s.isLoaded);
    // This default is not a constant: it is the name the fixture handed to the notifier.
    EXPECT_EQ(s.deviceName, "workstation");
    EXPECT_EQ(s.downloadDir, "");
    EXPECT_EQ(s.themeMode, ThemeMode::system);
    EXPECT_EQ(s.language, "en");
    EXPECT_EQ(s.listenPort, 53317);
    EXPECT_FALSE(s.autoAcceptPaired);
    EXPECT_FALSE(s.enableClipboardSync);
    EXPECT_EQ(s.portalUrl, AppSettings::kDefaultPortalUrl);
    EXPECT_FALSE(s.autostartEnabled);
    EXPECT_TRUE(s.bringToFrontOnRequest);
    EXPECT_TRUE(s.autoMountUsb);
    EXPECT_FALSE(s.visiblePairedOnly);
}

// One mistyped key takes its own default; every other stored value survives the load and the next save.
TEST(AppSettings, ABadKeyAmongGoodOnesFallsBackAlone)
{
    Fixture f;
    f.prefs->setString("deviceName", ""); // a stored empty name stays empty
    f.prefs->setString("downloadDir", "/data/in");
    f.prefs->setRawJson("themeMode", "dark"); // a text, not an integer
    f.prefs->setString("language", "de");
    f.prefs->setRawJson("listenPort", 4000.5); // not an integer
    f.prefs->setBool("autoAcceptPaired", true);
    f.prefs->setBool("enableClipboardSync", true);
    f.prefs->setString("portalUrl", "https://example.test");
    f.prefs->setBool("autostartEnabled", true);
    f.prefs->setBool("bringToFrontOnRequest", false);
    f.prefs->setRawJson("autoMountUsb", "false"); // a text, not a boolean
    f.prefs->setBool("visiblePairedOnly", true);

    // Has to exist before load(), because only lines logged during its lifetime are collected.
    test::LogCapture log;
    f.notifier.load();
    const AppSettings& s = f.notifier.state();
    EXPECT_EQ(s.deviceName, "");
    EXPECT_EQ(s.downloadDir, "/data/in");
    EXPECT_EQ(s.themeMode, ThemeMode::system);
    EXPECT_EQ(s.language, "de");
    EXPECT_EQ(s.listenPort, 53317);
    EXPECT_TRUE(s.autoAcceptPaired);
    EXPECT_TRUE(s.enableClipboardSync);
    EXPECT_EQ(s.portalUrl, "https://example.test");
    EXPECT_TRUE(s.autostartEnabled);
    EXPECT_FALSE(s.bringToFrontOnRequest);
    EXPECT_TRUE(s.autoMountUsb);
    EXPECT_TRUE(s.visiblePairedOnly);
    // Falling back is not silent: the log has to name each of the three mistyped keys.
    EXPECT_TRUE(log.contains("themeMode"));
    EXPECT_TRUE(log.contains("listenPort"));
    EXPECT_TRUE(log.contains("autoMountUsb"));

    // Changing one unrelated setting rewrites all keys, so the checks below show that the good
    // values were really loaded and not replaced by defaults.
    f.notifier.setLanguage("fr");
    EXPECT_EQ(f.prefs->getBool("visiblePairedOnly"), true);
    EXPECT_EQ(f.prefs->getBool("autoAcceptPaired"), true);
    EXPECT_EQ(f.prefs->getString("downloadDir"), "/data/in");
    // The save also repairs the mistyped entry: the text "dark" was read as system, which is
    // stored as the integer 0.
    EXPECT_EQ(f.prefs->getInt("themeMode"), 0);
    EXPECT_EQ(f.prefs->getString("language"), "fr");
}

TEST(AppSettings, ThemeModeAndListenPortRanges)
{
    // Stored integers 0 to 2 map to a mode; the neighbours on both sides, -1 and 3, fall back to
    // system.
    const std::vector<std::pair<qint64, ThemeMode>> themes{{0, ThemeMode::system}, {1, ThemeMode::light},
        {2, ThemeMode::dark}, {3, ThemeMode::system}, {-1, ThemeMode::system}};
    for (const auto& [stored, expected] : themes) {
        MemoryPreferenceStore prefs;
        prefs.setInt("themeMode", stored);
        EXPECT_EQ(readThemeMode(prefs), expected) << stored;
    }
    // Both ends of 1 to 65535 are valid ports and come back unchanged. Anything outside gives the
    // default 53317 and is not clamped, so 65536 does not become 65535.
    const std::vector<std::pair<qint64, qint64>> ports{
        {1, 1}, {65535, 65535}, {40000, 40000}, {0, 53317}, {-5, 53317}, {65536, 53317}, {1LL << 40, 53317}};
    for (const auto& [stored, expected] : ports) {
        MemoryPreferenceStore prefs;
        prefs.setInt("listenPort", stored);
        EXPECT_EQ(readListenPort(prefs), expected) << stored;
    }
}

TEST(AppSettings, SettersWriteEveryKeyAndNotifyEvenWithoutChange)
{
    Fixture f;
    f.notifier.load();
    // Created after load() so that it counts only the signals from the two setter calls.
    QSignalSpy changed(&f.notifier, &SettingsNotifier::stateChanged);
    f.notifier.setThemeMode(ThemeMode::dark);
    f.notifier.setThemeMode(ThemeMode::dark);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(f.notifier.state().themeMode, ThemeMode::dark);
    // The list comparison depends on order, so the keys are sorted first; a new setting's key
    // belongs at its alphabetical place in the expected list.
    QStringList keys = f.prefs->keys();
    keys.sort();
    EXPECT_EQ(keys,
        QStringList({"autoAcceptPaired", "autoMountUsb", "autostartEnabled", "bringToFrontOnRequest", "deviceName",
            "downloadDir", "enableClipboardSync", "language", "listenPort", "portalUrl", "themeMode",
            "visiblePairedOnly"}));
    EXPECT_EQ(f.prefs->getInt("themeMode"), 2);
    EXPECT_EQ(f.prefs->getString("portalUrl"), AppSettings::kDefaultPortalUrl);
    EXPECT_EQ(f.prefs->getString("deviceName"), "workstation");

    // copyWith never touches the fields that have no setter.
    AppSettings odd = f.notifier.state();
    odd.portalUrl = "https://other.test";
    EXPECT_EQ(odd.copyWith({.language = "nl"}).portalUrl, "https://other.test");
}

// A setter that runs before the load must not write defaults over the stored values.
TEST(AppSettings, ASetterBeforeTheLoadKeepsStoredValues)
{
    Fixture f;
    f.prefs->setBool("visiblePairedOnly", true);
    f.prefs->setString("deviceName", "Laptop");
    f.notifier.setAutoMountUsb(false);
    // The setter has to load first: the notifier would otherwise still hold its defaults and save
    // "workstation" over "Laptop".
    EXPECT_TRUE(f.notifier.state().isLoaded);
    EXPECT_EQ(f.prefs->getBool("visiblePairedOnly"), true);
    EXPECT_EQ(f.prefs->getString("deviceName"), "Laptop");
    EXPECT_EQ(f.prefs->getBool("autoMountUsb"), false);
    f.notifier.load(); // loads once only: the change stays
    EXPECT_FALSE(f.notifier.state().autoMountUsb);
}

TEST(AppSettings, OnboardingFlag)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    EXPECT_FALSE(OnboardingNotifier::readStored(*prefs));
    // The number 1 is not taken as true: a flag of the wrong type counts as not completed.
    prefs->setRawJson("has_completed_onboarding", 1);
    EXPECT_FALSE(OnboardingNotifier::readStored(*prefs));

    OnboardingNotifier onboarding(prefs, false);
    // complete() and replay() change both the value in memory and the stored one, so each is
    // checked through completed() and through a fresh read of the store.
    onboarding.complete();
    EXPECT_TRUE(onboarding.completed());
    EXPECT_TRUE(OnboardingNotifier::readStored(*prefs));
    onboarding.replay();
    EXPECT_FALSE(onboarding.completed());
    EXPECT_FALSE(OnboardingNotifier::readStored(*prefs));
}
