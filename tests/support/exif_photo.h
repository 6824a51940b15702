#pragma once

// Photos as phones write them, for tests: a JPEG with an Exif block whose second image file directory holds a small
// JPEG preview (tags 513 and 514).
//
//   const QByteArray photo = tavelo::test::exifPhoto(jpegOf(blueImage), jpegOf(redPreview));

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace tavelo::test {

inline QByteArray jpegOf(const QImage& image, int quality = 90)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

// `photo` (a whole JPEG) with an Exif block after its start marker; `preview` must stay under 64 KiB.
inline QByteArray exifPhoto(const QByteArray& photo, const QByteArray& preview, bool bigEndian = false)
{
    QByteArray tiff;
    const auto u16 = [&](quint16 v) {
        char b[2];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    const auto u32 = [&](quint32 v) {
        char b[4];
        bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        u32(value);
    };
    tiff.append(bigEndian ? "MM" : "II", 2);
    u16(42);
    u32(8); // IFD0 right after the header
    u16(1); // IFD0: the camera's make, four characters inline
    u16(0x010F);
    u16(2);
    u32(4);
    tiff.append("Tvl", 4);
    u32(26); // IFD1
    u16(2); // IFD1: where the preview is and how long
    entry(513, 4, 56);
    entry(514, 4, quint32(preview.size()));
    u32(0);
    tiff.append(preview);

    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    char length[2];
    qToBigEndian(quint16(payload.size() + 2), length);
    return photo.left(2) + QByteArray("\xFF\xE1", 2) + QByteArray(length, 2) + payload + photo.mid(2);
}

} // namespace tavelo::test
