#include "android_file_system.h"

namespace tavelo::usb {

void ByteChunkStream::deliver(const QByteArray& bytes)
{
    if (!_closed)
        Q_EMIT chunk(bytes);
}

void ByteChunkStream::fail(const QString& error)
{
    if (!_closed)
        Q_EMIT failed(error);
}

void ByteChunkStream::finish()
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed();
}

QCoro::Task<std::optional<QByteArray>> MemoryByteSource::next()
{
    if (_taken)
        co_return std::nullopt;
    _taken = true;
    co_return std::move(_bytes);
}

} // namespace tavelo::usb
