// Push and pull of a 256 MiB file to and from our ADB device simulator: through the native core's ADB functions
// against Debian's adb program on the same simulator, in the same run. Prints both throughputs and the ratio.
#include "adb_device_simulator.h"
#include "device_registry.h"
#include "tavelo_core/core_interface.h"
#include "tavelo_core/wire_codec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

extern "C" {
void core_dispatch_async(std::int32_t, std::int64_t, std::uint8_t*, std::int32_t, std::int32_t);
void core_register_post(CorePostFn);
}

namespace {

namespace ta = tavelo::adb;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileSize = 256u << 20;
constexpr int kRounds = 3;

std::mutex g_mutex;
std::condition_variable g_arrived;
std::vector<std::uint8_t> g_reply;
bool g_done = false;

bool post(std::int64_t, const std::uint8_t* data, std::int32_t len)
{
    std::lock_guard guard(g_mutex);
    g_reply.assign(data, data + len);
    g_done = true;
    g_arrived.notify_all();
    return true;
}

// One native ADB call with text arguments; true when it succeeded.
bool nativeCall(tavelo::core::FunctionId id, const std::vector<std::string>& texts)
{
    tavelo::core::wire::Writer w;
    for (const auto& t : texts)
        w.text(t);
    const auto bytes = w.take();
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    {
        std::lock_guard guard(g_mutex);
        g_done = false;
    }
    core_dispatch_async(static_cast<std::int32_t>(id), 1, buffer, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    std::unique_lock lock(g_mutex);
    g_arrived.wait(lock, [] { return g_done; });
    return !g_reply.empty() && g_reply[0] == 0;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    const fs::path work = fs::temp_directory_path() / ("tavelo-adb-bench-" + std::to_string(::getpid()));
    const fs::path storage = work / "storage", keys = work / "keys", home = work / "home";
    fs::create_directories(storage);
    fs::create_directories(home);
    const fs::path source = work / "source.bin";
    {
        std::vector<char> data(kFileSize);
        std::mt19937_64 gen(1);
        for (std::size_t i = 0; i < data.size(); i += 8) {
            const auto v = gen();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(source, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    ta::test::AdbDeviceSimulator sim({.unknownKey = ta::test::AdbDeviceSimulator::UnknownKey::allow,
                                      .storage = storage.string()});
    const std::uint16_t port = sim.port();
    ta::DeviceRegistry::instance().setConnector(
        [port](const std::string&, const std::string& keyDir) { return ta::test::connectToSimulator(port, keyDir); });
    core_register_post(&post);

    const std::string serial = "127.0.0.1:" + std::to_string(port);
    const std::string env = "HOME='" + home.string() + "' ANDROID_ADB_SERVER_PORT=" + std::to_string(port + 1) + " ";
    const auto adb = [&](const std::string& args) { return std::system((env + "adb " + args + " > /dev/null 2>&1").c_str()); };
    adb("connect " + serial);
    for (int i = 0; i < 100 && adb("-s " + serial + " shell true") != 0; ++i)
        adb("connect " + serial);

    std::vector<double> ourPush, ourPull, refPush, refPull;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        const bool pushed = nativeCall(tavelo::core::FunctionId::adb_push_file,
                                       {keys.string(), "sim", source.string(), "/sdcard/ours.bin"});
        auto t1 = Clock::now();
        const bool pulled = nativeCall(tavelo::core::FunctionId::adb_pull_to_file,
                                       {keys.string(), "sim", "/sdcard/ours.bin", (work / "ours.back").string()});
        auto t2 = Clock::now();
        if (!pushed || !pulled || fs::file_size(work / "ours.back") != kFileSize) {
            std::fputs("the native push or pull failed\n", stderr);
            return 1;
        }
        ourPush.push_back(seconds(t1 - t0));
        ourPull.push_back(seconds(t2 - t1));

        t0 = Clock::now();
        const int refPushed = adb("-s " + serial + " push '" + source.string() + "' /sdcard/ref.bin");
        t1 = Clock::now();
        const int refPulled = adb("-s " + serial + " pull /sdcard/ref.bin '" + (work / "ref.back").string() + "'");
        t2 = Clock::now();
        if (refPushed != 0 || refPulled != 0) {
            std::fputs("adb push or pull failed\n", stderr);
            return 1;
        }
        refPush.push_back(seconds(t1 - t0));
        refPull.push_back(seconds(t2 - t1));
    }
    adb("kill-server");
    fs::remove_all(work);

    const double mib = static_cast<double>(kFileSize) / (1 << 20);
    const auto line = [&](const char* what, double ours, double ref) {
        std::printf("%s: native core %.0f MiB/s, adb %.0f MiB/s, ratio %.2f (target >= 1.0 and >= 300 MiB/s)\n", what,
                    mib / ours, mib / ref, ref / ours);
    };
    line("push 256 MiB", median(ourPush), median(refPush));
    line("pull 256 MiB", median(ourPull), median(refPull));
    return 0;
}
