#pragma once

// The ring's painted items as views of Tavelo.DeviceRing: `DeviceRingItem` (the ring, fed by DeviceRingPage)
// and `RingGridItem` (the background grid: color, zoom, pan). An unpaired node's outline is the shell's
// `DashedCircle`.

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

} // namespace tavelo::ring
