#pragma once

// UTF-8 rules shared by both sides of the call interface and the ADB component.

#include <string>
#include <string_view>

namespace tavelo::core::wire {

// The UTF-8 sequence that starts at p (p < end): its length when it is well-formed (no overlong forms, no
// surrogates, nothing above U+10FFFF), else minus the length of its longest malformed prefix (at least 1),
// which a lossy decoder replaces by one U+FFFD.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80)
        return 1;
    int extra;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        if (p + i >= end)
            return -i;
        const unsigned char b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80)
            return -i;
    }
    return extra + 1;
}

// Whether `text` is well-formed UTF-8.
inline bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const int n = utf8SequenceLength(p, end);
        if (n < 0)
            return false;
        p += n;
    }
    return true;
}

// `bytes` as UTF-8, every invalid sequence (its longest malformed prefix) replaced by U+FFFD.
inline std::string toUtf8Lossy(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size() + 8);
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    for (const auto* p = begin; p < end;) {
        const int n = utf8SequenceLength(p, end);
        if (n > 0)
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        else
            out.append(kReplacement);
        p += n > 0 ? n : -n;
    }
    return out;
}

} // namespace tavelo::core::wire
