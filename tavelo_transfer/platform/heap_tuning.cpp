#include "platform/heap_tuning.h"

#include <malloc.h>

#include <atomic>
#include <mutex>

namespace tavelo {

namespace {
// Blocks above this size are mapped on their own; below it they come from the heap and are reused.
constexpr int kMmapThresholdBytes = 32 << 20;
// Free memory at the top of the heap beyond this is given back to the system.
constexpr int kTrimThresholdBytes = 128 << 20;
std::atomic<bool> kept{false};
} // namespace

void keepStreamBuffersInHeap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
        mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
        kept = true;
    });
}

bool streamBuffersKeptInHeap()
{
    return kept;
}

} // namespace tavelo
