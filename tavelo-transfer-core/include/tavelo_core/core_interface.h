#pragma once

// The call interface between the App and the native core library, shared by both sides: the interface stamp,
// the function ids, the result actions and the C signatures of the library's exports.
// Changing any id, argument, result or encoding of this interface means a new stamp.

#include <cstdint>

namespace tavelo::core {

// The interface stamp. The App refuses a library that reports another one.
constexpr std::int32_t kContentHash = 0x6F8CE4E9;

// Function ids, each with one fixed mode.
enum class FunctionId : std::int32_t {
    FileHasher_finish = 1, // sync
    FileHasher_open = 2, // sync
    FileHasher_read = 3, // async
    adb_core_version = 4, // sync
    adb_disconnect_all = 5, // async
    adb_list_devices = 6, // async
    adb_list_serials = 7, // async
    adb_pull_stream = 8, // async, with a stream port
    adb_pull_to_file = 9, // async
    adb_push_file = 10, // async
    adb_read_head = 11, // async
    adb_shell = 12, // async
    lan_interfaces = 13, // sync
};

// The first byte of every result envelope, stream item and stream end.
enum class Action : std::uint8_t {
    success = 0,
    error = 1,
    streamClosed = 2,
    panic = 3,
};

// Wire index of a phone's ADB state.
enum class AdbState : std::int32_t {
    ready = 0,
    unauthorized = 1,
    noPermission = 2,
    busy = 3,
    lockedByOs = 4,
    offline = 5,
};
constexpr std::int32_t kAdbStateCount = 6;

// The size hint that follows a FileHasher handle in a result.
constexpr std::int32_t kFileHasherSizeHint = 312;

} // namespace tavelo::core

extern "C" {

// A synchronous result: one result envelope in a buffer that the caller gives back with core_result_free.
struct CoreSyncResult {
    std::uint8_t* ptr;
    std::int32_t len;
};

// Delivers one message to a port of the App. The bytes are only lent for the duration of the call.
// Returns whether the port took the message (false: the port is closed). May be called from any thread.
typedef bool (*CorePostFn)(std::int64_t port, const std::uint8_t* data, std::int32_t len);

// The exports of libtavelo_transfer_core, as function pointer types for the App's lookup.
typedef CoreSyncResult (*CoreDispatchSyncFn)(
    std::int32_t functionId, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length);
typedef void (*CoreDispatchAsyncFn)(
    std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length);
typedef std::int32_t (*CoreContentHashFn)();
typedef void (*FileHasherRefFn)(std::uint64_t objectId);
typedef void (*CoreDeliverCallbackOutputFn)(
    std::int32_t callId, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length);
typedef void (*CoreRegisterPostFn)(CorePostFn post);
typedef std::uint8_t* (*CoreBufferAllocFn)(std::int32_t capacity);
typedef std::uint8_t* (*CoreBufferGrowFn)(std::uint8_t* buffer, std::int32_t capacity, std::int32_t newCapacity);
typedef void (*CoreBufferFreeFn)(std::uint8_t* buffer, std::int32_t capacity);
typedef void (*CoreResultFreeFn)(std::uint8_t* ptr, std::int32_t len);
}

namespace tavelo::core {

// Export names, for dlsym on the App side and the export check of the tests.
inline constexpr const char* kExportDispatchSync = "core_dispatch_sync";
inline constexpr const char* kExportDispatchAsync = "core_dispatch_async";
inline constexpr const char* kExportContentHash = "core_content_hash";
inline constexpr const char* kExportHasherRetain = "file_hasher_retain";
inline constexpr const char* kExportHasherRelease = "file_hasher_release";
inline constexpr const char* kExportDeliverCallbackOutput = "core_deliver_callback_output";
// The call runtime's own entries.
inline constexpr const char* kExportRegisterPost = "core_register_post";
inline constexpr const char* kExportBufferAlloc = "core_buffer_alloc";
inline constexpr const char* kExportBufferGrow = "core_buffer_grow";
inline constexpr const char* kExportBufferFree = "core_buffer_free";
inline constexpr const char* kExportResultFree = "core_result_free";

} // namespace tavelo::core
