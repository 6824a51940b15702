// The App side over the real native core, loaded the way the App loads it.
#include "bridge/api_adb.h"
#include "bridge/api_net.h"
#include "bridge/core_library.h"
#include "bridge/file_hasher.h"
#include "bridge/native_errors.h"
#include "bridge/tavelo_core.h"
#include "bridge/tavelo_core_api.h"
#include "platform/openssl_util.h"
#include "run_task.h"
#include "services/discovery/local_address.h"
#include "services/native_core_adapters.h"
#include "services/transfers/file_hashing.h"
#include "tavelo_core/wire_codec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

namespace tavelo::bridge {
namespace {

using core::FunctionId;

// The App's executable sits in <build>/bin; the library in <build>/lib.
class LoadCore : public ::testing::Environment {
public:
    // Runs once before the tests. The path names the executable only because the library is
    // located relative to it. A fatal failure here keeps the tests from running against a core
    // that is not loaded.
    void SetUp() override
    {
        ASSERT_TRUE(core_library::loadNativeCore(QStringLiteral(TAVELO_BUILD_DIR "/bin/tavelo-transfer")));
    }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the object, so nothing here may delete it.
const auto* const kLoad = ::testing::AddGlobalTestEnvironment(new LoadCore);

// The file is closed, and so flushed, when the local QFile goes out of scope, so callers can open
// the returned path at once. A function that returns a value cannot use ASSERT, hence EXPECT.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

TEST(CoreLibraryPath, TwoLevelsAboveTheExecutableThenLib)
{
    EXPECT_EQ(core_library::bundledCorePath(QStringLiteral("/opt/tavelo/bin/tavelo-transfer")),
        QStringLiteral("/opt/tavelo/lib/libtavelo_transfer_core.so"));
    // Two levels above this executable is the root itself, and the result must not start with a
    // double slash.
    EXPECT_EQ(core_library::bundledCorePath(QStringLiteral("/bin/tavelo-transfer")),
        QStringLiteral("/lib/libtavelo_transfer_core.so"));
    // A bare name has no directory to climb, so the result is relative to the working directory.
    EXPECT_EQ(core_library::bundledCorePath(QStringLiteral("tavelo-transfer")),
        QStringLiteral("./lib/libtavelo_transfer_core.so"));
}

TEST(NativeCore, TheEngineHashesFilesInBlocksOfAtMost16MiB)
{
    QTemporaryDir dir;
    // 40 MiB needs at least three blocks under the 16 MiB limit, for example 16 + 16 + 8.
    QByteArray content(40 << 20, '\0');
    // A changing byte every 4093 positions makes the blocks differ, so one that is skipped,
    // repeated or out of order changes the digest.
    for (qsizetype i = 0; i < content.size(); i += 4093)
        content[i] = static_cast<char>(i / 4093);
    const QString path = writeFile(dir, QStringLiteral("f"), content);
    // The engine's default hashers are the native core's once it is loaded.
    EXPECT_NO_THROW(lan::nativeCoreHashers().open(path));

    std::vector<qint64> increments;
    const auto record = [&](qint64 n) { increments.push_back(n); };
    EXPECT_EQ(test::runTask(lan::ProtocolSecurity::hashFile(path, record)), sha256Hex(content));
    qint64 sum = 0;
    for (qint64 n : increments) {
        EXPECT_LE(n, 16777216);
        sum += n;
    }
    // The callback reports the bytes of each step, not a running total, so the steps must add up
    // to the file size.
    EXPECT_EQ(sum, content.size());

    increments.clear();
    // An empty file still has a digest, but there are no bytes to report, so the callback must not
    // run.
    EXPECT_EQ(test::runTask(lan::ProtocolSecurity::hashFile(writeFile(dir, QStringLiteral("empty"), {}), record)),
        sha256Hex({}));
    EXPECT_TRUE(increments.empty());
}

TEST(NativeCore, OpenFailureCarriesTheSystemText)
{
    try {
        FileHasher::open(QStringLiteral("/nonexistent/file"));
        FAIL();
    } catch (const NativeCallError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("No such file or directory (os error 2)"));
    }
}

TEST(NativeCore, HoldersReleasedFromSeveralThreadsFreeTheirHandles)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("f"), "content");
    std::vector<std::unique_ptr<FileHasher>> hashers;
    std::vector<std::uint64_t> ids;
    // The ids are copied out now because the holders that know them are destroyed before the
    // handles are checked.
    for (int i = 0; i < 32; ++i) {
        hashers.push_back(FileHasher::open(path));
        ids.push_back(static_cast<FileHasherImpl&>(*hashers.back()).handle());
    }
    // Twenty reads outstanding at once, all answered.
    std::vector<QCoro::Task<quint32>> reads;
    // Only 20 of the 32 holders read; the rest are released unused. Each read asks for 100 bytes
    // but the file holds 7, so a short count is the right answer.
    for (int i = 0; i < 20; ++i)
        reads.push_back(hashers[i]->read(100));
    for (auto& r : reads)
        EXPECT_EQ(test::runTask(std::move(r)), 7u);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread takes every fourth holder, so thread 1 resets 1, 5, 9 up to 29. No two
        // threads touch the same pointer, and the vector itself does not change. The index is
        // captured by value because the loop variable moves on.
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < hashers.size(); i += 4)
                hashers[i].reset();
        });
    }
    for (auto& t : threads)
        t.join();
    auto& api = TaveloCore::instance().api();
    // A panic on finish shows that the id is no longer known to the core. The call goes through
    // the raw API because no holder is left to make it.
    for (std::uint64_t id : ids) {
        core::wire::Writer w;
        w.u64(id);
        EXPECT_THROW(api.callSync(FunctionId::FileHasher_finish, w.take()), NativePanic) << id;
    }
}

TEST(NativeCore, AFailedHasherCallLeavesNoReferenceInTheHandleTable)
{
    QTemporaryDir dir;
    auto& api = TaveloCore::instance().api();
    auto opened = api.fileHasherOpen(writeFile(dir, QStringLiteral("f"), "content"));
    const std::uint64_t id = static_cast<FileHasherImpl&>(*opened).handle();
    // A second holder whose calls fail before they reach the native side (no argument buffer to be had).
    TaveloCoreWire wire = api.wire();
    // Changes a local copy of the function table, so the shared API keeps its working allocator.
    wire.bufferAlloc = [](std::int32_t) -> std::uint8_t* { return nullptr; };
    TaveloCoreApiImpl failing(wire);
    // The second holder gives up a reference of its own when disposed, so one is taken for it
    // here; otherwise the two disposals would release a single reference twice.
    wire.hasherRetain(id);
    FileHasherImpl second(failing, id, 312);
    EXPECT_THROW(test::runTask(second.read(4)), NativeCallError);
    EXPECT_THROW(second.finish(), NativeCallError);

    // With both holders gone the count must be zero. Had a failed call kept the reference it took,
    // the handle would survive and the finish below would succeed.
    second.dispose();
    opened->dispose();
    core::wire::Writer w;
    w.u64(id);
    EXPECT_THROW(api.callSync(FunctionId::FileHasher_finish, w.take()), NativePanic)
        << "the handle is still in the table";
}

TEST(NativeCore, AMalformedCallGivesAPanicAndTheProcessLives)
{
    auto& api = TaveloCore::instance().api();
    try {
        // Read gets no argument bytes at all, not even a handle.
        api.callSync(FunctionId::FileHasher_read, {});
        FAIL();
    } catch (const NativePanic& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("internal error: entered unreachable code")));
    }
    EXPECT_THROW(test::runTask(api.callAsync(FunctionId::lan_interfaces, {})), NativePanic);
    EXPECT_THROW(api.callSync(FunctionId::FileHasher_open, {0x01}), NativePanic);
    // A valid call after the panics shows that the core still answers.
    EXPECT_NO_THROW(api_net::lanInterfaces());
}

TEST(NativeCore, LanInterfacesLeaveOutLoopback)
{
    const QList<LanInterface> native = api_net::lanInterfaces();
    // On a machine with no other network the list may be empty, and the loop then checks nothing.
    for (const auto& i : native) {
        EXPECT_FALSE(i.address.startsWith(QStringLiteral("127."))) << i.address.toStdString();
        EXPECT_FALSE(i.netmask.isEmpty());
    }
    // The engine's address lookup takes the native list (netmasks and all) without asking the system.
    EXPECT_EQ(lan::nativeLanInterfaces(), native);
    lan::LocalAddressLookup lookup(lan::nativeLanInterfaces, {});
    const QString announced = test::runTask(lookup.getLocalIp());
    // Both outcomes are legitimate: loopback is announced only when there is nothing else,
    // otherwise the address must belong to an interface from the native list.
    if (native.isEmpty()) {
        EXPECT_EQ(announced, QStringLiteral("127.0.0.1"));
    } else {
        ASSERT_TRUE(lookup.pickedInterface());
        EXPECT_EQ(lookup.pickedInterface()->address, announced);
        EXPECT_TRUE(native.contains(*lookup.pickedInterface()));
    }
}

TEST(NativeCore, AdbCallsWithoutAPhone)
{
    QTemporaryDir dir;
    const QString k = dir.filePath(QStringLiteral("keys"));
    // Assumes that no Android device is attached to the machine running the test.
    EXPECT_TRUE(test::runTask(api_adb::adbListDevices(k)).isEmpty());
    const AdbShellResult shell = test::runTask(api_adb::adbShell(k, QStringLiteral("X"), QStringLiteral("ls")));
    // A shell call without a device does not throw: it returns exit code -1 with the reason as
    // error text, whereas reading a file head raises.
    EXPECT_EQ(shell, (AdbShellResult{-1, QString(), QStringLiteral("no Android device on the USB bus")}));
    EXPECT_THROW(
        test::runTask(api_adb::adbReadHead(k, QStringLiteral("X"), QStringLiteral("/f"), 10)), NativeCallError);
    test::runTask(api_adb::adbDisconnectAll());

    // A pull that cannot run says so on its stream before the stream closes.
    auto stream = api_adb::adbPullStream(k, QStringLiteral("X"), QStringLiteral("/f"));
    QSignalSpy failed(stream.get(), &NativeByteStream::failed);
    QSignalSpy closed(stream.get(), &NativeByteStream::closed);
    ASSERT_TRUE(closed.wait(30000));
    // Counted once closed has arrived, so a failure reported after the close would be missed here
    // and fail the test.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("no Android device on the USB bus"));
}

} // namespace
} // namespace tavelo::bridge
