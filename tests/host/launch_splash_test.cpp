/*
 * Checks the launch splash from its colours and texts to its removal. The palette and text
 * functions are tested as plain tables, while the splash is driven through a real HostMainWindow,
 * partly by messages on its splash channel as the app would send them. The splash moves from shown
 * to fading to gone, started by "remove" or by the safety timer, and a keyring wait holds the
 * timer's effect back. Timers and fades need the event loop, so the tests pump events or wait on
 * signals.
 */
#include "host_main_window.h"
#include "launch_palette.h"
#include "memory_preference_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace tavelo;
using namespace tavelo::host;

TEST(LaunchPalette, ThemeModeAndSystemAppearance)
{
    struct Case {
        std::optional<qint64> mode;
        bool systemDark;
        LaunchPalette expected;
    };
    // Mode 1 is light and 2 is dark whatever the system says. Every other value in the table,
    // including no saved mode, follows the system, so 7 gives dark or light depending on it.
    const std::vector<Case> cases{
        {0, true, LaunchPalette::dark()},
        {std::nullopt, true, LaunchPalette::dark()},
        {0, false, LaunchPalette::light()},
        {2, false, LaunchPalette::dark()},
        {1, true, LaunchPalette::light()},
        {7, true, LaunchPalette::dark()},
        {7, false, LaunchPalette::light()},
        {-1, false, LaunchPalette::light()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLaunchPalette(c.mode, c.systemDark), c.expected) << c.mode.value_or(-99) << c.systemDark;
    EXPECT_EQ(LaunchPalette::dark().background, QColor("#1E2126"));
    EXPECT_EQ(LaunchPalette::dark().primaryText, QColor("#DFE1E5"));
    EXPECT_EQ(LaunchPalette::dark().secondaryText, QColor("#9AA0A9"));
    EXPECT_EQ(LaunchPalette::light().background, QColor("#F7F8FA"));
    EXPECT_EQ(LaunchPalette::light().primaryText, QColor("#1E1F22"));
    EXPECT_EQ(LaunchPalette::light().secondaryText, QColor("#5C6370"));
}

TEST(LaunchPalette, StatusTextByLanguage)
{
    // The language must match exactly: "de-DE" and "DE" fall back to English just as a missing
    // language does.
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {"de", "Wird gestartet…"},
        {"es", "Iniciando…"},
        {"fr", "Démarrage…"},
        {"nl", "Wordt gestart…"},
        {"pt", "A iniciar…"},
        {"en", "Starting up…"},
        {"de-DE", "Starting up…"},
        {"DE", "Starting up…"},
        {std::nullopt, "Starting up…"},
    };
    for (const auto& [language, text] : cases)
        EXPECT_EQ(launchStatusText(language), text) << language.value_or("(none)").toStdString();
    // The text ends in the single ellipsis character, not in three full stops.
    EXPECT_EQ(launchStatusText(QString("en")).back(), QChar(0x2026));
}

namespace {

// A shown window with its splash already up. Members are destroyed in reverse order, so the window
// goes before the preference store it was built on.
struct WindowFixture {
    test::MemoryPreferenceStore prefs;
    std::unique_ptr<HostMainWindow> window;
    WindowFixture()
    {
        prefs.setDouble("window_width", 1000);
        prefs.setDouble("window_height", 700);
        window = std::make_unique<HostMainWindow>(prefs);
        window->show();
        window->presentSplash(launchStatusText(QString("fr")), QImage());
    }
};

// Call this before the event loop gets a chance to finish the fade: the spy sees only signals sent
// after it is made.
bool waitGone(LaunchSplash* splash)
{
    QSignalSpy gone(splash, &LaunchSplash::gone);
    return gone.wait(5000);
}

} // namespace

TEST(LaunchSplash, CoversTheWindowAndFollowsItsSize)
{
    WindowFixture f;
    LaunchSplash* splash = f.window->splash();
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->state(), LaunchSplash::State::shown);
    EXPECT_EQ(splash->statusText(), "Démarrage…");
    // The sizes are compared only after the pending window events have been handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.window->size(), f.window->launchFrame().geometry.size());
    EXPECT_EQ(splash->size(), QSizeF(f.window->size()));
    EXPECT_FALSE(splash->acceptedMouseButtons()); // clicks reach the window below

    // Only the icon with its texts and the status line are pictures, centred and as large as they are; the rest is
    // the flat background.
    const auto expectCentred = [splash] {
        const auto* art = splash->findChild<QQuickItem*>("launchArt");
        ASSERT_TRUE(art);
        EXPECT_NEAR(art->x() + art->width() / 2, splash->width() / 2, 1);
        EXPECT_LT(art->width(), 200);
        // The icon is 96 high, so its top lies 48 above its centre. In a splash 800 high that is
        // 400 - 70 - 48 = 282.
        EXPECT_NEAR(art->y(), splash->height() / 2 - 70 - 96 / 2, 1); // the icon's centre 70 above the middle
        const QQuickItem* status = splash->statusItem();
        EXPECT_GT(status->y(), art->y() + art->height());
        EXPECT_GT(status->height(), 10);
        EXPECT_LT(status->height(), 30); // the one line, no hint
    };
    expectCentred();

    // The second pass shows that the layout follows a resize and was not just computed once.
    f.window->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(splash->size(), QSizeF(f.window->contentItem()->size()));
    expectCentred();
}

// The status line's pulse: from 0.45 up to 1 over 1.4 s and down again, re-set at most once per step, not at the
// render loop's pace.
TEST(LaunchSplash, PulseRisesAndFallsInSteps)
{
    // Half-way up, at 700 ms, the opacity is 0.45 + 0.55 / 2 = 0.725. A full cycle takes 2800 ms,
    // so 4200 ms is 1400 ms into the second one and back at 1.
    const std::vector<std::pair<qint64, qreal>> cases{
        {0, 0.45}, {700, 0.725}, {1400, 1.0}, {2100, 0.725}, {2800, 0.45}, {4200, 1.0}};
    for (const auto& [ms, opacity] : cases)
        EXPECT_NEAR(LaunchSplash::pulseAt(ms), opacity, 1e-9) << ms;

    WindowFixture f;
    QQuickItem* status = f.window->splash()->statusItem();
    QSignalSpy steps(status, &QQuickItem::opacityChanged);
    QElapsedTimer clock;
    clock.start();
    while (steps.count() < 6)
        ASSERT_TRUE(steps.wait(5000));
    // Bounds the number of changes by the time that passed. The extra 2 allows for the
    // rounded-down division and for a step that was already nearly due when the clock started.
    EXPECT_LE(steps.count(), clock.elapsed() / LaunchSplash::kPulseStepMs + 2);
}

TEST(LaunchSplash, RemoveFadesOnceAndLateCallsDoNothing)
{
    WindowFixture f;
    InProcessMessenger messenger;
    f.window->attachChannels(messenger.hostSide());
    MethodChannel app(messenger.appSide(), HostMainWindow::kSplashChannel);
    // A QPointer turns null when its object is deleted, which is how the end of this test sees
    // that the splash was really freed.
    QPointer<LaunchSplash> splash = f.window->splash();

    // An unknown method is answered with success but must leave the splash alone.
    const MethodResult other = test::runTask(app.call("reveal"));
    EXPECT_TRUE(other.isSuccess());
    EXPECT_EQ(splash->state(), LaunchSplash::State::shown);

    const MethodResult removed = test::runTask(app.call("remove"));
    EXPECT_TRUE(removed.isSuccess());
    EXPECT_FALSE(removed.value.isValid());
    EXPECT_EQ(splash->state(), LaunchSplash::State::fading);
    f.window->armSplashSafetyTimer(0); // the safety timer firing during the fade starts no second fade
    EXPECT_TRUE(test::runTask(app.call("remove")).isSuccess());
    // The fade is already running, but gone cannot be missed, as it comes only after more event
    // loop time. One signal after two removes and a timer shows that there was a single fade.
    QSignalSpy gone(splash.data(), &LaunchSplash::gone);
    ASSERT_TRUE(gone.wait(5000));
    EXPECT_EQ(gone.count(), 1);
    // An object released with deleteLater() lives until its deferred delete event is handled, so
    // that event is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);
    EXPECT_TRUE(test::runTask(app.call("remove")).isSuccess());
}

TEST(LaunchSplash, SafetyTimerRemovesItWithoutTheApp)
{
    WindowFixture f;
    // Even with no delay the timer needs the event loop to fire, so waitGone() has its spy in
    // place in time.
    f.window->armSplashSafetyTimer(0);
    EXPECT_TRUE(waitGone(f.window->splash()));
}

TEST(LaunchSplash, KeyringWaitTextByLanguage)
{
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {"de", "Warten auf den Schlüsselbund des Systems…"},
        {"es", "Esperando al llavero del sistema…"},
        {"fr", "En attente du trousseau du système…"},
        {"nl", "Wachten op de sleutelhanger van het systeem…"},
        {"pt", "Aguardando o chaveiro do sistema…"},
        {"en", "Waiting for the system keyring…"},
        {"de-DE", "Waiting for the system keyring…"},
        {std::nullopt, "Waiting for the system keyring…"},
    };
    for (const auto& [language, status] : cases) {
        const KeyringWaitText text = launchKeyringWaitText(language);
        EXPECT_EQ(text.status, status) << language.value_or("(none)").toStdString();
        EXPECT_FALSE(text.hint.isEmpty());
    }
}

// While the App waits for the keyring the splash stands still with its hint (no animation, so no frames), outlasts
// the safety timer, and goes once the wait ends past it; a wait that ends in time brings the pulsing line back.
TEST(LaunchSplash, KeyringWaitIsStillAndKeepsTheSplashPastTheSafetyTimer)
{
    // Built by hand because WindowFixture presents the splash without the keyring texts that this
    // test needs.
    test::MemoryPreferenceStore prefs;
    HostMainWindow window(prefs);
    window.show();
    window.presentSplash("Starting up…", QImage(), launchKeyringWaitText(QString("en")));
    InProcessMessenger messenger;
    window.attachChannels(messenger.hostSide());
    MethodChannel app(messenger.appSide(), HostMainWindow::kSplashChannel);
    QPointer<LaunchSplash> splash = window.splash();
    EXPECT_TRUE(splash->pulsing());

    EXPECT_TRUE(test::runTask(app.call("keyringWait", true)).isSuccess());
    EXPECT_EQ(splash->statusText(), "Waiting for the system keyring…");
    EXPECT_TRUE(splash->hint().startsWith("Answer its password prompt"));
    EXPECT_FALSE(splash->pulsing()); // nothing moves, so nothing asks for frames

    // The safety timer has not fired yet, so the end of this wait restores the text given to
    // presentSplash() and the pulse.
    EXPECT_TRUE(test::runTask(app.call("keyringWait", false)).isSuccess());
    EXPECT_EQ(splash->statusText(), "Starting up…");
    EXPECT_TRUE(splash->hint().isEmpty());
    EXPECT_TRUE(splash->pulsing());

    // This wait is still on when the timer fires, so the splash must stay shown.
    EXPECT_TRUE(test::runTask(app.call("keyringWait", true)).isSuccess());
    window.armSplashSafetyTimer(0);
    QCoreApplication::processEvents(); // the safety timer fires
    QCoreApplication::processEvents();
    EXPECT_EQ(splash->state(), LaunchSplash::State::shown);
    // The spy is made before the call that starts the fade. As the timer has already fired, ending
    // the wait now removes the splash instead of bringing the pulse back.
    QSignalSpy gone(splash.data(), &LaunchSplash::gone);
    EXPECT_TRUE(test::runTask(app.call("keyringWait", false)).isSuccess());
    EXPECT_EQ(splash->state(), LaunchSplash::State::fading);
    EXPECT_TRUE(gone.wait(5000));
}
