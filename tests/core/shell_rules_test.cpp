/*
 * Exercises shell rules without putting a window on screen: themes, saved geometry, the exit
 * sequence, deferred steps, the paired-device list and two painters. In-memory preferences and a
 * fake transfer service take the place of real ones, so a test sets their fields, acts and reads
 * the outcome back. Work that ends later is awaited by turning the event loop with pumpUntil;
 * where a test asserts without pumping, the result is required within the same call. Drawing is
 * judged from pixels of offscreen images, with drawnBox finding what was painted.
 */
#include "fake_transfer_service.h"
#include "features/app_settings/theme.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "shell/app_quit.h"
#include "shell/providers.h"
#include "shell/section_theme.h"
#include "shell/tavelo_mark.h"
#include "shell/tinted_svg_provider.h"
#include "shell/window_geometry.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace tavelo;
using namespace tavelo::shell;
using tavelo::test::FakeTransferService;
using tavelo::test::MemoryPreferenceStore;

namespace {

TEST(SectionTheme, AccentsBySectionAndBrightness)
{
    struct Case {
        int position;
        kit::Brightness brightness;
        const char* text;
    };
    // Position 9 has no accent of its own and must give the same dark text as position 5, so an
    // index out of range falls back to a usable colour. The strings carry alpha first (ff,
    // opaque), which the comparison expects exactly as written.
    const Case cases[] = {
        {0, kit::Brightness::dark, "#ffd7ab77"},
        {0, kit::Brightness::light, "#ff97664b"},
        {1, kit::Brightness::dark, "#ff65aecf"},
        {1, kit::Brightness::light, "#ff2c6d86"},
        {2, kit::Brightness::dark, "#ffb7b979"},
        {3, kit::Brightness::light, "#ff905067"},
        {4, kit::Brightness::dark, "#ffab955f"},
        {5, kit::Brightness::dark, "#ff949da8"},
        {5, kit::Brightness::light, "#ff686f7b"},
        {9, kit::Brightness::dark, "#ff949da8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectionAccentText(c.position, c.brightness), c.text) << c.position;
}

TEST(SectionTheme, OnlyTheAccentDiffersFromTheGlobalTheme)
{
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
        const auto global = AppTheme::of(b);
        const auto section = sectionThemeData(1, b);
        // Washes, canvas and text colour must stay equal to the global theme so that switching
        // section changes the accent alone; the inequality on primary below shows that the section
        // theme is not simply the global one.
        EXPECT_EQ(TransferThemeContext::selectedWash(*section), TransferThemeContext::selectedWash(*global));
        EXPECT_EQ(TransferThemeContext::canvasTone(*section), TransferThemeContext::canvasTone(*global));
        EXPECT_EQ(section->scheme.onSurface, global->scheme.onSurface);
        EXPECT_NE(section->scheme.primary, global->scheme.primary);
        EXPECT_EQ(section->scheme.brightness, b);
    }
}

TEST(SectionTheme, ObjectsFollowTheGlobalBrightness)
{
    kit::ThemeController global(
        [](kit::Brightness b, const QString& a) { return AppTheme::of(b, a); }, AppTheme::defaultAccent());
    global.setMode(kit::ThemeMode::light);
    // Declared after the global controller, so it is destroyed before the controller it follows.
    SectionThemes themes(global);
    EXPECT_FALSE(themes.themeFor(1)->isDark());
    EXPECT_EQ(themes.themeFor(1)->accent(), "#ff2c6d86");
    global.setMode(kit::ThemeMode::dark);
    EXPECT_TRUE(themes.themeFor(1)->isDark());
    EXPECT_EQ(themes.themeFor(1)->accent(), "#ff65aecf");
    // Both sides are smart pointers, so this asks for the very same theme object, not just one
    // with equal colours.
    EXPECT_EQ(themes.themeFor(1)->current(), sectionThemeData(1, kit::Brightness::dark));
    // Positions past the known ones share the theme object of position 5 rather than getting new
    // ones.
    EXPECT_EQ(themes.themeFor(7), themes.themeFor(5));
}

TEST(WindowGeometry, SavesTheClientFrameRelativeToTheFirstScreen)
{
    MemoryPreferenceStore prefs;
    saveWindowState(prefs,
        {.maximized = false, .clientGeometry = QRect(1940, 130, 1000, 700), .firstScreenTopLeft = QPoint(1920, 0)});
    // The position is stored relative to the first screen: 1940 - 1920 = 20 across and 130 - 0 =
    // 130 down. Width and height are stored unchanged.
    EXPECT_EQ(prefs.getDouble("window_x"), 20.0);
    EXPECT_EQ(prefs.getDouble("window_y"), 130.0);
    EXPECT_EQ(prefs.getDouble("window_width"), 1000.0);
    EXPECT_EQ(prefs.getDouble("window_height"), 700.0);
    EXPECT_EQ(prefs.getBool("window_maximized"), false);

    // Maximised (and moved while so): only the flag changes; unmaximising writes the restored frame.
    saveWindowState(prefs,
        {.maximized = true, .clientGeometry = QRect(1920, 0, 1920, 1080), .firstScreenTopLeft = QPoint(1920, 0)});
    // The maximised frame would have given x = 0 and width 1920. Keeping 20 and 1000 preserves the
    // size to return to after a restart in the maximised state.
    EXPECT_EQ(prefs.getDouble("window_x"), 20.0);
    EXPECT_EQ(prefs.getDouble("window_width"), 1000.0);
    EXPECT_EQ(prefs.getBool("window_maximized"), true);
    saveWindowState(prefs,
        {.maximized = false, .clientGeometry = QRect(1960, 150, 1000, 700), .firstScreenTopLeft = QPoint(1920, 0)});
    // The restored frame is written again: 1960 - 1920 = 40.
    EXPECT_EQ(prefs.getDouble("window_x"), 40.0);
    EXPECT_EQ(prefs.getBool("window_maximized"), false);
}

// A release that never ends, as an ADB client whose native lock is held by a hung operation.
QCoro::Task<void> hungRelease(QTimer* never)
{
    // Suspends until the timer's next timeout. The timer is borrowed, so it must outlive the
    // coroutine; restarting it with a short interval is what lets a test finish the wait.
    co_await *never;
}

TEST(AppQuit, AHungUsbReleaseDoesNotHoldTheExit)
{
    // Pins the production limit, while the sequence below is given 30 ms so that the test need not
    // wait three seconds.
    EXPECT_EQ(AppQuit::kReleaseLimit, std::chrono::milliseconds(3000));
    QTimer never; // an hour: never, within the test
    never.setSingleShot(true);
    never.start(std::chrono::hours(1));
    QStringList steps;
    // Held by pointer so that the test can destroy the sequence while its release is still
    // suspended.
    auto quit = std::make_unique<AppQuit>(
        [&] {
            steps << "release";
            return hungRelease(&never);
        },
        [&] { steps << "save"; }, [&] { steps << "exit"; }, std::chrono::milliseconds(30));
    QSignalSpy timedOut(quit.get(), &AppQuit::releaseTimedOut);
    quit->request();
    // A second request during a running sequence must not start another release; the single
    // "release" entry below proves it. That entry also shows that the release starts within
    // request(), while saving and exiting wait for it or for the limit.
    quit->request();
    EXPECT_EQ(steps, QStringList{"release"});
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return quit->finished(); }));
    EXPECT_EQ(steps, QStringList({"release", "save", "exit"}));
    EXPECT_EQ(timedOut.count(), 1);
    quit.reset(); // the hung release outlives the sequence without touching it
    bool ended = false;
    QObject::connect(&never, &QTimer::timeout, [&] { ended = true; });
    // Fires on the next turn of the event loop and resumes the hung release after its AppQuit is
    // gone. A continuation that still reached into the destroyed object would show up here.
    never.start(0);
    EXPECT_TRUE(tavelo::test::pumpUntil([&] { return ended; }));
}

TEST(AppQuit, ReleaseThenSaveThenExitAndFailuresAreIgnored)
{
    for (bool fails : {false, true}) {
        QStringList steps;
        // The return type is spelled out because a lambda that is a coroutine needs it. The
        // exception does not leave the call itself: the task holds it until it is awaited, and the
        // sequence must then go on to save and exit.
        AppQuit quit(
            [&]() -> QCoro::Task<void> {
                steps << "release";
                if (fails)
                    throw std::runtime_error("native core not loaded");
                co_return;
            },
            [&] { steps << "save"; }, [&] { steps << "exit"; });
        quit.request();
        // The release never suspends here, so the whole sequence completes inside request() and no
        // event loop is needed.
        EXPECT_EQ(steps, QStringList({"release", "save", "exit"})) << fails;
    }
}

TEST(PostFrameSteps, RunOnceInOrderAndLateOnesAtOnce)
{
    PostFrameSteps steps;
    QStringList ran;
    steps.add([&] { ran << "updates"; });
    steps.add([&] { ran << "alerts"; });
    EXPECT_TRUE(ran.isEmpty());
    steps.run();
    // The second run finds nothing left to do, so each step has run once.
    steps.run();
    EXPECT_EQ(ran, QStringList({"updates", "alerts"}));
    steps.add([&] { ran << "late"; });
    // Once run() has happened, add() executes its step immediately, so a late caller does not wait
    // for a frame that has already passed.
    EXPECT_EQ(ran.last(), "late");
}

TEST(Providers, FingerprintAndPairedDevices)
{
    FakeTransferService service;
    // With no local device set, the fingerprint reads as "N/A" instead of an empty text.
    EXPECT_EQ(localFingerprintOf(service), "N/A");
    lan::DeviceInfo local;
    local.fingerprint = "ab12";
    service.local = local;
    EXPECT_EQ(localFingerprintOf(service), "ab12");

    lan::PairedDevice phone;
    phone.id = "p1";
    phone.name = "Phone";
    phone.deviceType = lan::DeviceType::phone;
    service.pairedDevices = {phone};
    PairedDevicesProvider provider(service);
    // The first load starts on construction and ends asynchronously, so the list is read only
    // after loading() turns false.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !provider.loading(); }));
    ASSERT_EQ(provider.devices()->count(), 1);
    EXPECT_EQ(provider.devices()->get(0)["deviceType"], "phone");

    // Paired later: not seen until invalidated. An error keeps the list and reports its text.
    phone.id = "p2";
    service.pairedDevices.append(phone);
    EXPECT_EQ(provider.devices()->count(), 1);
    service.pairedDevicesError = "store unreadable";
    provider.invalidate();
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !provider.loading(); }));
    EXPECT_EQ(provider.error(), "store unreadable");
    // The service now holds two devices, but the failed load leaves the single old row in place.
    EXPECT_EQ(provider.devices()->count(), 1);
    // The row shown already stays the same row when the new device joins the list.
    const QPersistentModelIndex shown = provider.devices()->index(0);
    // With the error cleared, the next load succeeds, adds the second device and empties the error
    // text.
    service.pairedDevicesError.reset();
    provider.invalidate();
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !provider.loading(); }));
    EXPECT_EQ(provider.devices()->count(), 2);
    // A model reset would invalidate a persistent index, so this proves that the list was updated
    // in place and that views keep their state for that row.
    EXPECT_TRUE(shown.isValid() && shown.row() == 0);
    EXPECT_TRUE(provider.error().isEmpty());
}

// The bounding box of the pixels drawn in an image.
QRect drawnBox(const QImage& image)
{
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. A fully transparent
    // image therefore returns QRect().
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TaveloMark, DrawsInTheCentredSquare)
{
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintTaveloMark(painter, image.size(), QColor("#65aecf"));
    // Ends painting before the pixels are read back.
    painter.end();
    const QRect box = drawnBox(image);
    // In a 100 x 40 image the centred square has side 40 and starts at (100 - 40) / 2 = 30, so the
    // mark must lie between x = 30 and x = 70.
    EXPECT_GE(box.left(), 30);
    EXPECT_LE(box.right(), 70);
    EXPECT_NEAR(box.center().x(), 50, 2);
    EXPECT_EQ(QColor(image.pixel(box.center().x() - 17, 14)).name(), "#65aecf"); // the upper dot
}

TEST(TintedSvg, EveryDrawnPixelTakesTheColourAndKeepsItsCoverage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("glyph.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The left half is opaque black and the right half is red at half opacity. Neither colour may
    // survive tinting, but both opacities must.
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
               R"(<rect x="0" y="0" width="5" height="10" fill="#000"/>)"
               R"(<rect x="5" y="0" width="5" height="10" fill="#f00" fill-opacity="0.5"/></svg>)");
    file.close();
    const QImage image = renderTintedSvg(path, QSize(20, 20), QColor("#2c6d86"));
    ASSERT_FALSE(image.isNull());
    // Within rounding of the premultiplied image.
    const auto expectTint = [](QRgb pixel, int alpha) {
        // Premultiplied pixels store colour scaled by alpha, so the half-opaque sample has to be
        // divided back before it can be compared with the tint.
        const QRgb plain = qUnpremultiply(pixel);
        EXPECT_NEAR(qAlpha(pixel), alpha, 2);
        EXPECT_NEAR(qRed(plain), 0x2c, 3);
        EXPECT_NEAR(qGreen(plain), 0x6d, 3);
        EXPECT_NEAR(qBlue(plain), 0x86, 3);
    };
    // Drawn at twice its size, the glyph changes halves at x = 10, so x = 4 samples the opaque
    // side and x = 15 the half-opaque one, whose alpha is 0.5 x 255, about 128.
    expectTint(image.pixel(4, 10), 255);
    expectTint(image.pixel(15, 10), 128);

    EXPECT_TRUE(renderTintedSvg(dir.filePath("missing.svg"), QSize(20, 20), Qt::red).isNull());
    TintedSvgProvider provider;
    QSize size;
    const QImage unknown = provider.requestImage("no-such-glyph/ff0000", &size, QSize(16, 16));
    EXPECT_EQ(size, QSize(16, 16));
    // An unknown glyph yields a transparent image of the requested size, whereas renderTintedSvg
    // above returns a null image for a missing file.
    EXPECT_EQ(drawnBox(unknown), QRect());
}

} // namespace
