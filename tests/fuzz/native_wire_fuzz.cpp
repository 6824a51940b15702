// The native call interface's wire codec and result envelopes as the App reads them: a reply of any bytes must come
// out as a value or as NativeCallError, never as a crash or a read past the reply.
#include "bridge/native_errors.h"
#include "bridge/tavelo_core_api.h"
#include "tavelo_core/wire_codec.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace tavelo;
using namespace tavelo::bridge;

namespace {

std::vector<std::uint8_t> g_reply;

CoreSyncResult dispatchSync(std::int32_t, std::uint8_t* buffer, std::int32_t, std::int32_t)
{
    delete[] buffer;
    if (g_reply.empty())
        return {nullptr, 0};
    auto* out = new std::uint8_t[g_reply.size()];
    std::memcpy(out, g_reply.data(), g_reply.size());
    return {out, static_cast<std::int32_t>(g_reply.size())};
}
std::uint8_t* bufferAlloc(std::int32_t capacity)
{
    return new std::uint8_t[static_cast<std::size_t>(capacity > 0 ? capacity : 1)];
}
void resultFree(std::uint8_t* ptr, std::int32_t)
{
    delete[] ptr;
}
void hasherRef(std::uint64_t)
{
}

// Reads the values the bytes name, one kind per selector byte, as long as they last.
void readAll(const std::uint8_t* data, std::size_t size)
{
    core::wire::Reader r(data, size);
    try {
        while (r.remaining() > 0) {
            switch (r.byte() % 7) {
            case 0:
                (void)r.boolean();
                break;
            case 1:
                (void)r.i32();
                break;
            case 2:
                (void)r.u64();
                break;
            case 3:
                (void)r.text();
                break;
            case 4:
                (void)r.byteList();
                break;
            case 5:
                (void)r.count();
                break;
            default:
                (void)r.rawText();
                break;
            }
            if (r.consumed() > size)
                __builtin_trap();
        }
        r.expectEnd();
    } catch (const core::wire::WireError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAll(data, size);

    TaveloCoreWire fake;
    fake.dispatchSync = dispatchSync;
    fake.bufferAlloc = bufferAlloc;
    fake.resultFree = resultFree;
    fake.hasherRetain = hasherRef;
    fake.hasherRelease = hasherRef;
    TaveloCoreApiImpl api(fake);
    g_reply.assign(data, data + size);
    try {
        (void)api.lanInterfaces();
    } catch (const NativeCallError&) {
    }
    try {
        (void)api.fileHasherFinish(1);
    } catch (const NativeCallError&) {
    }
    return 0;
}
