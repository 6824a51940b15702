/*
 * Converts messages to and from their wire form, with a fixed little-endian header in front of the
 * payload. Decoding rejects a bad header before its length is used.
 */
#include "adb_message.h"

#include <cstring>

namespace tavelo::adb {

std::array<std::uint8_t, kHeaderSize> encodeHeader(const AdbMessage& message)
{
    std::array<std::uint8_t, kHeaderSize> h{};
    putLe32(&h[0], message.command);
    putLe32(&h[4], message.arg0);
    putLe32(&h[8], message.arg1);
    putLe32(&h[12], static_cast<std::uint32_t>(message.payload.size()));
    putLe32(&h[16], 0);
    putLe32(&h[20], message.command ^ 0xFFFFFFFFu);
    return h;
}

std::vector<std::uint8_t> encode_message(const AdbMessage& message)
{
    const auto header = encodeHeader(message);
    std::vector<std::uint8_t> out(kHeaderSize + message.payload.size());
    std::memcpy(out.data(), header.data(), kHeaderSize);
    // An empty vector may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!message.payload.empty())
        std::memcpy(out.data() + kHeaderSize, message.payload.data(), message.payload.size());
    return out;
}

AdbResult<AdbHeader> decodeHeader(const std::uint8_t* h)
{
    const AdbHeader header{le32(&h[0]), le32(&h[4]), le32(&h[8]), le32(&h[12])};
    // For CNXN, 0x4E584E43, the magic is 0xB1A7B1BC; XOR of the two gives all ones.
    if ((header.command ^ le32(&h[20])) != 0xFFFFFFFFu)
        return AdbError::malformed("magic does not match command");
    // A payload of exactly kMaxPayload passes.
    if (header.dataLength > kMaxPayload)
        return AdbError::malformed("payload larger than we advertised");
    return header;
}

} // namespace tavelo::adb
