#pragma once

#include "features/device_ring/ring_node_style.h"
#include "features/device_ring/ring_transfer.h"
#include "services/records/models.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <utility>

class QPainter;

namespace tavelo::ring {

// The ring's colours for one theme. `background` and `surface` travel along for the nodes; the painters read the
// other four.
struct RingPalette {
    QColor background;
    QColor surface;
    QColor ring; // the ring, solid spokes, the grid (at alpha 0.5)
    QColor selected; // the selected device's spoke
    QColor muted; // dashed spokes, cable leads
    QColor accent; // live spokes, scan pulses and sweep

    static RingPalette resolve(QColor primary, bool dark);
    // The colour of a spoke: accent when live, else `selected` when selected, else muted (dashed) or ring
    // (solid), at alpha 0.45 when the style is dimmed.
    QColor spokeColor(const RingNodeStyle& style, bool isSelected) const;

    friend bool operator==(const RingPalette&, const RingPalette&) = default;
};

std::size_t qHash(const RingPalette& palette, std::size_t seed = 0) noexcept;

// One thing to draw. Angles are radians, clockwise on screen (y grows downward), 0 at three o'clock.
struct RingShape {
    enum class Kind { circle, arc, line, dot };
    Kind kind = Kind::line;
    QPointF from; // circle, arc and dot: the centre; line: the start
    QPointF to; // line: the end
    double radius = 0; // circle, arc, dot
    double startAngle = 0; // arc
    double spanAngle = 0; // arc
    QColor color; // alpha included
    double width = 1.0; // stroke width (not for dots, which are filled)
    Qt::PenCapStyle cap = Qt::FlatCap;

    friend bool operator==(const RingShape&, const RingShape&) = default;
};

// Everything the ring painter is given; lengths written "/ z" are in canvas units already divided by the zoom.
struct RingSceneInput {
    QSizeF size;
    int deviceCount = 0; // n; a position past `devices` counts as a discovered device
    double ringPhase = 0; // 0..1, one cycle in 8 s while scanning
    QList<lan::DeviceInfo> devices; // in ring order
    std::optional<int> selectedIndex;
    double orbitFraction = 0.42;
    bool isScanning = false;
    int cableCount = 0;
    RingPalette palette;
    RingTransfers transfers;
    std::optional<double> flowPhase; // 0..1, one cycle in 600 ms; none while stopped
    double spokeInset = 30;
    double cableInset = 25;
    double hubRadius = 28;
    QRectF hubLabelRect = QRectF(QPointF(-60, 26), QPointF(60, 67.2));

    // The insets, hub radius and label rectangle for a zoom z.
    void scaleForZoom(double zoom);
};

// The geometry of the ring: this computer at the centre, the devices evenly on the orbit from the top clockwise,
// the cable-only phones on an inner circle from the bottom.
namespace ring_geometry {

inline constexpr double kRingFraction = 0.32; // the ring's radius over min(width, height)
inline constexpr double kSpokeOrbit = 1.3125; // the device orbit over the ring radius (0.42 / 0.32)
inline constexpr double kCableOrbit = 0.68; // the cable phones' circle over the ring radius
inline constexpr double kDashLength = 4;
inline constexpr double kDashGap = 4;
inline constexpr double kFlowSpacing = 12;
inline constexpr double kFlowDotRadius = 1.75;
inline constexpr double kRingPointRadius = 2.5;
inline constexpr double kGridSpacing = 40;

QPointF devicePosition(QPointF centre, int index, int count, double orbitRadius);
QPointF cablePosition(QPointF centre, int index, int count, int deviceCount, double ringRadius);
// π / (n m) when a phone would point exactly where a device points, else 0.
double cableAngleOffset(int deviceCount, int cableCount);
// How far from the centre a line leaving in the unit direction `u` clears the centre node's label area `label`
// (relative to the centre); `base` for lines going up or sideways, or missing the label.
double cableLeadStart(QPointF u, const QRectF& label, double base);
// x modulo m in [0, m) for m > 0, also for a negative x.
double positiveModulo(double x, double m);
// The angles QPainter::drawArc takes (sixteenths of a degree, counter-clockwise) for a clockwise arc in radians.
std::pair<int, int> qtArcAngles(double startAngle, double spanAngle);

} // namespace ring_geometry

// The display list of the ring in paint order: pulses and the sweep while scanning, the ring, one spoke per device
// (with its flow dots and ring-point dot), then the cable leads.
QList<RingShape> buildRingScene(const RingSceneInput& input);
// Replays a display list; the painter's transformation is kept, so strokes scale with it.
void paintRingScene(QPainter& painter, const QList<RingShape>& shapes);

// The background grid in screen space for a pan/zoom matrix: x positions of vertical lines, y of horizontal ones.
struct RingGrid {
    QList<double> xs;
    QList<double> ys;
};
RingGrid ringGridLines(QSizeF size, double zoom, QPointF translation);
void paintRingGrid(QPainter& painter, QSizeF size, double zoom, QPointF translation, QColor color);

} // namespace tavelo::ring
