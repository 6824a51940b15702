/*
 * Checks the arithmetic behind resizable dialogs: the size shown for a stored size, the new stored
 * size after a drag step, and the geometry and cursor of the handles. The functions are static and
 * keep nothing between calls, so the caller carries the stored size from one drag step to the
 * next. The shown size is the stored one cut to the window less 80 px, then raised to the minimum.
 */
#include "theme/dialog_rules.h"

#include <gtest/gtest.h>

namespace tavelo::kit {
namespace {

constexpr QSizeF kMinimum{420, 320};

TEST(DialogSizingTest, ShownSizeIsClampedOnEveryLayoutAndGrowsBack)
{
    struct Case {
        const char* name;
        QSizeF stored, window, shown;
    };
    for (const Case& c : {
             // For a 600 x 500 window the limits are 520 x 420, so 640 x 600 shows as 520 x 420. A
             // 300 x 200 window would allow 220 x 120, which the minimum lifts to 420 x 320.
             Case{"fits", {580, 460}, {1200, 800}, {580, 460}},
             Case{"window too narrow", {580, 460}, {600, 800}, {520, 460}},
             Case{"window shrunk on both axes", {640, 600}, {600, 500}, {520, 420}},
             Case{"window enlarged again: back to the stored size", {640, 600}, {2000, 2000}, {640, 600}},
             Case{"window smaller than minimum + 80: the minimum wins", {580, 460}, {300, 200}, {420, 320}},
             Case{"stored below the minimum", {100, 100}, {1200, 800}, {420, 320}},
         }) {
        EXPECT_EQ(DialogSizing::shown(c.stored, kMinimum, c.window), c.shown) << c.name;
    }
}

TEST(DialogSizingTest, DragSequencesStopAtTheLimitsAndTurnAtOnce)
{
    const QSizeF window{1000, 800};
    QSizeF stored{580, 460};
    // Left edge dragged right by 200: the width shrinks by 200 but stops at the minimum.
    stored = DialogSizing::dragged(DialogHandle::Left, stored, {200, 7}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(420, 460));
    // Back by 10: it grows again at once (no debt from the part past the minimum).
    stored = DialogSizing::dragged(DialogHandle::Left, stored, {-10, 0}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(430, 460));
    // Corners change both sides with their signs; the window - 80 limit holds.
    stored = DialogSizing::dragged(DialogHandle::BottomRight, stored, {1000, 1000}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(920, 720));
    stored = DialogSizing::dragged(DialogHandle::TopLeft, stored, {20, 30}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(900, 690));
    stored = DialogSizing::dragged(DialogHandle::TopRight, stored, {-50, 40}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(850, 650));
    stored = DialogSizing::dragged(DialogHandle::BottomLeft, stored, {50, -40}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(800, 610));
    stored = DialogSizing::dragged(DialogHandle::Top, stored, {99, -10}, kMinimum, window);
    EXPECT_EQ(stored, QSizeF(800, 620));

    // In a shrunk window a drag starts from the shown size and stores the clamped result.
    stored = DialogSizing::dragged(DialogHandle::Right, {900, 700}, {-10, 0}, kMinimum, {600, 500});
    EXPECT_EQ(stored, QSizeF(510, 420));
}

TEST(DialogSizingTest, HandlesAreBandsAndCornersReaching3PxOut)
{
    const QSizeF box{500, 300};
    // The band is 6 px wide across the edge at x = 500, and 300 - 2 * 6 = 288 long.
    EXPECT_EQ(DialogSizing::handleRect(DialogHandle::Right, box), QRectF(497, 6, 6, 288));
    EXPECT_EQ(DialogSizing::handleRect(DialogHandle::Top, box), QRectF(6, -3, 488, 6));
    // A corner is 12 px square, 3 px outside and 9 px inside the box, so it overlaps the ends of
    // the bands by 3 px.
    EXPECT_EQ(DialogSizing::handleRect(DialogHandle::BottomRight, box), QRectF(491, 291, 12, 12));
    EXPECT_EQ(DialogSizing::handleRect(DialogHandle::TopLeft, box), QRectF(-3, -3, 12, 12));
    EXPECT_EQ(DialogSizing::handleCursor(DialogHandle::Left), Qt::SizeHorCursor);
    EXPECT_EQ(DialogSizing::handleCursor(DialogHandle::Bottom), Qt::SizeVerCursor);
    EXPECT_EQ(DialogSizing::handleCursor(DialogHandle::TopLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(DialogSizing::handleCursor(DialogHandle::TopRight), Qt::SizeBDiagCursor);
}

} // namespace
} // namespace tavelo::kit
