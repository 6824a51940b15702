#pragma once

namespace tavelo::lan {

// File data passes through buffers of the TLS socket that are allocated and freed for every chunk, megabytes at
// a time. By default the C library hands such memory back to the system at once and faults it in again for the
// next chunk, which costs more than the encryption. From the first call on, freed memory up to a few tens of
// MiB stays with the process for reuse. Idempotent.
void keepFreedTransferBuffers();

}  // namespace tavelo::lan
