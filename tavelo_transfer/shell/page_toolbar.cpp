/*
 * Works out how much room a page header leaves its action row and how far the row shrinks.
 */
#include "page_toolbar.h"

#include <algorithm>

namespace tavelo::shell {

double PageToolbarMetrics::actionsMaxWidth(double innerWidth, bool hasClose)
{
    // An inner width of 400 with a close button leaves 220.
    return std::max(0.0, innerWidth - 120 - 16 - (hasClose ? 44 : 0));
}

double PageToolbarMetrics::actionsScale(double rowWidth, double maxWidth)
{
    if (rowWidth <= 0 || rowWidth <= maxWidth)
        return 1;
    // A row of 300 in a box of 240 is scaled to 0.8.
    return std::max(0.0, maxWidth) / rowWidth;
}

} // namespace tavelo::shell
