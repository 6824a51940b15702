/*
 * Two painted items that turn stored values into drawing. The ring item keeps a scene input and a
 * view matrix; its setters compare against the stored value and request a paint only on a
 * difference, and the paint builds the display list afresh from what is stored. The grid item
 * routes its property changes through one signal, which the constructor ties to a repaint.
 */
#include "ring_items.h"

#include <QPainter>

#include <algorithm>

namespace tavelo::ring {

namespace {

// Order counts, because a device's index decides its place on the ring. Only id and status are
// compared, so a renamed device alone causes no repaint.
bool sameDevices(const QList<lan::DeviceInfo>& a, const QList<lan::DeviceInfo>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
        [](const lan::DeviceInfo& x, const lan::DeviceInfo& y) { return x.id == y.id && x.status == y.status; });
}

} // namespace

DeviceRingItem::DeviceRingItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

bool DeviceRingItem::differs(const RingSceneInput& a, const RingSceneInput& b)
{
    return a.size != b.size || a.deviceCount != b.deviceCount || a.ringPhase != b.ringPhase
        || !sameDevices(a.devices, b.devices) || a.selectedIndex != b.selectedIndex || a.isScanning != b.isScanning
        || a.cableCount != b.cableCount || a.palette != b.palette || a.transfers != b.transfers
        || a.flowPhase != b.flowPhase || a.spokeInset != b.spokeInset || a.cableInset != b.cableInset
        || a.hubRadius != b.hubRadius || a.hubLabelRect != b.hubLabelRect;
}

void DeviceRingItem::setInput(const RingSceneInput& input)
{
    // Compared before the assignment below overwrites the old value; the input is stored even when
    // nothing is repainted.
    const bool repaint = differs(_input, input);
    _input = input;
    if (repaint) {
        // Counts requests, not paints: Qt may merge several updates into one.
        ++_repaints;
        update();
    }
}

void DeviceRingItem::setViewTransform(const QTransform& view)
{
    if (_view == view)
        return;
    _view = view;
    ++_repaints;
    update();
}

void DeviceRingItem::paint(QPainter* painter)
{
    painter->save();
    // `true` combines the view with the transform the painter already carries; replacing that
    // would lose the item's own scaling.
    painter->setTransform(_view, true);
    paintRingScene(*painter, buildRingScene(_input));
    painter->restore();
}

RingGridItem::RingGridItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &RingGridItem::changed, this, [this] { update(); });
}

void RingGridItem::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    Q_EMIT changed();
}

void RingGridItem::setZoom(double zoom)
{
    if (_zoom == zoom)
        return;
    _zoom = zoom;
    Q_EMIT changed();
}

void RingGridItem::setPan(QPointF pan)
{
    if (_pan == pan)
        return;
    _pan = pan;
    Q_EMIT changed();
}

void RingGridItem::paint(QPainter* painter)
{
    paintRingGrid(*painter, size(), _zoom, _pan, _color);
}

} // namespace tavelo::ring
