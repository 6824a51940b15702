// The ADB function ids through the entry points, with our device simulator as the phone "sim".
#include "adb_device_simulator.h"
#include "core_test_util.h"
#include "device_registry.h"
#include "simulated_phone.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tavelo::core {
namespace {

using namespace test;
namespace ta = tavelo::adb;

// Sends ADB function ids through the asynchronous entry points to a simulated phone with the
// serial "sim" and checks the encoded replies. SetUp starts a simulator that serves a temporary
// folder as the phone's root and registers its port; TearDown removes that phone. The args helper
// encodes a call, and its reply comes through the Mailbox behind an action byte: 0 for success, 1
// for an error, 2 for a stream's close.
class AdbFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ta::test::AdbDeviceSimulator::Options options;
        options.storage = _storage.path().toStdString();
        // This 3 MiB cut lies above the 100,000 bytes the first test pulls and below the 8 MiB
        // file of the stream test.
        options.disconnectAfterPulledBytes = 3 << 20;
        _sim = std::make_unique<ta::test::AdbDeviceSimulator>(options);
        ta::test::useSimulatorAsPhone(_sim->port());
    }
    void TearDown() override { ta::test::removeSimulatedPhone(); }

    // The key folder goes first, then the texts in order, then the number. A number of 0 is still
    // written; leaving it out adds no bytes.
    Bytes args(std::initializer_list<std::string> texts, std::optional<std::uint64_t> u64 = std::nullopt)
    {
        wire::Writer w;
        w.text(_keys.path().toStdString());
        for (const auto& t : texts)
            w.text(t);
        if (u64)
            w.u64(*u64);
        return w.take();
    }
    std::string local(const char* name) const { return _dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // Members are destroyed in reverse order, so the simulator is gone before the folder it serves
    // is deleted.
    QTemporaryDir _storage, _keys, _dir;
    std::unique_ptr<ta::test::AdbDeviceSimulator> _sim;
};

TEST_F(AdbFunctions, EveryAdbIdAgainstAPhone)
{
    EXPECT_EQ(asyncCall(id(FunctionId::adb_list_devices), args({})),
        bytes({0, 1, 0, 0, 0, 3, 0, 0, 0, 's', 'i', 'm', 0, 0, 0, 0}));
    EXPECT_EQ(asyncCall(id(FunctionId::adb_list_serials), {}), bytes({0, 1, 0, 0, 0, 3, 0, 0, 0, 's', 'i', 'm'}));

    // The shell's printf turns \377 into the byte 0xFF, which cannot occur in valid UTF-8.
    Bytes shell = asyncCall(id(FunctionId::adb_shell), args({"sim", "printf 'ok\\377'; echo e >&2; exit 7"}));
    wire::Reader r(shell.data() + 1, shell.size() - 1);
    EXPECT_EQ(r.i32(), 7);
    EXPECT_EQ(r.text(), "ok\xEF\xBF\xBD"); // invalid UTF-8 replaced
    EXPECT_EQ(r.text(), "e\n");

    const std::string content(100000, 'q');
    {
        // The block closes the file, so its buffered bytes are on disk before the push reads them.
        QFile f(QString::fromStdString(local("up")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
    }
    EXPECT_EQ(asyncCall(id(FunctionId::adb_push_file), args({"sim", local("up"), "/sdcard/up"})), bytes({0}));
    Bytes pulled = asyncCall(id(FunctionId::adb_pull_to_file), args({"sim", "/sdcard/up", local("down")}));
    EXPECT_EQ(pulled, bytes({0, 0xA0, 0x86, 0x01, 0, 0, 0, 0, 0})); // 100,000 bytes
    QFile down(QString::fromStdString(local("down")));
    ASSERT_TRUE(down.open(QIODevice::ReadOnly));
    EXPECT_EQ(down.readAll().toStdString(), content);

    Bytes head = asyncCall(id(FunctionId::adb_read_head), args({"sim", "/sdcard/up"}, 10));
    EXPECT_EQ(head, bytes({0, 10, 0, 0, 0, 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'}));
    // A limit of 0 gives an error, not an empty head.
    EXPECT_EQ(asyncCall(id(FunctionId::adb_read_head), args({"sim", "/sdcard/up"}, 0)).at(0), 1);

    EXPECT_EQ(asyncCall(id(FunctionId::adb_disconnect_all), {}), bytes({0}));
    EXPECT_FALSE(ta::DeviceRegistry::instance().isConnected("sim"));
}

TEST_F(AdbFunctions, APullStreamCutInTheMiddleEndsWithAnErrorItemBeforeItsClose)
{
    {
        QFile f(_storage.filePath(QStringLiteral("big")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8 << 20, 'b'));
    }
    auto& box = Mailbox::instance();
    // The call below bypasses asyncCall, which registers the mailbox on first use, so a run of
    // this test alone needs the registration here.
    core_register_post(&Mailbox::post);
    const std::int64_t reply = box.newPort(), stream = box.newPort();
    const Bytes a = args({"sim", "/big", std::to_string(stream)});
    core_dispatch_async(
        id(FunctionId::adb_pull_stream), reply, argBuffer(a), static_cast<int>(a.size()), static_cast<int>(a.size()));
    std::uint64_t received = 0;
    for (;;) {
        const Bytes item = box.next(stream);
        if (item.at(0) != 0) {
            EXPECT_EQ(item.at(0), 1); // the error item, then the close
            EXPECT_EQ(box.next(stream), bytes({2}));
            break;
        }
        // Five bytes precede the data in an item: the action and a 32-bit length.
        received += item.size() - 5;
    }
    EXPECT_GE(received, 3u << 20);
    EXPECT_LT(received, 8u << 20);
    // The failure is told on the stream port; the call itself still ends in an empty success.
    EXPECT_EQ(box.next(reply), bytes({0}));
}

TEST_F(AdbFunctions, HeadReadsReuseOneConnection)
{
    // A phone without the cut-off of the fixture: thumbnails make one head read per picture.
    ta::test::removeSimulatedPhone();
    ta::test::AdbDeviceSimulator::Options options;
    options.storage = _storage.path().toStdString();
    _sim = std::make_unique<ta::test::AdbDeviceSimulator>(options);
    ta::test::useSimulatorAsPhone(_sim->port());

    std::vector<Bytes> files;
    for (int f = 0; f < 4; ++f) {
        // The shortest file has 200,000 bytes, more than the largest limit of 65,536, so the
        // expected slice below stays in range.
        Bytes content(200000 + 1000 * f);
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<std::uint8_t>(i * (f + 3) + i / 253);
        QFile out(_storage.filePath(QStringLiteral("p%1.jpg").arg(f)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<qint64>(content.size()));
        files.push_back(std::move(content));
    }
    for (int i = 0; i < 100; ++i) {
        const int f = i % 4;
        const std::uint64_t limit = i % 3 == 0 ? 65536 : 1000 + static_cast<std::uint64_t>(i);
        const Bytes head
            = asyncCall(id(FunctionId::adb_read_head), args({"sim", "/p" + std::to_string(f) + ".jpg"}, limit));
        ASSERT_EQ(head.at(0), 0) << i;
        Bytes expected = bytes({0});
        // The length goes low byte first: 1001 is 0x03E9 and becomes E9 03 00 00.
        for (int b = 0; b < 4; ++b)
            expected.push_back(static_cast<std::uint8_t>(limit >> (8 * b)));
        expected.insert(expected.end(), files[f].begin(), files[f].begin() + static_cast<std::ptrdiff_t>(limit));
        ASSERT_EQ(head, expected) << i;
    }
    // One connection per read would have counted 100 here.
    EXPECT_EQ(_sim->counters().connected, 1);
}

} // namespace
} // namespace tavelo::core
