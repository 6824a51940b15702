#pragma once

#include "adb_link.h"

#include <deque>
#include <string>
#include <vector>

namespace tavelo::adb::test {

// Bytes read as text, for comparing a payload with what a test expects.
inline std::string text(const std::vector<std::uint8_t>& b)
{
    return std::string(b.begin(), b.end());
}

// A link whose transfers are scripted: each inbound entry is one received transfer, or a time-out.
class FakeLink final : public AdbLink {
public:
    struct Inbound {
        std::vector<std::uint8_t> bytes;
        bool timeoutAfter = false; // the transfer times out after delivering `bytes`
    };

    void queue(std::vector<std::uint8_t> bytes, bool timeoutAfter = false)
    {
        inbound.push_back({std::move(bytes), timeoutAfter});
    }
    // A message as a phone sends it: the header, then the payload, as two transfers.
    void queueMessage(const AdbMessage& m)
    {
        const auto wire = encode_message(m);
        queue(std::vector<std::uint8_t>(wire.begin(), wire.begin() + kHeaderSize));
        if (!m.payload.empty())
            queue(std::vector<std::uint8_t>(wire.begin() + kHeaderSize, wire.end()));
    }
    // A new link's state, keeping the buffers (the fuzz programs script one link for every input).
    void reset()
    {
        inbound.clear();
        sent.clear();
        receiveCalls = 0;
        startOver();
    }
    // The messages the host sent, decoded from its transfers.
    std::vector<AdbMessage> sentMessages() const
    {
        std::vector<std::uint8_t> all;
        for (const auto& t : sent)
            all.insert(all.end(), t.begin(), t.end());
        std::vector<AdbMessage> out;
        std::size_t at = 0;
        while (at + kHeaderSize <= all.size()) {
            auto h = decodeHeader(all.data() + at);
            AdbMessage m{h.value().command, h.value().arg0, h.value().arg1, {}};
            at += kHeaderSize;
            m.payload.assign(all.begin() + at, all.begin() + at + h.value().dataLength);
            at += h.value().dataLength;
            out.push_back(std::move(m));
        }
        return out;
    }

    std::deque<Inbound> inbound;
    std::vector<std::vector<std::uint8_t>> sent;
    std::size_t receiveCalls = 0;

protected:
    AdbStatus sendTransfer(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds) override
    {
        sent.emplace_back(data, data + size);
        return success();
    }
    AdbStatus receiveTransfer(
        std::uint8_t* out, std::size_t capacity, std::size_t& got, std::chrono::milliseconds) override
    {
        ++receiveCalls;
        got = 0;
        if (inbound.empty())
            return AdbError::io(AdbError::IoKind::timedOut, 0, "read timed out");
        Inbound next = std::move(inbound.front());
        inbound.pop_front();
        if (next.bytes.size() > capacity)
            return AdbError::io(AdbError::IoKind::other, 0, "overflow");
        std::copy(next.bytes.begin(), next.bytes.end(), out);
        got = next.bytes.size();
        if (next.timeoutAfter)
            return AdbError::io(AdbError::IoKind::timedOut, 0, "read timed out");
        return success();
    }
};

} // namespace tavelo::adb::test
