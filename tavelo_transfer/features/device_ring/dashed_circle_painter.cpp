#include "dashed_circle_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tavelo::ring {

void DashedCirclePainter::paint(QPainter& painter, QSizeF size) const
{
    if (_dashCount <= 0)
        return;
    const double d = std::min(size.width(), size.height());
    const double radius = d / 2 - _strokeWidth / 2;
    if (radius <= 0)
        return;
    const QPointF centre(size.width() / 2, size.height() / 2);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPen pen(_color, _strokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // QPainter counts angles in 1/16 degree, anticlockwise; the dashes are symmetric, so the direction of the
    // sweep does not change the picture.
    const double step = 360.0 / _dashCount;
    for (int j = 0; j < _dashCount; ++j)
        painter.drawArc(circle, qRound(-j * step * 16), qRound(-step / 2 * 16));
    painter.restore();
}

} // namespace tavelo::ring
