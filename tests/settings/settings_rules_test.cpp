/*
 * Checks the rules behind the settings: reading a port, committing a device name, choosing who may
 * see the device, and the texts shown for times, fingerprints and paired systems. Much of it feeds
 * inputs to a function and compares the result. The name tests use NameFixture, whose setting and
 * ring write into one ordered list, so the sequence of a commit can be compared as text. The
 * visibility window runs on two fake clocks that the test moves together, and reports the
 * paired-only flag through a callback into a local variable.
 */
#include "fake_clipboard.h"
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/app_settings/app_settings.h"
#include "features/settings/settings_rules.h"
#include "memory_preference_store.h"
#include "shell/visibility_window.h"

#include <gtest/gtest.h>

#include <QObject>

using namespace tavelo;
using namespace tavelo::settings;
using shell::VisibleTo;

namespace {

// The ring's side of a name change: what the setting and the service held when it was told.
class FakeRing final : public QObject {
    Q_OBJECT
public:
    // Has to be set before refreshLocalDevice runs, since calling an empty std::function throws;
    // NameFixture does so in its constructor.
    std::function<void()> onRefresh;
    Q_INVOKABLE void refreshLocalDevice() { onRefresh(); }
};

// Stands still until a test changes ms, so the elapsed time never depends on how fast the test
// runs.
class FakeMonotonic final : public shell::MonotonicClock {
public:
    qint64 elapsedMs() const override { return ms; }
    qint64 ms = 0;
};

struct NameFixture {
    // Declared before settings, which is constructed from it.
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    shell::SettingsNotifier settings{prefs, QStringLiteral("host")};
    test::FakeTransferService service;
    FakeRing ring;
    QStringList order;

    NameFixture()
    {
        // The name is stored before load so that load finds it, and the signal is connected after
        // load so that loading leaves no entry in order.
        prefs->setString(shell::settings_keys::deviceName, QStringLiteral("Studio"));
        settings.load();
        QObject::connect(&settings, &shell::SettingsNotifier::stateChanged, [this] {
            order << QStringLiteral("setting %1 (service calls %2)")
                         .arg(settings.state().deviceName)
                         .arg(service.calls.size());
        });
        // Lists the calls the service has received by the time the ring is told.
        ring.onRefresh
            = [this] { order << QStringLiteral("ring (service: %1)").arg(service.calls.join(QLatin1Char(','))); };
    }
};

} // namespace

TEST(SettingsPort, OnlyOneToMaxIsAPort)
{
    // Leading zeros do not count, so "080" is 80 and the long zero-padded text is still 53317. The
    // 25-digit number is too large even for 64 bits and must be refused, not wrapped round into
    // the valid range.
    const struct {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {"", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"080", 80},
        {"1", 1},
        {"65535", 65535},
        {"0000000000000000000053317", 53317},
        {"1234567890123456789012345", std::nullopt},
        {"12 3", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseListenPort(QString::fromLatin1(c.text)), c.port) << c.text;
}

TEST(SettingsPort, TypedOrPastedTextKeepsItsAsciiDigits)
{
    // The letter, the space and the dash drop out and the digits close up: 53, 3, 1, 7.
    EXPECT_EQ(digitsOnly(QStringLiteral("53a3 1-7")), QStringLiteral("53317"));
    // Digits of other scripts are not port digits.
    EXPECT_EQ(digitsOnly(QStringLiteral("8\u0668\u00B98")), QStringLiteral("88"));
    EXPECT_EQ(digitsOnly(QString()), QString());
}

TEST(SettingsDeviceName, CommitStoresThenTellsTheServiceThenTheRing)
{
    NameFixture f;
    EXPECT_TRUE(commitDeviceName(QStringLiteral("  Laptop of Ann \t"), f.settings, f.service, &f.ring));
    // The service writes no entry of its own. Its place shows in the counts: no calls when the
    // setting changes, one call when the ring is told. The name arrives with the outer blanks
    // removed and the inner ones kept.
    EXPECT_EQ(f.order,
        (QStringList{QStringLiteral("setting Laptop of Ann (service calls 0)"),
            QStringLiteral("ring (service: updateDeviceName Laptop of Ann)")}));
    EXPECT_EQ(f.prefs->getString(shell::settings_keys::deviceName), QStringLiteral("Laptop of Ann"));
}

TEST(SettingsDeviceName, BlankChangesNothingAndAMissingRingIsFine)
{
    NameFixture f;
    // A null text, spaces, and a tab with a newline all trim to nothing, so the commit returns
    // false before it touches the setting, the service or the ring.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")})
        EXPECT_FALSE(commitDeviceName(blank, f.settings, f.service, &f.ring));
    EXPECT_TRUE(f.order.isEmpty());
    EXPECT_TRUE(f.service.calls.isEmpty());
    EXPECT_EQ(f.settings.state().deviceName, QStringLiteral("Studio"));

    EXPECT_TRUE(commitDeviceName(QStringLiteral("Desk"), f.settings, f.service, nullptr));
    EXPECT_EQ(f.service.calls, QStringList{QStringLiteral("updateDeviceName Desk")});
}

TEST(SettingsVisibility, TheWindowWinsThenThePairedOnlyFlag)
{
    // An open window wins whatever the flag says. Opening one also sets the flag, as the next test
    // shows, so the flag alone would be read as pairedOnly.
    EXPECT_EQ(visibleToChoice(true, true), VisibleTo::everyoneForNow);
    EXPECT_EQ(visibleToChoice(true, false), VisibleTo::everyoneForNow);
    EXPECT_EQ(visibleToChoice(false, true), VisibleTo::pairedOnly);
    EXPECT_EQ(visibleToChoice(false, false), VisibleTo::everyone);
}

TEST(SettingsVisibility, TheCurrentChoiceDoesNotRestartTheWindow)
{
    test::FakeClock wall;
    FakeMonotonic monotonic;
    bool pairedOnly = false;
    // The window changes the flag through this callback, so the local variable is current each
    // time it is passed to chooseVisibleTo.
    shell::EveryoneWindow window(wall, monotonic, [&](bool v) { pairedOnly = v; });

    // Neither the flag nor a window is set, so everyone is already the current choice and false
    // reports that nothing changed.
    EXPECT_FALSE(chooseVisibleTo(window, pairedOnly, VisibleTo::everyone));
    EXPECT_FALSE(window.isOpen());

    EXPECT_TRUE(chooseVisibleTo(window, pairedOnly, VisibleTo::everyoneForNow));
    const QDateTime end = window.expiresAtValue();
    ASSERT_TRUE(window.isOpen());
    EXPECT_TRUE(pairedOnly);

    // Two minutes pass on both clocks. A restarted window would end two minutes later, which the
    // comparison with end would reveal.
    wall.advanceMs(120'000);
    monotonic.ms += 120'000;
    EXPECT_FALSE(chooseVisibleTo(window, pairedOnly, VisibleTo::everyoneForNow));
    EXPECT_EQ(window.expiresAtValue(), end);

    // The flag is already true, yet this is a real change because the window is still open, and
    // choosing pairedOnly closes it. Repeating the choice then returns false.
    EXPECT_TRUE(chooseVisibleTo(window, pairedOnly, VisibleTo::pairedOnly));
    EXPECT_FALSE(window.isOpen());
    EXPECT_TRUE(pairedOnly);
    EXPECT_FALSE(chooseVisibleTo(window, pairedOnly, VisibleTo::pairedOnly));
}

TEST(SettingsVisibility, WindowEndInTheLocalesClock)
{
    const QDateTime end(QDate(2026, 3, 2), QTime(14, 5, 40), Qt::LocalTime);
    // The flag can turn a 12-hour locale to 24 hours but not the reverse: "de" and "fr" keep 14:05
    // with it off. The 40 seconds are dropped, not rounded up, and a narrow no-break space stands
    // before PM.
    const struct {
        const char* locale;
        bool use24Hour;
        const char* text;
    } cases[] = {
        {"en", false, "2:05\u202FPM"},
        {"en", true, "14:05"},
        {"de", false, "14:05"},
        {"nl", true, "14:05"},
        {"fr", false, "14:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeOfDay(end, QString::fromLatin1(c.locale), c.use24Hour), QString::fromUtf8(c.text)) << c.locale;
}

TEST(SettingsVisibility, TwentyFourHourClockOfTheSystemLocale)
{
    // The names carry an encoding or a modifier after the territory, which must not disturb the
    // lookup. The territory matters, since en_GB and en_US differ.
    EXPECT_TRUE(localeUses24Hour(QStringLiteral("de_DE.UTF-8")));
    EXPECT_TRUE(localeUses24Hour(QStringLiteral("en_GB.UTF-8")));
    EXPECT_FALSE(localeUses24Hour(QStringLiteral("en_US.UTF-8")));
    EXPECT_FALSE(localeUses24Hour(QStringLiteral("en_US@calendar")));
}

TEST(SettingsFingerprint, ShownInSixteenGroupsOrNotAvailable)
{
    EXPECT_EQ(fingerprintDisplay(QStringLiteral("N/A")), QStringLiteral("N/A"));
    EXPECT_EQ(fingerprintDisplay(QString()), QStringLiteral("N/A"));

    QStringList pairs;
    // 32 bytes, from a0 to a0 + 31 = bf. Two bytes to a group make the 16 groups expected below.
    for (int i = 0; i < 32; ++i)
        pairs << QStringLiteral("%1").arg(0xa0 + i, 2, 16, QLatin1Char('0'));
    const QString held = pairs.join(QLatin1Char(':')); // "a0:a1:...:bf"
    const QString shown = fingerprintDisplay(held);
    EXPECT_EQ(shown.split(QLatin1Char('-')).size(), 16);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A0A1-A2A3-")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("-BCBD-BEBF")));

    test::FakeClipboard clipboard;
    // What is copied is the held form, lower case with colons, not the grouped one on display.
    EXPECT_EQ(copyFingerprint(held, clipboard), held);
    EXPECT_EQ(clipboard.content, held);
    copyFingerprint(QStringLiteral("N/A"), clipboard);
    EXPECT_EQ(clipboard.content, QStringLiteral("N/A"));
}

TEST(SettingsPairedDevices, SystemNamesAreFixed)
{
    EXPECT_EQ(pairedOsLabel(QStringLiteral("huawei")), QStringLiteral("HarmonyOS"));
    EXPECT_EQ(pairedOsLabel(QStringLiteral("ipados")), QStringLiteral("iPadOS"));
    EXPECT_EQ(pairedOsLabel(QStringLiteral("unknown")), QStringLiteral("Unknown"));
    // A name without a label of its own falls back to the same text as "unknown".
    EXPECT_EQ(pairedOsLabel(QStringLiteral("beos")), QStringLiteral("Unknown"));
}

#include "settings_rules_test.moc"
