#pragma once

#include "services/records/models.h"

#include <QtGlobal>

#include <cstddef>

namespace tavelo::ring {

enum class RingOutline { none, dashed };
enum class RingSpoke { solid, dashed, live };

// How a device of one status looks on the ring and in its avatar: a solid disc (filled) or a dashed circle
// (outline), the glyph in the primary text colour (emphasised), the node at 0.45 opacity (dimmed), a progress
// ring, a sharing badge, and the kind of spoke that leads to it.
struct RingNodeStyle {
    bool filled = false;
    RingOutline outline = RingOutline::none;
    bool emphasised = false;
    bool dimmed = false;
    bool progressRing = false;
    bool sharingBadge = false;
    RingSpoke spoke = RingSpoke::solid;

    friend bool operator==(const RingNodeStyle&, const RingNodeStyle&) = default;

    // The row of a status.
    static const RingNodeStyle& of(lan::DeviceStatus status);
    // The opacity of a dimmed node.
    static constexpr double kDimmedOpacity = 0.45;
};

std::size_t qHash(const RingNodeStyle& style, std::size_t seed = 0) noexcept;

} // namespace tavelo::ring
