/*
 * Moves message lines and file contents between disk and peer without letting one side run far
 * ahead of the other. Outgoing, streamFileBlocks() reads on the pool and pushes blocks through a
 * BlockOutlet, which hides whether a socket or a connection on its own thread takes them; the
 * QIODevice& overload reads on the calling thread instead. Incoming, FileSink queues bytes, lets a
 * single _pump() write them in batches on the pool, and pauses the connection when the queue grows
 * too long. Waiting loops test their condition again after each wake-up, since a signal only says
 * that something changed.
 */
#include "socket_stream.h"

#include "platform/secure_store.h"
#include "services/connections/peer_connection.h"
#include "services/connections/staged_file.h"
#include "services/connections/transfer_io_pool.h"
#include "services/records/errors.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>

namespace tavelo::lan {

namespace {

bool connected(const QPointer<QSslSocket>& socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

// A block of a file as a read job left it.
struct FileBlock {
    QByteArray bytes;
    QString error;
};

// Runs on a pool thread and reports read failures in the result. A device may give less than was
// asked for, so reading goes on until the block is full: 600,000 bytes and then 448,576 make one
// block of 1,048,576.
FileBlock readBlock(QIODevice& file, QByteArray buffer, qint64 want)
{
    buffer.resize(qsizetype(want));
    qint64 filled = 0;
    while (filled < want) {
        const qint64 got = file.read(buffer.data() + filled, want - filled);
        if (got < 0)
            return {{}, QStringLiteral("Failed to read file: ") + file.errorString()};
        if (got == 0)
            return {{}, QStringLiteral("File ended before its announced size")};
        filled += got;
    }
    return {std::move(buffer), {}};
}

qint64 queued(const QSslSocket& socket)
{
    // Both buffers count, since bytes pass from the plain one to the encrypted one before they
    // reach the network; the plain count alone could be 0 with data still unsent.
    return socket.bytesToWrite() + socket.encryptedBytesToWrite();
}

// A wake-up of one waiting turn: a signal object of the turn's own, so that it goes away with the waiting frame, and
// with it every connection made to it. It fires once: a second wake-up, queued before the first resumption ran, would
// resume the coroutine twice.
class TurnWake {
public:
    template <typename Sender, typename Signal> void on(Sender* sender, Signal signal) const
    {
        QObject::connect(sender, signal, _target.get(), [target = _target.get(), fired = _fired] {
            if (!std::exchange(*fired, true))
                Q_EMIT target->finished();
        });
    }

    auto fired() const { return qCoro(_target.get(), &detail::TaskFinished::finished); }

private:
    std::shared_ptr<detail::TaskFinished> _target = std::make_shared<detail::TaskFinished>();
    std::shared_ptr<bool> _fired = std::make_shared<bool>(false);
};

// Where the blocks of a file go: wait for room (false: the connection is gone), hand a block over (false: it was not
// taken whole), then wait for it to drain (false: the connection is gone; none: nothing to wait for).
struct BlockOutlet {
    std::function<QCoro::Task<bool>()> room;
    std::function<bool(const QByteArray&)> write;
    std::function<QCoro::Task<bool>()> drain;
};

QCoro::Task<bool> settled(bool value)
{
    co_return value;
}

// Streams `size` bytes of `file` into `outlet`, read on the transfers' pool one block ahead of the block being sent.
// No read job runs on the file once this has ended.
QCoro::Task<void> streamFileBlocks(
    BlockOutlet outlet, std::shared_ptr<QIODevice> file, qint64 size, std::function<void(qint64)> onChunk)
{
    qint64 toRead = size;
    // `toRead` falls when a read is scheduled, not when it ends: 2.5 MiB gives reads of 1, 1 and
    // 0.5 MiB and leaves 1.5, 0.5 and 0 MiB. The next read starts only after the previous one was
    // awaited, so two jobs never use the file at once.
    const auto startRead = [&](QByteArray buffer) {
        const qint64 want = std::min(toRead, kStreamBlockBytes);
        toRead -= want;
        return QtConcurrent::run(&transferIoPool(),
            [file, buffer = std::move(buffer), want]() mutable { return readBlock(*file, std::move(buffer), want); });
    };
    // Stays empty for size 0, where the loop below is never entered.
    QFuture<FileBlock> next;
    bool reading = toRead > 0;
    if (reading)
        next = startRead(QByteArray());
    QByteArray spare; // a block the outlet has let go of, whose storage the next read reuses
    qint64 sent = 0;
    while (sent < size) {
        FileBlock block = co_await next;
        reading = false;
        if (!block.error.isEmpty())
            throw TransferException(block.error);
        if (toRead > 0) {
            next = startRead(std::exchange(spare, {}));
            reading = true;
        }
        auto room = outlet.room();
        bool ok = co_await std::move(room);
        if (ok)
            ok = outlet.write(block.bytes);
        if (ok) {
            sent += block.bytes.size();
            if (onChunk)
                onChunk(sent);
            if (outlet.drain) {
                auto draining = outlet.drain();
                ok = co_await std::move(draining);
            }
        }
        if (!ok) {
            // The read under way ends before the file can go.
            if (reading) {
                [[maybe_unused]] FileBlock unused = co_await next;
            }
            throw TransferException(QStringLiteral("Connection closed during transfer"));
        }
        // The outlet may still share the block's storage, so only a block without another owner is
        // reused. Two buffers can then take turns: the third read gets the storage of the first
        // block.
        if (block.bytes.isDetached())
            spare = std::move(block.bytes);
    }
}

} // namespace

QByteArray messageLine(const Json& message)
{
    // JSON escapes line feeds inside strings, so in compact text the appended one is the only one
    // and marks the end of the message.
    return QByteArray::fromStdString(message.dump()) + '\n';
}

bool writeMessageLine(QAbstractSocket* socket, const Json& message)
{
    if (!socket)
        return false;
    const QByteArray line = messageLine(message);
    const bool whole = socket->write(line) == line.size();
    socket->flush();
    return whole;
}

QCoro::Task<bool> awaitDrained(QPointer<QSslSocket> socket, qint64 pending)
{
    // The pointer is tested on each turn, as the socket may be destroyed during the wait;
    // `destroyed` is among the wake-ups for that case.
    while (connected(socket) && queued(*socket) > pending) {
        TurnWake progressed;
        QSslSocket* s = socket.data();
        progressed.on(s, &QSslSocket::encryptedBytesWritten);
        progressed.on(s, &QIODevice::bytesWritten);
        progressed.on(s, &QAbstractSocket::disconnected);
        progressed.on(s, &QAbstractSocket::errorOccurred);
        progressed.on(s, &QObject::destroyed);
        auto waiting = progressed.fired();
        co_await std::move(waiting);
    }
    co_return connected(socket);
}

// The frame holds only a reference, so the caller must keep `file` alive until the task ends. A
// short read is sent as it is, and the loop goes on from there.
QCoro::Task<void> streamFileToSocket(
    QPointer<QSslSocket> socket, QIODevice& file, qint64 size, std::function<void(qint64)> onChunk)
{
    QByteArray block(qsizetype(std::min(size, kStreamBlockBytes)), Qt::Uninitialized);
    qint64 sent = 0;
    while (sent < size) {
        const qint64 wanted = std::min(size - sent, kStreamBlockBytes);
        const qint64 got = file.read(block.data(), wanted);
        if (got < 0)
            throw TransferException(QStringLiteral("Failed to read file: ") + file.errorString());
        if (got == 0)
            throw TransferException(QStringLiteral("File ended before its announced size"));
        if (!connected(socket) || socket->write(block.constData(), got) != got)
            throw TransferException(QStringLiteral("Connection closed during transfer"));
        sent += got;
        if (onChunk)
            onChunk(sent);
        // Up to 4 MiB may stay queued, so the next block can raise that to about 5 MiB. The last
        // block is treated alike: the task can end with up to 4 MiB still unsent.
        auto draining = awaitDrained(socket, kStreamMaxQueuedBytes);
        if (!co_await std::move(draining))
            throw TransferException(QStringLiteral("Connection closed during transfer"));
    }
}

QCoro::Task<void> streamFileToSocket(
    QPointer<QSslSocket> socket, std::shared_ptr<QIODevice> file, qint64 size, std::function<void(qint64)> onChunk)
{
    BlockOutlet outlet{
        .room = [socket] { return settled(connected(socket)); },
        .write
        = [socket](const QByteArray& bytes) { return connected(socket) && socket->write(bytes) == bytes.size(); },
        .drain = [socket] { return awaitDrained(socket, kStreamMaxQueuedBytes); },
    };
    auto streaming = streamFileBlocks(std::move(outlet), std::move(file), size, std::move(onChunk));
    co_await std::move(streaming);
}

QCoro::Task<bool> awaitConnection(QPointer<PeerConnection> connection, std::function<bool(const PeerConnection&)> ready)
{
    while (connection && !ready(*connection)) {
        if (connection->dropped || (connection->onOwnThread() && !connection->isOpen()))
            co_return false;
        TurnWake progressed;
        PeerConnection* c = connection.data();
        progressed.on(c, &PeerConnection::moved);
        progressed.on(c, &PeerConnection::written);
        progressed.on(c, &PeerConnection::ended);
        progressed.on(c, &QObject::destroyed);
        auto waiting = progressed.fired();
        co_await std::move(waiting);
    }
    co_return bool(connection);
}

QCoro::Task<void> streamFileToConnection(QPointer<PeerConnection> connection, std::shared_ptr<QIODevice> file,
    qint64 size, std::function<void(qint64)> onChunk)
{
    BlockOutlet outlet{
        .room =
            [connection] {
                return awaitConnection(connection, [](const PeerConnection& c) {
                    // False until the move is done, so the first block waits for `moved`. A block
                    // still goes in when just under 4 MiB are queued.
                    return c.onOwnThread() && c.isOpen() && c.queuedBytes() < kStreamMaxQueuedBytes;
                });
            },
        .write =
            [connection](const QByteArray& bytes) {
                // Runs straight after room() returned true, so the pointer is not tested again.
                // The next room() notices if the connection has ended since.
                connection->write(bytes);
                return true;
            },
        .drain = {}, // room is waited for before each block
    };
    auto streaming = streamFileBlocks(std::move(outlet), std::move(file), size, std::move(onChunk));
    co_await std::move(streaming);
}

std::shared_ptr<FileSink> FileSink::create(std::unique_ptr<StagedFile> file, QPointer<PeerConnection> connection)
{
    // The constructor is private, so std::make_shared cannot call it. _pump() and settle() need a
    // shared owner for shared_from_this().
    return std::shared_ptr<FileSink>(new FileSink(std::move(file), std::move(connection)));
}

FileSink::FileSink(std::unique_ptr<StagedFile> file, QPointer<PeerConnection> connection)
    : _file(std::move(file))
    , _connection(std::move(connection))
    , _idle(std::make_shared<detail::TaskFinished>())
{
}

FileSink::~FileSink() = default;

void FileSink::append(const QByteArray& bytes)
{
    if (_stopped || bytes.isEmpty())
        return;
    _waiting.append(bytes);
    _waitingBytes += bytes.size();
    if (_waitingBytes >= kMaxWaitingBytes && !_pausedReading && _connection) {
        _pausedReading = true;
        _connection->pauseReading(kReadLimitWhileWaiting);
    }
    // While a write runs, the pump's own loop picks up the new bytes; a second pump could write
    // them out of order.
    if (!_writing)
        _pump(); // runs up to its first wait; it keeps this sink alive itself
}

QCoro::Task<void> FileSink::_pump()
{
    const std::shared_ptr<FileSink> self = shared_from_this();
    _writing = true;
    while (!_stopped && !_waiting.isEmpty()) {
        QList<QByteArray> batch = std::exchange(_waiting, {});
        // Taking the queue resets the count, so the 8 MiB limit covers only what waits behind the
        // running write.
        const qint64 bytes = std::exchange(_waitingBytes, 0);
        auto job = QtConcurrent::run(&transferIoPool(), [file = _file, batch = std::move(batch)]() -> int {
            for (const QByteArray& b : batch)
                if (!file->write(b.constData(), b.size()))
                    return errno != 0 ? errno : EIO;
            return 0;
        });
        const int error = co_await std::move(job);
        if (_stopped)
            break;
        if (error != 0) {
            _failed = true;
            _stopped = true;
            _waiting.clear();
            _waitingBytes = 0;
            // Taken out first: the callback may stop or discard this sink.
            if (const auto failed = std::exchange(onFailed, {}))
                failed(QString::fromLocal8Bit(std::strerror(error)));
            break;
        }
        _written += bytes;
        if (_pausedReading && _waitingBytes < kMaxWaitingBytes) {
            // Cleared first, because resumeReading() can deliver at once and reach append(), which
            // may pause again. `_writing` is still true then, so no second pump starts.
            _pausedReading = false;
            if (_connection)
                _connection->resumeReading(); // what waited in the connection joins the queue
        }
        if (const auto wrote = onWritten) // a copy: the callback may stop this sink
            wrote(_written);
    }
    // Cleared before the signal, since settle() tests it on waking. A discard asked for during a
    // write is carried out here, when no job uses the file any more.
    _writing = false;
    if (_discardWhenIdle)
        _file->discard();
    Q_EMIT _idle->finished();
}

QCoro::Task<bool> FileSink::settle()
{
    const std::shared_ptr<FileSink> self = shared_from_this();
    while (_writing) {
        auto idle = qCoro(_idle.get(), &detail::TaskFinished::finished);
        co_await std::move(idle);
    }
    // A stopped sink gives false even if its last write succeeded, as stop() may have dropped
    // waiting bytes.
    co_return !_failed && !_stopped && _waiting.isEmpty();
}

void FileSink::stop()
{
    _stopped = true;
    _waiting.clear();
    _waitingBytes = 0;
    onWritten = {};
    onFailed = {};
}

void FileSink::discard()
{
    stop();
    // A pool job may be writing to the file at this moment, so its removal is left to the end of
    // _pump().
    if (_writing)
        _discardWhenIdle = true;
    else
        _file->discard();
}

} // namespace tavelo::lan
