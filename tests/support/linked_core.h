#pragma once

// Binds the App's native call interface to the native core linked into this binary (tavelo_core_objects), for tests
// and tools that run the ADB stack in process.

#include "bridge/tavelo_core.h"

extern "C" {
CoreSyncResult core_dispatch_sync(std::int32_t, std::uint8_t*, std::int32_t, std::int32_t);
void core_dispatch_async(std::int32_t, std::int64_t, std::uint8_t*, std::int32_t, std::int32_t);
std::int32_t core_content_hash();
void file_hasher_retain(std::uint64_t);
void file_hasher_release(std::uint64_t);
void core_register_post(CorePostFn);
std::uint8_t* core_buffer_alloc(std::int32_t);
void core_buffer_free(std::uint8_t*, std::int32_t);
void core_result_free(std::uint8_t*, std::int32_t);
}

namespace tavelo::test {

inline void bindLinkedCore()
{
    bridge::TaveloCoreWire wire;
    wire.dispatchSync = &core_dispatch_sync;
    wire.dispatchAsync = &core_dispatch_async;
    wire.contentHash = &core_content_hash;
    wire.hasherRetain = &file_hasher_retain;
    wire.hasherRelease = &file_hasher_release;
    wire.registerPost = &core_register_post;
    wire.bufferAlloc = &core_buffer_alloc;
    wire.bufferFree = &core_buffer_free;
    wire.resultFree = &core_result_free;
    bridge::TaveloCore::instance().initWithWire(wire);
}

} // namespace tavelo::test
