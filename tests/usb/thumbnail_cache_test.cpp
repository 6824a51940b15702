// The thumbnail cache with a scripted head reader: which names cause a read, one read per key however many ask,
// results (none included) kept first in first out, and callers answered when the cache goes away mid-read.
#include "exif_photo.h"
#include "run_task.h"

#include "usb/application/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <QImage>
#include <QStringList>

#include <stdexcept>

namespace tavelo::usb {
namespace {

// Size and modification time are fixed by default because both are part of the cache key: two
// calls with the same name give entries with the same key.
AndroidFsEntry file(const QString& name, qint64 size = 1000, bool isDirectory = false, bool isSymlink = false)
{
    return AndroidFsEntry{QStringLiteral("/sdcard/DCIM/") + name, size, QDateTime::fromMSecsSinceEpoch(1700000000123),
        isDirectory, isSymlink};
}

// The preview differs from the photo in both size and colour, 16 by 12 red inside 64 by 48 blue.
QByteArray photoWithPreview()
{
    QImage preview(16, 12, QImage::Format_RGB32);
    preview.fill(Qt::red);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    return test::exifPhoto(test::jpegOf(photo), test::jpegOf(preview));
}

// A head reader that counts its reads by path and, while held, waits until released.
class Reader : public QObject {
    Q_OBJECT
public:
    QByteArray bytes = photoWithPreview();
    bool held = false;
    bool fails = false;
    // Filled before a read waits or throws, so held and failed reads count as well.
    QStringList reads;
    QList<qint64> sizes;

    // The returned function refers to this object, so the Reader must outlive every read. The
    // tests declare it before the cache, which makes it the last of the two to be destroyed.
    ThumbnailCache::HeadReader reader()
    {
        return [this](QString path, qint64 size) { return read(std::move(path), size); };
    }
    // Takes its arguments by value so that they live in the coroutine while it is suspended. A
    // QCoro task runs at once up to its first wait, so a read is recorded as soon as the cache
    // asks for it.
    QCoro::Task<QByteArray> read(QString path, qint64 size)
    {
        reads << path;
        sizes << size;
        if (held)
            co_await qCoro(this, &Reader::released);
        if (fails)
            throw std::runtime_error("the phone went away");
        co_return bytes;
    }
    void release()
    {
        // Cleared before the signal, so that a read started in response does not wait for a
        // release that has already happened.
        held = false;
        Q_EMIT released();
    }

Q_SIGNALS:
    void released();
};

// Asks and writes down the answer when it comes.
QCoro::Task<void> askInto(ThumbnailCache* cache, AndroidFsEntry entry, std::optional<QByteArray>* out, int* answered)
{
    *out = co_await cache->thumbnailFor(std::move(entry));
    // Counted after the result is stored, so a waiting test can rely on it. The counter also tells
    // an answer of none from no answer yet.
    ++*answered;
}

// Waits for the answer, so the reader must not be held, or nothing would release it.
std::optional<QByteArray> ask(ThumbnailCache& cache, const AndroidFsEntry& entry)
{
    return test::runTask(cache.thumbnailFor(entry));
}

// Only the last suffix counts, in any letter case, so photo.jpg.txt is refused and .jpg with
// nothing before the dot is accepted. A directory is refused whatever its name, while a symlink is
// read like a file.
TEST(ThumbnailCache, readsOnlyFilesNamedAsJpegs)
{
    const struct {
        AndroidFsEntry entry;
        bool read;
    } cases[] = {
        {file(QStringLiteral("x.jpg"), 4096, true), false},
        {file(QStringLiteral("photo.jpg.txt")), false},
        {file(QStringLiteral("jpg")), false},
        {file(QStringLiteral("image.")), false},
        {file(QStringLiteral("photo.png")), false},
        {file(QStringLiteral("PHOTO.JPG")), true},
        {file(QStringLiteral("a.JPE")), true},
        {file(QStringLiteral("b.jpeg")), true},
        {file(QStringLiteral(".jpg")), true},
        {file(QStringLiteral("link.jpg"), 10, false, true), true},
    };
    for (const auto& c : cases) {
        // A new reader and cache for each case keep the expected counts at 0 or 1.
        Reader reader;
        ThumbnailCache cache(reader.reader());
        EXPECT_EQ(ThumbnailCache::canCarryThumbnail(c.entry), c.read) << c.entry.path.toStdString();
        const auto result = ask(cache, c.entry);
        EXPECT_EQ(reader.reads.size(), c.read ? 1 : 0) << c.entry.path.toStdString();
        EXPECT_EQ(result.has_value(), c.read) << c.entry.path.toStdString();
        EXPECT_EQ(cache.size(), c.read ? 1 : 0) << "a name that is not read is not stored either";
    }
}

TEST(ThumbnailCache, readsTheHeadOnceAndKeepsThePreview)
{
    Reader reader;
    ThumbnailCache cache(reader.reader());
    const AndroidFsEntry photo = file(QStringLiteral("IMG_1.jpg"));
    EXPECT_EQ(ThumbnailCache::keyFor(photo), QStringLiteral("/sdcard/DCIM/IMG_1.jpg|1000|1700000000123"));

    const auto first = ask(cache, photo);
    ASSERT_TRUE(first);
    EXPECT_FALSE(QImage::fromData(*first).isNull());
    // The cache asks for a fixed 65536 bytes, even though this entry claims a size of only 1000.
    EXPECT_EQ(reader.sizes, QList<qint64>{65536});
    EXPECT_EQ(ask(cache, photo), first);
    EXPECT_EQ(reader.reads.size(), 1);

    AndroidFsEntry changed = photo;
    // The size is part of the key, which now ends in |2000|1700000000123, so the stored preview no
    // longer matches.
    changed.size = 2000;
    ask(cache, changed);
    EXPECT_EQ(reader.reads.size(), 2) << "a file that changed on the phone is read again";
}

// Both a head without a preview and a reader that throws must come back as none, without an
// exception reaching the caller. The second request must then be answered from the store instead
// of reading again.
TEST(ThumbnailCache, keepsNoneLikeAResult)
{
    for (const bool fails : {false, true}) {
        Reader reader;
        reader.bytes = QByteArray("\xFF\xD8\xFF\xE0 not a photo");
        reader.fails = fails;
        ThumbnailCache cache(reader.reader());
        EXPECT_FALSE(ask(cache, file(QStringLiteral("broken.jpg"))));
        EXPECT_FALSE(ask(cache, file(QStringLiteral("broken.jpg"))));
        EXPECT_EQ(reader.reads.size(), 1) << (fails ? "a failed read" : "a malformed head");
    }
}

TEST(ThumbnailCache, callersOfOneKeyShareOneRead)
{
    Reader reader;
    reader.held = true;
    ThumbnailCache cache(reader.reader());
    const AndroidFsEntry photo = file(QStringLiteral("IMG_2.jpg"));
    std::optional<QByteArray> a, b;
    int answered = 0;
    // Both calls run up to their first wait before the next line, so the second one asks while the
    // read of the first is still held.
    auto first = askInto(&cache, photo, &a, &answered);
    auto second = askInto(&cache, photo, &b, &answered);
    EXPECT_EQ(reader.reads.size(), 1);
    EXPECT_EQ(answered, 0);
    reader.release();
    ASSERT_TRUE(test::pumpUntil([&] { return answered == 2; }));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ask(cache, photo), a);
    EXPECT_EQ(reader.reads.size(), 1);
}

// Shows that age is counted from storing, not from last use. The cache is filled with 1 to 300,
// and 1 is asked for again just before it has to make room.
TEST(ThumbnailCache, dropsTheFirstStoredWhenFullEvenIfItWasJustAskedFor)
{
    Reader reader;
    ThumbnailCache cache(reader.reader());
    const auto nth = [](int i) { return file(QStringLiteral("IMG_%1.jpg").arg(i)); };
    for (int i = 1; i <= 300; ++i)
        ask(cache, nth(i));
    ASSERT_EQ(cache.size(), 300);
    ask(cache, nth(1)); // served from the cache; this does not make it younger
    EXPECT_EQ(reader.reads.size(), 300);

    ask(cache, nth(301));
    EXPECT_EQ(cache.size(), 300);
    // Storing 301 pushed out 1 and left 2 to 301, so this is answered without a read: 300 reads
    // for filling plus one for 301.
    ask(cache, nth(2));
    EXPECT_EQ(reader.reads.size(), 301) << "the second is still kept";
    // Checked last, because reading 1 again stores it and pushes out 2.
    ask(cache, nth(1));
    EXPECT_EQ(reader.reads.size(), 302) << "the first was dropped and is read again";
    EXPECT_EQ(reader.reads.last(), nth(1).path);
}

TEST(ThumbnailCache, answersItsCallersWhenDestroyedDuringARead)
{
    Reader reader;
    reader.held = true;
    auto cache = std::make_unique<ThumbnailCache>(reader.reader());
    int answered = 0;
    std::optional<QByteArray> result;
    auto caller = askInto(cache.get(), file(QStringLiteral("IMG_3.jpg")), &result, &answered);
    // The read is still suspended inside the reader here, so the answer has to arrive without a
    // living cache.
    cache.reset();
    reader.release();
    ASSERT_TRUE(test::pumpUntil([&] { return answered == 1; }));
    // The caller receives the preview that was read, not merely an empty answer.
    EXPECT_TRUE(result);
}

} // namespace
} // namespace tavelo::usb

#include "thumbnail_cache_test.moc"
