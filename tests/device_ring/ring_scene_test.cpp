// The ring's display list: paint order, which spokes exist, their colours, widths and dashes, the flow dots of a
// running transfer, the scan pulses; and the list painted onto an image, checked at points from the geometry.
#include "features/device_ring/device_ring_painter.h"
#include "features/device_ring/ring_items.h"
#include "ring_test_values.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavelo::ring {
namespace {

using ShapeKind = RingShape::Kind;
using tavelo::test::device;
using tavelo::test::kPi;
using transfer::ActivePhase;
const QColor kAccent(0x2F6FEB);
const RingPalette kLight = RingPalette::resolve(kAccent, false);

// A 400 × 400 canvas (centre 200, ring radius 128, spokes end at 138) with the given devices.
RingSceneInput scene(QList<lan::DeviceInfo> devices)
{
    RingSceneInput in;
    in.size = QSizeF(400, 400);
    in.deviceCount = int(devices.size());
    in.devices = std::move(devices);
    in.palette = kLight;
    return in;
}

QList<RingShape> ofKind(const QList<RingShape>& shapes, ShapeKind kind, double radius = -1)
{
    QList<RingShape> out;
    std::copy_if(shapes.cbegin(), shapes.cend(), std::back_inserter(out),
        [&](const RingShape& s) { return s.kind == kind && (radius < 0 || s.radius == radius); });
    return out;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

TEST(RingScene, ScanningPaintsPulsesRingAndSweepInOrder)
{
    auto in = scene({});
    in.isScanning = true;
    in.ringPhase = 0.1;
    const auto shapes = buildRingScene(in);
    ASSERT_EQ(shapes.size(), 5);
    const double r = 128;
    for (int k = 0; k < 3; ++k) {
        const double t = std::fmod(k / 3.0 + 0.1, 1.0);
        EXPECT_EQ(shapes[k].kind, ShapeKind::circle);
        EXPECT_NEAR(shapes[k].radius, r + 0.3 * r * t, 1e-9);
        EXPECT_NEAR(shapes[k].color.alphaF(), (1 - t) * 0.35, 1e-3);
        EXPECT_EQ(shapes[k].color.rgb(), kAccent.rgb());
    }
    EXPECT_EQ(shapes[3], (RingShape{.kind = ShapeKind::circle, .from = {200, 200}, .radius = r, .color = kLight.ring}));
    EXPECT_EQ(shapes[4].kind, ShapeKind::arc);
    EXPECT_NEAR(shapes[4].startAngle, 0.1 * 2 * kPi - kPi / 2, 1e-12);
    EXPECT_NEAR(shapes[4].spanAngle, kPi / 5, 1e-12);
    EXPECT_EQ(shapes[4].width, 2.0);
    EXPECT_EQ(shapes[4].cap, Qt::RoundCap);
    // Idle: the ring alone.
    EXPECT_EQ(buildRingScene(scene({})).size(), 1);
}

TEST(RingScene, SpokesVanishWhenTheyWouldEndInsideTheRing)
{
    auto in = scene({device("a", lan::DeviceStatus::paired)});
    in.cableCount = 1;
    in.size = QSizeF(100, 100); // r = 32: 42 − 30 ≤ 32
    EXPECT_TRUE(ofKind(buildRingScene(in), ShapeKind::dot).isEmpty());
    in.scaleForZoom(4); // 42 − 7.5 > 32
    EXPECT_EQ(ofKind(buildRingScene(in), ShapeKind::dot).size(), 1);
}

TEST(RingScene, SpokeColourFollowsStatusSelectionAndDimming)
{
    struct Case {
        lan::DeviceStatus status;
        bool selected;
        QColor color;
        double width;
        bool dashed;
    };
    const QColor dimRing = QColor::fromRgbF(kLight.ring.redF(), kLight.ring.greenF(), kLight.ring.blueF(), 0.45f);
    const QList<Case> cases{
        {lan::DeviceStatus::offline, true, kLight.selected, 1.5, false},
        {lan::DeviceStatus::offline, false, dimRing, 1.0, false},
        {lan::DeviceStatus::paired, false, kLight.ring, 1.0, false},
        {lan::DeviceStatus::discovered, false, kLight.muted, 1.0, true},
        {lan::DeviceStatus::transferring, false, kAccent, 1.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        auto in = scene({device("a", c.status)});
        if (c.selected)
            in.selectedIndex = 0;
        const auto lines = ofKind(buildRingScene(in), ShapeKind::line);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0].color, c.color);
        EXPECT_EQ(lines[0].width, c.width);
        const auto dot = ofKind(buildRingScene(in), ShapeKind::dot, 2.5);
        ASSERT_EQ(dot.size(), 1);
        EXPECT_EQ(dot[0].color, c.color);
        EXPECT_EQ(dot[0].from, QPointF(200, 72)); // on the ring, straight up
        if (!c.dashed) {
            EXPECT_EQ(lines.size(), 1);
            continue;
        }
        // From the ring point (y 72) up to 138 from the centre (y 62): dashes of 4, gaps of 4.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_NEAR(lines[0].from.y(), 72, 1e-9);
        EXPECT_NEAR(lines[0].to.y(), 68, 1e-9);
        EXPECT_NEAR(lines[1].from.y(), 64, 1e-9);
        EXPECT_NEAR(lines[1].to.y(), 62, 1e-9); // cut at the end
    }
}

TEST(RingScene, TransferBeforeMovingIsALiveSpokeFromTheCentreWithoutDots)
{
    for (const auto phase : {ActivePhase::preparing, ActivePhase::waiting}) {
        auto in = scene({device("a", lan::DeviceStatus::paired), device("b", lan::DeviceStatus::paired)});
        in.transfers = RingTransfers({{"b", RingTransfer{.phase = phase}}});
        in.flowPhase = 0.3;
        const auto shapes = buildRingScene(in);
        const auto lines = ofKind(shapes, ShapeKind::line);
        ASSERT_EQ(lines.size(), 2);
        // Device b stands straight below: its spoke starts under the centre node's label, 67.2 from the centre.
        EXPECT_EQ(lines[1].color, kAccent);
        EXPECT_EQ(lines[1].width, 1.5);
        EXPECT_NEAR(lines[1].from.y(), 200 + 67.2, 1e-9);
        EXPECT_NEAR(lines[1].to.y(), 200 + 138, 1e-9);
        EXPECT_EQ(ofKind(shapes, ShapeKind::dot, 1.75).size(), 0);
    }
}

TEST(RingScene, FlowDotsRunOutwardForSendsInwardForReceives)
{
    // Device at the top; its transfer spoke runs from 28 (the hub) to 138: L = 110.
    const double l = 110;
    const auto along = [&](std::optional<lan::TransferDirection> direction) {
        auto in = scene({device("a", lan::DeviceStatus::paired)});
        in.transfers = RingTransfers({{"a", RingTransfer{.direction = direction, .percent = 42}}});
        in.flowPhase = 0.25;
        const auto shapes = buildRingScene(in);
        EXPECT_NEAR(ofKind(shapes, ShapeKind::line)[0].color.alphaF(), 0.35, 1e-3);
        QList<double> out;
        for (const auto& d : ofKind(shapes, ShapeKind::dot, 1.75)) {
            out << std::round(distance(d.from, {200, 200 - 28}) * 1000) / 1000;
            const double m = out.last();
            EXPECT_NEAR(d.color.alphaF(), std::min(std::min(m, l - m) / 12, 1.0), 1e-3);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    QList<double> outward, inward;
    for (double m = 3; m < l; m += 12) // phase 0.25 → 3 along
        outward << m;
    for (double m = 9; m < l; m += 12) // shifted by half a cycle → 9 from the device end
        inward << l - m;
    std::sort(inward.begin(), inward.end());
    EXPECT_EQ(along(lan::TransferDirection::send), outward);
    EXPECT_EQ(along(lan::TransferDirection::receive), inward);
    QList<double> both = outward + inward;
    std::sort(both.begin(), both.end());
    EXPECT_EQ(along(std::nullopt), both);
}

TEST(RingScene, CableLeadsLeaveBelowTheLabel)
{
    auto in = scene({});
    in.size = QSizeF(600, 600); // ring radius 192, the phone 130.56 below the centre
    in.cableCount = 1;
    const auto lines = ofKind(buildRingScene(in), ShapeKind::line);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].color, kLight.muted);
    EXPECT_EQ(lines[0].width, 1.5);
    EXPECT_NEAR(lines[0].from.y(), 300 + 67.2, 1e-9);
    EXPECT_NEAR(lines[0].to.y(), 300 + 0.68 * 192 - 25, 1e-9);
    // A lead that would end before it starts is not drawn.
    in.scaleForZoom(0.5);
    EXPECT_TRUE(ofKind(buildRingScene(in), ShapeKind::line).isEmpty());
}

// Painted at zoom 1 (centre 300, ring radius 192, spokes out to 222), shifted by half a pixel so that pixel
// (x, y) is centred on the canvas point (x, y): the dots on the ring, the dashes of an unpaired device, the accent
// of a transfer, the cable leads turned off the device angles.
TEST(RingScene, PaintedImageShowsDotsDashesAndTheLiveSpoke)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const RingPalette palette = RingPalette::resolve(kAccent, dark);
        auto in = scene({device("up", lan::DeviceStatus::discovered), device("right", lan::DeviceStatus::paired),
            device("down", lan::DeviceStatus::paired), device("left", lan::DeviceStatus::offline)});
        in.size = QSizeF(600, 600);
        in.palette = palette;
        in.cableCount = 2;
        in.selectedIndex = 3;
        in.transfers = RingTransfers({{"right", RingTransfer{.direction = lan::TransferDirection::send, .percent = 42}},
            {"down", RingTransfer{.phase = ActivePhase::waiting}}});
        in.flowPhase = 0.25;
        QImage image(600, 600, QImage::Format_ARGB32);
        image.fill(palette.background);
        QPainter painter(&image);
        painter.translate(0.5, 0.5);
        paintRingScene(painter, buildRingScene(in));
        painter.end();
        QDir().mkpath(QStringLiteral(TAVELO_TEST_ARTIFACTS "/device_ring"));
        image.save(QStringLiteral(TAVELO_TEST_ARTIFACTS "/device_ring/ring_scene_%1.png")
                       .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));

        const auto gap = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Whether the pixel is nearer the colour than the background.
        const auto shows = [&](QPointF at, QColor color) {
            const QColor pixel = image.pixelColor(at.toPoint());
            return gap(pixel, color) < gap(pixel, palette.background);
        };
        EXPECT_TRUE(shows({108, 300}, palette.selected)); // the selected (left) device's ring point
        EXPECT_TRUE(shows({300, 492}, kAccent)); // the waiting (down) device's ring point
        EXPECT_TRUE(shows({300, 430}, kAccent)); // its live spoke, between the label and the ring
        EXPECT_TRUE(shows({300, 370}, kAccent)); // reaching in to the label's bottom (367.2)
        EXPECT_FALSE(shows({300, 360}, kAccent));
        // The dashed spoke above: a dash from 108 to 104, a gap to 100, a dash from 100.
        EXPECT_TRUE(shows({300, 104}, palette.muted));
        EXPECT_FALSE(shows({300, 102}, palette.muted));
        EXPECT_TRUE(shows({300, 98}, palette.muted));
        // Four devices, two phones: the phones turn by π/8; the lower one's lead leaves below the label.
        const QPointF u(std::cos(5 * kPi / 8), std::sin(5 * kPi / 8));
        EXPECT_TRUE(shows(QPointF(300, 300) + 90 * u, palette.muted));
        EXPECT_FALSE(shows(QPointF(300, 300) + 50 * u, palette.muted));
    }
}

// The item repaints only when something it draws changes: a new frame with equal values is no work.
TEST(RingScene, OnlyADrawnChangeAsksForARepaint)
{
    const auto base = scene({device("a", lan::DeviceStatus::paired)});
    struct Case {
        const char* name;
        std::function<void(RingSceneInput&)> change;
        bool differs;
    };
    const QList<Case> cases{
        {"same values", [](RingSceneInput&) {}, false},
        {"orbit fraction", [](RingSceneInput& in) { in.orbitFraction = 0.5; }, false},
        {"ring phase", [](RingSceneInput& in) { in.ringPhase = 0.5; }, true},
        {"flow phase", [](RingSceneInput& in) { in.flowPhase = 0.0; }, true},
        {"a device's status", [](RingSceneInput& in) { in.devices[0].status = lan::DeviceStatus::offline; }, true},
        {"a transfer's percent",
            [](RingSceneInput& in) {
                in.transfers = RingTransfers({{"a", RingTransfer{.percent = 1}}});
            },
            true},
        {"zoom", [](RingSceneInput& in) { in.scaleForZoom(2); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto next = base;
        c.change(next);
        EXPECT_EQ(DeviceRingItem::differs(base, next), c.differs);
    }
}

// At zoom 3 the page's matrix is applied while painting: a stroke of 1 canvas unit covers 3 pixels, not a blurred
// 1-pixel line scaled up.
TEST(RingScene, ZoomScalesStrokesAsCanvasUnits)
{
    auto in = scene({});
    in.size = QSizeF(200, 200); // ring radius 64 canvas units: 192 pixels at zoom 3
    QImage image(600, 600, QImage::Format_ARGB32);
    image.fill(kLight.background);
    QPainter painter(&image);
    painter.translate(0.5, 0.5);
    painter.scale(3, 3);
    paintRingScene(painter, buildRingScene(in));
    painter.end();
    image.save(QStringLiteral(TAVELO_TEST_ARTIFACTS "/device_ring/ring_zoom3.png"));
    // The ring's top crosses x = 300 at y = 108, 3 pixels wide.
    for (const int y : {107, 108, 109})
        EXPECT_EQ(image.pixelColor(300, y).rgb(), kLight.ring.rgb()) << y;
    EXPECT_EQ(image.pixelColor(300, 105).rgb(), kLight.background.rgb());
    EXPECT_EQ(image.pixelColor(300, 111).rgb(), kLight.background.rgb());
}

} // namespace
} // namespace tavelo::ring
