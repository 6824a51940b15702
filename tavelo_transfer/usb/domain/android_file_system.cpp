/*
 * Holds a read's chunks until the consumer takes them, and tells the end once, when finish() has
 * come and the queue is empty. It also offers in-memory bytes as an upload source and builds
 * write() from stage and commit.
 */
#include "android_file_system.h"

#include <QMetaObject>
#include <QPointer>

namespace tavelo::usb {

QByteArray ByteChunkStream::takeChunk()
{
    if (_chunks.empty())
        return {};
    QByteArray next = std::move(_chunks.front());
    _chunks.pop_front();
    _available -= next.size();
    tellEndIfDrained(true);
    return next;
}

void ByteChunkStream::deliver(QByteArray bytes)
{
    if (_finished || bytes.isEmpty())
        return;
    _available += bytes.size();
    _chunks.push_back(std::move(bytes));
    Q_EMIT readyRead();
}

void ByteChunkStream::fail(const QString& error)
{
    // The first reason stays; later ones, and any after finish(), are dropped.
    if (!_finished && !_error)
        _error = error;
}

void ByteChunkStream::finish()
{
    if (_finished)
        return;
    _finished = true;
    tellEndIfDrained(false);
}

void ByteChunkStream::tellEndIfDrained(bool fromTake)
{
    if (!_finished || _closed || hasChunk())
        return;
    // Queued, so takeChunk() can return the last chunk before closed() is heard, and a slot that
    // deletes the stream does not do so inside takeChunk().
    if (fromTake)
        QMetaObject::invokeMethod(this, &ByteChunkStream::_tellEnd, Qt::QueuedConnection);
    else
        _tellEnd();
}

void ByteChunkStream::_tellEnd()
{
    if (_closed)
        return;
    _closed = true;
    // A slot may delete the stream: nothing of it is touched after an emit without this guard.
    QPointer<ByteChunkStream> self(this);
    if (_error) {
        Q_EMIT failed(*_error);
        if (!self)
            return;
    }
    Q_EMIT closed();
}

QCoro::Task<std::optional<QByteArray>> MemoryByteSource::next()
{
    // Empty bytes still give one empty chunk before the end.
    if (_taken)
        co_return std::nullopt;
    _taken = true;
    co_return std::move(_bytes);
}

QCoro::Task<bool> AndroidFileSystem::write(QString path, std::unique_ptr<ByteChunkSource> source)
{
    std::unique_ptr<StagedUpload> staged = co_await stage(std::move(path), std::move(source));
    if (!staged)
        co_return false;
    co_return co_await staged->commit();
}

} // namespace tavelo::usb
