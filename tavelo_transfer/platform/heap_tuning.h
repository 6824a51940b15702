#pragma once

namespace tavelo {

// Buffers of up to 32 MiB come from the heap instead of fresh memory mappings, and the heap keeps up to 128 MiB of
// freed memory instead of handing it back at once. A stream that allocates and frees megabyte-sized socket buffers
// (TLS transfers and downloads) then reuses warm pages instead of faulting in new ones for every block. Process-wide;
// the first call sets it, later calls do nothing.
void keepStreamBuffersInHeap();
// Whether keepStreamBuffersInHeap() has run in this process.
bool streamBuffersKeptInHeap();

} // namespace tavelo
