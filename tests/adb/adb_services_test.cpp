// Streams, the sync and shell services and the device registry against our device simulator over TCP.
#include "adb_device_simulator.h"
#include "device_registry.h"
#include "fake_link.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

#include <fstream>
#include <random>
#include <thread>

namespace tavelo::adb {
namespace {

using test::AdbDeviceSimulator;
using test::text;
using Bytes = std::vector<std::uint8_t>;

// The size is also the seed, so a given size yields the same bytes in every run and a failure can
// be repeated.
Bytes randomBytes(std::size_t n)
{
    Bytes out(n);
    std::mt19937 gen(static_cast<unsigned>(n));
    for (auto& b : out)
        b = static_cast<std::uint8_t>(gen());
    return out;
}

// A phone with a storage folder, reached through the registry under the serial "sim".
class WithSimulator : public ::testing::Test {
protected:
    // Gives each test a simulator with default options. A test that needs others calls start
    // again, which replaces this one.
    void SetUp() override { start({}); }
    // The registry is shared by the whole process and outlives the fixture. Its connections are
    // dropped and its connector is replaced by one that finds no device, so a later test can't
    // reach for the port of a simulator that is gone.
    void TearDown() override
    {
        disconnect_all_devices();
        DeviceRegistry::instance().setConnector(
            [](const std::string&, const std::string&) -> AdbResult<AdbTransport> { return AdbError::noDevice(); });
    }

    // May be called repeatedly within a test. The storage folder stays the same, so files stored
    // before a restart are still there, and any storage path in the given options is overwritten.
    void start(AdbDeviceSimulator::Options options)
    {
        // Connections go first, while the old simulator is still running. Otherwise the registry
        // would keep a connection to a peer that no longer exists and the next call would use it.
        disconnect_all_devices();
        _sim.reset();
        options.storage = _storage.path().toStdString();
        _sim = std::make_unique<AdbDeviceSimulator>(options);
        const std::uint16_t port = _sim->port();
        // The port is captured by value, so the connector kept by the registry doesn't refer back
        // to this fixture.
        DeviceRegistry::instance().setConnector(
            [port](const std::string& serial, const std::string& keyDir) -> AdbResult<AdbTransport> {
                if (serial != "sim")
                    return AdbError::noDevice();
                return test::connectToSimulator(port, keyDir);
            });
    }

    std::string keys() const { return _keys.path().toStdString(); }
    std::string stored(const std::string& name) const
    {
        return _storage.filePath(QString::fromStdString(name)).toStdString();
    }
    // Writes straight into the simulator's folder without going through adb. The folder is the
    // device's root, so store("big", ...) is pulled as "/big".
    void store(const std::string& name, const Bytes& content) const
    {
        std::ofstream(stored(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }

    // Collects the whole file in memory. The reported total must equal the number of bytes the
    // sink was given, so every successful pull checks that too.
    AdbResult<Bytes> pull(const std::string& path)
    {
        Bytes got;
        auto total = pull_to_sink("sim", keys(), path, [&](const std::uint8_t* d, std::size_t n) -> AdbStatus {
            got.insert(got.end(), d, d + n);
            return success();
        });
        if (!total)
            return total.error();
        EXPECT_EQ(total.value(), got.size());
        return got;
    }

    // The reader hands out the content piece by piece and returns 0 once it is used up, which
    // marks the end. With 5 bytes and a larger buffer the first call returns 5 and the next
    // returns 0.
    AdbStatus push(const Bytes& content, const std::string& path)
    {
        std::size_t at = 0;
        return push_from_reader(
            "sim", keys(),
            [&](std::uint8_t* buf, std::size_t cap) -> AdbResult<std::size_t> {
                const std::size_t n = std::min(cap, content.size() - at);
                std::copy(content.begin() + static_cast<std::ptrdiff_t>(at),
                    content.begin() + static_cast<std::ptrdiff_t>(at + n), buf);
                at += n;
                return n;
            },
            path, 1700000000);
    }

    // Members are destroyed in reverse order, so the simulator goes before the folders it works
    // in. Keep the folders declared first.
    QTemporaryDir _storage, _keys;
    std::unique_ptr<AdbDeviceSimulator> _sim;
};

TEST_F(WithSimulator, PushPullAndHeadReadOfSmallEmptyAndLargeFiles)
{
    // The sizes cover an empty file, one far below a single record, one byte more than 64 KiB, and
    // 100 MiB, which needs many messages.
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{65537}, std::size_t{100} << 20}) {
        const Bytes content = randomBytes(size);
        const std::string remote = "/sdcard/f" + std::to_string(size);
        ASSERT_TRUE(push(content, remote).ok()) << size;
        EXPECT_EQ(
            QFile(QString::fromStdString(stored("sdcard/f" + std::to_string(size)))).size(), static_cast<qint64>(size));
        auto pulled = pull(remote);
        ASSERT_TRUE(pulled.ok()) << size << ": " << pulled.error().displayText();
        EXPECT_TRUE(pulled.value() == content) << size;

        // The limit is 65536 bytes. Files of 0 and 5 bytes are read whole, while 65537 already
        // exceeds it by one and ends the pull with the sink's error.
        HeadLimitedSink head(65536);
        auto headRead = pull_to_sink("sim", keys(), remote, head.sink());
        EXPECT_EQ(head.collected().size(), std::min<std::size_t>(size, 65536)) << size;
        EXPECT_TRUE(std::equal(head.collected().begin(), head.collected().end(), content.begin())) << size;
        if (size > 65536) {
            ASSERT_FALSE(headRead.ok());
            EXPECT_EQ(headRead.error().displayText(), "io: head limit reached");
            EXPECT_TRUE(DeviceRegistry::instance().isConnected("sim")); // a pull stopped in step keeps it
        }
    }
    // A missing file is an answer from the device, not a broken link, so it must not cost the
    // connection.
    EXPECT_EQ(pull("/sdcard/missing").error().kind(), AdbError::Kind::DeviceFailure);
    EXPECT_EQ(_sim->counters().connected, 1) << "every ending above left the connection in step";
}

TEST_F(WithSimulator, APullCutInTheMiddleIsAnError)
{
    // The simulator hangs up after 1 MiB of a 4 MiB file. Unlike a sink that stops early, this
    // leaves a connection that can't be used again, so the registry has to drop it.
    start({.disconnectAfterPulledBytes = 1 << 20});
    store("big", randomBytes(4 << 20));
    auto pulled = pull("/big");
    ASSERT_FALSE(pulled.ok());
    EXPECT_FALSE(DeviceRegistry::instance().isConnected("sim"));
}

TEST_F(WithSimulator, ShellOutputAndExitCodes)
{
    // One command covers all three results, so mixing up the two outputs or losing the status is
    // noticed.
    auto ran = shell_on_device("sim", keys(), "echo out; echo err >&2; exit 3");
    ASSERT_TRUE(ran.ok()) << ran.error().displayText();
    EXPECT_EQ(text(ran.value().stdout_), "out\n");
    EXPECT_EQ(text(ran.value().stderr_), "err\n");
    EXPECT_EQ(ran.value().exit_code, 3);
    // Spaces, quotes and semicolons travel unchanged.
    EXPECT_EQ(text(shell_on_device("sim", keys(), "printf '%s' \"a b\"; printf ';'").value().stdout_), "a b;");

    // A phone without shell_v2 gets "exec:"; the exit status still comes back.
    start({.banner = "device::ro.product.name=old;features=cmd"});
    auto exec = shell_on_device("sim", keys(), "printf abc; exit 4");
    ASSERT_TRUE(exec.ok()) << exec.error().displayText();
    EXPECT_EQ(text(exec.value().stdout_), "abc");
    EXPECT_EQ(exec.value().exit_code, 4);
    EXPECT_EQ(shell_on_device("sim", keys(), "true").value().exit_code, 0);
}

TEST_F(WithSimulator, ADeviceThatSendsEndlessShellOutputFailsCleanly)
{
    // Both services, with output on standard error too: 1 MiB writes until the host stops taking them.
    for (const bool v2 : {true, false}) {
        SCOPED_TRACE(v2 ? "shell_v2" : "exec");
        start({.banner = v2 ? "device::features=shell_v2" : "device::features=cmd"});
        std::atomic<std::uint64_t> sent{0};
        // An empty service leaves the destination to the simulator's own handling. That is why
        // "echo fine" below still runs as an ordinary command.
        _sim->setServiceFactory([&](const std::string& destination) -> AdbDeviceSimulator::Service {
            if (destination.find("endless") == std::string::npos)
                return {};
            return [&, v2](AdbDeviceSimulator::StreamIo& io) {
                Bytes packet(1 << 20, 'y');
                // For shell_v2 the output must be a valid packet: id 2 for standard error, then
                // the length, lowest byte first, without the 5 header bytes. 1048576 - 5 is
                // 1048571, or 0xFFFFB, stored as FB FF 0F 00. For "exec:" the bytes are sent raw.
                if (v2) {
                    const std::uint32_t length = static_cast<std::uint32_t>(packet.size() - 5);
                    packet[0] = 2;
                    for (int i = 0; i < 4; ++i)
                        packet[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
                }
                // The loop has no end of its own and stops when send reports that the host takes
                // no more. Only packets that were taken are counted.
                while (io.send(packet))
                    sent += packet.size();
            };
        });
        auto ran = shell_on_device("sim", keys(), "endless");
        ASSERT_FALSE(ran.ok());
        EXPECT_EQ(ran.error().kind(), AdbError::Kind::Malformed);
        // Fewer than 80 packets of 1 MiB may get through, so the host must stop at a bound and not
        // collect output without limit.
        EXPECT_LT(sent.load(), std::uint64_t{80} << 20);
        // The connection stayed in step: the next command runs on it.
        auto next = shell_on_device("sim", keys(), "echo fine");
        ASSERT_TRUE(next.ok()) << next.error().displayText();
        EXPECT_EQ(text(next.value().stdout_), "fine\n");
        EXPECT_EQ(_sim->counters().connected, 1);
    }
}

TEST_F(WithSimulator, ADeviceThatDisappearsFailsTheCallAndIsForgotten)
{
    // Connecting first makes the later command fail on a connection the registry already holds,
    // not while it is setting one up.
    ASSERT_EQ(DeviceRegistry::instance().get_or_connect("sim", keys()), AdbState::ready);
    _sim.reset();
    auto ran = shell_on_device("sim", keys(), "true");
    ASSERT_FALSE(ran.ok());
    EXPECT_FALSE(DeviceRegistry::instance().isConnected("sim"));
    // The connector answers any serial but "sim" with noDevice, which the registry turns into
    // offline.
    EXPECT_EQ(DeviceRegistry::instance().get_or_connect("other", keys()), AdbState::offline);
}

TEST_F(WithSimulator, ConcurrentCallsTakeTurns)
{
    // Each command writes a start and an end line around a pause on the device; under the one lock the pairs
    // never interleave.
    std::vector<std::thread> threads;
    // The commands append to the same file in the storage folder. Without taking turns, the pause
    // would let another thread's start line land between a pair.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            const std::string n = std::to_string(i);
            auto ran = shell_on_device("sim", keys(), "echo s" + n + " >> log; sleep 0.05; echo e" + n + " >> log");
            EXPECT_TRUE(ran.ok());
        });
    }
    for (auto& t : threads)
        t.join();
    std::ifstream log(stored("log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 8u);
    // The threads may run in any order, so only the pairing is checked: s2 e2 s0 e0 is fine, s2 s0
    // e2 e0 is not.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i][0], 's');
        EXPECT_EQ(lines[i + 1], "e" + lines[i].substr(1));
    }
}

TEST(DeviceState, ConnectionErrorsMapToStates)
{
    using K = AdbError;
    // Busy, locked and unauthorized each have their own state, while a missing permission and an
    // unbound driver share one. The malformed, USB and closed-stream errors have no state of their
    // own and count as offline.
    const std::pair<AdbError, AdbState> cases[] = {
        {K::noDevice(), AdbState::offline},
        {K::unauthorized(), AdbState::unauthorized},
        {K::interfaceBusy(), AdbState::busy},
        {K::heldByOs(), AdbState::lockedByOs},
        {K::noPermission(), AdbState::noPermission},
        {K::driverNotBound(), AdbState::noPermission},
        {K::malformed("x"), AdbState::offline},
        {K::usb("x"), AdbState::offline},
        {K::streamClosed(), AdbState::offline},
    };
    for (const auto& [error, state] : cases)
        EXPECT_EQ(DeviceRegistry::stateOf(error), state) << error.displayText();
}

} // namespace
} // namespace tavelo::adb
