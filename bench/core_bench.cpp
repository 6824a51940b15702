// The native core through the App's own call path: hashing a large file (against `openssl dgst -sha256` of the same
// file in the same run, which uses the CPU's SHA instructions as our hasher does) and the round trip of an empty
// async call. Every round of both sides must give the same digest, or the program fails. Run through core_bench.sh,
// which makes the file and prints the ratio. The program loads the core as the App does: <executable dir>/../lib.
#include "bridge/api_adb.h"
#include "bridge/core_library.h"
#include "bridge/file_hasher.h"
#include "run_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace tavelo;

// The digests every round gave, of both sides: one entry when they all agree.
std::set<std::string>& digestsSeen()
{
    static std::set<std::string> seen;
    return seen;
}

QString benchFile()
{
    const char* path = std::getenv("TAVELO_BENCH_FILE");
    return path ? QString::fromLocal8Bit(path) : QString();
}

QCoro::Task<QString> hashNatively(QString path)
{
    auto hasher = bridge::FileHasher::open(path);
    while (co_await hasher->read(16777216) != 0) { }
    const QString digest = hasher->finish();
    hasher->dispose();
    co_return digest;
}

void NativeHasher(benchmark::State& state)
{
    const QString path = benchFile();
    for (auto _ : state) {
        const QString digest = test::runTask(hashNatively(path));
        state.PauseTiming();
        digestsSeen().insert(digest.toStdString());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void OpensslDgst(benchmark::State& state)
{
    const QString path = benchFile();
    const std::string command = "openssl dgst -sha256 -r '" + path.toStdString() + "'";
    for (auto _ : state) {
        std::FILE* out = ::popen(command.c_str(), "r");
        char line[256] = {};
        const bool read = out && std::fgets(line, sizeof line, out);
        if (!out || ::pclose(out) != 0 || !read) {
            state.SkipWithError("openssl dgst failed");
            break;
        }
        state.PauseTiming();
        digestsSeen().insert(std::string(line).substr(0, 64));
        state.ResumeTiming();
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
BENCHMARK(OpensslDgst)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeHasher)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EmptyAsyncRoundTrip)->UseRealTime();

} // namespace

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
    const auto& seen = digestsSeen();
    if (seen.size() != 1 || seen.begin()->size() != 64) {
        std::fprintf(stderr, "digests DIFFER: %zu different results\n", seen.size());
        return 1;
    }
    std::printf("digests match: %s\n", seen.begin()->c_str());
    return 0;
}
