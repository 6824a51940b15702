/*
 * Checks how a file's SHA-256 digest is computed, both in process and through a native hasher, and
 * how progress is reported block by block. The real files are written to a temporary folder, while
 * FakeNative takes the part of the native core and hashes its own byte array, so a digest shows
 * which of the two paths ran. Switches on the fake make a read fail or the opening be refused.
 */
#include "qt_printers.h"
#include "run_task.h"
#include "services/records/errors.h"
#include "services/transfers/file_hashing.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace tavelo::lan;
using tavelo::test::runTask;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// A native hasher over a byte array: gives blocks of at most `maxBytes`, optionally fails on a read.
class FakeNative final : public NativeFileHasherFactory {
public:
    QByteArray content;
    // Zero-based number of the read that throws; reads count from 0, so -1 never matches.
    int failOnRead = -1;
    bool refuseOpen = false;
    int open_ = 0;
    int released = 0;

    class Hasher final : public NativeFileHasher {
    public:
        explicit Hasher(FakeNative& owner)
            : _o(owner)
        {
        }
        ~Hasher() override { ++_o.released; }
        QCoro::Task<qint64> read(qint64 maxBytes) override
        {
            if (_reads++ == _o.failOnRead)
                throw TransferException("read error (os error 5)");
            // At the end of the content n is 0, which is how a caller learns that nothing is left.
            const qint64 n = std::min<qint64>(maxBytes, _o.content.size() - _pos);
            _pos += n;
            co_return n;
        }
        QString finish() override
        {
            // Hashes the whole content however much was read, so the digest alone does not prove
            // that the blocks were all taken; the sum of the increments does.
            return QString::fromLatin1(QCryptographicHash::hash(_o.content, QCryptographicHash::Sha256).toHex());
        }

    private:
        FakeNative& _o;
        qint64 _pos = 0;
        int _reads = 0;
    };

    std::unique_ptr<NativeFileHasher> open(const QString&) override
    {
        if (refuseOpen)
            throw StateError("native core not loaded");
        ++open_;
        return std::make_unique<Hasher>(*this);
    }
};

} // namespace

TEST(FileHashing, InProcessDigestAndBlockProgress)
{
    QTemporaryDir dir;
    // The odd 17 bytes keep the size off a block boundary: two full blocks are reported, then the
    // shorter rest.
    const QByteArray data = QByteArray(40 * 1024 * 1024 + 17, 'a');
    const QString path = writeFile(dir, "big", data);
    QList<qint64> increments;
    const QString digest = runTask(ProtocolSecurity::hashFile(path, [&](qint64 n) { increments << n; }));
    EXPECT_EQ(digest, QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(increments,
        (QList<qint64>{ProtocolSecurity::kHashBlockBytes, ProtocolSecurity::kHashBlockBytes,
            data.size() - 2 * ProtocolSecurity::kHashBlockBytes}));

    increments.clear();
    // The SHA-256 digest of empty input; a file without bytes must give it without a single
    // progress call.
    EXPECT_EQ(runTask(ProtocolSecurity::hashFile(writeFile(dir, "empty", {}), [&](qint64 n) { increments << n; })),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(increments.isEmpty());

    EXPECT_THROW(runTask(ProtocolSecurity::hashFile(dir.filePath("missing"), {})), TransferException);
    EXPECT_THROW(runTask(ProtocolSecurity::hashFile(dir.path(), {})), TransferException); // a folder
}

TEST(FileHashing, NativeHasherWhenItOpensTheFile)
{
    QTemporaryDir dir;
    FakeNative native;
    native.content = QByteArray(40 * 1024 * 1024, 'n');
    // The file on disk differs from the native content, so the digest tells which one was hashed.
    const QString path = writeFile(dir, "f", "other content");
    qint64 total = 0;
    const QString digest = runTask(ProtocolSecurity::hashFile(
        path,
        [&](qint64 n) {
            EXPECT_LE(n, ProtocolSecurity::kHashBlockBytes);
            total += n;
        },
        &native));
    EXPECT_EQ(digest, QCryptographicHash::hash(native.content, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(total, native.content.size());
    EXPECT_EQ(native.released, 1);

    // A failing read fails the hash (no second attempt in process) and still releases the handle.
    native.failOnRead = 1;
    // Read 1 is the second one, so the hasher fails after it has already given a block.
    EXPECT_THROW(runTask(ProtocolSecurity::hashFile(path, {}, &native)), TransferException);
    EXPECT_EQ(native.released, 2);

    // Native core unavailable: the in-process path hashes the real file.
    native.refuseOpen = true;
    EXPECT_EQ(runTask(ProtocolSecurity::hashFile(path, {}, &native)),
        QCryptographicHash::hash("other content", QCryptographicHash::Sha256).toHex());
}
