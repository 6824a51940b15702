#include "platform/heap_tuning.h"

#include <malloc.h>

#include <mutex>

namespace tavelo {

namespace {
constexpr int kMmapThresholdBytes = 16 * 1024 * 1024;
constexpr int kTrimThresholdBytes = 32 * 1024 * 1024;
}  // namespace

void keepStreamBuffersInHeap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
        mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    });
}

}  // namespace tavelo
