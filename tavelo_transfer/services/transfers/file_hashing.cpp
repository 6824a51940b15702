#include "file_hashing.h"

#include "platform/openssl_util.h"
#include "platform/result.h"
#include "services/records/errors.h"

#include <openssl/evp.h>

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <fcntl.h>

namespace tavelo::lan::ProtocolSecurity {

namespace {

using MdCtx = OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// One in-process hash: the file, the digest state and two block buffers, so that the next block is read while
// this one is hashed. One job reads the file and one hashes at a time; each buffer is used by one of them.
struct InProcessHash {
    QFile file;
    MdCtx ctx{EVP_MD_CTX_new()};
    QByteArray buffers[2];
};

// Reads the next block into buffer `i`; gives its size (0 at the end) or an error text.
Result<qint64> readBlock(InProcessHash& h, int i)
{
    const qint64 n = h.file.read(h.buffers[i].data(), h.buffers[i].size());
    if (n < 0)
        return Result<qint64>::fail(h.file.errorString().toStdString());
    return Result<qint64>::ok(n);
}

bool hashBlock(InProcessHash& h, int i, qint64 n)
{
    return EVP_DigestUpdate(h.ctx.get(), h.buffers[i].constData(), size_t(n)) == 1;
}

QCoro::Task<QString> hashInProcess(QString path, std::function<void(qint64)> progress)
{
    auto h = std::make_shared<InProcessHash>();
    h->file.setFileName(path);
    if (!h->file.open(QIODevice::ReadOnly))
        throw TransferException(QStringLiteral("cannot open %1: %2").arg(path, h->file.errorString()));
    if (!h->ctx || EVP_DigestInit_ex(h->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw TransferException(QString::fromStdString("SHA-256 failed: " + opensslErrorText()));
    for (QByteArray& buffer : h->buffers)
        buffer.resize(kHashBlockBytes);
    if (h->file.handle() >= 0)
        ::posix_fadvise(h->file.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);

    // Named jobs, not temporaries inside the co_await (g++ 12 destroys such lambdas twice).
    auto readFirst = [h] { return readBlock(*h, 0); };
    QFuture<Result<qint64>> reading = QtConcurrent::run(readFirst);
    for (int current = 0;; current = 1 - current) {
        const Result<qint64> n = co_await reading;
        if (!n)
            throw TransferException(QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(n.error())));
        if (n.value() == 0)
            break;
        auto readNext = [h, next = 1 - current] { return readBlock(*h, next); };
        reading = QtConcurrent::run(readNext);
        auto hashCurrent = [h, current, size = n.value()] { return hashBlock(*h, current, size); };
        QFuture<bool> hashing = QtConcurrent::run(hashCurrent);
        const bool hashed = co_await hashing;
        if (!hashed)
            throw TransferException(QString::fromStdString("SHA-256 failed: " + opensslErrorText()));
        if (progress)
            progress(n.value());
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(h->ctx.get(), md, &len) != 1)
        throw TransferException(QString::fromStdString("SHA-256 failed: " + opensslErrorText()));
    co_return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(len)).toHex());
}

} // namespace

QCoro::Task<QString> hashFile(QString path, std::function<void(qint64)> progress, NativeFileHasherFactory* native)
{
    std::unique_ptr<NativeFileHasher> hasher;
    if (native) {
        try {
            hasher = native->open(path);
        } catch (...) {
            hasher.reset();
        }
    }
    if (!hasher) {
        QString digest = co_await hashInProcess(path, std::move(progress));
        co_return digest;
    }
    // Once the native hasher has the file, its failures are the result (no second attempt in process); the
    // handle is released on every way out.
    for (;;) {
        const qint64 n = co_await hasher->read(kHashBlockBytes);
        if (n == 0)
            break;
        if (progress)
            progress(n);
    }
    co_return hasher->finish();
}

} // namespace tavelo::lan::ProtocolSecurity
