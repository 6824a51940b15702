#pragma once

#include "adb_result.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tavelo::adb {

// The largest payload this host accepts or sends.
constexpr std::uint32_t kMaxPayload = 0x100000;
constexpr std::size_t kHeaderSize = 24;

// Command words: the four ASCII letters of the name, lowest byte first.
constexpr std::uint32_t commandWord(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0]))
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}
constexpr std::uint32_t A_CNXN = commandWord("CNXN");
constexpr std::uint32_t A_AUTH = commandWord("AUTH");
constexpr std::uint32_t A_OPEN = commandWord("OPEN");
constexpr std::uint32_t A_OKAY = commandWord("OKAY");
constexpr std::uint32_t A_WRTE = commandWord("WRTE");
constexpr std::uint32_t A_CLSE = commandWord("CLSE");
static_assert(A_CNXN == 0x4E584E43 && A_AUTH == 0x48545541 && A_OPEN == 0x4E45504F && A_OKAY == 0x59414B4F
    && A_WRTE == 0x45545257 && A_CLSE == 0x45534C43);

struct AdbMessage {
    std::uint32_t command = 0;
    std::uint32_t arg0 = 0;
    std::uint32_t arg1 = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const AdbMessage&) const = default;
};

// Little-endian 32-bit words, as every ADB header and sync record holds them.
inline std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The decoded fields of a 24-byte header.
struct AdbHeader {
    std::uint32_t command;
    std::uint32_t arg0;
    std::uint32_t arg1;
    std::uint32_t dataLength;
};

// The 24-byte header: command, arg0, arg1, data length, data check (always 0), magic (command XOR 0xFFFFFFFF).
std::array<std::uint8_t, kHeaderSize> encodeHeader(const AdbMessage& message);
// The wire form of a message: its header followed by its payload.
std::vector<std::uint8_t> encode_message(const AdbMessage& message);
// Checks and decodes a header: the magic first, then the payload length limit. The data check is never read.
AdbResult<AdbHeader> decodeHeader(const std::uint8_t* header);

} // namespace tavelo::adb
