// The App side of the wire against fake exports: the bytes it sends and how it reads the worked examples.
#include "bridge/file_hasher.h"
#include "bridge/native_errors.h"
#include "bridge/native_ports.h"
#include "bridge/tavelo_core.h"
#include "bridge/tavelo_core_api.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tavelo::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::FunctionId;

// Fake exports: record each call and answer with a canned envelope.
struct Fake {
    static inline std::vector<std::pair<int, Bytes>> calls;
    static inline std::vector<std::uint64_t> retained, released;
    static inline Bytes reply;
    static inline std::int32_t hash = core::kContentHash;
    static inline bool emptySyncResult = false;

    static void record(int id, std::uint8_t* buf, std::int32_t len)
    {
        calls.emplace_back(id, Bytes(buf, buf + len));
        std::free(buf);
    }
    static CoreSyncResult sync(std::int32_t id, std::uint8_t* buf, std::int32_t, std::int32_t len)
    {
        record(id, buf, len);
        if (emptySyncResult)
            return {nullptr, 0};
        auto* out = static_cast<std::uint8_t*>(std::malloc(reply.size()));
        std::memcpy(out, reply.data(), reply.size());
        return {out, static_cast<std::int32_t>(reply.size())};
    }
    static void async(std::int32_t id, std::int64_t port, std::uint8_t* buf, std::int32_t, std::int32_t len)
    {
        record(id, buf, len);
        NativePorts::post(port, reply.data(), static_cast<std::int32_t>(reply.size()));
    }
    static std::int32_t contentHash() { return hash; }
    static void retain(std::uint64_t id) { retained.push_back(id); }
    static void release(std::uint64_t id) { released.push_back(id); }
    static void registerPost(CorePostFn) {}
    static std::uint8_t* alloc(std::int32_t n) { return static_cast<std::uint8_t*>(std::malloc(n > 0 ? n : 1)); }
    static void freeBuffer(std::uint8_t* p, std::int32_t) { std::free(p); }

    static TaveloCoreWire wire()
    {
        return {&sync, &async, &contentHash, &retain, &release, &registerPost, &alloc, &freeBuffer, &freeBuffer};
    }
};

Bytes bytes(std::initializer_list<int> list)
{
    Bytes out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

Bytes withText(Bytes prefix, const std::string& text)
{
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        prefix.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    prefix.insert(prefix.end(), text.begin(), text.end());
    return prefix;
}

class BridgeWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake::calls.clear();
        Fake::retained.clear();
        Fake::released.clear();
        Fake::hash = core::kContentHash;
        Fake::emptySyncResult = false;
    }
    TaveloCoreApiImpl _api{Fake::wire()};
};

TEST_F(BridgeWire, HasherReadSendsTheWorkedExampleAndRetainsForTheCall)
{
    FileHasherImpl hasher(_api, 5, 312);
    Fake::reply = bytes({0, 0x10, 0, 0, 0});
    EXPECT_EQ(test::runTask(hasher.read(16777216)), 16u);
    ASSERT_EQ(Fake::calls.size(), 1u);
    EXPECT_EQ(Fake::calls[0].first, 3);
    EXPECT_EQ(Fake::calls[0].second, bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(Fake::retained, std::vector<std::uint64_t>{5});

    hasher.dispose();
    hasher.dispose();
    EXPECT_EQ(Fake::released, std::vector<std::uint64_t>{5});  // once, not twice
    try {
        hasher.finish();
        FAIL() << "a disposed holder must refuse";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("FileHasherImpl"))) << e.message().toStdString();
    }
}

TEST_F(BridgeWire, AHolderDestroyedWithoutDisposeReleasesItsHandle)
{
    Fake::reply = bytes({0, 9, 0, 0, 0, 0, 0, 0, 0, 0x38, 0x01, 0, 0});
    {
        auto hasher = _api.fileHasherOpen(QStringLiteral("/some/file"));
        EXPECT_EQ(static_cast<FileHasherImpl&>(*hasher).sizeHint(), 312);
        EXPECT_EQ(Fake::calls.back().second, withText({}, "/some/file"));
    }
    EXPECT_EQ(Fake::released, std::vector<std::uint64_t>{9});
}

TEST_F(BridgeWire, DecodesTheWorkedExampleResults)
{
    Fake::reply = bytes({0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x61, 0x62, 0x63, 0, 0, 0, 0});
    const auto devices = test::runTask(_api.adbListDevices(QStringLiteral("/keys")));
    EXPECT_EQ(devices, (QList<AdbDeviceEntry>{{QStringLiteral("abc"), AdbState::ready}}));

    Bytes lan = withText(withText(withText(bytes({0x00, 0x01, 0, 0, 0}), "en0"), "10.0.0.2"), "255.0.0.0");
    lan.push_back(0x00);
    Fake::reply = lan;
    EXPECT_EQ(_api.lanInterfaces(), (QList<LanInterface>{{QStringLiteral("en0"), QStringLiteral("10.0.0.2"),
                                                          QStringLiteral("255.0.0.0"), std::nullopt}}));
    lan.back() = 0x01;
    lan = withText(lan, "10.255.255.255");
    Fake::reply = lan;
    EXPECT_EQ(_api.lanInterfaces().at(0).broadcast, QStringLiteral("10.255.255.255"));

    Fake::reply = bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x78});
    try {
        test::runTask(_api.adbPushFile(QStringLiteral("/k"), QStringLiteral("S"), QStringLiteral("/l"),
                                       QStringLiteral("/r")));
        FAIL() << "an error envelope must throw";
    } catch (const NativeCallError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("x"));
    }
}

TEST_F(BridgeWire, HeadReadSendsItsLimitAsU64)
{
    Fake::reply = bytes({0, 2, 0, 0, 0, 'h', 'i'});
    EXPECT_EQ(test::runTask(_api.adbReadHead(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("p"), 65536)),
              QByteArray("hi"));
    Bytes expected = withText(withText(withText({}, "k"), "s"), "p");
    expected.insert(expected.end(), {0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(Fake::calls.back(), (std::pair{11, expected}));
}

TEST_F(BridgeWire, MalformedRepliesFailTheCall)
{
    const std::vector<Bytes> bad = {
        bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}),        // AdbState index 6
        bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0}),  // serial that is not UTF-8
        bytes({0, 0, 0, 0, 0, 0}),                             // a byte left over
        bytes({0, 1, 0, 0}),                                   // cut short
        bytes({7}),                                            // unknown action
    };
    for (const Bytes& reply : bad) {
        Fake::reply = reply;
        EXPECT_THROW(test::runTask(_api.adbListDevices(QStringLiteral("k"))), NativeCallError);
    }
    Fake::reply = withText(bytes({3}), "boom");
    try {
        _api.lanInterfaces();
        FAIL();
    } catch (const NativePanic& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("boom")));
    }
    Fake::emptySyncResult = true;
    EXPECT_THROW(_api.lanInterfaces(), NativePanic);
}

TEST_F(BridgeWire, InitRefusesAnotherStampAndASecondInit)
{
    TaveloCore core;
    Fake::hash = 0x12345678;
    try {
        core.initWithWire(Fake::wire());
        FAIL() << "a library with another stamp must be refused";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("0x12345678")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("0x6f8ce4e9")));
    }
    EXPECT_FALSE(core.isInitialized());
    EXPECT_THROW(core.api(), StateError);

    Fake::hash = core::kContentHash;
    core.initWithWire(Fake::wire());
    EXPECT_TRUE(core.isInitialized());
    EXPECT_THROW(core.initWithWire(Fake::wire()), StateError);
}

}  // namespace
}  // namespace tavelo::bridge
