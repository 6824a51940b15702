// Push and pull of a 256 MiB file to and from our ADB device simulator: through the native core's ADB functions
// against Debian's adb program on the same simulator, in the same run. Prints both throughputs and the ratio.
// Then the memory figure: a 1 GiB pull through the App's stream into a reader that takes 16 MB/s, with the growth
// of the process's resident size while it runs.
#include "adb_device_simulator.h"
#include "bridge/tavelo_core.h"
#include "device_registry.h"
#include "linked_core.h"
#include "tavelo_core/core_interface.h"
#include "tavelo_core/wire_codec.h"
#include "usb/platform/adb_fs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <openssl/evp.h>
#include <unistd.h>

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

namespace {

namespace ta = tavelo::adb;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The bench runs the ADB device simulator and the native core in one process, with adb as a child
// process talking to the same simulator. After main has set the connector and registered post,
// each round times nativeCall for a push and a pull, then the same two transfers through adb, and
// compares all four copies with the source. nativeCall turns the core's asynchronous reply into a
// blocking result through shared globals, so calls must not overlap. memoryFigure comes last,
// because it switches to the App's own bridge and runs the Qt event loop.
constexpr std::size_t kFileSize = 256u << 20;
constexpr int kRounds = 5;

// Guards g_reply and g_done, the one reply slot that post fills and nativeCall waits on. With a
// single slot, a second call in flight would overwrite the first one's reply.
std::mutex g_mutex;
std::condition_variable g_arrived;
std::vector<std::uint8_t> g_reply;
bool g_done = false;

bool post(std::int64_t, const std::uint8_t* data, std::int32_t len)
{
    std::lock_guard guard(g_mutex);
    // The bytes are copied before g_done is set, under the same lock, so a woken nativeCall finds
    // the whole reply.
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
    // The argument buffer goes to the core with the call, so this function neither frees it nor
    // touches it after the dispatch.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    {
        // The flag is cleared before the dispatch. Cleared afterwards, it could wipe out a reply
        // that had already come, and the wait below would never end.
        std::lock_guard guard(g_mutex);
        g_done = false;
    }
    core_dispatch_async(
        static_cast<std::int32_t>(id), 1, buffer, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    std::unique_lock lock(g_mutex);
    // The predicate covers a reply that came before the wait began as well as a spurious wakeup.
    g_arrived.wait(lock, [] { return g_done; });
    // A first byte of 0 means success; an empty reply counts as a failure.
    return !g_reply.empty() && g_reply[0] == 0;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Takes a copy, so the caller's order stays. With the five rounds used here it returns index 2,
// the third smallest; the vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Whether two files hold the same bytes.
bool sameBytes(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(4 << 20), q(4 << 20);
    // A short read still reports its bytes through gcount, so lengths are compared before
    // contents. For 256 MiB, 64 full blocks match and the 65th read gives 0 on both sides, which
    // ends in true.
    for (;;) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
        if (x.gcount() == 0)
            return true;
    }
}

long residentBytes()
{
    // The first two fields of statm count pages, not bytes: 10,000 resident pages of 4096 bytes
    // give 40,960,000.
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// A 1 GiB pull (a hole with data at both ends) through AdbFs::read into a reader that takes 16,000,000 bytes a
// second, 1,000,000 at a time; prints the growth of the resident size and checks every byte by its digest.
int memoryFigure(const fs::path& storage, const std::string& keys)
{
    constexpr qint64 kSize = qint64{1} << 30;
    constexpr qint64 kStep = 1000000;
    // 1,000,000 bytes every 62 ms is about 16.1 MB/s, so the whole pull takes at least about 66
    // seconds.
    constexpr int kStepMs = 62; // 16 MB/s
    const fs::path big = storage / "big.bin";
    std::vector<char> marks(1 << 20);
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern, so exchanged
    // pieces of the marks change the digest.
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i] = static_cast<char>(i * 7 + i / 251);
    {
        std::ofstream out(big, std::ios::binary);
        out.write(marks.data(), static_cast<std::streamsize>(marks.size()));
        out.seekp(kSize - static_cast<qint64>(marks.size()));
        out.write(marks.data(), static_cast<std::streamsize>(marks.size()));
    }
    // Finalising ends a context's use, so this may run once for each of the two.
    const auto digest = [](EVP_MD_CTX* ctx) {
        unsigned char md[32];
        EVP_DigestFinal_ex(ctx, md, nullptr);
        return std::string(reinterpret_cast<char*>(md), 32);
    };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> want(EVP_MD_CTX_new(), &EVP_MD_CTX_free),
        got(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(want.get(), EVP_sha256(), nullptr);
    EVP_DigestInit_ex(got.get(), EVP_sha256(), nullptr);
    {
        std::ifstream in(big, std::ios::binary);
        std::vector<char> block(4 << 20);
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            EVP_DigestUpdate(want.get(), block.data(), static_cast<std::size_t>(in.gcount()));
    }

    tavelo::bridge::TaveloCore::instance().initWithWire(ta::test::linkedCoreWire());

    tavelo::usb::AdbFs phone(
        tavelo::usb::AdbClient(QString::fromStdString(keys)), QStringLiteral("sim"), QStringLiteral("/"));
    // Measured after the source has been hashed and the bridge set up, so their memory does not
    // count as growth.
    const long before = residentBytes();
    long peak = before;
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<tavelo::usb::ByteChunkStream> stream = phone.read(QStringLiteral("/big.bin"));
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // Sampled before this tick takes chunks, while what the stream has buffered since the last
        // tick is still held.
        peak = std::max(peak, residentBytes());
        // Whole chunks until this tick's share is taken: the reader never runs ahead of 16 MB/s.
        while (stream->hasChunk() && received < kStep * (clock.elapsed() / kStepMs + 1)) {
            // The allowance follows the total elapsed time, so a late tick catches up: at 620 ms
            // it is 11,000,000 bytes. The chunk that crosses the limit is still taken whole.
            const QByteArray chunk = stream->takeChunk();
            EVP_DigestUpdate(got.get(), chunk.constData(), static_cast<std::size_t>(chunk.size()));
            received += chunk.size();
        }
    });
    // A failed stream may close too, so the end of the loop proves nothing; the count, the error
    // and the digest are checked afterwards.
    QObject::connect(stream.get(), &tavelo::usb::ByteChunkStream::closed, qApp, &QCoreApplication::quit);
    reader.start(kStepMs);
    QCoreApplication::exec();
    const double secs = static_cast<double>(clock.elapsed()) / 1000;
    const bool same = received == kSize && !stream->error() && digest(got.get()) == digest(want.get());
    std::printf("memory: 1 GiB pulled into a reader of 16 MB/s in %.0f s (%.1f MB/s), resident size grew by %.1f MiB "
                "(target < 32 MiB); %s\n",
        secs, static_cast<double>(received) / 1e6 / secs, static_cast<double>(peak - before) / (1 << 20),
        same ? "every byte arrived (SHA-256 equal)" : "THE BYTES DIFFER");
    fs::remove(big);
    return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const fs::path work = fs::temp_directory_path() / ("tavelo-adb-bench-" + std::to_string(::getpid()));
    const fs::path storage = work / "storage", keys = work / "keys", home = work / "home";
    fs::create_directories(storage);
    fs::create_directories(home);
    const fs::path source = work / "source.bin";
    {
        std::vector<char> data(kFileSize);
        // The fixed seed gives the same bytes in every run. The size is a multiple of 8, so the
        // last 8-byte copy ends exactly at the end of the buffer.
        std::mt19937_64 gen(1);
        for (std::size_t i = 0; i < data.size(); i += 8) {
            const auto v = gen();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(source, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    ta::test::AdbDeviceSimulator sim(
        {.unknownKey = ta::test::AdbDeviceSimulator::UnknownKey::allow, .storage = storage.string()});
    const std::uint16_t port = sim.port();
    // The connector ignores the serial it is given, so the "sim" used in the native calls leads to
    // the simulator's port.
    ta::DeviceRegistry::instance().setConnector(
        [port](const std::string&, const std::string& keyDir) { return ta::test::connectToSimulator(port, keyDir); });
    // Must come before the first nativeCall, whose wait ends only through post.
    core_register_post(&post);

    const std::string serial = "127.0.0.1:" + std::to_string(port);
    // A separate home and server port give the bench its own adb server and keys, apart from one
    // the user may be running.
    const std::string env = "HOME='" + home.string() + "' ANDROID_ADB_SERVER_PORT=" + std::to_string(port + 1) + " ";
    const auto adb
        = [&](const std::string& args) { return std::system((env + "adb " + args + " > /dev/null 2>&1").c_str()); };
    adb("connect " + serial);
    // Retries until a shell command works, at most 100 times. If none does, the first adb push
    // below reports the failure.
    for (int i = 0; i < 100 && adb("-s " + serial + " shell true") != 0; ++i)
        adb("connect " + serial);

    std::vector<double> ourPush, ourPull, refPush, refPull;
    const std::vector<fs::path> copies{
        storage / "sdcard/ours.bin", work / "ours.back", storage / "sdcard/ref.bin", work / "ref.back"};
    for (int round = 0; round < kRounds; ++round) {
        // No copy of an earlier round can stand in for this one's.
        for (const fs::path& copy : copies)
            fs::remove(copy);
        auto t0 = Clock::now();
        const bool pushed = nativeCall(
            tavelo::core::FunctionId::adb_push_file, {keys.string(), "sim", source.string(), "/sdcard/ours.bin"});
        auto t1 = Clock::now();
        const bool pulled = nativeCall(tavelo::core::FunctionId::adb_pull_to_file,
            {keys.string(), "sim", "/sdcard/ours.bin", (work / "ours.back").string()});
        auto t2 = Clock::now();
        // file_size throws for a missing file, so it is reached only once the pull has reported
        // success.
        if (!pushed || !pulled || fs::file_size(work / "ours.back") != kFileSize) {
            std::fputs("the native push or pull failed\n", stderr);
            return 1;
        }
        ourPush.push_back(seconds(t1 - t0));
        ourPull.push_back(seconds(t2 - t1));

        // The reference times include starting the shell and the adb client.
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
        // Both did the same work in this round: each pushed file on the phone and each pulled copy equals the source.
        for (const fs::path& copy : copies) {
            if (!sameBytes(source, copy)) {
                std::fprintf(stderr, "round %d: %s differs from the source\n", round + 1, copy.c_str());
                return 1;
            }
        }
    }
    adb("kill-server");

    const double mib = static_cast<double>(kFileSize) / (1 << 20);
    // Takes seconds, so the ratio is ref / ours: 0.5 s against 0.8 s prints 512 and 320 MiB/s and
    // a ratio of 1.60.
    const auto line = [&](const char* what, double ours, double ref) {
        std::printf("%s: native core %.0f MiB/s, adb %.0f MiB/s, ratio %.2f (target >= 1.0 and >= 300 MiB/s)\n", what,
            mib / ours, mib / ref, ref / ours);
    };
    line("push 256 MiB", median(ourPush), median(refPush));
    line("pull 256 MiB", median(ourPull), median(refPull));
    std::printf(
        "(in every round both pushed copies on the phone and both pulled copies equal the source byte for byte)\n");
    // Shows the throughputs before the memory run, which takes over a minute.
    std::fflush(stdout);
    const int memory = memoryFigure(storage, keys.string());
    fs::remove_all(work);
    return memory;
}
