#pragma once

#include "adb_message.h"
#include "adb_result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavelo::adb {

// The byte link under a transport: a buffered writer that sends what was written as one transfer on flush, and
// a reader that returns exactly the bytes asked for. Bytes that arrived before a read timed out are kept for the
// next read. Used by one thread at a time.
class AdbLink {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;
    static constexpr std::chrono::milliseconds kDefaultTimeout{20000};

    virtual ~AdbLink() = default;

    AdbStatus write(const std::uint8_t* data, std::size_t size);
    AdbStatus flush();
    AdbStatus readExact(std::uint8_t* out, std::size_t size);
    // Makes sure that `size` received bytes are waiting, without taking them; a time-out loses nothing.
    AdbStatus fill(std::size_t size);
    // The bytes waiting to be read, and taking `size` of them.
    const std::uint8_t* buffered() const { return _in.get() + _inStart; }
    void consume(std::size_t size) { _inStart += size; }

    // Whether the link has lost its place in the message flow: a failed transfer (a read that timed out having
    // taken nothing excepted) or a malformed header. A link that has not can carry the next operation.
    bool broken() const { return _broken; }
    void markBroken() { _broken = true; }

    void setReadTimeout(std::chrono::milliseconds timeout) { _readTimeout = timeout; }
    std::chrono::milliseconds readTimeout() const { return _readTimeout; }
    void setWriteTimeout(std::chrono::milliseconds timeout) { _writeTimeout = timeout; }
    // Whether a message's header and payload must travel as two transfers (USB bulk); a byte stream sends them
    // together.
    virtual bool separateTransfers() const { return true; }

protected:
    // Forgets the bytes waiting in either direction, the broken mark and the time-outs, keeping the buffers.
    void startOver();

    // Sends `size` bytes as one transfer within `timeout`.
    virtual AdbStatus sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) = 0;
    // Receives one transfer of at most `capacity` bytes into `out`; `got` is set also when it fails with a time-out.
    virtual AdbStatus receiveTransfer(
        std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds timeout)
        = 0;

private:
    std::vector<std::uint8_t> _out;
    // Room for one whole transfer behind a whole message that is still waiting to be read: made at the first read
    // and never cleared, since only received bytes are ever read from it.
    std::unique_ptr<std::uint8_t[]> _in;
    std::size_t _inStart = 0, _inEnd = 0; // the received bytes not yet read
    std::chrono::milliseconds _readTimeout = kDefaultTimeout;
    std::chrono::milliseconds _writeTimeout = kDefaultTimeout;
    bool _broken = false;
};

// Writes the header as one transfer and then, when there is one, the payload as a second.
AdbStatus write_message(AdbLink& link, const AdbMessage& message);
// Reads the next message: its header (checked before any payload byte is read), then exactly its payload. A read
// that times out part-way takes nothing, so the next read starts at the same message.
AdbResult<AdbMessage> read_message(AdbLink& link);

} // namespace tavelo::adb
