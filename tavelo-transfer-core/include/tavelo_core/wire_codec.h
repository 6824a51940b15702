#pragma once

// The byte format of the call interface, used by both sides: little-endian integers without alignment, texts and
// byte lists as an i32 count followed by the bytes, lists as an i32 element count followed by the elements,
// optional values as a present flag followed by the value.

#include "tavelo_core/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::core::wire {

// A buffer that does not hold what the reader expects.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends values to one growing byte buffer.
class Writer {
public:
    void byte(std::uint8_t v) { _bytes.push_back(v); }
    void boolean(bool v) { byte(v ? 1 : 0); }
    void i32(std::int32_t v) { _le(static_cast<std::uint32_t>(v), 4); }
    void u32(std::uint32_t v) { _le(v, 4); }
    void u64(std::uint64_t v) { _le(v, 8); }
    void text(std::string_view v) { byteList(v.data(), v.size()); }
    void byteList(const void* data, std::size_t size)
    {
        if (size > static_cast<std::size_t>(INT32_MAX))
            throw WireError("a byte sequence of " + std::to_string(size) + " bytes does not fit the wire format");
        i32(static_cast<std::int32_t>(size));
        const auto* p = static_cast<const std::uint8_t*>(data);
        _bytes.insert(_bytes.end(), p, p + size);
    }
    // The element count of a list; the caller writes the elements after it.
    void count(std::size_t n)
    {
        if (n > static_cast<std::size_t>(INT32_MAX))
            throw WireError("a list of " + std::to_string(n) + " elements does not fit the wire format");
        i32(static_cast<std::int32_t>(n));
    }

    const std::vector<std::uint8_t>& bytes() const { return _bytes; }
    std::vector<std::uint8_t> take() { return std::move(_bytes); }

private:
    void _le(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            _bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    std::vector<std::uint8_t> _bytes;
};

// Reads values in order from a buffer; every read past the end or malformed text throws WireError.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : _data(data)
        , _size(size)
    {
    }

    std::uint8_t byte() { return *_take(1); }
    bool boolean() { return byte() != 0; }
    std::int32_t i32() { return static_cast<std::int32_t>(_le(4)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(_le(4)); }
    std::uint64_t u64() { return _le(8); }

    // A count of 0 or below is an empty value and reads nothing further.
    std::string rawText()
    {
        const std::int32_t n = i32();
        if (n <= 0)
            return {};
        const auto* p = _take(static_cast<std::size_t>(n));
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    }
    std::string text()
    {
        std::string t = rawText();
        if (!isValidUtf8(t))
            throw WireError("text is not valid UTF-8");
        return t;
    }
    std::vector<std::uint8_t> byteList()
    {
        const std::int32_t n = i32();
        if (n <= 0)
            return {};
        const auto* p = _take(static_cast<std::size_t>(n));
        return std::vector<std::uint8_t>(p, p + n);
    }
    // An element count; negative counts are malformed.
    std::size_t count()
    {
        const std::int32_t n = i32();
        if (n < 0)
            throw WireError("negative element count " + std::to_string(n));
        // Every element takes at least one byte: a count beyond the remaining bytes cannot be right.
        if (static_cast<std::size_t>(n) > remaining())
            throw WireError("element count " + std::to_string(n) + " runs past the end of the buffer");
        return static_cast<std::size_t>(n);
    }

    std::size_t consumed() const { return _pos; }
    std::size_t remaining() const { return _size - _pos; }

    // Throws unless every byte was read.
    void expectEnd() const
    {
        if (_pos != _size)
            throw WireError("decoded " + std::to_string(_pos) + " of " + std::to_string(_size) + " bytes");
    }

private:
    const std::uint8_t* _take(std::size_t n)
    {
        if (n > _size - _pos)
            throw WireError("a field of " + std::to_string(n) + " bytes at offset " + std::to_string(_pos)
                + " runs past the end of the " + std::to_string(_size) + " bytes");
        const auto* p = _data + _pos;
        _pos += n;
        return p;
    }
    std::uint64_t _le(int width)
    {
        const auto* p = _take(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        return v;
    }

    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _pos = 0;
};

} // namespace tavelo::core::wire
