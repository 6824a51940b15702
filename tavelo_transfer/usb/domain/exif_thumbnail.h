#pragma once

// The small JPEG preview that cameras embed in a photo's Exif block, cut out of the first bytes of the file.
//
//   const QByteArray head = co_await fs.readHead(path, 65536);
//   if (const auto thumbnail = extractExifThumbnail(head))
//       image.loadFromData(*thumbnail);           // a view on `head`: keep `head` alive or copy it
//
// The bytes come from a phone and are treated as hostile: every read is checked against the buffer with 64-bit
// offsets, and anything malformed, truncated or out of range gives none. A preview that ends beyond the bytes
// given is not found.

#include <QByteArrayView>

#include <optional>

namespace tavelo::usb {

// The greatest entry count of an image file directory that is looked at; a larger one is taken as garbage.
inline constexpr int kMaxIfdEntries = 512;

// More than two bytes, starting with the start-of-image marker FF D8.
bool looksLikeJpeg(QByteArrayView bytes);

// The embedded thumbnail (tags 513 and 514 of the second image file directory), as a sub-range of `head`.
std::optional<QByteArrayView> extractExifThumbnail(QByteArrayView head);

} // namespace tavelo::usb
