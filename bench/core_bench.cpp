// The native core through the App's own call path: hashing a large file (against sha256sum of the same file in the
// same run) and the round trip of an empty async call. Run through core_bench.sh, which makes the file and prints
// the ratio. The program loads the core as the App does: <executable dir>/../lib.
#include "bridge/api_adb.h"
#include "bridge/core_library.h"
#include "bridge/file_hasher.h"
#include "run_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace tavelo;

QString benchFile()
{
    const char* path = std::getenv("TAVELO_BENCH_FILE");
    return path ? QString::fromLocal8Bit(path) : QString();
}

QCoro::Task<QString> hashNatively(QString path)
{
    auto hasher = bridge::FileHasher::open(path);
    while (co_await hasher->read(16777216) != 0) {
    }
    const QString digest = hasher->finish();
    hasher->dispose();
    co_return digest;
}

void NativeHasher(benchmark::State& state)
{
    const QString path = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(hashNatively(path)));
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void Sha256sum(benchmark::State& state)
{
    const QString path = benchFile();
    const std::string command = "sha256sum '" + path.toStdString() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void EmptyAsyncRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        test::runTask(bridge::api_adb::adbDisconnectAll());
    state.SetItemsProcessed(state.iterations());
}

// Alternating repetitions, so that both sides of the ratio see the same machine load.
BENCHMARK(Sha256sum)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeHasher)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EmptyAsyncRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!bridge::core_library::loadNativeCore(QCoreApplication::applicationFilePath())) {
        std::fputs("the native core did not load\n", stderr);
        return 1;
    }
    if (benchFile().isEmpty()) {
        std::fputs("set TAVELO_BENCH_FILE to the file to hash (core_bench.sh makes one)\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
