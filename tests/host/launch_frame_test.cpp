/*
 * Checks how a saved window frame and the list of screens turn into the geometry of the first
 * window, and how that saved frame is read from the preferences. The first test feeds frames in
 * directly and compares whole rectangles; the second goes from stored keys through SavedFrame to
 * the final geometry.
 */
#include "launch_frame.h"
#include "memory_preference_store.h"

#include <gtest/gtest.h>

using namespace tavelo;
using namespace tavelo::host;

namespace {

struct FrameCase {
    const char* name;
    SavedFrame saved;
    QList<QRect> screens;
    QRect expected;
};

} // namespace

TEST(LaunchFrame, SizeAndPlacementRules)
{
    const QRect s1440(0, 0, 1440, 900), s1920(0, 0, 1920, 1080), s2560(0, 0, 2560, 1440), s800(0, 0, 800, 500);
    const QRect right(1920, 0, 1920, 1080);
    // The size is the saved one or 1480 x 980, cut to 95% of the screen's width and 90% of its
    // height, then raised to at least 900 x 600. On 1440 x 900 that gives 1368 x 810, centred at x
    // = (1440 - 1368) / 2 = 36. The minimum wins over a small screen, hence the negative origin on
    // 800 x 500.
    const std::vector<FrameCase> cases{
        {"no saved frame, 1440 x 900", {}, {s1440}, QRect(36, 45, 1368, 810)},
        {"no saved frame, 1920 x 1080", {}, {s1920}, QRect(220, 54, 1480, 972)},
        {"no saved frame, 2560 x 1440", {}, {s2560}, QRect(540, 230, 1480, 980)},
        {"saved 500 x 400", {.width = 500, .height = 400}, {s2560}, QRect(830, 420, 900, 600)},
        {"screen below the minimum", {.width = 1200, .height = 800}, {s800}, QRect(-50, -50, 900, 600)},
        {"no screen, saved 3000 x 2000", {.width = 3000, .height = 2000}, {}, QRect(0, 0, 1824, 972)},
        {"saved position, top-left origin", {.width = 1200, .height = 800, .x = 100, .y = 50}, {s1920},
            QRect(100, 50, 1200, 800)},
        {"only x saved: centred", {.width = 1200, .height = 800, .x = 100}, {s1920}, QRect(360, 140, 1200, 800)},
        {"frame on a second screen", {.width = 1000, .height = 700, .x = 2100, .y = 100}, {s1920, right},
            QRect(2100, 100, 1000, 700)},
        {"frame that misses every screen: centred", {.width = 1000, .height = 700, .x = 5000, .y = -3000},
            {s1920, right}, QRect(460, 190, 1000, 700)},
        {"non-finite values read as missing",
            {.width = std::numeric_limits<double>::quiet_NaN(), .x = std::numeric_limits<double>::infinity(), .y = 5},
            {s2560}, QRect(540, 230, 1480, 980)},
    };
    for (const FrameCase& c : cases)
        EXPECT_EQ(launchFrame(c.saved, c.screens).geometry, c.expected) << c.name;
}

TEST(LaunchFrame, ReadsTheSavedKeys)
{
    test::MemoryPreferenceStore prefs;
    // The fraction survives reading and disappears only in the geometry, which has a width of
    // 1000.
    prefs.setDouble("window_width", 1000.4);
    prefs.setInt("window_height", 700);
    prefs.setRawJson("window_x", "12"); // not a number: absent
    prefs.setDouble("window_y", 30);
    prefs.setBool("window_maximized", true);
    const SavedFrame f = SavedFrame::read(prefs);
    EXPECT_EQ(f.width, 1000.4);
    EXPECT_EQ(f.height, 700);
    EXPECT_FALSE(f.x);
    EXPECT_EQ(f.y, 30);
    EXPECT_TRUE(f.maximized);
    // With x absent the saved y of 30 is ignored too, and the frame is centred: (1920 - 1000) / 2
    // = 460 and (1080 - 700) / 2 = 190.
    const LaunchFrame frame = launchFrame(f, {QRect(0, 0, 1920, 1080)});
    EXPECT_EQ(frame.geometry, QRect(460, 190, 1000, 700));
    EXPECT_TRUE(frame.maximized);
}
