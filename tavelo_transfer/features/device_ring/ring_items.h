#pragma once

#include "features/device_ring/device_ring_painter.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QTransform>

namespace tavelo::ring {

// Draws the ring's display list. The item covers the page's viewport; the canvas (of `input.size`) is placed in
// it by the page's pan and zoom matrix, applied while painting, so a zoomed ring is drawn sharp and its strokes
// scale as canvas units. Repaints only when the scene or the matrix changes.
class DeviceRingItem : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit DeviceRingItem(QQuickItem* parent = nullptr);

    const RingSceneInput& input() const { return _input; }
    void setInput(const RingSceneInput& input);
    const QTransform& viewTransform() const { return _view; }
    void setViewTransform(const QTransform& view);
    int repaintRequests() const { return _repaints; }

    void paint(QPainter* painter) override;

    // Whether two inputs draw differently (the orbit fraction does not enter the drawing).
    static bool differs(const RingSceneInput& a, const RingSceneInput& b);

private:
    RingSceneInput _input;
    QTransform _view;
    int _repaints = 0;
};

// The background grid under the canvas, in viewport space: 40 canvas units apart, following the pan and zoom.
class RingGridItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY changed)
    Q_PROPERTY(QPointF pan READ pan WRITE setPan NOTIFY changed)
public:
    explicit RingGridItem(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    double zoom() const { return _zoom; }
    void setZoom(double zoom);
    QPointF pan() const { return _pan; }
    void setPan(QPointF pan);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QColor _color;
    double _zoom = 1;
    QPointF _pan;
};

} // namespace tavelo::ring
