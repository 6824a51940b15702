#include "transfer_buffers.h"

#include <malloc.h>

namespace tavelo::lan {

namespace {

// Blocks above this size are mapped on their own; below it they come from the heap and are reused.
constexpr int kMmapThresholdBytes = 32 << 20;
// Free memory at the top of the heap beyond this is given back to the system.
constexpr int kTrimThresholdBytes = 128 << 20;

}  // namespace

void keepFreedTransferBuffers()
{
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
        mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
        return true;
    }();
    (void)done;
}

}  // namespace tavelo::lan
