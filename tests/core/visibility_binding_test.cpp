/*
 * Checks the temporary visibility window and the binding that passes settings on to the transfer
 * service. The window keeps time on a wall clock and a monotonic clock, both faked here, and ends
 * only when a test calls expireIfDue after moving them. The binding reduces settings and window
 * state to one record and pushes it to the service when that record changes. Its reruns are
 * queued, so tests change settings, call settle and then read the calls recorded by the fake
 * service.
 */
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/app_settings/app_settings.h"
#include "memory_preference_store.h"
#include "shell/settings_service_binding.h"
#include "shell/visibility_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace tavelo;
using namespace tavelo::shell;
using tavelo::test::FakeClock;
using tavelo::test::FakeTransferService;
using tavelo::test::MemoryPreferenceStore;

namespace {

class FakeMonotonic final : public MonotonicClock {
public:
    qint64 elapsedMs() const override { return ms; }
    qint64 ms = 0;
};

// Fixed to UTC so that the expected times do not depend on the time zone of the machine.
qint64 at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), Qt::UTC).toMSecsSinceEpoch();
}

// A window, a wall clock and a monotonic clock moved together (or apart, for a clock that is set).
struct WindowFixture {
    // Both clocks and the list must stay declared before the window, which is constructed with the
    // clocks and writes to the list through its callback.
    FakeClock wall{at(10, 0)};
    FakeMonotonic monotonic;
    QList<bool> stored; // setVisiblePairedOnly calls
    EveryoneWindow window{wall, monotonic, [this](bool v) { stored << v; }};

    void advance(qint64 ms)
    {
        wall.advanceMs(ms);
        monotonic.ms += ms;
    }
    // Ticks every 5 s until the window closes; the wall time at which it did, or -1.
    qint64 tickUntilClosed(int maxTicks = 400)
    {
        // The bound of 400 ticks covers 2,000 seconds, well beyond a ten-minute window, so a
        // window that fails to close ends the loop with -1 instead of hanging the test.
        for (int i = 0; i < maxTicks && window.isOpen(); ++i) {
            advance(5000);
            window.expireIfDue();
        }
        return window.isOpen() ? -1 : wall.nowMs();
    }
};

TEST(EveryoneWindow, OpensForTenMinutesAndEndsAtTheFirstTickAfter)
{
    WindowFixture f;
    QSignalSpy expired(&f.window, &EveryoneWindow::expired);
    f.window.choose(VisibleTo::everyoneForNow);
    // Choosing the temporary window stores paired-only as true, so that is the setting that
    // remains in force once the window ends.
    EXPECT_EQ(f.stored, QList<bool>{true});
    ASSERT_TRUE(f.window.isOpen());
    EXPECT_TRUE(f.window.timerActive());
    EXPECT_EQ(f.window.state().expiresAt->toMSecsSinceEpoch(), at(10, 10));

    // At 599 seconds the window must still be open; one second later it reaches exactly 600 and
    // the check closes it, so the end time itself already counts as expired.
    f.advance(599'000);
    f.window.expireIfDue();
    EXPECT_TRUE(f.window.isOpen());
    f.advance(1'000);
    f.window.expireIfDue();
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_TRUE(f.window.state().justExpired);
    EXPECT_FALSE(f.window.timerActive());
    EXPECT_EQ(expired.count(), 1);

    // close() keeps the expiry mark; open() clears it.
    f.window.close();
    EXPECT_TRUE(f.window.state().justExpired);
    f.window.open();
    // Opening afresh removes the mark, so an old expiry is not reported for a new window.
    EXPECT_FALSE(f.window.state().justExpired);
}

TEST(EveryoneWindow, OpeningAgainMovesTheEnd)
{
    WindowFixture f;
    f.window.open();
    f.advance(5 * 60'000); // 10:05
    f.window.open();
    // The end is counted from the second opening, 10:05 plus ten minutes, and is not added to the
    // first end of 10:10.
    EXPECT_EQ(f.window.state().expiresAt->toMSecsSinceEpoch(), at(10, 15));
    // Ten minutes are 120 ticks of five seconds, so a tick falls exactly on the end and the
    // closing time can be compared exactly.
    EXPECT_EQ(f.tickUntilClosed(), at(10, 15));
}

TEST(EveryoneWindow, ChoosingAnotherVisibilityEndsItWithoutTheNotice)
{
    for (VisibleTo choice : {VisibleTo::everyone, VisibleTo::pairedOnly}) {
        WindowFixture f;
        QSignalSpy expired(&f.window, &EveryoneWindow::expired);
        f.window.choose(VisibleTo::everyoneForNow);
        f.window.choose(choice);
        EXPECT_FALSE(f.window.isOpen());
        EXPECT_FALSE(f.window.state().justExpired);
        EXPECT_FALSE(f.window.timerActive());
        EXPECT_EQ(expired.count(), 0);
        // The last value stored must be that of the new choice: true for paired-only, false for
        // everyone. The true stored when the window opened must not remain after choosing
        // everyone.
        EXPECT_EQ(f.stored.last(), choice == VisibleTo::pairedOnly);
    }
}

TEST(EveryoneWindow, AClockSetBackDoesNotLengthenIt)
{
    WindowFixture f;
    f.window.open();
    f.advance(60'000);
    // The wall clock now reads 09:01 while the end stays at 10:10. By that clock alone the window
    // would last another 69 minutes.
    f.wall.advanceMs(-3'600'000); // the wall clock goes back an hour
    // Ten minutes after opening on the monotonic clock, not seventy.
    EXPECT_EQ(f.monotonic.ms + 0, 60'000);
    // The returned wall time is ignored because that clock was moved; the monotonic clock gives
    // the real length: 60,000 ms plus 108 ticks of 5,000 ms is 600,000.
    f.tickUntilClosed();
    EXPECT_FALSE(f.window.isOpen());
    EXPECT_EQ(f.monotonic.ms, 600'000);
    EXPECT_TRUE(f.window.state().justExpired);
}

TEST(EveryoneWindow, AClockSetForwardEndsItAtTheNextTick)
{
    WindowFixture f;
    f.window.open();
    // Only the wall clock moves, to 11:00, past the end at 10:10. The monotonic clock still reads
    // 0, so either clock reaching its end is enough to close the window.
    f.wall.advanceMs(3'600'000);
    f.window.expireIfDue();
    EXPECT_FALSE(f.window.isOpen());
}

// Lets the binding's queued rerun happen.
void settle()
{
    // Posted events are delivered explicitly before the loop is processed. Without this a test
    // would read the recorded calls before the queued rerun had made them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The binding against a service that records what it is told.
struct BindingFixture {
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    SettingsNotifier settings{prefs, "host"};
    FakeClock wall;
    FakeMonotonic monotonic;
    // Stores through the settings, so opening the window changes a setting and the window state
    // together, and the binding has to cope with both.
    EveryoneWindow window{wall, monotonic, [this](bool v) { settings.setVisiblePairedOnly(v); }};
    FakeTransferService service;
};

TEST(SettingsServiceBinding, PushesNothingBeforeTheSettingsAreLoaded)
{
    BindingFixture f;
    f.prefs->setString("downloadDir", "/data/in");
    f.prefs->setBool("autoAcceptPaired", true);
    SettingsServiceBinding binding(f.settings, f.window, f.service);
    // Defaults must not reach the service before the stored values are known, or they would
    // briefly replace the user's choices.
    EXPECT_TRUE(f.service.calls.isEmpty());
    f.settings.load();
    settle();
    EXPECT_EQ(f.service.calls,
        QStringList(
            {"setDownloadDir /data/in", "setAutoAcceptPaired true", "setPairedOnly false", "disableClipboardSync"}));
    EXPECT_TRUE(binding.value().isLoaded);
}

TEST(SettingsServiceBinding, RerunsOnlyForItsOwnFields)
{
    BindingFixture f;
    f.settings.load();
    SettingsServiceBinding binding(f.settings, f.window, f.service);
    // An empty download folder is never pushed.
    EXPECT_EQ(
        f.service.calls, QStringList({"setAutoAcceptPaired false", "setPairedOnly false", "disableClipboardSync"}));

    f.service.calls.clear();
    // Theme mode, language and device name are not part of the binding's record, so changing them
    // must leave the service alone.
    f.settings.setThemeMode(ThemeMode::dark);
    f.settings.setLanguage("de");
    f.settings.setDeviceName("elsewhere");
    settle();
    EXPECT_TRUE(f.service.calls.isEmpty());

    f.settings.setDownloadDir("/tmp/x");
    settle();
    // One changed field pushes the whole record again, in the same order, not just the field that
    // changed.
    EXPECT_EQ(f.service.calls,
        QStringList(
            {"setDownloadDir /tmp/x", "setAutoAcceptPaired false", "setPairedOnly false", "disableClipboardSync"}));
    f.service.calls.clear();
    f.settings.setEnableClipboardSync(true);
    settle();
    EXPECT_EQ(f.service.calls.last(), "enableClipboardSync");
}

TEST(SettingsServiceBinding, TheWindowMakesAPairedOnlyDeviceVisibleToEveryone)
{
    struct Case {
        bool pairedOnly;
        bool windowOpen;
        bool expected;
    };
    // The effective value is paired-only and not window open: only the case with paired-only
    // stored and the window closed gives true.
    for (const Case c :
        {Case{false, false, false}, Case{false, true, false}, Case{true, false, true}, Case{true, true, false}}) {
        AppSettings s;
        s.visiblePairedOnly = c.pairedOnly;
        EXPECT_EQ(bindingRecordOf(s, c.windowOpen).pairedOnly, c.expected);
    }

    BindingFixture f;
    f.settings.load();
    SettingsServiceBinding binding(f.settings, f.window, f.service);
    f.service.calls.clear();
    // Stored paired-only goes from false to true while the window opens. The rerun is queued and
    // sees both changes at once, so the record is unchanged and nothing is pushed.
    f.window.choose(VisibleTo::everyoneForNow);
    settle();
    // Storing paired-only and opening the window, in one go, leave the effective mode at false: no flip.
    EXPECT_FALSE(binding.value().pairedOnly);
    EXPECT_TRUE(f.service.calls.isEmpty());
    // Moving the wall clock alone by ten minutes is enough to reach the end.
    f.wall.advanceMs(600'000);
    f.window.expireIfDue();
    settle();
    // The paired-only setting stored on opening takes effect when the window closes, so the
    // effective mode changes to true and the record is pushed.
    EXPECT_EQ(
        f.service.calls, QStringList({"setAutoAcceptPaired false", "setPairedOnly true", "disableClipboardSync"}));
}

} // namespace
