/*
 * Turns the ring's input into a flat list of circles, arcs, lines and dots, and paints such a
 * list; the background grid has its own pair of functions. buildRingScene only computes, so the
 * geometry can be examined without a painter. Shapes are painted in list order, so whatever is
 * appended later lies on top. Angles are in radians with y pointing down: they grow clockwise, and
 * -pi/2 is straight up.
 */
#include "device_ring_painter.h"

#include <QHashFunctions>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavelo::ring {

namespace {

constexpr double kPi = std::numbers::pi;

// Replaces the colour's alpha and does not multiply it: a dimmed colour passed here loses its
// dimming.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QPointF unit(double angle)
{
    return {std::cos(angle), std::sin(angle)};
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

RingShape line(QPointF from, QPointF to, QColor color, double width, Qt::PenCapStyle cap)
{
    return RingShape{.kind = RingShape::Kind::line, .from = from, .to = to, .color = color, .width = width, .cap = cap};
}

RingShape dot(QPointF centre, double radius, QColor color)
{
    return RingShape{.kind = RingShape::Kind::dot, .from = centre, .radius = radius, .color = color};
}

// Dashes of 4 with gaps of 4 from s to e.
void addDashed(QList<RingShape>& out, QPointF s, QPointF e, QColor color, double width)
{
    const double l = length(e - s);
    if (l == 0)
        return;
    const QPointF u = (e - s) / l;
    // The last dash is cut at the end point: a length of 10 gives dashes 0 to 4 and 8 to 10.
    for (double a = 0; a < l; a += ring_geometry::kDashLength + ring_geometry::kDashGap)
        out << line(s + a * u, s + std::min(a + ring_geometry::kDashLength, l) * u, color, width, Qt::RoundCap);
}

// Dots 12 apart moving 12 per flow cycle, fading in and out over the last 12 at either end: outward for a send,
// inward for a receive, both (half a spacing apart) without a direction.
void addFlow(QList<RingShape>& out, QPointF s, QPointF e, std::optional<lan::TransferDirection> direction,
    double flowPhase, QColor color)
{
    const double l = length(e - s);
    if (l == 0)
        return;
    const QPointF u = (e - s) / l;
    const auto stream = [&](bool outward, double shift) {
        constexpr double spacing = ring_geometry::kFlowSpacing;
        // At phase 0.25 the dots stand at 3, 15, 27 and so on, the first with alpha 0.25. When the
        // phase wraps from 1 to 0, each dot stands where its neighbour was and the new one starts
        // at alpha 0, so no jump shows.
        for (double m = ring_geometry::positiveModulo(flowPhase + shift, 1.0) * spacing; m < l; m += spacing) {
            const double alpha = std::min(std::min(m, l - m) / spacing, 1.0);
            const double d = outward ? m : l - m;
            out << dot(s + d * u, ring_geometry::kFlowDotRadius, withAlpha(color, alpha));
        }
    };
    // An empty direction differs from both values, so both streams are drawn.
    if (direction != lan::TransferDirection::receive)
        stream(true, 0);
    if (direction != lan::TransferDirection::send)
        stream(false, 0.5);
}

} // namespace

RingPalette RingPalette::resolve(QColor primary, bool dark)
{
    // QColor's equality also compares the colour model, so the accent is brought to RGB like the
    // other colours.
    const QColor accent = primary.toRgb();
    if (dark)
        return {.background = QColor(0x1E2126),
            .surface = QColor(0x2B2F36),
            .ring = QColor(0x3A3F47),
            .selected = QColor(0xDFE1E5),
            .muted = QColor(0x9AA0A9),
            .accent = accent};
    return {.background = QColor(0xF7F8FA),
        .surface = QColor(0xFFFFFF),
        .ring = QColor(0xD8DAE0),
        .selected = QColor(0x1E1F22),
        .muted = QColor(0x5C6370),
        .accent = accent};
}

// The order matters: a live spoke keeps the accent even when selected, and a selected one is not
// dimmed.
QColor RingPalette::spokeColor(const RingNodeStyle& style, bool isSelected) const
{
    if (style.spoke == RingSpoke::live)
        return accent;
    if (isSelected)
        return selected;
    const QColor base = style.spoke == RingSpoke::dashed ? muted : ring;
    return style.dimmed ? withAlpha(base, RingNodeStyle::kDimmedOpacity) : base;
}

std::size_t qHash(const RingPalette& p, std::size_t seed) noexcept
{
    return qHashMulti(
        seed, p.background.rgba(), p.surface.rgba(), p.ring.rgba(), p.selected.rgba(), p.muted.rgba(), p.accent.rgba());
}

void RingSceneInput::scaleForZoom(double zoom)
{
    // Divided by the zoom so that scaling the scene by it restores the size: at zoom 2 the inset
    // is 15, drawn as 30. The zoom must not be 0.
    spokeInset = 30 / zoom;
    cableInset = 25 / zoom;
    hubRadius = 28 / zoom;
    hubLabelRect = QRectF(QPointF(-60 / zoom, 26 / zoom), QPointF(60 / zoom, 67.2 / zoom));
}

namespace ring_geometry {

QPointF devicePosition(QPointF centre, int index, int count, double orbitRadius)
{
    if (count == 0)
        return centre;
    // Index 0 is at the top and the rest follow clockwise; of four devices, index 1 is on the
    // right.
    return centre + orbitRadius * unit(index * 2 * kPi / count - kPi / 2);
}

QPointF cablePosition(QPointF centre, int index, int count, int deviceCount, double ringRadius)
{
    if (count == 0)
        return centre;
    // Phones start at the bottom, opposite the first device, and turn together by the offset when
    // one would share a device's direction.
    const double a = index * 2 * kPi / count + kPi / 2 + cableAngleOffset(deviceCount, count);
    return centre + kCableOrbit * ringRadius * unit(a);
}

double cableAngleOffset(int deviceCount, int cableCount)
{
    if (deviceCount <= 0 || cableCount <= 0)
        return 0;
    for (int i = 0; i < cableCount; ++i) {
        const double phone = i * 2 * kPi / cableCount + kPi / 2;
        for (int j = 0; j < deviceCount; ++j) {
            const double device = j * 2 * kPi / deviceCount - kPi / 2;
            // The difference in whole turns; an integer means the same direction, with a tolerance
            // for rounding. With two devices and one phone, both device 1 and the phone point
            // down, so the offset is pi/2 and the phone moves to the left. All differences are
            // then multiples of one step of at least 2 pi / (devices * phones), so half of that
            // cannot bring about another overlap.
            const double t = (phone - device) / (2 * kPi);
            if (std::abs(t - std::round(t)) < 1e-9)
                return kPi / (deviceCount * cableCount);
        }
    }
    return 0;
}

// Finds how far from the centre a line along the unit vector u must start to clear the hub's
// label, which lies below the centre; upward lines cannot meet it. The line leaves the label at
// the nearer of its bottom and its side. At zoom 1, straight down gives 67.2, and (0.8, 0.6) gives
// 60 / 0.8 = 75. For (0.96, 0.28) the side is reached at 62.5 but the top only at about 92.9, so
// the line misses the label and the base stays.
double cableLeadStart(QPointF u, const QRectF& label, double base)
{
    if (u.y() <= 0)
        return base;
    double tx = std::numeric_limits<double>::infinity();
    if (u.x() > 0)
        tx = label.right() / std::abs(u.x());
    else if (u.x() < 0)
        tx = -label.left() / std::abs(u.x());
    const double t = std::min(label.bottom() / u.y(), tx);
    if (label.top() / u.y() >= t)
        return base;
    return std::max(base, t);
}

double positiveModulo(double x, double m)
{
    // fmod keeps the sign of x: -3 modulo 12 gives -3, which becomes 9.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

std::pair<int, int> qtArcAngles(double startAngle, double spanAngle)
{
    // Qt counts sixteenths of a degree anticlockwise, hence the minus signs: a start of -pi/2
    // becomes 1440.
    constexpr double sixteenths = 180.0 / kPi * 16;
    return {qRound(-startAngle * sixteenths), qRound(-spanAngle * sixteenths)};
}

} // namespace ring_geometry

QList<RingShape> buildRingScene(const RingSceneInput& in)
{
    using namespace ring_geometry;
    QList<RingShape> out;
    const QPointF c(in.size.width() / 2, in.size.height() / 2);
    const double r = kRingFraction * std::min(in.size.width(), in.size.height());
    const RingPalette& palette = in.palette;
    const double phase = in.ringPhase;

    if (in.isScanning)
        for (int k = 0; k < 3; ++k) {
            // Three ripples a third of a cycle apart, each growing from r to 1.3 r while fading to
            // nothing.
            const double t = positiveModulo(k / 3.0 + phase, 1.0);
            out << RingShape{.kind = RingShape::Kind::circle,
                .from = c,
                .radius = r + 0.3 * r * t,
                .color = withAlpha(palette.accent, (1 - t) * 0.35),
                .width = 1.0};
        }

    out << RingShape{.kind = RingShape::Kind::circle, .from = c, .radius = r, .color = palette.ring, .width = 1.0};

    if (in.isScanning)
        out << RingShape{.kind = RingShape::Kind::arc,
            .from = c,
            .radius = r,
            .startAngle = phase * 2 * kPi - kPi / 2,
            .spanAngle = kPi / 5,
            .color = palette.accent,
            .width = 2.0,
            .cap = Qt::RoundCap};

    const int n = in.deviceCount;
    for (int i = 0; i < n; ++i) {
        const QPointF u = unit(i * 2 * kPi / n - kPi / 2);
        const QPointF ringPoint = c + r * u;
        const double endDistance = kSpokeOrbit * r - in.spokeInset;
        // In a small area the inset can push the spoke's end back to the ring or inside it; spoke
        // and ring point are then left out.
        if (endDistance <= r)
            continue;
        const QPointF end = c + endDistance * u;

        const bool selected = in.selectedIndex == i;
        // The count may exceed the list; a node without a record is drawn as discovered.
        const lan::DeviceInfo* device = i < in.devices.size() ? &in.devices[i] : nullptr;
        const auto transfer = device ? in.transfers.of(device->id) : std::nullopt;
        const lan::DeviceStatus status = transfer ? lan::DeviceStatus::transferring
            : device                              ? device->status
                                                  : lan::DeviceStatus::discovered;
        const RingNodeStyle& style = RingNodeStyle::of(status);
        const QColor color = palette.spokeColor(style, selected);
        const bool live = style.spoke == RingSpoke::live;
        const double width = selected || live ? 1.5 : 1.0;
        const bool flowing = transfer && transfer->phase == transfer::ActivePhase::moving && in.flowPhase;

        QPointF start = ringPoint;
        if (transfer) {
            // A transfer's line reaches in to the hub, or to the label's edge. If that lies on or
            // beyond the ring, the line starts at the ring as usual.
            const double s = cableLeadStart(u, in.hubLabelRect, in.hubRadius);
            if (s < r)
                start = c + s * u;
        }
        // The line is faded under moving dots, which keep the full colour and would otherwise not
        // stand out.
        const QColor lineColor = flowing ? withAlpha(color, 0.35) : color;
        if (style.spoke == RingSpoke::dashed)
            addDashed(out, start, end, lineColor, width);
        else
            out << line(start, end, lineColor, width, Qt::RoundCap);
        if (flowing)
            addFlow(out, start, end, transfer->direction, *in.flowPhase, color);
        out << dot(ringPoint, kRingPointRadius, color);
    }

    const int m = in.cableCount;
    for (int i = 0; i < m; ++i) {
        const QPointF p = cablePosition(c, i, m, n, r);
        const double d = length(p - c);
        // With a ring radius of 0 the phone falls on the centre and has no direction to divide by.
        if (d == 0)
            continue;
        const QPointF u = (p - c) / d;
        const double s = cableLeadStart(u, in.hubLabelRect, in.hubRadius);
        const double e = d - in.cableInset;
        if (s < e)
            out << line(c + s * u, c + e * u, palette.muted, 1.5, Qt::RoundCap);
    }
    return out;
}

void paintRingScene(QPainter& painter, const QList<RingShape>& shapes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const RingShape& shape : shapes) {
        // Dots are filled without an outline, while the other kinds are stroked without a fill, so
        // pen and brush are both set for each shape.
        if (shape.kind == RingShape::Kind::dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.color);
            painter.drawEllipse(shape.from, shape.radius, shape.radius);
            continue;
        }
        QPen pen(shape.color, shape.width);
        pen.setCapStyle(shape.cap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (shape.kind) {
        case RingShape::Kind::circle:
            painter.drawEllipse(shape.from, shape.radius, shape.radius);
            break;
        case RingShape::Kind::arc: {
            const QRectF box(
                shape.from.x() - shape.radius, shape.from.y() - shape.radius, 2 * shape.radius, 2 * shape.radius);
            const auto [start, span] = ring_geometry::qtArcAngles(shape.startAngle, shape.spanAngle);
            painter.drawArc(box, start, span);
            break;
        }
        case RingShape::Kind::line:
            painter.drawLine(QLineF(shape.from, shape.to));
            break;
        case RingShape::Kind::dot:
            break;
        }
    }
    painter.restore();
}

RingGrid ringGridLines(QSizeF size, double zoom, QPointF translation)
{
    RingGrid grid;
    const double s = ring_geometry::kGridSpacing * zoom;
    // A spacing of 0 would keep the loops from advancing; written this way, the test also catches
    // NaN.
    if (!(s > 0))
        return grid;
    // The first line is the translation wrapped into one spacing: with a spacing of 20, a
    // translation of -5 starts at 15.
    for (double x = ring_geometry::positiveModulo(translation.x(), s); x < size.width(); x += s)
        grid.xs << x;
    for (double y = ring_geometry::positiveModulo(translation.y(), s); y < size.height(); y += s)
        grid.ys << y;
    return grid;
}

void paintRingGrid(QPainter& painter, QSizeF size, double zoom, QPointF translation, QColor color)
{
    const RingGrid grid = ringGridLines(size, zoom, translation);
    painter.save();
    // Zoom and translation are already in the line positions, so the painter must not apply them
    // too; the lines stay 0.5 wide at each zoom.
    painter.setPen(QPen(color, 0.5));
    for (const double x : grid.xs)
        painter.drawLine(QLineF(x, 0, x, size.height()));
    for (const double y : grid.ys)
        painter.drawLine(QLineF(0, y, size.width(), y));
    painter.restore();
}

} // namespace tavelo::ring
