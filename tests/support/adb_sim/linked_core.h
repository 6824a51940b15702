#pragma once

// The exports of the native core when its objects are linked into the program (tests and benchmarks), bound the
// way the App binds a loaded library: `TaveloCore::instance().initWithWire(linkedCoreWire())`.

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

namespace tavelo::adb::test {

inline bridge::TaveloCoreWire linkedCoreWire()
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
    return wire;
}

} // namespace tavelo::adb::test

namespace tavelo::test {

// Binds the linked core into the App's bridge, as the App does after loading the library.
inline void wireLinkedCore()
{
    bridge::TaveloCore::instance().initWithWire(adb::test::linkedCoreWire());
}

} // namespace tavelo::test
