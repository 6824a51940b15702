// Hashing a 1 GiB file in process (the fallback of the native hasher) against sha256sum on the same file,
// in the same run. Prints both throughputs and the ratio (target: at least 0.9).
//
//   hash_bench [file]   (without a file, a 1 GiB file is made in the temporary folder and removed after)
#include "services/file_hashing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

using namespace tavelo::lan;

namespace {

constexpr qint64 kFileBytes = qint64(1) << 30;

QCoro::Task<void> hashInto(QString path, QString& digest, bool& done, QEventLoop& loop)
{
    digest = co_await ProtocolSecurity::hashFile(path, {}, nullptr);  // the in-process path
    done = true;
    loop.quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("one-gib.bin");
    if (argc <= 1) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        std::mt19937_64 rng(42);
        QByteArray block(16 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileBytes; written += block.size()) {
            auto* words = reinterpret_cast<quint64*>(block.data());
            for (qsizetype i = 0; i < block.size() / 8; ++i)
                words[i] = rng();
            f.write(block);
        }
    }
    const double gib = double(QFile(path).size()) / double(kFileBytes);

    // sha256sum first and then ours, both with the file in the page cache from the writing (or a warm-up).
    QProcess warm;
    warm.setStandardOutputFile(QProcess::nullDevice());
    warm.start("cat", {path});
    warm.waitForFinished(-1);
    QElapsedTimer t;
    t.start();
    QProcess ref;
    ref.start("sha256sum", {path});
    ref.waitForFinished(-1);
    const double refSecs = double(t.nsecsElapsed()) / 1e9;
    const QString refDigest = QString::fromLatin1(ref.readAllStandardOutput()).section(' ', 0, 0);

    QString digest;
    bool done = false;
    QEventLoop loop;
    t.restart();
    auto task = hashInto(path, digest, done, loop);
    if (!done)
        loop.exec();
    const double ourSecs = double(t.nsecsElapsed()) / 1e9;

    std::printf("sha256sum: %.2f GiB/s\nin process: %.2f GiB/s\nratio: %.2f (target >= 0.90)\ndigests %s\n",
        gib / refSecs, gib / ourSecs, refSecs / ourSecs, digest == refDigest ? "match" : "DIFFER");
    return digest == refDigest ? 0 : 1;
}
