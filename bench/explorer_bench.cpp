// The file explorer's figures (run through bench/explorer_bench.sh):
//
//   explorer_bench download <MiB> <rounds>
//     Two LAN engines in this process over loopback; B shares a folder holding one file of <MiB> MiB of
//     pseudo-random bytes. Rounds alternate between the reference, the engine's downloadRemoteFile alone (with a
//     progress callback that only counts), and the same download through FileExplorerNotifier::downloadFile. After
//     every round the received file's size and SHA-256 must equal the source's, or the program stops (exit 1).
//     A 50 ms timer watches the event loop during every round: how late its ticks came (which on a loaded machine
//     also counts the time the thread waited for a core), and the most CPU time the event loop's thread spent between
//     two ticks (work that held the loop). Prints one line per round and the medians.
//   explorer_bench list <dir> <rounds>
//     Lists <dir> through FileExplorerNotifier::navigateLocal <rounds> times; prints the entry count and the
//     median time (the script compares it with `find`).
#include "fake_secure_store.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "loop_lateness.h"
#include "memory_preference_store.h"
#include "native_service_internals.h"
#include "run_task.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_recorder.h"
#include "services/security/identity_service.h"
#include "services/transfers/running_sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace tavelo;

// Measures what FileExplorerNotifier adds on top of the engine below it, for downloads and for
// local listings. download builds two Engine objects, pairs each with the other, shares a folder
// on one and fetches from it with the other; LoopLateness and LoopWork watch the main thread's
// event loop while runTask drives each transfer. Both engines are created on that thread, so the
// sender's work there counts in the loop figures as well as the receiver's. list needs an Engine
// only to construct the notifier. An Engine's constructor returns once its server has a port,
// which reachable and pairWith rely on.
struct Engine {
    // Declared before service and so destroyed after it: the folder outlives the engine that
    // writes there.
    QTemporaryDir home;
    std::unique_ptr<lan::NativeTransferService> service;

    explicit Engine(const QString& name)
    {
        service = std::make_unique<lan::NativeTransferService>(std::make_shared<test::MemoryPreferenceStore>(),
            std::make_shared<test::FakeSecureStore>(), SystemClock::instance());
        // Set before initialize, so that the engine's data goes into the temporary home from the
        // start.
        service->setAppDataDir(home.filePath(QStringLiteral("data")));
        // Port 0 lets the system choose a free one, so two engines can run side by side; reachable
        // reads the real number from the server.
        test::runTask(service->initialize(
            lan::TransferConfig{.deviceName = name, .port = 0, .downloadDir = home.filePath(QStringLiteral("dl"))}));
        test::pumpUntil([&] { return internalsOf(*service).transferServer().port().has_value(); });
        internalsOf(*service).transferServer().setRebindPause(std::chrono::milliseconds(1));
    }
    QString id() const { return service->localDevice().id; }
    // Gives the device with the loopback address and the port really in use. It dereferences the
    // port, which is why the constructor waits for one.
    lan::DeviceInfo reachable() const
    {
        return service->localDevice().copyWith(
            {.ipAddress = QStringLiteral("127.0.0.1"), .port = *internalsOf(*service).transferServer().port()});
    }
    // Stores the pairing on this side only, so download calls it once on each engine.
    void pairWith(const Engine& other) const
    {
        bool rebound = false;
        QObject::connect(&internalsOf(*service).transferServer(), &lan::TransferServer::rebindFinished,
            [&rebound] { rebound = true; });
        if (!internalsOf(*service).pairingRecorder().persist(other.id(), other.service->localDevice(),
                QStringLiteral("0123456789abcdef"), other.service->identity().certPem()))
            qFatal("pairing could not be stored");
        // Returns only when the transfer server has finished rebinding, so no transfer starts in
        // the middle of it. The pause of 1 ms set in the constructor keeps this wait short.
        test::pumpUntil([&] { return rebound; });
        // The address is entered by hand, so the peer can be reached without waiting for discovery
        // to find it.
        internalsOf(*service).discovery().putDevice(other.reachable());
    }
};

// The most CPU time this thread spent between two ticks of a 50 ms timer on its event loop.
class LoopWork {
public:
    // Must be built on the thread to be measured: both the timer and the CPU clock belong to the
    // calling thread.
    LoopWork()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(50);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _tick(); });
        // Without this starting value the first tick would count all the CPU time the thread had
        // used before.
        _last = threadCpuUs();
        _timer.start();
    }
    void stop()
    {
        // Takes in the work since the last tick; a transfer shorter than 50 ms would otherwise
        // show nothing.
        _tick();
        _timer.stop();
    }
    double worstMs() const { return double(_worst) / 1000.0; }

private:
    // Time spent sleeping or waiting for a core does not count here, unlike in the lateness
    // figure. The result is in microseconds: 2 s and 345,678,901 ns give 2,345,678.
    static qint64 threadCpuUs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
    }
    // While a task holds the loop no tick can come, so its whole cost falls into one span: 180 ms
    // of computing without a return to the loop gives at least 180 ms.
    void _tick()
    {
        const qint64 now = threadCpuUs();
        _worst = std::max(_worst, now - _last);
        _last = now;
    }
    QTimer _timer;
    qint64 _last = 0;
    qint64 _worst = 0;
};

// If the file cannot be opened, the result is empty and *size stays as it was, so callers set it
// to 0 first. A read error ends the loop just as the end of the file does, and then shows as a
// smaller size.
QString sha256Of(const QString& path, qint64* size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    lan::RunningSha256 digest;
    QByteArray block(4 << 20, Qt::Uninitialized);
    *size = 0;
    for (;;) {
        const qint64 n = f.read(block.data(), block.size());
        if (n <= 0)
            break;
        digest.update(block.constData(), n);
        *size += n;
    }
    return digest.finishHex();
}

// For an even count it averages the middle two, so 900 and 1000 give 950. It needs at least one
// value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int download(qint64 mib, int rounds)
{
    Engine a(QStringLiteral("Atelier"));
    Engine b(QStringLiteral("Bureau"));
    a.pairWith(b);
    b.pairWith(a);

    QTemporaryDir disk;
    const QString share = disk.filePath(QStringLiteral("share"));
    const QString into = disk.filePath(QStringLiteral("into"));
    QDir().mkpath(share);
    QDir().mkpath(into);
    const QString source = share + QStringLiteral("/big.bin");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        std::mt19937_64 random(39);
        // 131,072 words of 8 bytes make one block of 1 MiB, so the loop below writes one block per
        // MiB asked for.
        std::vector<quint64> block((1 << 20) / sizeof(quint64));
        for (qint64 i = 0; i < mib; ++i) {
            for (auto& word : block)
                word = random();
            f.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * sizeof(quint64)));
        }
    }
    qint64 sourceSize = 0;
    const QString sourceDigest = sha256Of(source, &sourceSize);
    test::runTask(b.service->shareDirectory(share, QStringLiteral("share"), false));

    explorer::FileExplorerNotifier explorer(*a.service, {.listStartFolder = false});
    test::runTask(explorer.selectDevice(b.id()));

    std::vector<double> reference;
    std::vector<double> ours;
    qint64 worstLate = 0; // the explorer's rounds
    qint64 worstLateReference = 0;
    double worstWork = 0;
    double worstWorkReference = 0;
    const QString target = into + QStringLiteral("/big.bin");
    for (int round = 0; round < rounds; ++round) {
        for (const bool throughExplorer : {false, true}) {
            // A copy left by the round before could otherwise pass the check in place of this one.
            QFile::remove(target);
            qint64 callbacks = 0;
            QElapsedTimer timer;
            test::LoopLateness lateness;
            LoopWork work;
            // Started after both watchers are built, so that their setup is not part of the
            // transfer time.
            timer.start();
            if (throughExplorer) {
                test::runTask(explorer.downloadFile(QStringLiteral("/share/big.bin"), into));
                // The outcome is read from the explorer's newest operation, since the download's
                // task hands no result back here.
                if (explorer.state().operations.last().status != explorer::FileOpStatus::completed) {
                    std::fprintf(stderr, "the explorer's download failed: %s\n",
                        qPrintable(explorer.state().operations.last().errorMessage.value_or(QString())));
                    return 1;
                }
                explorer.clearCompletedOperations();
            } else {
                // The engine takes the full target path and a share path without a leading slash,
                // the explorer a folder and a path with one; both write the same file, so one
                // check serves both.
                test::runTask(a.service->downloadRemoteFile(
                    b.id(), QStringLiteral("share/big.bin"), target, [&callbacks](qint64, qint64) { ++callbacks; }));
            }
            const double seconds = double(timer.elapsed()) / 1000.0;
            // The watchers stop before the received file is hashed: sha256Of blocks the loop, and
            // its time would show as lateness and work of the transfer.
            lateness.stop();
            work.stop();
            qint64 size = 0;
            const QString digest = sha256Of(target, &size);
            if (size != sourceSize || digest != sourceDigest) {
                std::fprintf(stderr, "round %d (%s): received %lld bytes, SHA-256 %s; the source has %lld, %s\n",
                    round + 1, throughExplorer ? "explorer" : "reference", static_cast<long long>(size),
                    qPrintable(digest), static_cast<long long>(sourceSize), qPrintable(sourceDigest));
                return 1;
            }
            const double mibPerS = double(sourceSize) / (1 << 20) / seconds;
            (throughExplorer ? ours : reference).push_back(mibPerS);
            // The reference picks the side this round belongs to, so each keeps its own worst
            // value over all rounds.
            qint64& worst = throughExplorer ? worstLate : worstLateReference;
            worst = std::max(worst, lateness.worstMs());
            double& busiest = throughExplorer ? worstWork : worstWorkReference;
            busiest = std::max(busiest, work.worstMs());
            std::printf("round %d %-9s %7.1f MiB/s  %6.2f s  loop worst late %lld ms, most work between ticks %.1f ms  "
                        "sha256 %s ok\n",
                round + 1, throughExplorer ? "explorer" : "reference", mibPerS, seconds,
                static_cast<long long>(lateness.worstMs()), work.worstMs(), qPrintable(digest.left(16)));
            std::fflush(stdout);
        }
    }
    // Both medians are throughputs, so 1 means the explorer costs nothing: 1140 against 1200 MiB/s
    // gives 0.950. The targets are only printed and do not change the exit code.
    const double ratio = median(ours) / median(reference);
    std::printf("median reference %.1f MiB/s, explorer %.1f MiB/s, ratio %.3f (target >= 0.95); loop worst late: "
                "explorer %lld ms, engine alone %lld ms (target <= 50); most work between ticks: explorer %.1f ms, "
                "engine alone %.1f ms\n",
        median(reference), median(ours), ratio, static_cast<long long>(worstLate),
        static_cast<long long>(worstLateReference), worstWork, worstWorkReference);
    return 0;
}

int list(const QString& dir, int rounds)
{
    // A stand-in service: listing a local folder never reaches it.
    Engine a(QStringLiteral("Atelier"));
    explorer::FileExplorerNotifier explorer(*a.service, {.listStartFolder = false});
    std::vector<double> times;
    qsizetype entries = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        test::runTask(explorer.navigateLocal(dir));
        // Nanoseconds keep the fractions of a millisecond that a short listing needs: 12,345,678
        // ns become 12.3 ms in print. A failed listing returns below, so its time never reaches
        // the median.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        entries = explorer.state().localEntries.size();
        if (explorer.state().errorMessage) {
            std::fprintf(stderr, "listing failed: %s\n", qPrintable(*explorer.state().errorMessage));
            return 1;
        }
    }
    std::printf("entries %lld median_ms %.1f\n", static_cast<long long>(entries), median(times));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // value() gives an empty string for a missing argument, so a call without a mode ends at the
    // usage text with exit code 2, while a failed run gives 1.
    if (args.value(1) == QLatin1String("download"))
        return download(args.value(2, QStringLiteral("1024")).toLongLong(), args.value(3, QStringLiteral("3")).toInt());
    if (args.value(1) == QLatin1String("list") && args.size() >= 3)
        return list(args.value(2), args.value(3, QStringLiteral("5")).toInt());
    std::fprintf(stderr, "usage: explorer_bench download <MiB> <rounds> | list <dir> <rounds>\n");
    return 2;
}
