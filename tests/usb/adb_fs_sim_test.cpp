// The ADB client and AdbFs through the whole stack: the App's bridge, the native core (linked into this binary),
// a TCP link and our device simulator, whose shell runs the commands with /bin/sh. The simulated phone sees this
// machine's file system; its storage root is a fresh temporary folder.
#include "adb_device_simulator.h"
#include "exif_photo.h"
#include "linked_core.h"
#include "run_task.h"
#include "simulated_phone.h"

#include "bridge/native_byte_stream.h"
#include "usb/application/thumbnail_cache.h"
#include "usb/platform/adb_fs.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer runtime's own count
#else
#include <malloc.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;
namespace ta = tavelo::adb;

class LinkedCore : public ::testing::Environment {
public:
    void SetUp() override { tavelo::test::wireLinkedCore(); }
};
const auto* const kCore = ::testing::AddGlobalTestEnvironment(new LinkedCore);

// What a read delivered.
struct ReadOutcome {
    QByteArray bytes;
    std::optional<QString> failure;
    bool closed = false;
};

ReadOutcome readAll(std::unique_ptr<ByteChunkStream> stream)
{
    ReadOutcome out;
    QEventLoop loop;
    ByteChunkStream* s = stream.get();
    QObject::connect(s, &ByteChunkStream::readyRead, [&out, s] {
        while (s->hasChunk())
            out.bytes += s->takeChunk();
    });
    QObject::connect(stream.get(), &ByteChunkStream::failed, [&](const QString& e) { out.failure = e; });
    QObject::connect(stream.get(), &ByteChunkStream::closed, [&] {
        out.closed = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // guard against a hang only
    loop.exec();
    return out;
}

// The heap bytes the process holds: the sanitizer's count under AddressSanitizer (whose quarantine and shadow
// memory make the resident size say little about what is held), else malloc's.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<qint64>(m.uordblks + m.hblkhd);
#endif
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// A source whose bytes stop with an error part-way.
class BrokenSource : public ByteChunkSource {
public:
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (_sent)
            throw std::runtime_error("the client went away");
        _sent = true;
        co_return QByteArray("partial");
    }

private:
    bool _sent = false;
};

class AdbFsOnPhone : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(_root));
        ta::test::AdbDeviceSimulator::Options options;
        options.storage = "/";
        _sim = std::make_unique<ta::test::AdbDeviceSimulator>(options);
        ta::test::useSimulatorAsPhone(_sim->port());
    }
    void TearDown() override { ta::test::removeSimulatedPhone(); }

    QString at(const QString& relative) const { return _root + QLatin1Char('/') + relative; }
    void plant(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray contentOf(const QString& relative) const
    {
        QFile f(at(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList names(const QString& folder)
    {
        QStringList out;
        for (const auto& e : runTask(_fs.list(folder)))
            out << e.name();
        return out;
    }

    QTemporaryDir _base, _keys;
    const QString _root = _base.path() + QStringLiteral("/sdcard");
    std::unique_ptr<ta::test::AdbDeviceSimulator> _sim;
    AdbClient _client{_keys.path()};
    AdbFs _fs{_client, QStringLiteral("sim"), _root};
};

TEST_F(AdbFsOnPhone, ClientPollsShellsPushesAndPulls)
{
    const AdbDeviceList poll = runTask(_client.devices());
    EXPECT_EQ(poll.ready, QStringList{"sim"});
    EXPECT_EQ(runTask(_client.availability("sim")), AdbAvailability::ready);
    EXPECT_EQ(runTask(_client.availability("other")), AdbAvailability::deviceNotFound);

    EXPECT_EQ(runTask(_client.shell("sim", "printf out; printf err >&2; exit 3")), (AdbResult{3, "out", "err"}));
    const AdbResult unreachable = runTask(_client.shell("gone", "true"));
    EXPECT_EQ(unreachable.exitCode, -1);
    EXPECT_FALSE(unreachable.stderr_.isEmpty());

    const AdbResult push = runTask(_client.pushFile("sim", _base.filePath("no-such-file"), at("x")));
    EXPECT_EQ(push.exitCode, -1);
    EXPECT_FALSE(push.stderr_.isEmpty());

    // A pull that cannot even start ends with a failure, never as an empty complete file.
    const ReadOutcome missing = readAll(_fs.read(at("missing.bin")));
    EXPECT_TRUE(missing.closed);
    EXPECT_TRUE(missing.failure);

    // After every connection is closed the next call connects again.
    runTask(_client.shutdown());
    EXPECT_EQ(runTask(_client.shell("sim", "echo again")).stdout_, QStringLiteral("again\n"));
}

TEST_F(AdbFsOnPhone, EveryOperation)
{
    ASSERT_TRUE(runTask(_fs.makeDirectory(at("DCIM/Camera"))));
    ASSERT_TRUE(runTask(_fs.write(at("DCIM/Camera/a.jpg"), std::make_unique<MemoryByteSource>("hello photo"))));
    plant("Notes.txt", "n");
    plant("music/b.mp3", QByteArray(3 << 20, 'm'));

    EXPECT_EQ(names(_root), (QStringList{"DCIM", "music", "Notes.txt"}));
    const auto stat = runTask(_fs.stat(at("DCIM/Camera/a.jpg")));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->size, 11);
    EXPECT_FALSE(stat->isDirectory);
    EXPECT_EQ(stat->modified,
        QFileInfo(at("DCIM/Camera/a.jpg"))
            .lastModified()
            .addMSecs(-QFileInfo(at("DCIM/Camera/a.jpg")).lastModified().time().msec()));
    EXPECT_TRUE(runTask(_fs.stat(at("DCIM")))->isDirectory);
    EXPECT_FALSE(runTask(_fs.stat(at("nothing"))));
    EXPECT_TRUE(runTask(_fs.list(at("nothing"))).isEmpty());

    EXPECT_EQ(runTask(_fs.readHead(at("DCIM/Camera/a.jpg"), 5)), QByteArray("hello"));
    EXPECT_TRUE(runTask(_fs.readHead(at("nothing"))).isEmpty());
    const ReadOutcome whole = readAll(_fs.read(at("music/b.mp3")));
    EXPECT_FALSE(whole.failure);
    EXPECT_EQ(whole.bytes, QByteArray(3 << 20, 'm'));

    EXPECT_TRUE(runTask(_fs.copy(at("DCIM"), at("Backup"))));
    EXPECT_EQ(contentOf("Backup/Camera/a.jpg"), QByteArray("hello photo"));
    EXPECT_TRUE(runTask(_fs.move(at("Notes.txt"), at("Backup/Notes.txt"))));
    EXPECT_EQ(contentOf("Backup/Notes.txt"), QByteArray("n"));
    EXPECT_FALSE(QFileInfo::exists(at("Notes.txt")));
    EXPECT_FALSE(runTask(_fs.move(at("Notes.txt"), at("again.txt"))));

    EXPECT_FALSE(runTask(_fs.remove(at("Backup"), false))); // a folder needs recursive
    EXPECT_TRUE(runTask(_fs.remove(at("Backup/Notes.txt"), false)));
    EXPECT_TRUE(runTask(_fs.remove(at("Backup"), true)));
    EXPECT_EQ(names(_root), (QStringList{"DCIM", "music"}));
}

TEST_F(AdbFsOnPhone, HostileNamesReachThePhoneAsTheyAre)
{
    const QStringList hostile = {"it's", "two  spaces ", "$HOME and ${PATH}", "`echo x` and $(echo y)", "-rf", "--help",
        "\"dq\" 'sq'", "a;b&c|d>e<f", "star*?[x]", "\\x\\"};
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString dir = at(name);
        ASSERT_TRUE(runTask(_fs.makeDirectory(dir)));
        EXPECT_TRUE(QFileInfo(dir).isDir());
        ASSERT_TRUE(runTask(_fs.write(dir + QLatin1Char('/') + name, std::make_unique<MemoryByteSource>("x"))));
        EXPECT_EQ(contentOf(name + QLatin1Char('/') + name), QByteArray("x"));

        const auto listed = runTask(_fs.list(dir));
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed.first().name(), name);
        EXPECT_EQ(runTask(_fs.stat(dir + QLatin1Char('/') + name))->size, 1);

        EXPECT_TRUE(runTask(_fs.copy(dir, dir + QStringLiteral(" copy"))));
        EXPECT_TRUE(runTask(_fs.move(dir, dir + QStringLiteral(" moved"))));
        EXPECT_TRUE(runTask(_fs.remove(dir + QStringLiteral(" moved"), true)));
        EXPECT_TRUE(runTask(_fs.remove(dir + QStringLiteral(" copy"), true)));
        EXPECT_EQ(QDir(_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{".tavelo-staging"});
        EXPECT_TRUE(QDir(_fs.stagingFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST_F(AdbFsOnPhone, NamesWithALineFeedCannotForgeEntries)
{
    plant("ok.txt", "1");
    plant(QStringLiteral("evil|5|5|directory\nx"), "2");
    plant(QStringLiteral("a|b.txt"), "3");
    EXPECT_EQ(names(_root), (QStringList{"a|b.txt", "ok.txt"}));
}

// Hidden files in a folder of the simulated phone (staging files among them).
QStringList hiddenIn(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

TEST_F(AdbFsOnPhone, UploadsAreStagedAndPartialsSwept)
{
    plant("DCIM/photo.jpg", "old");
    plant("DCIM/photo.jpg.tavelo-part", "a user's own file");
    plant("DCIM/.0123456789ab.tavelo-part", "hidden, in a folder never staged into");
    plant(".tavelo-staging/.0123456789ab.tavelo-part", "left by an interrupted upload");
    plant("deep/er/.0123456789ab.tavelo-part", "in a folder never written to");
    // Listings hide staging names, and the staging folder.
    EXPECT_EQ(names(at("DCIM")), QStringList{"photo.jpg"});
    EXPECT_EQ(names(_root), (QStringList{"DCIM", "deep"}));

    // A source that fails part-way changes nothing on the phone and leaves no staging file.
    EXPECT_FALSE(runTask(_fs.write(at("DCIM/photo.jpg"), std::make_unique<BrokenSource>())));
    EXPECT_EQ(contentOf("DCIM/photo.jpg"), QByteArray("old"));

    // A complete upload replaces the file and leaves no staging file behind.
    EXPECT_TRUE(runTask(_fs.write(at("DCIM/photo.jpg"), std::make_unique<MemoryByteSource>("new"))));
    EXPECT_EQ(contentOf("DCIM/photo.jpg"), QByteArray("new"));
    EXPECT_EQ(hiddenIn(_fs.stagingFolder()), QStringList{".0123456789ab.tavelo-part"});

    // A push that fails leaves the target alone; an upload onto a folder is refused and leaves nothing inside.
    EXPECT_FALSE(runTask(_fs.writeFile(at("DCIM/photo.jpg"), _base.filePath("no-such-file"))));
    EXPECT_EQ(contentOf("DCIM/photo.jpg"), QByteArray("new"));
    EXPECT_FALSE(runTask(_fs.write(at("DCIM"), std::make_unique<MemoryByteSource>("x"))));
    EXPECT_TRUE(QFileInfo(at("DCIM")).isDir());
    EXPECT_EQ(QDir(at("DCIM")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        (QStringList{".0123456789ab.tavelo-part", "photo.jpg", "photo.jpg.tavelo-part"}));

    // The next file system of this phone sweeps our staging names in the folders uploads went to, and nothing else:
    // neither a user's file with the suffix nor a folder never staged into.
    AdbFs next(_client, QStringLiteral("sim"), _root);
    EXPECT_EQ(runTask(next.sweepPartials()), 1);
    EXPECT_EQ(hiddenIn(_fs.stagingFolder()), QStringList{});
    EXPECT_EQ(contentOf("DCIM/photo.jpg.tavelo-part"), QByteArray("a user's own file"));
    EXPECT_TRUE(QFileInfo::exists(at("DCIM/.0123456789ab.tavelo-part")));
    EXPECT_TRUE(QFileInfo::exists(at("deep/er/.0123456789ab.tavelo-part")));
    EXPECT_EQ(runTask(next.sweepPartials()), 0);
}

// Every staging file under `folder`, at any depth.
QStringList stagedUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".tavelo-part")))
            found << path;
    }
    return found;
}

// An upload staged while its folder is copied and moved away: neither takes the staged bytes along, the upload lands
// where it was sent (its folder made again), and an upload dropped undecided leaves nothing either.
TEST_F(AdbFsOnPhone, AFolderCopiedOrMovedDuringAnUploadTakesNoStagedBytes)
{
    plant("a/old.txt", "old");
    std::unique_ptr<StagedUpload> staged
        = runTask(_fs.stage(at("a/new.bin"), std::make_unique<MemoryByteSource>("uploaded")));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(runTask(_fs.copy(at("a"), at("b"))));
    EXPECT_TRUE(runTask(_fs.move(at("a"), at("c"))));
    EXPECT_EQ(stagedUnder(at("b")) + stagedUnder(at("c")), QStringList{});
    EXPECT_TRUE(runTask(staged->commit()));
    EXPECT_EQ(contentOf("a/new.bin"), QByteArray("uploaded"));
    EXPECT_EQ(contentOf("c/old.txt"), QByteArray("old"));
    EXPECT_EQ(stagedUnder(_root), QStringList{});

    staged = runTask(_fs.stage(at("a/dropped.bin"), std::make_unique<MemoryByteSource>("dropped")));
    ASSERT_TRUE(staged);
    staged.reset();
    EXPECT_TRUE(tavelo::test::pumpUntil([&] { return stagedUnder(_root).isEmpty(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(at("a/dropped.bin")));
}

// A source that hands out its bytes in blocks and can hold back until the test lets it go on.
class BlockSource : public ByteChunkSource {
public:
    BlockSource(QByteArray block, qint64 blocks)
        : _block(std::move(block))
        , _left(blocks)
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (onBlock)
            onBlock(_left);
        if (_left == 0)
            co_return std::nullopt;
        --_left;
        QByteArray block = _block; // a copy: g++ 12 moves a member named in co_return
        co_return block;
    }
    std::function<void(qint64 left)> onBlock;

private:
    QByteArray _block;
    qint64 _left;
};

// Uploads of one path running together each stage under a name of their own: every one completes and the file is
// always one whole upload.
TEST_F(AdbFsOnPhone, UploadsOfOnePathAtOnceKeepEveryByte)
{
    constexpr int kUploads = 6;
    std::vector<QCoro::Task<bool>> writes;
    QList<QByteArray> bodies;
    for (int i = 0; i < kUploads; ++i) {
        bodies.append(QByteArray(200 * 1024 + i, char('a' + i)));
        writes.push_back(_fs.write(at("race.bin"), std::make_unique<BlockSource>(bodies.last(), 1)));
    }
    for (auto& write : writes)
        EXPECT_TRUE(runTask(std::move(write)));
    EXPECT_TRUE(bodies.contains(contentOf("race.bin")));
    EXPECT_EQ(hiddenIn(_root), QStringList{});
}

// A large upload goes to the phone as it arrives: neither the heap nor the temporary folder holds it.
TEST_F(AdbFsOnPhone, AnUploadStreamsWithoutStaging)
{
    constexpr qint64 kBlock = 1 << 20;
    constexpr qint64 kBlocks = 96;
    constexpr qint64 kLimit = 32 << 20;
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    QByteArray block(kBlock, '\0');
    for (qint64 i = 0; i < kBlock; ++i)
        block[i] = static_cast<char>(i * 13 + i / 509);
    ASSERT_EQ(runTask(_client.shell("sim", "true")).exitCode, 0); // connected before the baseline

    const qint64 heapBefore = heapInUse();
    qint64 heapPeak = heapBefore, stagedPeak = 0;
    auto source = std::make_unique<BlockSource>(block, kBlocks);
    source->onBlock = [&](qint64) {
        heapPeak = std::max(heapPeak, heapInUse());
        qint64 staged = 0;
        QDirIterator files(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            staged += QFileInfo(files.next()).size();
        stagedPeak = std::max(stagedPeak, staged);
    };
    EXPECT_TRUE(runTask(_fs.write(at("big.bin"), std::move(source))));
    qputenv("TMPDIR", oldTemp);
    EXPECT_EQ(QFileInfo(at("big.bin")).size(), kBlock * kBlocks);
    QFile written(at("big.bin"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(kBlock), block);
    EXPECT_TRUE(written.seek(kBlock * (kBlocks - 1)));
    EXPECT_EQ(written.read(kBlock), block);
    EXPECT_EQ(stagedPeak, 0);
    EXPECT_LT(heapPeak - heapBefore, kLimit);
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// A name as long as the phone's file system allows (255 bytes) uploads; the staging name does not take from it.
TEST_F(AdbFsOnPhone, NamesUpToTheLimitUpload)
{
    const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    EXPECT_TRUE(runTask(_fs.write(at(longest), std::make_unique<MemoryByteSource>("long"))));
    EXPECT_EQ(contentOf(longest), QByteArray("long"));
    const QString multiByte = QString(127, QChar(0x00E9)) + QStringLiteral("x"); // 255 bytes in UTF-8
    EXPECT_TRUE(runTask(_fs.write(at(multiByte), std::make_unique<MemoryByteSource>("accents"))));
    EXPECT_EQ(contentOf(multiByte), QByteArray("accents"));
    EXPECT_FALSE(runTask(_fs.write(at(longest + QStringLiteral("x")), std::make_unique<MemoryByteSource>("x"))));
    EXPECT_EQ(hiddenIn(_root), QStringList{});
}

TEST_F(AdbFsOnPhone, TheRootSurvivesDeleteAndMove)
{
    plant("DCIM/keep.jpg", "k");
    for (const QString& root : {_root, _root + "/", _root + "/DCIM/..", _root + "/."}) {
        EXPECT_FALSE(runTask(_fs.remove(root, true))) << root.toStdString();
        EXPECT_FALSE(runTask(_fs.move(root, _base.filePath("elsewhere")))) << root.toStdString();
    }
    EXPECT_EQ(contentOf("DCIM/keep.jpg"), QByteArray("k"));
    EXPECT_FALSE(QFileInfo::exists(_base.filePath("elsewhere")));
}

TEST_F(AdbFsOnPhone, AConsumerMayDeleteTheStreamInItsFailedSlot)
{
    ByteChunkStream* stream = _fs.read(at("missing.bin")).release();
    QPointer<ByteChunkStream> alive(stream);
    QEventLoop loop;
    bool closedSeen = false;
    QObject::connect(stream, &ByteChunkStream::failed, [&, stream] {
        delete stream;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    QObject::connect(stream, &ByteChunkStream::closed, [&] { closedSeen = true; });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit); // guard against a hang only
    loop.exec();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(closedSeen);
    // The connection is still good for the next call.
    EXPECT_EQ(runTask(_client.shell("sim", "echo next")).stdout_, QStringLiteral("next\n"));
}

// A consumer far slower than the phone: it takes one step of data only while the native side waits for room, so
// without a budget the whole file would pile up before its first step. Memory stays flat, and every byte arrives.
TEST_F(AdbFsOnPhone, ASlowReaderKeepsMemoryFlat)
{
    constexpr qint64 kFileSize = 256 << 20; // the benchmark pulls 1 GiB at 16 MB/s
    constexpr qint64 kStep = 1 << 20;
    constexpr qint64 kLimit = 32 << 20;
    // Mostly a hole (no disk, quick to read), with data at both ends.
    {
        ASSERT_TRUE(QDir().mkpath(_root));
        QFile f(at("big.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray marks(kStep, '\0');
        for (qint64 i = 0; i < marks.size(); ++i)
            marks[i] = static_cast<char>(i * 7 + i / 251);
        f.write(marks);
        ASSERT_TRUE(f.resize(kFileSize - kStep));
        ASSERT_TRUE(f.seek(kFileSize - kStep));
        f.write(marks);
    }
    const auto digestOf = [](const std::function<void(EVP_MD_CTX*)>& feed) {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
        feed(ctx.get());
        unsigned char md[32];
        EVP_DigestFinal_ex(ctx.get(), md, nullptr);
        return QByteArray(reinterpret_cast<char*>(md), 32);
    };
    const QByteArray expected = digestOf([&](EVP_MD_CTX* ctx) {
        QFile f(at("big.bin"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            const QByteArray block = f.read(4 << 20);
            EVP_DigestUpdate(ctx, block.constData(), static_cast<std::size_t>(block.size()));
        }
    });
    ASSERT_EQ(runTask(_client.shell("sim", "true")).exitCode, 0); // connected before the baseline

    const qint64 heapBefore = heapInUse();
    const qint64 residentBefore = residentBytes();
    qint64 heapPeak = heapBefore, residentPeak = residentBefore;
    std::unique_ptr<ByteChunkStream> stream = _fs.read(at("big.bin"));
    auto* pull = stream->findChild<bridge::NativeByteStream*>();
    ASSERT_TRUE(pull);
    qint64 received = 0;
    const QByteArray got = digestOf([&](EVP_MD_CTX* ctx) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        while (!stream->isClosed() && std::chrono::steady_clock::now() < guard) {
            // A step: once the native side waits for room, or everything left has arrived, or the end came.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool allHere = received + stream->bytesAvailable() == kFileSize;
            if (!pull->isProducerWaiting() && !allHere && !pull->isClosed())
                continue;
            heapPeak = std::max(heapPeak, heapInUse());
            residentPeak = std::max(residentPeak, residentBytes());
            for (qint64 taken = 0; taken < kStep && stream->hasChunk();) {
                const QByteArray chunk = stream->takeChunk();
                EVP_DigestUpdate(ctx, chunk.constData(), static_cast<std::size_t>(chunk.size()));
                taken += chunk.size();
                received += chunk.size();
            }
        }
    });
    EXPECT_TRUE(stream->isClosed());
    EXPECT_FALSE(stream->error());
    EXPECT_EQ(received, kFileSize);
    EXPECT_EQ(got, expected);
    const qint64 heapGrowth = heapPeak - heapBefore, residentGrowth = residentPeak - residentBefore;
    RecordProperty("heap_growth_mib", static_cast<int>(heapGrowth >> 20));
    RecordProperty("resident_growth_mib", static_cast<int>(residentGrowth >> 20));
    EXPECT_LT(heapGrowth, kLimit);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(residentGrowth, kLimit);
#endif
}

} // namespace
} // namespace tavelo::usb

namespace tavelo::usb {
namespace {

// Photos larger than the head read, in a folder listed from the simulated phone: each shows its embedded preview
// from one head read, asked for again it costs no read, and a picture without a preview gives none.
TEST_F(AdbFsOnPhone, PhotosShowTheirPreviewsFromOneHeadReadEach)
{
    QImage photo(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x * y) % 256));
    QImage preview(160, 120, QImage::Format_RGB32);
    preview.fill(Qt::red);
    const QByteArray previewJpeg = test::jpegOf(preview);
    const QByteArray withPreview = test::exifPhoto(test::jpegOf(photo, 95), previewJpeg);
    ASSERT_GT(withPreview.size(), ThumbnailCache::kHeadBytes * 2);
    plant("DCIM/Camera/IMG_1.jpg", withPreview);
    plant("DCIM/Camera/IMG_2.JPG", test::exifPhoto(test::jpegOf(photo, 80), previewJpeg, true));
    plant("DCIM/Camera/plain.jpg", test::jpegOf(photo, 80));

    int reads = 0;
    ThumbnailCache cache([this, &reads](QString path, qint64 bytes) {
        ++reads;
        return _fs.readHead(std::move(path), bytes);
    });
    const QList<AndroidFsEntry> entries = runTask(_fs.list(at("DCIM/Camera")));
    ASSERT_EQ(entries.size(), 3);
    for (const AndroidFsEntry& entry : entries) {
        const auto thumbnail = runTask(cache.thumbnailFor(entry));
        if (entry.name() == QStringLiteral("plain.jpg")) {
            EXPECT_FALSE(thumbnail);
            continue;
        }
        ASSERT_TRUE(thumbnail) << entry.path.toStdString();
        EXPECT_EQ(*thumbnail, previewJpeg) << entry.path.toStdString();
    }
    EXPECT_EQ(reads, 3);
    for (const AndroidFsEntry& entry : entries)
        runTask(cache.thumbnailFor(entry));
    EXPECT_EQ(reads, 3);
}

} // namespace
} // namespace tavelo::usb
