#pragma once

// Helpers the fuzz entry points share: cutting one input into the pieces a peer's writes would arrive in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavelo::fuzz {

// The input after its first byte, cut into pieces whose sizes follow from that byte (1 to 64 bytes, varying), so
// that one input also tries the ways its bytes may be split between reads.
inline std::vector<std::string_view> chunks(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string_view> out;
    if (size == 0)
        return out;
    std::uint32_t state = data[0] | 1u;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;
    while (left > 0) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(left, 1 + (state >> 16) % 64);
        out.emplace_back(text, n);
        text += n;
        left -= n;
    }
    return out;
}

} // namespace tavelo::fuzz
