// The embedded-preview extractor on photos that exiftool wrote (the cut-out bytes must equal what exiftool cuts out),
// a table of byte edits on them for each way a head can be malformed, and a fixed-seed mutation run that the
// sanitizers watch for reads outside the buffer.
#include "exif_photo.h"

#include "usb/domain/exif_thumbnail.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <memory>
#include <random>

namespace tavelo::usb {
namespace {

// Checks extractExifThumbnail byte for byte against the previews that exiftool cut out of the same
// photos. SetUpTestSuite fills the shared static photos, or a skip reason, and SetUp looks at both
// before a test body runs. layoutOf walks an intact photo to the positions of its TIFF header,
// directories and entries; the table's edits and the mutation loop then write at those positions
// in a copy. kHead is the number of leading bytes that the tests keep when they pass a head and
// not a whole file.
constexpr qsizetype kHead = 65536;

// A file that cannot be opened reads as empty, the same as a file with no bytes; SetUp turns an
// empty expected preview into a failure.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The photos of make_exif_photos.sh, made once for the suite from JPEGs that Qt writes.
struct Photos {
    // iiThumb and mmThumb are the expected bytes for ii and mm; noIfd1 has no counterpart because
    // nothing is to be found in it.
    QByteArray ii, mm, noIfd1, iiThumb, mmThumb;
};

class ExifThumbnail : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QImage photo(480, 360, QImage::Format_RGB32);
        QPainter painter(&photo);
        // This QImage constructor leaves the pixels uninitialised, so the 40 by 30 tiles have to
        // cover all 480 by 360 of them. The modulo keeps the hue within 0 to 359 and the
        // brightness within 120 to 239.
        for (int y = 0; y < photo.height(); y += 12)
            for (int x = 0; x < photo.width(); x += 12)
                painter.fillRect(x, y, 12, 12, QColor::fromHsv((x + 2 * y) % 360, 200, 120 + (x * y) % 120));
        painter.end();
        QImage preview(160, 120, QImage::Format_RGB32);
        preview.fill(Qt::red);
        // A failed ASSERT leaves this function at once with _photos still empty, which is the
        // state that SetUp's checks catch.
        ASSERT_TRUE(photo.save(_dir->filePath(QStringLiteral("base.jpg")), "JPEG", 95));
        ASSERT_TRUE(preview.save(_dir->filePath(QStringLiteral("thumb.jpg")), "JPEG", 90));

        QProcess script;
        script.start(
            QStringLiteral("bash"), {QStringLiteral(TAVELO_USB_TEST_DIR "/make_exif_photos.sh"), _dir->path()});
        ASSERT_TRUE(script.waitForFinished(60'000));
        // Exit code 77 means a missing tool, not a failure. The reason is kept in _skip so that
        // SetUp can skip each test; the photos stay empty in that case.
        if (script.exitCode() == 77) {
            _skip = "exiftool is not installed (libimage-exiftool-perl)";
            return;
        }
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        // The values go into Photos by position, so this order must match the order of its fields.
        _photos = {readFile(_dir->filePath(QStringLiteral("ii.jpg"))),
            readFile(_dir->filePath(QStringLiteral("mm.jpg"))), readFile(_dir->filePath(QStringLiteral("no_ifd1.jpg"))),
            readFile(_dir->filePath(QStringLiteral("ii.thumb"))), readFile(_dir->filePath(QStringLiteral("mm.thumb")))};
    }
    static void TearDownTestSuite() { _dir.reset(); }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the two checks below do not fail a run in which no
        // photos were made.
        if (!_skip.empty())
            GTEST_SKIP() << _skip;
        ASSERT_FALSE(_photos.iiThumb.isEmpty());
        ASSERT_FALSE(_photos.mmThumb.isEmpty());
    }

    // Static, because gtest builds a new fixture object for each test while the photos are made
    // once. The tests edit copies and leave these as they are.
    static inline std::unique_ptr<QTemporaryDir> _dir;
    static inline std::string _skip;
    static inline Photos _photos;
};

// Where the fields of an exiftool photo are, for the edits.
struct Layout {
    bool bigEndian = false;
    qsizetype header = 0; // the TIFF header
    // Like the other positions here, an index into the whole file: the offset stored in the photo
    // counts from the TIFF header, and layoutOf adds the header's position.
    qsizetype ifd0 = 0;
    qsizetype ifd1 = 0;
    // Start of a 12-byte entry: the tag is at +0, the type at +2, the count at +4 and the value at
    // +8. It stays 0 when the tag is not in the second directory.
    qsizetype entry513 = 0;
    qsizetype entry514 = 0;
};

// Does no bounds check: the caller must make sure that two bytes exist at the position. The result
// is widened so that it can go straight into offset arithmetic.
quint32 read16(const QByteArray& b, qsizetype at, bool be)
{
    return be ? qFromBigEndian<quint16>(b.constData() + at) : qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 read32(const QByteArray& b, qsizetype at, bool be)
{
    return be ? qFromBigEndian<quint32>(b.constData() + at) : qFromLittleEndian<quint32>(b.constData() + at);
}
// The type of v decides how many bytes are written, here two. data() detaches a shared QByteArray,
// so an edit on a copy does not reach the suite's photo.
void put16(QByteArray& b, qsizetype at, quint16 v, bool be)
{
    be ? qToBigEndian(v, b.data() + at) : qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v, bool be)
{
    be ? qToBigEndian(v, b.data() + at) : qToLittleEndian(v, b.data() + at);
}

// Needs an intact photo with both directories. With a next-directory offset of 0, ifd1 would land
// on the TIFF header and its bytes would be read as an entry count; the tests call this on ii and
// mm only.
Layout layoutOf(const QByteArray& jpeg)
{
    Layout l;
    // The explicit size 6 keeps the two zero bytes, at which a plain C string would end. Adding 6
    // steps over the signature to the header.
    l.header = jpeg.indexOf(QByteArray("Exif\0\0", 6)) + 6;
    l.bigEndian = jpeg.at(l.header) == 'M';
    l.ifd0 = l.header + read32(jpeg, l.header + 4, l.bigEndian);
    const quint32 count0 = read16(jpeg, l.ifd0, l.bigEndian);
    // The offset of the next directory follows the 2-byte count and the 12-byte entries: with 3
    // entries it is at ifd0 + 38.
    l.ifd1 = l.header + read32(jpeg, l.ifd0 + 2 + 12 * count0, l.bigEndian);
    const quint32 count1 = read16(jpeg, l.ifd1, l.bigEndian);
    for (quint32 i = 0; i < count1; ++i) {
        const qsizetype entry = l.ifd1 + 2 + 12 * i;
        const quint32 tag = read16(jpeg, entry, l.bigEndian);
        if (tag == 513)
            l.entry513 = entry;
        else if (tag == 514)
            l.entry514 = entry;
    }
    return l;
}

// Writes an entry's value as a SHORT (in its first two bytes, as the byte order places it).
void makeShort(QByteArray& b, qsizetype entry, bool be)
{
    // Reads the value as four bytes before the type changes. A big-endian 5000 is stored as 00 00
    // 13 88 and ends up as 13 88 00 00.
    const quint32 value = read32(b, entry + 8, be);
    ASSERT_LT(value, 65536u);
    put16(b, entry + 2, 3, be);
    // Clears all four bytes first; without this the big-endian example would keep its old low half
    // and read 13 88 13 88.
    put32(b, entry + 8, 0, be);
    put16(b, entry + 8, quint16(value), be);
}

// The length field counts its own two bytes but not the marker, so a payload of 4 bytes is written
// with length 6. A payload above 65533 bytes would overflow the 16-bit field.
QByteArray segment(quint8 marker, const QByteArray& payload)
{
    QByteArray out("\xFF", 1);
    out.append(char(marker));
    char length[2];
    qToBigEndian(quint16(payload.size() + 2), length);
    return out + QByteArray(length, 2) + payload;
}

// Position 2 is just behind the FF D8 start marker. Everything after it moves, so positions from
// layoutOf no longer fit the result, while the offsets inside the TIFF data stay right because
// they count from its header.
void insertAfterStart(QByteArray& b, const QByteArray& bytes)
{
    b.insert(2, bytes);
}

// Compares addresses, not contents, so an equal copy stored elsewhere is not inside. A part may
// end exactly where the whole ends.
bool inside(QByteArrayView part, const QByteArray& whole)
{
    return part.data() >= whole.constData() && part.data() + part.size() <= whole.constData() + whole.size();
}

TEST_F(ExifThumbnail, cutsOutWhatExiftoolCutsOutAndGivesNoneForEachMalformedHead)
{
    using Edit = std::function<void(QByteArray&, const Layout&)>;
    enum Photo { ii, mm, noIfd1 };
    const struct {
        const char* what;
        Photo photo;
        Edit edit;
        bool found;
    } cases[] = {
        {"little-endian as written", ii, {}, true},
        {"big-endian as written", mm, {}, true},
        {"no second directory (exiftool, no preview)", noIfd1, {}, false},
        {"length as a SHORT, little-endian", ii,
            [](QByteArray& b, const Layout& l) { makeShort(b, l.entry514, false); }, true},
        {"length as a SHORT, big-endian", mm, [](QByteArray& b, const Layout& l) { makeShort(b, l.entry514, true); },
            true},
        {"offset as a SHORT, big-endian", mm, [](QByteArray& b, const Layout& l) { makeShort(b, l.entry513, true); },
            true},
        {"length of another type", ii, [](QByteArray& b, const Layout& l) { put16(b, l.entry514 + 2, 7, false); },
            false},
        {"offset tag missing", ii, [](QByteArray& b, const Layout& l) { put16(b, l.entry513, 999, false); }, false},
        {"an APP1 that is not Exif comes first", ii,
            [](QByteArray& b, const Layout&) {
                // The explicit length carries the zero in the middle of the text; the 34th byte is
                // the literal's own terminator.
                insertAfterStart(b, segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)));
            },
            true},
        {"an APP1 with Exif and no zero comes first", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, segment(0xE1, QByteArray("Exif!!II*\0", 10))); },
            true},
        {"restart markers before the segments", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, QByteArray("\xFF\xD0\xFF\xD7\xFF\xD9", 6)); }, true},
        {"start of scan before the Exif segment", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, segment(0xDA, QByteArray(4, '\0'))); }, false},
        {"a segment length below 2", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, QByteArray("\xFF\xE2\x00\x01", 4)); }, false},
        {"a fill byte before a marker", ii, [](QByteArray& b, const Layout&) { insertAfterStart(b, "\xFF"); }, false},
        {"a byte other than FF where a marker starts", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, QByteArray(1, '\0')); }, false},
        {"byte order MI", ii, [](QByteArray& b, const Layout& l) { b[l.header] = 'M'; }, false},
        {"magic 43", ii, [](QByteArray& b, const Layout& l) { put16(b, l.header + 2, 43, false); }, false},
        {"magic 43, big-endian", mm, [](QByteArray& b, const Layout& l) { put16(b, l.header + 2, 43, true); }, false},
        {"next directory 0", ii,
            [](QByteArray& b, const Layout& l) { put32(b, l.ifd0 + 2 + 12 * read16(b, l.ifd0, false), 0, false); },
            false},
        {"second directory with 512 entries that fit", ii,
            [](QByteArray& b, const Layout& l) { put16(b, l.ifd1, 512, false); }, true},
        {"second directory with 513 entries", ii, [](QByteArray& b, const Layout& l) { put16(b, l.ifd1, 513, false); },
            false},
        {"first directory with 513 entries", ii, [](QByteArray& b, const Layout& l) { put16(b, l.ifd0, 513, false); },
            false},
        {"first directory far beyond the bytes", ii,
            [](QByteArray& b, const Layout& l) { put32(b, l.header + 4, 0xFFFFFFFF, false); }, false},
        {"second directory far beyond the bytes", mm,
            [](QByteArray& b, const Layout& l) {
                // So close to the top of 32 bits that adding a start position of 16 or more in
                // 32-bit arithmetic would wrap round to a small index.
                put32(b, l.ifd0 + 2 + 12 * read16(b, l.ifd0, true), 0xFFFFFFF0, true);
            },
            false},
        {"length 0", ii, [](QByteArray& b, const Layout& l) { put32(b, l.entry514 + 8, 0, false); }, false},
        {"length beyond the bytes", ii,
            [](QByteArray& b, const Layout& l) { put32(b, l.entry514 + 8, 0xFFFFFFFF, false); }, false},
        {"offset beyond the bytes", mm,
            [](QByteArray& b, const Layout& l) { put32(b, l.entry513 + 8, 0xFFFFFFF0, true); }, false},
        {"cut inside the second directory", ii, [](QByteArray& b, const Layout& l) { b.truncate(l.ifd1 + 10); }, false},
        {"cut one byte before the preview ends", ii,
            [](QByteArray& b, const Layout& l) {
                // The preview ends at header + offset + length. With 30, 1000 and 5000 that is
                // 6030, and the cut keeps 6029 bytes, so only the last byte is missing.
                b.truncate(l.header + read32(b, l.entry513 + 8, false) + read32(b, l.entry514 + 8, false) - 1);
            },
            false},
        {"a preview that ends beyond the bytes read", ii,
            [](QByteArray& b, const Layout&) { insertAfterStart(b, segment(0xEF, QByteArray(65000, 'p'))); }, false},
        {"two bytes", ii, [](QByteArray& b, const Layout&) { b.truncate(2); }, false},
        {"no start-of-image marker", ii, [](QByteArray& b, const Layout&) { b[1] = char(0xD9); }, false},
        {"empty", ii, [](QByteArray& b, const Layout&) { b.clear(); }, false},
    };
    for (const auto& c : cases) {
        const QByteArray& source = c.photo == ii ? _photos.ii : c.photo == mm ? _photos.mm : _photos.noIfd1;
        QByteArray bytes = source;
        // An empty function means the photo is used as written. layoutOf then is not called, which
        // the photo without a second directory depends on. Positions come from the unedited
        // source.
        if (c.edit)
            c.edit(bytes, layoutOf(source));
        // Cut after the edit, so an inserted segment pushes the tail out of the head: the
        // 65000-byte payload takes 65004 bytes with marker and length, which leaves 530 bytes for
        // what followed the start marker. The thumbnail views this array, so the array must
        // outlive it.
        const QByteArray head = bytes.left(kHead);
        const auto thumbnail = extractExifThumbnail(head);
        ASSERT_EQ(thumbnail.has_value(), c.found) << c.what;
        if (thumbnail) {
            EXPECT_EQ(thumbnail->toByteArray(), c.photo == mm ? _photos.mmThumb : _photos.iiThumb) << c.what;
            EXPECT_TRUE(inside(*thumbnail, head)) << c.what << ": a view on the bytes given, no copy";
        }
    }
}

// Uses the same padding as the table's case of a preview that ends beyond the bytes read, and
// shows that the cut alone caused that refusal: the uncut bytes give the preview.
TEST_F(ExifThumbnail, aPreviewBeyondTheHeadIsFoundInTheWholeFile)
{
    QByteArray padded = _photos.ii;
    insertAfterStart(padded, segment(0xEF, QByteArray(65000, 'p')));
    EXPECT_FALSE(extractExifThumbnail(padded.left(kHead)));
    const auto whole = extractExifThumbnail(padded);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->toByteArray(), _photos.iiThumb);
}

// Checks the test helper against the extractor: exifPhoto puts a preview into the photo that has
// none, and in either byte order the same JPEG bytes must come back.
TEST_F(ExifThumbnail, ourTestPhotosCarryTheirPreviewAsExiftoolWouldPlaceIt)
{
    QImage preview(32, 24, QImage::Format_RGB32);
    preview.fill(Qt::red);
    const QByteArray jpeg = test::jpegOf(preview);
    for (const bool bigEndian : {false, true}) {
        const QByteArray photo = test::exifPhoto(_photos.noIfd1, jpeg, bigEndian);
        const auto thumbnail = extractExifThumbnail(photo);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->toByteArray(), jpeg);
    }
}

// The two-byte case has the right start and is still refused, so the length rule is tested apart
// from the marker rule.
TEST(ExifLooksLikeJpeg, needsMoreThanTwoBytesStartingFFD8)
{
    EXPECT_TRUE(looksLikeJpeg(QByteArrayView("\xFF\xD8\xFF", 3)));
    EXPECT_FALSE(looksLikeJpeg(QByteArrayView("\xFF\xD8", 2)));
    EXPECT_FALSE(looksLikeJpeg(QByteArrayView("\xFF\xD9\xFF", 3)));
    EXPECT_FALSE(looksLikeJpeg(QByteArrayView("\xD8\xFF\xFF", 3)));
}

// Truncations, flipped bytes and huge offsets and counts written over the structure, with a fixed seed: whatever
// comes out lies inside the bytes given, and the sanitizers see no read outside them.
TEST_F(ExifThumbnail, survivesMutatedHeads)
{
    // The engine's numbers are the same for a given seed everywhere, but the standard leaves the
    // algorithm of uniform_int_distribution open, so a failing round number can differ between
    // standard libraries.
    std::mt19937 random(43);
    // Both ends are included. The max keeps the range valid, since the distribution requires that
    // its lower bound is not above its upper one.
    const auto pick = [&](qsizetype from, qsizetype to) {
        return std::uniform_int_distribution<qsizetype>(from, std::max(from, to))(random);
    };
    // Values on both sides of the 512-entry limit and of the signed 32-bit limit. put16 keeps
    // their low half, so 0x80000000 becomes a count of 0 and 0xFFFFFFF0 becomes 0xFFF0.
    const quint32 bigValues[] = {0, 1, 2, 511, 512, 513, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const QByteArray& source = round % 2 ? _photos.mm : _photos.ii;
        const Layout layout = layoutOf(source);
        const qsizetype structureEnd = layout.entry514 + 12;
        // A copy that holds only what is read, so that ASan sees a read past its end.
        QByteArray bytes = source.left(kHead);
        switch (random() % 4) {
        case 0:
            bytes.truncate(pick(0, bytes.size()));
            break;
        case 1:
            for (int n = int(pick(1, 8)); n > 0; --n)
                bytes[pick(0, structureEnd)] = char(random());
            break;
        case 2:
            // Starts 10 bytes before the header to reach the segment's marker (2), its length (2)
            // and the Exif signature (6). The position need not match a field, so a write can
            // straddle two of them.
            put32(bytes, pick(layout.header - 10, structureEnd - 4), bigValues[random() % std::size(bigValues)],
                layout.bigEndian);
            break;
        default:
            put16(bytes, random() % 2 ? layout.ifd0 : layout.ifd1, quint16(bigValues[random() % std::size(bigValues)]),
                layout.bigEndian);
            break;
        }
        const QByteArray exact(bytes.constData(), bytes.size()); // no spare capacity behind the bytes
        if (const auto thumbnail = extractExifThumbnail(exact)) {
            ++found;
            ASSERT_TRUE(inside(*thumbnail, exact));
            ASSERT_GT(thumbnail->size(), 0);
        }
    }
    // Without this the loop would also pass if the extractor refused every input, and the checks
    // on the view would never run.
    EXPECT_GT(found, 0) << "some mutations leave the preview readable";
}

} // namespace
} // namespace tavelo::usb
