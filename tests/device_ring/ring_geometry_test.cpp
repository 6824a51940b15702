// Where the ring puts devices, cable phones, lead starts and grid lines, and the one angle conversion for QPainter.
#include "features/device_ring/device_ring_painter.h"
#include "ring_test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tavelo::ring {
namespace {

using namespace ring_geometry;
using tavelo::test::kPi;
const QPointF kCentre(100, 100);

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(RingGeometry, DevicesStartAtTheTopAndGoClockwise)
{
    struct Case {
        int n;
        QList<QPointF> positions; // relative to the centre, orbit 10
    };
    const QList<Case> cases{
        {1, {{0, -10}}},
        {2, {{0, -10}, {0, 10}}},
        {4, {{0, -10}, {10, 0}, {0, 10}, {-10, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        for (int i = 0; i < c.n; ++i)
            expectNear(devicePosition(kCentre, i, c.n, 10), kCentre + c.positions[i]);
    }
    expectNear(devicePosition(kCentre, 0, 0, 10), kCentre);
}

TEST(RingGeometry, CablePhonesTurnOnlyWhenTheyWouldPointAtADevice)
{
    struct Case {
        int n, m;
        double offset;
    };
    for (const Case c :
        {Case{2, 2, kPi / 4}, Case{3, 1, 0}, Case{4, 1, kPi / 4}, Case{0, 2, 0}, Case{3, 0, 0}, Case{2, 1, kPi / 2}}) {
        SCOPED_TRACE(QStringLiteral("n=%1 m=%2").arg(c.n).arg(c.m).toStdString());
        EXPECT_NEAR(cableAngleOffset(c.n, c.m), c.offset, 1e-12);
    }
    // The first phone stands straight below the centre at 0.68 r when nothing is in the way.
    expectNear(cablePosition(kCentre, 0, 1, 3, 50), kCentre + QPointF(0, 34));
    expectNear(cablePosition(kCentre, 0, 0, 3, 50), kCentre);
    // Two devices, two phones: a quarter turn off the vertical, 45° down to the left.
    const double d = 34 / std::sqrt(2.0);
    expectNear(cablePosition(kCentre, 0, 2, 2, 50), kCentre + QPointF(-d, d));
}

TEST(RingGeometry, LeadsClearTheCentreLabel)
{
    const double z = 2;
    const QRectF label(QPointF(-60 / z, 26 / z), QPointF(60 / z, 67.2 / z));
    const double hub = 28 / z;
    EXPECT_NEAR(cableLeadStart({0, 1}, label, hub), 67.2 / z, 1e-9); // down: below the caption
    EXPECT_DOUBLE_EQ(cableLeadStart({0, -1}, label, hub), hub); // up
    EXPECT_DOUBLE_EQ(cableLeadStart({1, 0}, label, hub), hub); // sideways
    // Steeply down-right leaves through the label's bottom; shallowly through its right side.
    const QPointF steep(std::cos(1.4), std::sin(1.4));
    EXPECT_NEAR(cableLeadStart(steep, label, hub), 33.6 / steep.y(), 1e-9);
    const QPointF shallow(std::cos(0.45), std::sin(0.45));
    EXPECT_NEAR(cableLeadStart(shallow, label, hub), 30 / shallow.x(), 1e-9);
    // So shallow that it passes above the label's top before reaching its side: the hub radius.
    const QPointF flat(std::cos(0.1), std::sin(0.1));
    EXPECT_DOUBLE_EQ(cableLeadStart(flat, label, hub), hub);
}

TEST(RingGeometry, GridFollowsZoomAndPan)
{
    struct Case {
        double zoom;
        QPointF pan;
        double first, spacing;
    };
    for (const Case c : {Case{1, {-50, -10}, 30, 40}, Case{0.5, {-5, 7}, 15, 20}, Case{3, {-250, 130}, 110, 120},
             Case{1, {0, 0}, 0, 40}}) {
        SCOPED_TRACE(c.zoom);
        const RingGrid grid = ringGridLines(QSizeF(400, 300), c.zoom, c.pan);
        ASSERT_GE(grid.xs.size(), 2);
        EXPECT_NEAR(grid.xs[0], c.first, 1e-9);
        EXPECT_NEAR(grid.xs[1] - grid.xs[0], c.spacing, 1e-9);
        EXPECT_LT(grid.xs.last(), 400);
        EXPECT_GE(grid.xs.last() + c.spacing, 400);
        ASSERT_FALSE(grid.ys.isEmpty());
        EXPECT_GE(grid.ys[0], 0);
        EXPECT_LT(grid.ys[0], c.spacing);
    }
    EXPECT_TRUE(ringGridLines(QSizeF(400, 300), 0, {}).xs.isEmpty());
}

TEST(RingGeometry, ClockwiseRadiansBecomeCounterClockwiseSixteenths)
{
    EXPECT_EQ(qtArcAngles(0, kPi / 5), std::make_pair(0, -576)); // 36° clockwise
    EXPECT_EQ(qtArcAngles(-kPi / 2, kPi / 5), std::make_pair(1440, -576)); // from the top
    EXPECT_EQ(qtArcAngles(kPi, kPi / 2), std::make_pair(-2880, -1440));
    EXPECT_DOUBLE_EQ(positiveModulo(-50, 40), 30);
    EXPECT_DOUBLE_EQ(positiveModulo(1.25, 1), 0.25);
}

} // namespace
} // namespace tavelo::ring
