// The exported entry points of the call interface: argument decoding, dispatch by function id onto the caller's
// thread or the worker pool, and the result envelopes. Nothing escapes an entry point.
#include "api_adb.h"
#include "api_net.h"
#include "call_handler.h"
#include "handle_table.h"
#include "panic.h"
#include "result_codec.h"
#include "tavelo_core/core_interface.h"
#include "tavelo_core/wire_codec.h"
#include "text_util.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#define TAVELO_CORE_EXPORT extern "C" __attribute__((visibility("default")))

namespace tavelo::core {

namespace {

using wire::Reader;
using wire::Writer;

// A stream item of bytes: the action, then the byte list's length.
constexpr std::size_t kStreamItemHeader = 5;

// Runs one decoded call and gives its result envelope.
using Runner = std::function<Envelope()>;

Envelope panicEnvelope(const char* message)
{
    return textEnvelope(Action::panic, message);
}

// The argument buffer of one call, owned from the entry point on and freed on every path.
class ArgBuffer {
public:
    ArgBuffer(std::uint8_t* data, std::int32_t capacity, std::int32_t length)
        : _data(data)
        , _capacity(capacity)
        , _length(length)
    {
    }
    ~ArgBuffer() { std::free(_data); }
    ArgBuffer(const ArgBuffer&) = delete;
    ArgBuffer& operator=(const ArgBuffer&) = delete;

    // A reader over the encoded bytes. Reads stay inside the encoded length, which must lie inside the allocation.
    Reader reader() const
    {
        if (_length < 0 || _capacity < 0 || _length > _capacity || (_length > 0 && !_data))
            throw Panic("malformed call: " + std::to_string(_length) + " encoded bytes in a buffer of "
                + std::to_string(_capacity));
        return Reader(_data, static_cast<std::size_t>(_length));
    }

private:
    std::uint8_t* _data;
    std::int32_t _capacity;
    std::int32_t _length;
};

// Malformed arguments end the call with a panic.
std::string textArg(Reader& r)
{
    try {
        return r.text();
    } catch (const wire::WireError& e) {
        throw Panic(std::string("malformed arguments: ") + e.what());
    }
}

template <typename F> auto field(F read)
{
    try {
        return read();
    } catch (const wire::WireError& e) {
        throw Panic(std::string("malformed arguments: ") + e.what());
    }
}

std::int64_t streamPortArg(Reader& r)
{
    const std::string text = textArg(r);
    const auto port = parseDecimalI64(text);
    if (!port)
        throw Panic("malformed arguments: stream port \"" + text + "\" is not a decimal 64-bit integer");
    return *port;
}

std::shared_ptr<HandleArg> handleArg(Reader& r)
{
    const std::uint64_t id = field([&] { return r.u64(); });
    return std::make_shared<HandleArg>(id);
}

void expectEnd(const Reader& r)
{
    field([&] {
        r.expectEnd();
        return 0;
    });
}

bool isSync(FunctionId id)
{
    switch (id) {
    case FunctionId::FileHasher_finish:
    case FunctionId::FileHasher_open:
    case FunctionId::adb_core_version:
    case FunctionId::lan_interfaces:
        return true;
    default:
        return false;
    }
}

// The call for stream ids needs the stream port; everything is decoded here, on the caller's thread.
Runner decode(std::int32_t rawId, bool sync, Reader& r)
{
    const auto id = static_cast<FunctionId>(rawId);
    if (rawId < 1 || rawId > 13 || isSync(id) != sync)
        throw Panic(kUnreachable);

    switch (id) {
    case FunctionId::FileHasher_finish: {
        auto handle = handleArg(r);
        expectEnd(r);
        return [handle] {
            std::string digest;
            {
                std::shared_lock lock(handle->object().lock);
                digest = handle->object().hasher->finish();
            }
            handle->done();
            return textEnvelope(Action::success, digest);
        };
    }
    case FunctionId::FileHasher_open: {
        std::string path = textArg(r);
        expectEnd(r);
        return [path = std::move(path)] {
            auto opened = FileHasher::open(path);
            if (auto* error = std::get_if<ErrorText>(&opened))
                return textEnvelope(Action::error, error->text);
            auto object = std::make_shared<HasherObject>(std::move(std::get<0>(opened)));
            const std::uint64_t handle = HandleTable::instance().insert(std::move(object));
            return envelope(Action::success, [&](Writer& w) {
                w.u64(handle);
                w.i32(kFileHasherSizeHint);
            });
        };
    }
    case FunctionId::FileHasher_read: {
        auto handle = handleArg(r);
        const std::uint32_t maxBytes = field([&] { return r.u32(); });
        expectEnd(r);
        return [handle, maxBytes] {
            Outcome<std::uint32_t> read = std::uint32_t{0};
            {
                std::unique_lock lock(handle->object().lock);
                read = handle->object().hasher->read(maxBytes);
            }
            Envelope env = outcomeEnvelope(read, [](Writer& w, std::uint32_t n) { w.u32(n); });
            handle->done();
            return env;
        };
    }
    case FunctionId::adb_core_version:
        expectEnd(r);
        return [] { return textEnvelope(Action::success, kAdbCoreVersion); };
    case FunctionId::adb_disconnect_all:
        expectEnd(r);
        return [] {
            adb_disconnect_all();
            return envelope(Action::success);
        };
    case FunctionId::adb_list_devices: {
        std::string keyDir = textArg(r);
        expectEnd(r);
        return [keyDir = std::move(keyDir)] {
            const auto devices = adb_list_devices(keyDir);
            return envelope(Action::success, [&](Writer& w) { writeAdbDeviceEntries(w, devices); });
        };
    }
    case FunctionId::adb_list_serials:
        expectEnd(r);
        return [] {
            const auto serials = adb_list_serials();
            return envelope(Action::success, [&](Writer& w) {
                w.count(serials.size());
                for (const auto& s : serials)
                    w.text(s);
            });
        };
    case FunctionId::adb_pull_stream: {
        std::string keyDir = textArg(r), serial = textArg(r), path = textArg(r);
        const std::int64_t sink = streamPortArg(r);
        expectEnd(r);
        return [keyDir = std::move(keyDir), serial = std::move(serial), path = std::move(path), sink] {
            const CallHandler& handler = CallHandler::instance();
            // One item buffer for the whole pull: each chunk is copied once, into it, and posted from there.
            Envelope item;
            const auto error = adb_pull_stream(keyDir, serial, path, [&](const std::uint8_t* data, std::size_t size) {
                item.resize(kStreamItemHeader + size);
                item[0] = static_cast<std::uint8_t>(Action::success);
                for (int i = 0; i < 4; ++i)
                    item[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
                if (size > 0)
                    std::memcpy(item.data() + kStreamItemHeader, data, size);
                return handler.post(sink, item);
            });
            // A pull that ended early is told on the stream before its end, so that it is not taken for the
            // complete file. Also when a chunk was refused: a port that is still open (its reader stalled) must
            // not take the end for a complete file either.
            if (error)
                handler.post(sink, textEnvelope(Action::error, *error));
            handler.post(sink, envelope(Action::streamClosed));
            return envelope(Action::success);
        };
    }
    case FunctionId::adb_pull_to_file: {
        std::string keyDir = textArg(r), serial = textArg(r), remote = textArg(r), local = textArg(r);
        expectEnd(r);
        return [=] {
            return outcomeEnvelope(
                adb_pull_to_file(keyDir, serial, remote, local), [](Writer& w, std::uint64_t n) { w.u64(n); });
        };
    }
    case FunctionId::adb_push_file: {
        std::string keyDir = textArg(r), serial = textArg(r), local = textArg(r), remote = textArg(r);
        expectEnd(r);
        return [=] { return outcomeEnvelope(adb_push_file(keyDir, serial, local, remote), [](Writer&, Nothing) {}); };
    }
    case FunctionId::adb_read_head: {
        std::string keyDir = textArg(r), serial = textArg(r), path = textArg(r);
        const std::uint64_t maxBytes = field([&] { return r.u64(); });
        expectEnd(r);
        return [=] {
            return outcomeEnvelope(adb_read_head(keyDir, serial, path, maxBytes),
                [](Writer& w, const std::vector<std::uint8_t>& b) { w.byteList(b.data(), b.size()); });
        };
    }
    case FunctionId::adb_shell: {
        std::string keyDir = textArg(r), serial = textArg(r), command = textArg(r);
        expectEnd(r);
        return [=] {
            const AdbShellResult result = adb_shell(keyDir, serial, command);
            return envelope(Action::success, [&](Writer& w) { writeShellResult(w, result); });
        };
    }
    case FunctionId::lan_interfaces:
        expectEnd(r);
        return [] {
            const auto interfaces = lanInterfaces();
            return envelope(Action::success, [&](Writer& w) { writeLanInterfaces(w, interfaces); });
        };
    }
    throw Panic(kUnreachable);
}

// Decodes the call's arguments (the buffer is freed before this returns, on every path).
Runner decodeCall(std::int32_t id, bool sync, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length)
{
    ArgBuffer args(buffer, capacity, length);
    Reader r = args.reader();
    return decode(id, sync, r);
}

// Runs `body`; an escaping exception becomes a panic envelope.
template <typename Body> Envelope guarded(Body body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        return panicEnvelope(e.what());
    } catch (...) {
        return panicEnvelope("unknown panic");
    }
}

} // namespace

} // namespace tavelo::core

using namespace tavelo::core;

TAVELO_CORE_EXPORT CoreSyncResult core_dispatch_sync(
    std::int32_t functionId, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length)
{
    try {
        CallHandler::instance();
        const Envelope env = guarded([&] { return decodeCall(functionId, true, buffer, capacity, length)(); });
        auto* out = static_cast<std::uint8_t*>(std::malloc(env.size()));
        if (!out)
            return {nullptr, 0};
        std::memcpy(out, env.data(), env.size());
        return {out, static_cast<std::int32_t>(env.size())};
    } catch (...) {
        return {nullptr, 0};
    }
}

TAVELO_CORE_EXPORT void core_dispatch_async(
    std::int32_t functionId, std::int64_t replyPort, std::uint8_t* buffer, std::int32_t capacity, std::int32_t length)
{
    try {
        CallHandler& handler = CallHandler::instance();
        Runner runner;
        try {
            runner = decodeCall(functionId, false, buffer, capacity, length);
        } catch (...) {
            // Rethrown inside guarded() while still being handled, so that it becomes the panic envelope.
            handler.post(replyPort, guarded([]() -> Envelope { throw; }));
            return;
        }
        const bool adb = functionId >= static_cast<std::int32_t>(FunctionId::adb_disconnect_all)
            && functionId <= static_cast<std::int32_t>(FunctionId::adb_shell);
        WorkerPool& pool = adb ? handler.adbPool() : handler.pool();
        const bool queued = pool.submit([runner = std::move(runner), replyPort]() mutable {
            try {
                Envelope env = guarded([&] { return runner(); });
                runner = nullptr; // the call's hold on its handle ends before its result is out
                CallHandler::instance().post(replyPort, env);
            } catch (...) {
                // Building or posting the panic envelope failed: nothing is posted.
            }
        });
        if (!queued)
            handler.post(replyPort, panicEnvelope("the worker pool no longer takes jobs"));
    } catch (...) {
    }
}

TAVELO_CORE_EXPORT std::int32_t core_content_hash()
{
    return kContentHash;
}

TAVELO_CORE_EXPORT void file_hasher_retain(std::uint64_t objectId)
{
    try {
        HandleTable::instance().retain(objectId);
    } catch (...) {
    }
}

TAVELO_CORE_EXPORT void file_hasher_release(std::uint64_t objectId)
{
    try {
        HandleTable::instance().release(objectId);
    } catch (...) {
    }
}

TAVELO_CORE_EXPORT void core_deliver_callback_output(std::int32_t, std::uint8_t* buffer, std::int32_t, std::int32_t)
{
    // No function of this interface calls back into the App, so no call ever waits for a callback's output.
    std::free(buffer);
}

TAVELO_CORE_EXPORT void core_register_post(CorePostFn post)
{
    CallHandler::registerPost(post);
}

TAVELO_CORE_EXPORT std::uint8_t* core_buffer_alloc(std::int32_t capacity)
{
    return capacity < 0 ? nullptr : static_cast<std::uint8_t*>(std::malloc(capacity > 0 ? capacity : 1));
}

TAVELO_CORE_EXPORT std::uint8_t* core_buffer_grow(std::uint8_t* buffer, std::int32_t, std::int32_t newCapacity)
{
    if (newCapacity < 0)
        return nullptr;
    return static_cast<std::uint8_t*>(std::realloc(buffer, newCapacity > 0 ? newCapacity : 1));
}

TAVELO_CORE_EXPORT void core_buffer_free(std::uint8_t* buffer, std::int32_t)
{
    std::free(buffer);
}

TAVELO_CORE_EXPORT void core_result_free(std::uint8_t* ptr, std::int32_t)
{
    std::free(ptr);
}
