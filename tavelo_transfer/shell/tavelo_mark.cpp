/*
 * Draws the mark with plain QPainter strokes and ellipses, and wraps that in a painted item for
 * QML. The item passes its own size and colour to the free function, which can also paint on any
 * other painter.
 */
#include "shell/tavelo_mark.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavelo::shell {

namespace {
constexpr qreal kDesignBox = 560;
}

void paintTaveloMark(QPainter& painter, QSizeF size, const QColor& color)
{
    // For a size of 280 x 140, s is 0.25, ox is 70 and oy is 0, so the mark sits centred in the
    // wider direction.
    const qreal s = std::min(size.width(), size.height()) / kDesignBox;
    const qreal ox = (size.width() - kDesignBox * s) / 2;
    const qreal oy = (size.height() - kDesignBox * s) / 2;
    const auto at = [&](qreal x, qreal y) { return QPointF(ox + x * s, oy + y * s); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 56 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    QPainterPath upper(at(48, 188));
    // The curve does not touch its control point: halfway it reaches y = 88, and half the pen
    // width puts its upper edge at 60, inside the box.
    upper.quadTo(at(280, -12), at(512, 188));
    painter.drawPath(upper);
    painter.drawLine(at(512, 188), at(462, 148));
    painter.drawLine(at(512, 188), at(462, 236));

    QPainterPath lower(at(512, 372));
    lower.quadTo(at(280, 572), at(48, 372));
    painter.drawPath(lower);
    painter.drawLine(at(48, 372), at(98, 332));
    painter.drawLine(at(48, 372), at(98, 420));

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at(48, 188), 42 * s, 42 * s);
    painter.drawEllipse(at(512, 372), 42 * s, 42 * s);
    painter.restore();
}

TaveloMark::TaveloMark(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TaveloMark::setColor(const QColor& color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void TaveloMark::paint(QPainter* painter)
{
    paintTaveloMark(*painter, size(), _color);
}

} // namespace tavelo::shell
