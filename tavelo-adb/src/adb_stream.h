#pragma once

#include "adb_transport.h"

#include <optional>
#include <string>
#include <vector>

namespace tavelo::adb {

// One open stream to a service on the phone. Only one stream is open on a transport at a time, so the stream reads
// the transport's messages itself and drops those that are not for it. Dropping the stream closes it.
class AdbStream {
public:
    AdbStream(AdbTransport& transport, std::uint32_t localId, std::uint32_t remoteId)
        : _transport(&transport)
        , _localId(localId)
        , _remoteId(remoteId)
    {
    }
    ~AdbStream() { close(); }
    AdbStream(AdbStream&& o) noexcept
        : _transport(o._transport)
        , _localId(o._localId)
        , _remoteId(o._remoteId)
        , _closed(std::exchange(o._closed, true))
    {
    }
    AdbStream& operator=(AdbStream&&) = delete;

    // The next WRTE payload (acknowledged), or none at the end of the stream.
    AdbResult<std::optional<std::vector<std::uint8_t>>> read();
    // Sends the data in pieces of at most 1 MiB, each acknowledged before the next.
    AdbStatus write(const std::vector<std::uint8_t>& data);
    // Sends `payload` (at most 1 MiB) as one WRTE without copying it and waits for its acknowledgement; the buffer
    // is handed back in `payload`, bytes and all, for the caller to reuse.
    AdbStatus writeBuffer(std::vector<std::uint8_t>& payload);
    // Sends CLSE unless the stream is closed; never fails.
    void close();

    bool closed() const { return _closed; }
    std::uint32_t localId() const { return _localId; }
    std::uint32_t remoteId() const { return _remoteId; }

private:
    // Reads up to the acknowledgement of the WRTE just sent.
    AdbStatus _awaitOkay();

    AdbTransport* _transport;
    std::uint32_t _localId;
    std::uint32_t _remoteId;
    bool _closed = false;
};

// Opens a stream to `service`; StreamClosed when the phone refuses it.
AdbResult<AdbStream> open_stream(AdbTransport& transport, const std::string& service);

// Hands out exact byte counts from a stream's payloads.
class AdbStreamReader {
public:
    explicit AdbStreamReader(AdbStream stream)
        : _stream(std::move(stream))
    {
    }

    // Exactly `n` bytes; StreamClosed when the stream ends first.
    AdbResult<std::vector<std::uint8_t>> readExact(std::size_t n);
    // The same without a copy: the bytes stay valid until the next read.
    AdbResult<const std::uint8_t*> readView(std::size_t n);
    AdbStream& stream() { return _stream; }

private:
    AdbStream _stream;
    std::vector<std::uint8_t> _pending;
    std::size_t _consumed = 0;
};

inline AdbResult<std::vector<std::uint8_t>> sync_read_packet(AdbStreamReader& reader, std::size_t n)
{
    return reader.readExact(n);
}

} // namespace tavelo::adb
