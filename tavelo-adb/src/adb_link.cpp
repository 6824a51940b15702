/*
 * Buffers bytes in both directions over a transfer-based link and carries whole messages across
 * it. Writes collect until a flush or a full buffer sends them; reads pull in transfers until
 * enough bytes wait, and only then are they consumed. A failure that leaves the position in the
 * flow unknown marks the link broken, and startOver clears that mark.
 */
#include "adb_link.h"

#include <algorithm>
#include <cstring>

namespace tavelo::adb {

AdbStatus AdbLink::write(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // A full buffer is sent only when more bytes follow, so exactly 1 MiB stays waiting until
        // flush.
        if (_out.size() == kBufferSize) {
            if (auto flushed = flush(); !flushed)
                return flushed;
        }
        const std::size_t take = std::min(size, kBufferSize - _out.size());
        _out.insert(_out.end(), data, data + take);
        data += take;
        size -= take;
    }
    return success();
}

AdbStatus AdbLink::flush()
{
    if (_out.empty())
        return success();
    auto sent = sendTransfer(_out.data(), _out.size(), _writeTimeout);
    // Cleared on failure too, so a partly sent transfer is never repeated.
    _out.clear();
    if (!sent)
        _broken = true; // how much of the transfer went out is not known
    return sent;
}

void AdbLink::startOver()
{
    _out.clear();
    _inStart = _inEnd = 0;
    _broken = false;
    _readTimeout = _writeTimeout = kDefaultTimeout;
}

AdbStatus AdbLink::fill(std::size_t size)
{
    if (size > kBufferSize + kHeaderSize) {
        _broken = true;
        return AdbError::malformed("read of " + std::to_string(size) + " bytes exceeds the largest message");
    }
    if (!_in)
        _in.reset(new std::uint8_t[2 * kBufferSize + kHeaderSize]);
    while (_inEnd - _inStart < size) {
        // Moving the waiting bytes to the front guarantees room: fewer than `size`, so at most
        // kBufferSize + kHeaderSize - 1, are held, and a transfer of kBufferSize still fits behind
        // them.
        if (_inStart > 0) {
            std::memmove(_in.get(), _in.get() + _inStart, _inEnd - _inStart);
            _inEnd -= _inStart;
            _inStart = 0;
        }
        std::size_t got = 0;
        auto received = receiveTransfer(_in.get() + _inEnd, kBufferSize, got, _readTimeout);
        // Counted before the error check, so bytes that came with a time-out are kept.
        _inEnd += got;
        if (!received) {
            if (!received.error().isTimeout())
                _broken = true;
            return received;
        }
    }
    return success();
}

AdbStatus AdbLink::readExact(std::uint8_t* out, std::size_t size)
{
    if (auto filled = fill(size); !filled)
        return filled;
    std::memcpy(out, buffered(), size);
    consume(size);
    return success();
}

AdbStatus write_message(AdbLink& link, const AdbMessage& message)
{
    const auto header = encodeHeader(message);
    if (auto s = link.write(header.data(), header.size()); !s)
        return s;
    if (link.separateTransfers() || message.payload.empty()) {
        if (auto s = link.flush(); !s)
            return s;
    }
    if (message.payload.empty())
        return success();
    if (auto s = link.write(message.payload.data(), message.payload.size()); !s)
        return s;
    return link.flush();
}

AdbResult<AdbMessage> read_message(AdbLink& link)
{
    if (auto s = link.fill(kHeaderSize); !s)
        return s.error();
    auto header = decodeHeader(link.buffered());
    if (!header) {
        link.markBroken();
        return header.error();
    }
    const std::size_t length = header.value().dataLength;
    // The header has not been consumed, so this asks for header and payload together. The fill may
    // move or extend the buffer, so its address is taken again afterwards.
    if (auto s = link.fill(kHeaderSize + length); !s)
        return s.error();
    const std::uint8_t* bytes = link.buffered();
    AdbMessage message{header.value().command, header.value().arg0, header.value().arg1,
        std::vector<std::uint8_t>(bytes + kHeaderSize, bytes + kHeaderSize + length)};
    link.consume(kHeaderSize + length);
    return message;
}

} // namespace tavelo::adb
