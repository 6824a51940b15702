#include "exif_thumbnail.h"

#include <cstdint>

namespace tavelo::usb {

namespace {

constexpr int kThumbnailOffsetTag = 513; // JPEGInterchangeFormat
constexpr int kThumbnailLengthTag = 514; // JPEGInterchangeFormatLength
constexpr int kTypeShort = 3;
constexpr int kTypeLong = 4;
constexpr int kTiffMagic = 42;
constexpr std::int64_t kIfdEntryBytes = 12;

// Reads inside one buffer; every position is a 64-bit offset checked before the bytes are touched.
class Bytes {
public:
    explicit Bytes(QByteArrayView data)
        : _data(data)
    {
    }

    std::int64_t size() const { return _data.size(); }
    // Whether `count` bytes from `pos` lie inside the buffer.
    bool has(std::int64_t pos, std::int64_t count) const { return pos >= 0 && count >= 0 && pos <= size() - count; }
    std::uint8_t at(std::int64_t pos) const { return static_cast<std::uint8_t>(_data[pos]); }

    std::optional<std::uint32_t> u16(std::int64_t pos, bool bigEndian) const
    {
        if (!has(pos, 2))
            return std::nullopt;
        return bigEndian ? (std::uint32_t(at(pos)) << 8) | at(pos + 1) : (std::uint32_t(at(pos + 1)) << 8) | at(pos);
    }
    std::optional<std::uint32_t> u32(std::int64_t pos, bool bigEndian) const
    {
        if (!has(pos, 4))
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | at(bigEndian ? pos + i : pos + 3 - i);
        return value;
    }

private:
    QByteArrayView _data;
};

// The offset of the "E" of the first APP1 segment that holds "Exif\0", walking the segments from offset 2.
std::optional<std::int64_t> findApp1(const Bytes& bytes)
{
    std::int64_t pos = 2;
    while (bytes.has(pos, 4)) {
        if (bytes.at(pos) != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = bytes.at(pos + 1);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0xD8 || marker == 0xD9) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA)
            return std::nullopt;
        const std::uint32_t length = *bytes.u16(pos + 2, true);
        if (length < 2)
            return std::nullopt;
        if (marker == 0xE1 && bytes.has(pos, 10) && bytes.at(pos + 4) == 'E' && bytes.at(pos + 5) == 'x'
            && bytes.at(pos + 6) == 'i' && bytes.at(pos + 7) == 'f' && bytes.at(pos + 8) == 0)
            return pos + 4;
        pos += std::int64_t(length) + 2;
    }
    return std::nullopt;
}

// The entry count of the directory at `ifd`, when it lies inside the buffer and is not above the limit.
std::optional<std::uint32_t> entryCount(const Bytes& bytes, std::int64_t ifd, bool bigEndian)
{
    const auto count = bytes.u16(ifd, bigEndian);
    if (!count || *count > kMaxIfdEntries)
        return std::nullopt;
    return count;
}

// The offset of the next directory after the one at `ifd` (from the header start); none when the directory does not
// fit whole or the offset is 0.
std::optional<std::uint32_t> nextIfdOffset(const Bytes& bytes, std::int64_t ifd, bool bigEndian)
{
    const auto count = entryCount(bytes, ifd, bigEndian);
    if (!count)
        return std::nullopt;
    const std::int64_t after = ifd + 2 + kIfdEntryBytes * *count;
    if (!bytes.has(ifd, after - ifd + 4))
        return std::nullopt;
    const auto next = bytes.u32(after, bigEndian);
    if (!next || *next == 0)
        return std::nullopt;
    return next;
}

// The value of the first entry with `tag` in the directory at `ifd`, when it is a SHORT or a LONG.
std::optional<std::uint32_t> tagValue(const Bytes& bytes, std::int64_t ifd, int tag, bool bigEndian)
{
    const auto count = entryCount(bytes, ifd, bigEndian);
    if (!count)
        return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::int64_t entry = ifd + 2 + kIfdEntryBytes * i;
        if (!bytes.has(entry, kIfdEntryBytes))
            return std::nullopt;
        if (*bytes.u16(entry, bigEndian) != std::uint32_t(tag))
            continue;
        switch (*bytes.u16(entry + 2, bigEndian)) {
        case kTypeShort:
            return bytes.u16(entry + 8, bigEndian);
        case kTypeLong:
            return bytes.u32(entry + 8, bigEndian);
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

bool looksLikeJpeg(QByteArrayView bytes)
{
    return bytes.size() > 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF
        && static_cast<std::uint8_t>(bytes[1]) == 0xD8;
}

std::optional<QByteArrayView> extractExifThumbnail(QByteArrayView head)
{
    if (!looksLikeJpeg(head))
        return std::nullopt;
    const Bytes bytes(head);
    const auto exif = findApp1(bytes);
    if (!exif)
        return std::nullopt;

    const std::int64_t header = *exif + 6;
    if (!bytes.has(header, 8))
        return std::nullopt;
    bool bigEndian = false;
    if (bytes.at(header) == 'M' && bytes.at(header + 1) == 'M')
        bigEndian = true;
    else if (!(bytes.at(header) == 'I' && bytes.at(header + 1) == 'I'))
        return std::nullopt;
    if (*bytes.u16(header + 2, bigEndian) != kTiffMagic)
        return std::nullopt;

    const std::int64_t ifd0 = header + *bytes.u32(header + 4, bigEndian);
    const auto ifd1Offset = nextIfdOffset(bytes, ifd0, bigEndian);
    if (!ifd1Offset)
        return std::nullopt;
    const std::int64_t ifd1 = header + *ifd1Offset;
    const auto offset = tagValue(bytes, ifd1, kThumbnailOffsetTag, bigEndian);
    const auto length = tagValue(bytes, ifd1, kThumbnailLengthTag, bigEndian);
    if (!offset || !length || *length == 0)
        return std::nullopt;

    const std::int64_t start = header + *offset;
    const std::int64_t end = start + *length;
    if (start < 0 || end > bytes.size() || end <= start)
        return std::nullopt;
    return head.sliced(start, end - start);
}

} // namespace tavelo::usb
