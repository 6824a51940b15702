// Hashing a 1 GiB file in process (the fallback of the native hasher) against `openssl dgst -sha256` on the same
// file, in the same run, rounds taking turns. Prints the medians of both throughputs and their ratio (target: at
// least 0.95); every round of both must give the same digest, or the benchmark fails.
//
//   hash_bench [file] [rounds]   (without a file, or with "", a 1 GiB file is made in the temporary folder)
#include "services/transfers/file_hashing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace tavelo::lan;

namespace {

constexpr qint64 kFileBytes = qint64(1) << 30;

QCoro::Task<void> hashInto(QString path, QString& digest, bool& done, QEventLoop& loop)
{
    digest = co_await ProtocolSecurity::hashFile(path, {}, nullptr);  // the in-process path
    done = true;
    loop.quit();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const bool given = argc > 1 && argv[1][0] != '\0';
    const QString path = given ? QString::fromLocal8Bit(argv[1]) : dir.filePath("one-gib.bin");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!given) {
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

    // Both read the file from the page cache (from the writing, or this warm-up).
    QProcess warm;
    warm.setStandardOutputFile(QProcess::nullDevice());
    warm.start("cat", {path});
    warm.waitForFinished(-1);

    std::vector<double> refSecs, ourSecs;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess ref;
        ref.start("openssl", {"dgst", "-sha256", "-r", path});
        ref.waitForFinished(-1);
        refSecs.push_back(double(t.nsecsElapsed()) / 1e9);
        const QString refDigest = QString::fromLatin1(ref.readAllStandardOutput()).section(' ', 0, 0);

        QString digest;
        bool done = false;
        QEventLoop loop;
        t.restart();
        auto task = hashInto(path, digest, done, loop);
        if (!done)
            loop.exec();
        ourSecs.push_back(double(t.nsecsElapsed()) / 1e9);
        same = same && refDigest.size() == 64 && digest == refDigest;
        std::printf("round %d: openssl %.3f s, in process %.3f s, digests %s\n", round + 1, refSecs.back(),
                    ourSecs.back(), digest == refDigest ? "match" : "DIFFER");
    }
    const double ref = median(refSecs), ours = median(ourSecs);
    std::printf("openssl dgst -sha256: %.2f GiB/s\nin process: %.2f GiB/s\nratio: %.2f (target >= 0.95), medians of "
                "%d rounds on a shared machine\ndigests %s\n",
                gib / ref, gib / ours, ref / ours, rounds, same ? "match" : "DIFFER");
    return same ? 0 : 1;
}
