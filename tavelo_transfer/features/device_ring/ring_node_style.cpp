/*
 * Maps a device status to its fixed look by indexing a constant table, and hashes such a look.
 * Callers get a reference into the table, which lives as long as the program, so nothing is copied
 * or owned.
 */
#include "ring_node_style.h"

#include <QHashFunctions>

#include <array>

namespace tavelo::ring {

namespace {

// One row per DeviceStatus, in the enum's order.
constexpr std::array<RingNodeStyle, 5> kRows{{
    // discovered
    {.filled = false,
        .outline = RingOutline::dashed,
        .emphasised = false,
        .dimmed = false,
        .progressRing = false,
        .sharingBadge = false,
        .spoke = RingSpoke::dashed},
    // paired
    {.filled = true,
        .outline = RingOutline::none,
        .emphasised = true,
        .dimmed = false,
        .progressRing = false,
        .sharingBadge = false,
        .spoke = RingSpoke::solid},
    // transferring
    {.filled = true,
        .outline = RingOutline::none,
        .emphasised = true,
        .dimmed = false,
        .progressRing = true,
        .sharingBadge = false,
        .spoke = RingSpoke::live},
    // sharing
    {.filled = true,
        .outline = RingOutline::none,
        .emphasised = true,
        .dimmed = false,
        .progressRing = false,
        .sharingBadge = true,
        .spoke = RingSpoke::solid},
    // offline
    {.filled = true,
        .outline = RingOutline::none,
        .emphasised = false,
        .dimmed = true,
        .progressRing = false,
        .sharingBadge = false,
        .spoke = RingSpoke::solid},
}};

} // namespace

const RingNodeStyle& RingNodeStyle::of(lan::DeviceStatus status)
{
    // The enum value is the row index, so a new status needs its row at the same position in the
    // table. A value past the last row makes `at` throw std::out_of_range instead of reading
    // beyond the array.
    return kRows.at(static_cast<std::size_t>(status));
}

std::size_t qHash(const RingNodeStyle& s, std::size_t seed) noexcept
{
    // Takes in the same fields that the defaulted equality compares; equal styles therefore hash
    // equally. A field added to the struct belongs here too.
    return qHashMulti(
        seed, s.filled, int(s.outline), s.emphasised, s.dimmed, s.progressRing, s.sharingBadge, int(s.spoke));
}

} // namespace tavelo::ring
