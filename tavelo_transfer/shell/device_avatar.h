#pragma once

#include "services/records/models.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

namespace tavelo::shell {

// Where the parts of a device avatar of circle diameter `size` stand, in the avatar's own box (size + 4 square;
// nothing is clipped).
struct AvatarGeometry {
    double box = 0; // side of the square
    double circle = 0; // diameter of the circle, centred
    double glyph = 0; // side of the device-type glyph, centred
    double badge = 0; // diameter b of each corner badge
    double osGlyph = 0; // side of the system mark inside its badge
    double cableGlyph = 0; // side of the cable glyph inside its badge
    QPointF osBadge; // top-left corner of the system badge (bottom right)
    QPointF cableBadge; // top-left corner of the cable badge (top left)

    static AvatarGeometry of(double size);
};

// The look of a system's mark: its asset (empty for unknown: the generic glyph), its accessible label (empty for
// unknown) and its brand colour for the brightness, absent where the caller's colour is used.
struct OsMark {
    QString asset;
    QString label;
    std::optional<QColor> brandColor;

    static OsMark of(lan::DeviceOS os, bool dark);
};

} // namespace tavelo::shell
