/*
 * Backs two QML types: a painted item that leaves its drawing to DashedCirclePainter, and an
 * object that turns TapBuffer's callbacks into signals.
 */
#include "shared_items_qml.h"

#include "features/device_ring/dashed_circle_painter.h"

#include <QPainter>

namespace tavelo::shell {

DashedCircleItem::DashedCircleItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DashedCircleItem::setColor(const QColor& color)
{
    // An equal colour causes neither a signal nor a repaint.
    if (color == _color)
        return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

void DashedCircleItem::paint(QPainter* painter)
{
    ring::DashedCirclePainter(_color).paint(*painter, size());
}

void TapBufferQml::handle()
{
    _buffer.handle([this] { Q_EMIT tapped(); }, [this] { Q_EMIT doubleTapped(); });
}

} // namespace tavelo::shell
