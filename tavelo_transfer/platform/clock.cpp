/*
 * Builds the shared system clock on first use, thread-safe as a function-local static.
 */
#include "clock.h"

namespace tavelo {

const Clock& SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

} // namespace tavelo
