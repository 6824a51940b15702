#pragma once

// The ring's painted items as views of Tavelo.DeviceRing: `DeviceRingItem` (the ring, fed by DeviceRingPage),
// `RingGridItem` (the background grid: color, zoom, pan) and `RingDashedCircle` (an unpaired node's outline: color).

#include "features/device_ring/ring_items.h"

#include <QtQml/qqmlregistration.h>

namespace tavelo::ring {

class DeviceRingQmlItem : public DeviceRingItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DeviceRingItem)
public:
    explicit DeviceRingQmlItem(QQuickItem* parent = nullptr)
        : DeviceRingItem(parent)
    {
    }
};

class RingGridQmlItem : public RingGridItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RingGridItem)
public:
    explicit RingGridQmlItem(QQuickItem* parent = nullptr)
        : RingGridItem(parent)
    {
    }
};

class RingDashedCircleQmlItem : public DashedCircleItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RingDashedCircle)
public:
    explicit RingDashedCircleQmlItem(QQuickItem* parent = nullptr)
        : DashedCircleItem(parent)
    {
    }
};

} // namespace tavelo::ring
