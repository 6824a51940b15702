/*
 * Runs logical streams over one transport link, each message being matched to its stream by the
 * local id in arg1. Opening pairs a local id with the one the device answers with; after that each
 * payload is acknowledged in both directions before the next is sent. Messages that do not match
 * the one awaited are dropped, so streams on one transport are to be used in turn. The reader on
 * top joins payloads into runs of any requested length.
 */
#include "adb_stream.h"

namespace tavelo::adb {

AdbResult<AdbStream> open_stream(AdbTransport& transport, const std::string& service)
{
    const std::uint32_t localId = transport.next_local_id++;
    AdbMessage open{A_OPEN, localId, 0, std::vector<std::uint8_t>(service.begin(), service.end())};
    // The service name travels with a terminating NUL.
    open.payload.push_back(0);
    if (auto sent = write_message(*transport.link, open); !sent)
        return sent.error();
    for (;;) {
        auto m = read_message(*transport.link);
        if (!m)
            return m.error();
        if (m.value().arg1 != localId)
            continue;
        if (m.value().command == A_CLSE)
            return AdbError::streamClosed();
        // In the device's reply arg0 is its own id for the stream, which later messages must carry
        // in arg1.
        if (m.value().command == A_OKAY)
            return AdbStream(transport, localId, m.value().arg0);
    }
}

AdbResult<std::optional<std::vector<std::uint8_t>>> AdbStream::read()
{
    // After a close, reads keep returning an empty optional without touching the link, where
    // nothing more would come for this stream.
    if (_closed)
        return std::optional<std::vector<std::uint8_t>>();
    for (;;) {
        auto m = read_message(*_transport->link);
        if (!m)
            return m.error();
        AdbMessage& message = m.value();
        if ((message.command != A_WRTE && message.command != A_CLSE) || message.arg1 != _localId)
            continue;
        if (message.command == A_CLSE) {
            _closed = true;
            return std::optional<std::vector<std::uint8_t>>();
        }
        // The device waits for this OKAY before it sends its next payload on the stream.
        if (auto ack = write_message(*_transport->link, {A_OKAY, _localId, _remoteId, {}}); !ack)
            return ack.error();
        return std::optional<std::vector<std::uint8_t>>(std::move(message.payload));
    }
}

AdbStatus AdbStream::write(const std::vector<std::uint8_t>& data)
{
    // Splits the data into pieces of at most 1 MiB, each acknowledged before the next: 2.5 MiB
    // goes out as 1, 1 and 0.5. Empty data sends nothing.
    for (std::size_t at = 0; at < data.size(); at += kMaxPayload) {
        const std::size_t n = std::min<std::size_t>(kMaxPayload, data.size() - at);
        AdbMessage piece{A_WRTE, _localId, _remoteId,
            std::vector<std::uint8_t>(
                data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n))};
        if (auto sent = write_message(*_transport->link, piece); !sent)
            return sent;
        if (auto acked = _awaitOkay(); !acked)
            return acked;
    }
    return success();
}

AdbStatus AdbStream::writeBuffer(std::vector<std::uint8_t>& payload)
{
    if (payload.empty())
        return success();
    if (payload.size() > kMaxPayload)
        return write(payload);
    AdbMessage message{A_WRTE, _localId, _remoteId, std::move(payload)};
    // The payload is lent to the message without a copy and moved back before the result is
    // checked, so the caller keeps its buffer after a failure too.
    auto sent = write_message(*_transport->link, message);
    payload = std::move(message.payload);
    if (!sent)
        return sent;
    return _awaitOkay();
}

AdbStatus AdbStream::_awaitOkay()
{
    for (;;) {
        auto m = read_message(*_transport->link);
        if (!m)
            return m.error();
        if (m.value().arg1 != _localId)
            continue;
        if (m.value().command == A_OKAY)
            return success();
        if (m.value().command == A_CLSE) {
            // Recorded so that later reads end at once and close() sends no second CLSE.
            _closed = true;
            return AdbError::streamClosed();
        }
    }
}

void AdbStream::close()
{
    if (_closed)
        return;
    // Marked closed only once the CLSE went out; after a failed send another call tries again.
    if (write_message(*_transport->link, {A_CLSE, _localId, _remoteId, {}}))
        _closed = true;
}

// Returns a pointer into the pending buffer, valid until the next read through this reader. If a
// read fails part-way, the bytes gathered so far stay for the next call, because _consumed
// advances only on success.
AdbResult<const std::uint8_t*> AdbStreamReader::readView(std::size_t n)
{
    while (_pending.size() - _consumed < n) {
        auto payload = _stream.read();
        if (!payload)
            return payload.error();
        if (!payload.value())
            return AdbError::streamClosed();
        if (_consumed == _pending.size()) {
            _pending = std::move(*payload.value()); // nothing left over: the payload becomes the buffer
        } else {
            // Dropping the consumed front keeps the leftover bytes and the new payload in one
            // contiguous run, which a view needs.
            _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(_consumed));
            _pending.insert(_pending.end(), payload.value()->begin(), payload.value()->end());
        }
        _consumed = 0;
    }
    const std::uint8_t* view = _pending.data() + _consumed;
    _consumed += n;
    return view;
}

AdbResult<std::vector<std::uint8_t>> AdbStreamReader::readExact(std::size_t n)
{
    auto view = readView(n);
    if (!view)
        return view.error();
    std::vector<std::uint8_t> out(view.value(), view.value() + n);
    // The copy is already made, so the buffer may shift here. Waiting until half is consumed
    // limits the moving: 5 of 100 bytes stay in place, 50 of 100 are erased.
    if (_consumed != 0 && _consumed * 2 >= _pending.size()) {
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(_consumed));
        _consumed = 0;
    }
    return out;
}

} // namespace tavelo::adb
