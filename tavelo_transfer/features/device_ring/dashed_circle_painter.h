#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace tavelo::ring {

// The dashed outline of an unpaired device: `dashCount` equal arcs and gaps on the largest circle centred in the
// area, inset by half the stroke so that the stroke stays inside. Every user passes the secondary text colour,
// a stroke of 1.25 and 20 dashes (9° arcs, one every 18°).
class DashedCirclePainter {
public:
    static constexpr double kStrokeWidth = 1.25;
    static constexpr int kDashCount = 20;

    explicit DashedCirclePainter(QColor color, double strokeWidth = kStrokeWidth, int dashCount = kDashCount)
        : _color(color)
        , _strokeWidth(strokeWidth)
        , _dashCount(dashCount)
    {
    }

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const DashedCirclePainter& previous) const { return previous._color != _color; }

private:
    QColor _color;
    double _strokeWidth;
    int _dashCount;
};

} // namespace tavelo::ring
