// Hashing a 1 GiB file as the App does, through the native core's hasher (hashFile with the loaded core), and in
// process (its fallback when the core is missing) against `openssl dgst -sha256` on the same file, in the same run,
// rounds taking turns. Prints the medians of the throughputs and the ratios (target: at least 0.95); every round of
// each must give the same digest, or the benchmark fails. The core is loaded as the App loads it:
// <executable dir>/../lib.
//
//   hash_bench [file] [rounds]   (without a file, or with "", a 1 GiB file is made in the temporary folder)
#include "bridge/core_library.h"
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

QCoro::Task<void> hashInto(QString path, NativeFileHasherFactory* native, QString& digest, bool& done, QEventLoop& loop)
{
    digest = co_await ProtocolSecurity::hashFile(path, {}, native);
    done = true;
    loop.quit();
}

// Seconds and digest of one hashFile: through the native core, or in process without one.
std::pair<double, QString> timeHashFile(const QString& path, NativeFileHasherFactory* native)
{
    QString digest;
    bool done = false;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    auto task = hashInto(path, native, digest, done, loop);
    if (!done)
        loop.exec();
    return {double(t.nsecsElapsed()) / 1e9, digest};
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
    if (!tavelo::bridge::core_library::loadNativeCore(QCoreApplication::applicationFilePath())) {
        std::fputs("the native core did not load\n", stderr);
        return 1;
    }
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

    std::vector<double> refSecs, coreSecs, ownSecs;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess ref;
        ref.start("openssl", {"dgst", "-sha256", "-r", path});
        ref.waitForFinished(-1);
        refSecs.push_back(double(t.nsecsElapsed()) / 1e9);
        const QString refDigest = QString::fromLatin1(ref.readAllStandardOutput()).section(' ', 0, 0);

        const auto [coreTime, coreDigest] = timeHashFile(path, &nativeCoreHashers());
        const auto [ownTime, ownDigest] = timeHashFile(path, nullptr);
        coreSecs.push_back(coreTime);
        ownSecs.push_back(ownTime);
        const bool match = refDigest.size() == 64 && coreDigest == refDigest && ownDigest == refDigest;
        same = same && match;
        std::printf("round %d: openssl %.3f s, native core %.3f s, in process %.3f s, digests %s\n", round + 1,
            refSecs.back(), coreTime, ownTime, match ? "match" : "DIFFER");
    }
    const double ref = median(refSecs), core = median(coreSecs), own = median(ownSecs);
    std::printf("openssl dgst -sha256: %.2f GiB/s\nnative core (as the App hashes): %.2f GiB/s, ratio %.2f\n"
                "in process (fallback): %.2f GiB/s, ratio %.2f\n(target >= 0.95), medians of %d rounds on a shared "
                "machine\ndigests %s\n",
        gib / ref, gib / core, ref / core, gib / own, ref / own, rounds, same ? "match" : "DIFFER");
    return same ? 0 : 1;
}
