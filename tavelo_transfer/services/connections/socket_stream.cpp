#include "socket_stream.h"

#include "platform/secure_store.h"
#include "services/records/errors.h"
#include "services/transfers/transfer_io_pool.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <QtConcurrent/QtConcurrentRun>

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
    return socket.bytesToWrite() + socket.encryptedBytesToWrite();
}

} // namespace

QByteArray messageLine(const Json& message)
{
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
    while (connected(socket) && queued(*socket) > pending) {
        // Our own signal object: it goes away with this frame, and with it every connection made to it. It fires
        // once: a second resumption of this coroutine, queued before the first ran, would resume it twice.
        auto progressed = std::make_shared<detail::TaskFinished>();
        auto fired = std::make_shared<bool>(false);
        const auto wake = [target = progressed.get(), fired] {
            if (!std::exchange(*fired, true))
                Q_EMIT target->finished();
        };
        QSslSocket* s = socket.data();
        QObject::connect(s, &QSslSocket::encryptedBytesWritten, progressed.get(), wake);
        QObject::connect(s, &QIODevice::bytesWritten, progressed.get(), wake);
        QObject::connect(s, &QAbstractSocket::disconnected, progressed.get(), wake);
        QObject::connect(s, &QAbstractSocket::errorOccurred, progressed.get(), wake);
        QObject::connect(s, &QObject::destroyed, progressed.get(), wake);
        auto waiting = qCoro(progressed.get(), &detail::TaskFinished::finished);
        co_await std::move(waiting);
    }
    co_return connected(socket);
}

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
        auto draining = awaitDrained(socket, kStreamMaxQueuedBytes);
        if (!co_await std::move(draining))
            throw TransferException(QStringLiteral("Connection closed during transfer"));
    }
}

QCoro::Task<void> streamFileToSocket(
    QPointer<QSslSocket> socket, std::shared_ptr<QIODevice> file, qint64 size, std::function<void(qint64)> onChunk)
{
    qint64 toRead = size;
    const auto startRead = [&](QByteArray buffer) {
        const qint64 want = std::min(toRead, kStreamBlockBytes);
        toRead -= want;
        return QtConcurrent::run(&transferIoPool(), [file, buffer = std::move(buffer), want]() mutable {
            return readBlock(*file, std::move(buffer), want);
        });
    };
    QFuture<FileBlock> next;
    bool reading = toRead > 0;
    if (reading)
        next = startRead(QByteArray());
    QByteArray spare; // a block the socket has copied, whose storage the next read reuses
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
        const qint64 n = block.bytes.size();
        bool ok = connected(socket) && socket->write(block.bytes) == n;
        if (ok) {
            sent += n;
            if (onChunk)
                onChunk(sent);
            auto draining = awaitDrained(socket, kStreamMaxQueuedBytes);
            ok = co_await std::move(draining);
        }
        if (!ok) {
            // The read under way ends before the file can go.
            if (reading) {
                [[maybe_unused]] FileBlock unused = co_await next;
            }
            throw TransferException(QStringLiteral("Connection closed during transfer"));
        }
        if (block.bytes.isDetached())
            spare = std::move(block.bytes);
    }
}

} // namespace tavelo::lan
