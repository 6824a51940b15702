/*
 * Carries out native operations by encoding arguments into a byte payload, dispatching it by
 * function id and decoding the envelope that comes back. A synchronous call returns its envelope
 * in a native buffer, while an asynchronous one gets it as a message on a reply port that resumes
 * the waiting coroutine. A pull uses two ports, one for the call's own result and one for the
 * stream's items. The stream queues those items as chunks, gives their size back to the port as
 * the consumer takes them, and announces its end only when the queue is empty.
 */
#include "tavelo_core_api.h"

#include "file_hasher.h"
#include "native_errors.h"
#include "native_ports.h"
#include "tavelo_bridge_log.h"
#include "tavelo_core/wire_codec.h"

#include <QPointer>

#include <coroutine>
#include <cstring>
#include <optional>

namespace tavelo::bridge {

using core::Action;
using core::FunctionId;
using core::wire::Reader;
using core::wire::WireError;
using core::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The length passed on counts UTF-8 bytes, not QString units: a lone "é" has size 1 in the QString
// and 2 here.
void writeText(Writer& w, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    w.byteList(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString readText(Reader& r)
{
    return QString::fromStdString(r.text());
}

// Texts in wire order (variadic: a braced list inside a coroutine trips GCC 12).
template <typename... Texts> Bytes texts(const Texts&... values)
{
    // The comma fold runs from left to right, so the order of the arguments is the order on the
    // wire.
    Writer w;
    (writeText(w, values), ...);
    return w.take();
}

// Decodes a whole payload with `decode`; leftover bytes or a short payload mean the reply is malformed.
template <typename Decode> auto decodePayload(const Bytes& payload, Decode decode)
{
    // Readers passed in can simply throw WireError; it becomes a NativeCallError here. The value
    // is returned only after expectEnd() has accepted the payload, so a reply with extra bytes
    // fails even though its value could be read.
    try {
        Reader r(payload.data(), payload.size());
        auto value = decode(r);
        r.expectEnd();
        return value;
    } catch (const WireError& e) {
        throw NativeCallError(
            QStringLiteral("malformed reply from the native core: %1").arg(QString::fromUtf8(e.what())));
    }
}

void expectEmpty(const Bytes& payload);

AdbState readAdbState(Reader& r)
{
    // Valid indexes run from 0 to kAdbStateCount - 1. The check comes before the cast, so no
    // AdbState without a meaning gets into a device entry.
    const std::int32_t index = r.i32();
    if (index < 0 || index >= core::kAdbStateCount)
        throw WireError("AdbState index " + std::to_string(index) + " is out of range");
    return static_cast<AdbState>(index);
}

QList<AdbDeviceEntry> readDeviceList(Reader& r)
{
    QList<AdbDeviceEntry> out;
    // The count comes first, then serial and state for each entry; a count of 0 gives an empty
    // list.
    for (std::size_t n = r.count(); n > 0; --n) {
        AdbDeviceEntry e;
        e.serial = readText(r);
        e.state = readAdbState(r);
        out.append(e);
    }
    return out;
}

QByteArray readByteList(Reader& r)
{
    // This QByteArray constructor copies the bytes, so the result does not depend on the payload
    // it was read from.
    const auto bytes = r.byteList();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

AdbShellResult readShellResult(Reader& r)
{
    AdbShellResult result;
    result.exitCode = r.i32();
    result.stdout_ = readText(r);
    result.stderr_ = readText(r);
    return result;
}

quint32 readU32(Reader& r)
{
    return r.u32();
}

// Reads no bytes, so decodePayload() then rejects a payload that has any. The int is there only
// because decodePayload() needs a value to hold.
int readNothing(Reader&)
{
    return 0;
}

// The payload of a success envelope; the error text of an error envelope and a panic's message are thrown.
Bytes unwrapEnvelope(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        throw NativePanic(QStringLiteral("the native core gave an empty result"));
    // The first byte is the action and the rest is its payload; an envelope of size 1 has an empty
    // payload.
    const auto action = static_cast<Action>(data[0]);
    Bytes payload(data + 1, data + size);
    switch (action) {
    case Action::success:
        return payload;
    case Action::error:
        // If the error text itself does not decode, decodePayload() throws NativeCallError too, so
        // the caller sees the same type either way.
        throw NativeCallError(decodePayload(payload, readText));
    case Action::panic: {
        // The panic text may carry a backtrace after the message; take the text and ignore what follows.
        Reader r(payload.data(), payload.size());
        QString message;
        try {
            message = readText(r);
        } catch (const WireError&) {
            // A bad text must not hide the panic, so it is still thrown as one, with this message
            // in its place.
            message = QStringLiteral("(unreadable panic message)");
        }
        throw NativePanic(message);
    }
    default:
        throw NativeCallError(QStringLiteral("malformed reply from the native core: action %1").arg(data[0]));
    }
}

void expectEmpty(const Bytes& payload)
{
    decodePayload(payload, readNothing);
}

// An async call's reply: filled by its port's handler, which resumes the waiting coroutine.
struct PendingReply {
    // Unset until the handler has run. If it is set before the coroutine waits, await_ready()
    // skips the suspension and waiter stays null.
    std::optional<QByteArray> message;
    std::coroutine_handle<> waiter;
};

// Used as a named local: GCC 12 may destroy a temporary operand of co_await twice.
struct ReplyAwaiter {
    // A plain pointer is enough: the coroutine's frame holds the shared_ptr for as long as the
    // awaiter exists.
    PendingReply* reply;
    bool await_ready() const noexcept { return reply->message.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { reply->waiter = h; }
    void await_resume() const noexcept { }
};

} // namespace

TaveloCoreApiImpl::TaveloCoreApiImpl(const TaveloCoreWire& wire)
    : _wire(wire)
{
}

// --- raw calls -------------------------------------------------------------------------------------------------

namespace {

// An argument buffer from the native allocator, which the native side takes over with the call.
struct ArgBuffer {
    std::uint8_t* data;
    std::int32_t size;
};

ArgBuffer nativeBuffer(const TaveloCoreWire& wire, const Bytes& args)
{
    // A buffer is requested for empty arguments as well, and a null one counts as a failure even
    // at size 0. Only the copy is skipped then, since the vector's data pointer may be null.
    const auto size = static_cast<std::int32_t>(args.size());
    std::uint8_t* data = wire.bufferAlloc(size);
    if (!data)
        throw NativeCallError(QStringLiteral("the native core could not allocate %1 bytes").arg(size));
    if (size > 0)
        std::memcpy(data, args.data(), args.size());
    return {data, size};
}

} // namespace

Bytes TaveloCoreApiImpl::callSync(FunctionId id, const Bytes& args, std::optional<std::uint64_t> handle)
{
    // Comes before the retain because allocation can throw, and a reference taken earlier would
    // then have no call to give it back.
    const ArgBuffer buffer = nativeBuffer(_wire, args);
    // The call's own reference, taken when nothing can fail any more before the native side has the call.
    if (handle)
        _wire.hasherRetain(*handle);
    const CoreSyncResult result
        = _wire.dispatchSync(static_cast<std::int32_t>(id), buffer.data, buffer.size, buffer.size);
    // The result buffer goes back to the native side after decoding, also when decoding fails.
    struct Release {
        // Runs after the return value is made. unwrapEnvelope() copies the payload into its own
        // vector, so nothing returned points into the freed buffer.
        const TaveloCoreWire& wire;
        CoreSyncResult result;
        ~Release()
        {
            if (result.ptr)
                wire.resultFree(result.ptr, result.len);
        }
    } release{_wire, result};
    // A null pointer or a length of 0 or less is passed as size 0, which unwrapEnvelope() reports
    // as a panic without reading the data.
    return unwrapEnvelope(result.ptr, result.ptr && result.len > 0 ? static_cast<std::size_t>(result.len) : 0);
}

void TaveloCoreApiImpl::_dispatchAsync(
    FunctionId id, std::int64_t port, const Bytes& args, std::optional<std::uint64_t> handle)
{
    // Keeps the order of callSync(): allocate, retain, dispatch. When the allocation throws, no
    // reply will come to the port, so the callers close it themselves.
    const ArgBuffer buffer = nativeBuffer(_wire, args);
    if (handle)
        _wire.hasherRetain(*handle);
    _wire.dispatchAsync(static_cast<std::int32_t>(id), port, buffer.data, buffer.size, buffer.size);
}

QCoro::Task<Bytes> TaveloCoreApiImpl::callAsync(FunctionId id, Bytes args, std::optional<std::uint64_t> handle)
{
    // Shared by this frame and the port's handler, so neither depends on the other to keep the
    // reply alive.
    auto reply = std::make_shared<PendingReply>();
    // The handler needs the port's number, which is known only once open() has returned, so it
    // reads the number through this shared cell.
    auto port = std::make_shared<std::int64_t>(0);
    *port = NativePorts::instance().open([reply, port](QByteArray message) {
        NativePorts::instance().close(*port); // a reply port takes one message
        reply->message = std::move(message);
        // The message is stored before this point because resume() runs the coroutine at once, and
        // it reads the message first. Exchanging the waiter for null leaves no handle behind to a
        // coroutine that may finish during the resume.
        if (auto waiter = std::exchange(reply->waiter, {}))
            waiter.resume();
    });
    try {
        _dispatchAsync(id, *port, args, handle);
    } catch (...) {
        // The call never reached the native side, so no message would arrive to close this port.
        NativePorts::instance().close(*port);
        throw;
    }
    ReplyAwaiter awaiter{reply.get()};
    co_await awaiter;
    const QByteArray& m = *reply->message;
    co_return unwrapEnvelope(reinterpret_cast<const std::uint8_t*>(m.constData()), static_cast<std::size_t>(m.size()));
}

// --- FileHasher -----------------------------------------------------------------------------------------------

std::unique_ptr<FileHasher> TaveloCoreApiImpl::fileHasherOpen(const QString& path)
{
    const Bytes payload = callSync(FunctionId::FileHasher_open, texts(path));
    // The order of the two reads is the wire order: the 64-bit handle, then the size hint.
    const auto [handle, sizeHint] = decodePayload(payload, [](Reader& r) {
        const std::uint64_t h = r.u64();
        const std::int32_t hint = r.i32();
        return std::pair{h, hint};
    });
    return std::make_unique<FileHasherImpl>(*this, handle, sizeHint);
}

QCoro::Task<quint32> TaveloCoreApiImpl::fileHasherRead(std::uint64_t handle, quint32 maxBytes)
{
    // The handle is used twice: written into the payload to name the hasher, and passed to
    // callAsync() so that the call holds its own reference.
    Writer w;
    w.u64(handle);
    w.u32(maxBytes);
    // The call takes one more reference, which the native side gives back when the call is over.
    const Bytes payload = co_await callAsync(FunctionId::FileHasher_read, w.take(), handle);
    co_return decodePayload(payload, readU32);
}

QString TaveloCoreApiImpl::fileHasherFinish(std::uint64_t handle)
{
    Writer w;
    w.u64(handle);
    return decodePayload(callSync(FunctionId::FileHasher_finish, w.take(), handle), readText);
}

// --- ADB ------------------------------------------------------------------------------------------------------

QCoro::Task<void> TaveloCoreApiImpl::adbDisconnectAll()
{
    // A success reply with any payload is treated as malformed, not ignored.
    expectEmpty(co_await callAsync(FunctionId::adb_disconnect_all, Bytes()));
}

QCoro::Task<QList<AdbDeviceEntry>> TaveloCoreApiImpl::adbListDevices(QString keyDir)
{
    const Bytes payload = co_await callAsync(FunctionId::adb_list_devices, texts(keyDir));
    co_return decodePayload(payload, readDeviceList);
}

std::unique_ptr<NativeByteStream> TaveloCoreApiImpl::adbPullStream(
    const QString& keyDir, const QString& serial, const QString& path)
{
    std::unique_ptr<NativeByteStream> stream(new NativeByteStream);
    // Both port handlers can run after the caller has deleted the stream; the QPointer is null by
    // then and they do nothing with it.
    QPointer<NativeByteStream> guard(stream.get());
    auto& ports = NativePorts::instance();
    // Opened before the call is dispatched, because the port's number is one of the arguments.
    stream->_port = ports.open(
        [guard](QByteArray message) {
            if (guard)
                guard->_onMessage(std::move(message));
        },
        NativeByteStream::kUndeliveredBudget);
    // The call's own result carries nothing; only a panic (the call was refused) has to end the stream.
    auto replyPort = std::make_shared<std::int64_t>(0);
    *replyPort = ports.open([guard, replyPort](QByteArray message) {
        NativePorts::instance().close(*replyPort);
        try {
            unwrapEnvelope(
                reinterpret_cast<const std::uint8_t*>(message.constData()), static_cast<std::size_t>(message.size()));
        } catch (const NativeCallError& e) {
            // Ends the stream with this error; chunks already queued can still be taken before the
            // failure is announced.
            if (guard)
                guard->_end(e.text());
        }
    });
    // The stream's port goes as decimal text after the path, so port 17 is sent as "17".
    Bytes args = texts(keyDir, serial, path, QString::number(stream->_port));
    try {
        _dispatchAsync(FunctionId::adb_pull_stream, *replyPort, args);
    } catch (...) {
        // Only the reply port needs closing here; the stream's own port is closed by its
        // destructor as the exception unwinds.
        ports.close(*replyPort);
        throw;
    }
    return stream;
}

QCoro::Task<void> TaveloCoreApiImpl::adbPushFile(QString keyDir, QString serial, QString localPath, QString remotePath)
{
    expectEmpty(co_await callAsync(FunctionId::adb_push_file, texts(keyDir, serial, localPath, remotePath)));
}

QCoro::Task<QByteArray> TaveloCoreApiImpl::adbReadHead(QString keyDir, QString serial, QString path, quint64 maxBytes)
{
    // Written field by field because the last argument is a 64-bit number, which texts() does not
    // encode.
    Writer w;
    writeText(w, keyDir);
    writeText(w, serial);
    writeText(w, path);
    w.u64(maxBytes);
    const Bytes payload = co_await callAsync(FunctionId::adb_read_head, w.take());
    co_return decodePayload(payload, readByteList);
}

QCoro::Task<AdbShellResult> TaveloCoreApiImpl::adbShell(QString keyDir, QString serial, QString command)
{
    const Bytes payload = co_await callAsync(FunctionId::adb_shell, texts(keyDir, serial, command));
    co_return decodePayload(payload, readShellResult);
}

// --- LAN ------------------------------------------------------------------------------------------------------

QList<LanInterface> TaveloCoreApiImpl::lanInterfaces()
{
    return decodePayload(callSync(FunctionId::lan_interfaces, {}), [](Reader& r) {
        QList<LanInterface> out;
        for (std::size_t n = r.count(); n > 0; --n) {
            LanInterface i;
            i.name = readText(r);
            i.address = readText(r);
            i.netmask = readText(r);
            // A flag precedes the optional address; when it is false no text follows and broadcast
            // stays unset.
            if (r.boolean())
                i.broadcast = readText(r);
            out.append(i);
        }
        return out;
    });
}

// --- NativeByteStream -----------------------------------------------------------------------------------------

NativeByteStream::~NativeByteStream()
{
    // Also runs for a stream whose port _end() has already closed, so closing a port twice has to
    // be harmless.
    NativePorts::instance().close(_port);
}

bool NativeByteStream::isProducerWaiting() const
{
    return NativePorts::instance().isProducerWaiting(_port);
}

QByteArray NativeByteStream::takeChunk()
{
    // Empty items are never queued, so an empty return value means that there is nothing to take
    // now.
    if (_chunks.empty())
        return {};
    Chunk next = std::move(_chunks.front());
    _chunks.pop_front();
    // Two sizes are kept per chunk. A message of 1005 bytes holds 1000 bytes of data: _available
    // drops by 1000, while the port gets back the full 1005 that it counted.
    _available -= next.bytes.size();
    if (!_ended) {
        NativePorts::instance().release(_port, next.messageSize);
    } else if (_chunks.empty() && !_closed) {
        // Told from the event loop, not from inside the consumer's own call.
        QMetaObject::invokeMethod(this, &NativeByteStream::_tellEnd, Qt::QueuedConnection);
    }
    // The move is written out because a member of a local is not moved implicitly on return.
    return std::move(next.bytes);
}

void NativeByteStream::_onMessage(QByteArray message)
{
    // After the end, late items are dropped, so no chunk can follow the announced end.
    if (_ended)
        return;
    if (message.isEmpty()) {
        _end(QStringLiteral("malformed stream item from the native core"));
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(message.constData());
    const auto size = static_cast<std::size_t>(message.size());
    switch (static_cast<Action>(data[0])) {
    case Action::streamClosed:
        _end(std::nullopt);
        return;
    case Action::success: {
        // A byte list: its length, then the bytes. The header is cut off in place, so the chunk is not copied.
        constexpr std::size_t kHeader = 5;
        // The 5 header bytes are the action and a 32-bit length. A message of 8 bytes must state
        // length 3. Testing size first keeps the subtraction from wrapping and the reader inside
        // the message.
        if (size < kHeader || Reader(data + 1, 4).u32() != size - kHeader) {
            _end(QStringLiteral("malformed reply from the native core: a stream item of %1 bytes").arg(size));
            return;
        }
        const qint64 messageSize = message.size();
        message.remove(0, kHeader);
        // An item without data would never be taken by the consumer, so its size is given back to
        // the port here.
        if (message.isEmpty()) {
            NativePorts::instance().release(_port, messageSize);
            return;
        }
        // The size is added before the message is moved away, and both members are up to date
        // before the signal, since a slot may call takeChunk() or delete the stream. Nothing is
        // touched after the emit.
        _available += message.size();
        _chunks.push_back({std::move(message), messageSize});
        Q_EMIT readyRead();
        return;
    }
    default:
        try {
            unwrapEnvelope(data, size);
        } catch (const NativeCallError& e) {
            // An error item tells that the pull ended early; the close message follows.
            if (!_error)
                _error = e.text();
        }
        return;
    }
}

void NativeByteStream::_end(const std::optional<QString>& error)
{
    // The first end wins, whether it comes from the close message, a malformed item or the reply
    // port.
    if (_ended)
        return;
    _ended = true;
    // An error item seen earlier is kept, so a plain close after it still ends the stream as
    // failed.
    if (error && !_error)
        _error = error;
    NativePorts::instance().close(_port);
    // With chunks still queued the signals wait, and takeChunk() schedules them when it hands out
    // the last one.
    if (_chunks.empty())
        _tellEnd();
}

void NativeByteStream::_tellEnd()
{
    if (_closed)
        return;
    // Set before the signals, so a call made from a slot cannot announce the end again. A failed
    // stream emits failed() and then closed().
    _closed = true;
    // A slot may delete the stream: nothing of it is touched after an emit without this guard.
    QPointer<NativeByteStream> self(this);
    if (_error) {
        qCDebug(lcTaveloBridge).noquote() << "[core] stream ended early:" << *_error;
        Q_EMIT failed(*_error);
        if (!self)
            return;
    }
    Q_EMIT closed();
}

} // namespace tavelo::bridge
