#include "file_hashing.h"

#include "platform/openssl_util.h"
#include "platform/result.h"
#include "services/records/errors.h"

#include <openssl/evp.h>

#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tavelo::lan::ProtocolSecurity {

namespace {

using MdCtx = OsslPtr<EVP_MD_CTX, EVP_MD_CTX_free>;

// One in-process hash: the file, the digest state and one reusable block buffer, used by one worker job at
// a time.
struct InProcessHash {
    QFile file;
    MdCtx ctx{EVP_MD_CTX_new()};
    QByteArray buffer;
};

// Reads and hashes the next block; gives its size (0 at the end) or an error text.
Result<qint64> hashNextBlock(InProcessHash& h)
{
    const qint64 n = h.file.read(h.buffer.data(), h.buffer.size());
    if (n < 0)
        return Result<qint64>::fail(h.file.errorString().toStdString());
    if (n > 0 && EVP_DigestUpdate(h.ctx.get(), h.buffer.constData(), size_t(n)) != 1)
        return Result<qint64>::fail("SHA-256 failed: " + opensslErrorText());
    return Result<qint64>::ok(n);
}

QCoro::Task<QString> hashInProcess(QString path, std::function<void(qint64)> progress)
{
    auto h = std::make_shared<InProcessHash>();
    h->file.setFileName(path);
    if (!h->file.open(QIODevice::ReadOnly))
        throw TransferException(QStringLiteral("cannot open %1: %2").arg(path, h->file.errorString()));
    if (!h->ctx || EVP_DigestInit_ex(h->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw TransferException(QString::fromStdString("SHA-256 failed: " + opensslErrorText()));
    h->buffer.resize(kHashBlockBytes);

    for (;;) {
        // Named, not a temporary inside the co_await (g++ 12 destroys such lambdas twice).
        auto job = [h] { return hashNextBlock(*h); };
        QFuture<Result<qint64>> block = QtConcurrent::run(job);
        const Result<qint64> n = co_await block;
        if (!n)
            throw TransferException(QStringLiteral("cannot read %1: %2").arg(path, QString::fromStdString(n.error())));
        if (n.value() == 0)
            break;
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
