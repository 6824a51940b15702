// The App side of the wire against fake exports: the bytes it sends and how it reads the worked examples.
#include "bridge/file_hasher.h"
#include "bridge/native_errors.h"
#include "bridge/native_ports.h"
#include "bridge/tavelo_core.h"
#include "bridge/tavelo_core_api.h"
#include "run_task.h"
#include "tavelo_core/wire_codec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tavelo::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::FunctionId;

// Fake exports: record each call and answer with a canned envelope.
struct Fake {
    // The wire is a table of plain function pointers with no room for an object, so the fake keeps
    // its state in static members. Tests therefore share it, and the fixture's SetUp clears the
    // records and switches. The reply is not reset there, so a test sets it before a call that
    // reads it.
    static inline std::vector<std::pair<int, Bytes>> calls;
    static inline std::vector<std::uint64_t> retained, released;
    static inline Bytes reply;
    static inline std::int32_t hash = core::kContentHash;
    static inline bool emptySyncResult = false;

    // The callee owns the argument buffer. The bytes are copied first, because the buffer is freed
    // here, and std::free matches the std::malloc in alloc.
    static void record(int id, std::uint8_t* buf, std::int32_t len)
    {
        calls.emplace_back(id, Bytes(buf, buf + len));
        std::free(buf);
    }
    static CoreSyncResult sync(std::int32_t id, std::uint8_t* buf, std::int32_t, std::int32_t len)
    {
        record(id, buf, len);
        // A null result of length 0 is no envelope at all, which the caller has to report as a
        // panic.
        if (emptySyncResult)
            return {nullptr, 0};
        // The result gets its own malloc block because the caller hands it back through
        // freeBuffer, which calls std::free. Returning the vector's own storage would corrupt the
        // heap.
        auto* out = static_cast<std::uint8_t*>(std::malloc(reply.size()));
        std::memcpy(out, reply.data(), reply.size());
        return {out, static_cast<std::int32_t>(reply.size())};
    }
    static void async(std::int32_t id, std::int64_t port, std::uint8_t* buf, std::int32_t, std::int32_t len)
    {
        record(id, buf, len);
        // The reply is posted before the call has even returned. It still waits in the port until
        // the application's events run, so the tests go through runTask or deliver() to receive
        // it.
        NativePorts::post(port, reply.data(), static_cast<std::int32_t>(reply.size()));
    }
    static std::int32_t contentHash() { return hash; }
    static void retain(std::uint64_t id) { retained.push_back(id); }
    static void release(std::uint64_t id) { released.push_back(id); }
    static void registerPost(CorePostFn) { }
    // malloc(0) may return null, and null is how a failed allocation is told. Asking for at least
    // one byte keeps an empty argument list from looking like a failure.
    static std::uint8_t* alloc(std::int32_t n) { return static_cast<std::uint8_t*>(std::malloc(n > 0 ? n : 1)); }
    static void freeBuffer(std::uint8_t* p, std::int32_t) { std::free(p); }

    static TaveloCoreWire wire()
    {
        // The table is filled by position, so this order has to match the fields of
        // TaveloCoreWire. Both freeing entries can share one function, as all buffers here come
        // from malloc.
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

// Appends a text in the wire form: its byte length as four bytes, lowest first, then the bytes
// without a terminator. "en0" becomes 03 00 00 00 65 6e 30. The prefix is taken by value, so calls
// can be nested to build several fields in a row.
Bytes withText(Bytes prefix, const std::string& text)
{
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        prefix.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    prefix.insert(prefix.end(), text.begin(), text.end());
    return prefix;
}

// A stream item carrying `payload`.
Bytes chunkItem(const std::string& payload)
{
    // The leading 0 marks a data item. "abc" gives 1 + 4 + 3 = 8 bytes, and the budget tests below
    // count this full size, not just the payload.
    return withText(bytes({0}), payload);
}

void post(std::int64_t port, const Bytes& message)
{
    NativePorts::post(port, message.data(), static_cast<std::int32_t>(message.size()));
}

// Delivers what was posted to the App's ports.
void deliver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Polls a condition that another thread makes true (a guard time only against a hang).
bool eventually(const std::function<bool()>& done)
{
    // The steady clock is used so that a change of the system time cannot shorten or stretch the
    // wait.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Gives each test an API over the fake wire and an empty record of calls, so that indexes such as
// calls[0] refer to that test's own calls.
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
    // Starts a pull and gives its stream with the stream's port (the last argument of the call).
    std::pair<std::unique_ptr<NativeByteStream>, std::int64_t> pull()
    {
        // A bare 0 is a success without a value, the answer to the call that starts the pull. The
        // stream's items come separately, through the port read below.
        Fake::reply = bytes({0});
        auto stream = _api.adbPullStream(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("p"));
        // This is a reference into the call record, so it has to be used before another call is
        // recorded and the vector possibly moves.
        const Bytes& args = Fake::calls.back().second;
        core::wire::Reader r(args.data(), args.size());
        // The fields have no fixed width, so the three texts before the port must be read to get
        // past them.
        for (int i = 0; i < 3; ++i)
            r.text();
        // The port travels as decimal text, unlike the fixed-width numbers in other calls.
        const std::int64_t port = std::stoll(r.text());
        deliver(); // the call's own reply
        return {std::move(stream), port};
    }

    TaveloCoreApiImpl _api{Fake::wire()};
};

TEST_F(BridgeWire, HasherReadSendsTheWorkedExampleAndRetainsForTheCall)
{
    FileHasherImpl hasher(_api, 5, 312);
    // The leading 0 means success, and 10 00 00 00 is the 32-bit count 16, lowest byte first.
    Fake::reply = bytes({0, 0x10, 0, 0, 0});
    EXPECT_EQ(test::runTask(hasher.read(16777216)), 16u);
    ASSERT_EQ(Fake::calls.size(), 1u);
    EXPECT_EQ(Fake::calls[0].first, 3);
    // The handle 5 takes eight bytes, then the limit 16777216, which is 0x01000000, takes four, so
    // its single 1 comes last.
    EXPECT_EQ(Fake::calls[0].second, bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01}));
    // The call takes one extra reference to the handle, so that the native object outlives a
    // dispose made while the read is running.
    EXPECT_EQ(Fake::retained, std::vector<std::uint64_t>{5});

    hasher.dispose();
    hasher.dispose();
    EXPECT_EQ(Fake::released, std::vector<std::uint64_t>{5}); // once, not twice
    try {
        hasher.finish();
        FAIL() << "a disposed holder must refuse";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("FileHasherImpl"))) << e.message().toStdString();
    }
}

TEST_F(BridgeWire, AHolderDestroyedWithoutDisposeReleasesItsHandle)
{
    // After the success byte come the handle 9 in eight bytes and the size hint in four: 38 01 00
    // 00 is 0x138, or 312.
    Fake::reply = bytes({0, 9, 0, 0, 0, 0, 0, 0, 0, 0x38, 0x01, 0, 0});
    {
        // The inner scope destroys the holder without a call to dispose(), so the release seen
        // afterwards can only come from the destructor.
        auto hasher = _api.fileHasherOpen(QStringLiteral("/some/file"));
        EXPECT_EQ(static_cast<FileHasherImpl&>(*hasher).sizeHint(), 312);
        EXPECT_EQ(Fake::calls.back().second, withText({}, "/some/file"));
    }
    EXPECT_EQ(Fake::released, std::vector<std::uint64_t>{9});
}

TEST_F(BridgeWire, DecodesTheWorkedExampleResults)
{
    // Success, a count of one, a length of 3 with "abc", then the state as a 32-bit index, where 0
    // is ready.
    Fake::reply = bytes({0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x61, 0x62, 0x63, 0, 0, 0, 0});
    const auto devices = test::runTask(_api.adbListDevices(QStringLiteral("/keys")));
    EXPECT_EQ(devices, (QList<AdbDeviceEntry>{{QStringLiteral("abc"), AdbState::ready}}));

    Bytes lan = withText(withText(withText(bytes({0x00, 0x01, 0, 0, 0}), "en0"), "10.0.0.2"), "255.0.0.0");
    // The optional broadcast address starts with a flag byte. 0 ends the entry here; further down
    // the same byte is turned into 1 and the text is added after it.
    lan.push_back(0x00);
    Fake::reply = lan;
    EXPECT_EQ(_api.lanInterfaces(),
        (QList<LanInterface>{
            {QStringLiteral("en0"), QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), std::nullopt}}));
    lan.back() = 0x01;
    lan = withText(lan, "10.255.255.255");
    Fake::reply = lan;
    EXPECT_EQ(_api.lanInterfaces().at(0).broadcast, QStringLiteral("10.255.255.255"));

    // A leading 1 marks an error. Its text follows in the usual form, here of length 1 and holding
    // "x", and reaches the caller as NativeCallError.
    Fake::reply = bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x78});
    try {
        test::runTask(
            _api.adbPushFile(QStringLiteral("/k"), QStringLiteral("S"), QStringLiteral("/l"), QStringLiteral("/r")));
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
    // 65536 is 0x10000, so the 1 stands in the third of the eight bytes.
    expected.insert(expected.end(), {0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(Fake::calls.back(), (std::pair{11, expected}));
}

TEST_F(BridgeWire, MalformedRepliesFailTheCall)
{
    const std::vector<Bytes> bad = {
        bytes({0, 1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}), // AdbState index 6
        bytes({0, 1, 0, 0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0}), // serial that is not UTF-8
        bytes({0, 0, 0, 0, 0, 0}), // a byte left over
        bytes({0, 1, 0, 0}), // cut short
        bytes({7}), // unknown action
    };
    // The list decoder has to check counts, enum ranges, text encoding and leftover bytes, and
    // report all of these as a failed call instead of giving back a partial list.
    for (const Bytes& reply : bad) {
        Fake::reply = reply;
        EXPECT_THROW(test::runTask(_api.adbListDevices(QStringLiteral("k"))), NativeCallError);
    }
    // A leading 3 with a text is a panic on the native side. It gets a type of its own, so callers
    // can tell it from an ordinary error.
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
    // The stamp is compared before the library is put to use. On a mismatch the message names both
    // values, the one found and the one expected.
    Fake::hash = 0x12345678;
    try {
        core.initWithWire(Fake::wire());
        FAIL() << "a library with another stamp must be refused";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("0x12345678")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("0x6f8ce4e9")));
    }
    // A refused library leaves nothing behind: the object stays uninitialised, api() throws, and
    // the same object can still be initialised with a matching library below.
    EXPECT_FALSE(core.isInitialized());
    EXPECT_THROW(core.api(), StateError);

    Fake::hash = core::kContentHash;
    core.initWithWire(Fake::wire());
    EXPECT_TRUE(core.isInitialized());
    EXPECT_THROW(core.initWithWire(Fake::wire()), StateError);
}

TEST_F(BridgeWire, AFailedHasherCallGivesItsReferenceBack)
{
    // The argument buffer cannot be had: the call never reaches the native side, so it keeps no reference.
    TaveloCoreWire wire = Fake::wire();
    // A lambda without captures converts to the plain function pointer the table needs.
    wire.bufferAlloc = [](std::int32_t) -> std::uint8_t* { return nullptr; };
    TaveloCoreApiImpl api(wire);
    // The holder takes over a reference that already exists, so creating it records no retain.
    // That is the reason for the + 1 in the final comparison: dispose() releases one more than was
    // retained.
    FileHasherImpl hasher(api, 7, 312);
    EXPECT_THROW(test::runTask(hasher.read(10)), NativeCallError);
    EXPECT_THROW(hasher.finish(), NativeCallError);
    hasher.dispose();
    // Every reference taken was given back: the holder's own, and none left over from the failed calls.
    EXPECT_EQ(Fake::retained.size() + 1, Fake::released.size());
}

TEST_F(BridgeWire, APullStreamKeepsItsChunksUntilTheConsumerTakesThem)
{
    auto [stream, port] = pull();
    QSignalSpy ready(stream.get(), &NativeByteStream::readyRead);
    QSignalSpy closed(stream.get(), &NativeByteStream::closed);
    post(port, chunkItem("abc"));
    post(port, chunkItem("de"));
    // A single byte 2 is the end item. It is posted before anything has been taken, so the stream
    // has to remember the end while two chunks still wait.
    post(port, bytes({2}));
    deliver();
    EXPECT_EQ(ready.count(), 2);
    EXPECT_EQ(stream->bytesAvailable(), 5);
    EXPECT_EQ(stream->takeChunk(), QByteArray("abc"));
    deliver();
    EXPECT_EQ(closed.count(), 0) << "the end comes after the last chunk";
    EXPECT_EQ(stream->takeChunk(), QByteArray("de"));
    // Taking from a stream with no waiting chunk gives an empty array and does not block.
    EXPECT_EQ(stream->takeChunk(), QByteArray());
    deliver();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(stream->error());
}

TEST_F(BridgeWire, TakingAChunkMakesRoomForTheNativeSide)
{
    auto [stream, port] = pull();
    post(port, chunkItem("abc"));
    post(port, chunkItem("de"));
    deliver();
    // Both items count with their headers: 5 + 3 for "abc" and 5 + 2 for "de" make 15. Taking
    // "abc" gives 8 back and leaves 7.
    EXPECT_EQ(NativePorts::instance().undelivered(port), 15);
    stream->takeChunk();
    EXPECT_EQ(NativePorts::instance().undelivered(port), 7);

    // Items that are not a byte list of their own length end the stream as failed.
    post(port, bytes({0, 9, 0, 0, 0, 'x'}));
    deliver();
    // This takes "de", the last good chunk, because the failure is held back behind waiting data
    // just as the end is. The spy can be attached afterwards, since the signal arrives through the
    // event loop and not from within takeChunk.
    stream->takeChunk();
    QSignalSpy failed(stream.get(), &NativeByteStream::failed);
    deliver();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(stream->isClosed());
}

TEST_F(BridgeWire, AConsumerMayDeleteTheStreamInItsFailedSlot)
{
    auto [owned, port] = pull();
    // The slot below deletes the stream, so the unique_ptr has to give up ownership or it would be
    // deleted twice. The QPointer turns null on deletion and shows that it happened.
    NativeByteStream* stream = owned.release();
    QPointer<NativeByteStream> alive(stream);
    bool closedSeen = false;
    QObject::connect(stream, &NativeByteStream::failed, [stream](const QString& error) {
        EXPECT_EQ(error, QStringLiteral("cut"));
        delete stream;
    });
    QObject::connect(stream, &NativeByteStream::closed, [&] { closedSeen = true; });
    // A leading 1 is an error item with its text. The end item posted behind it arrives for a
    // stream that is gone by then, and it must reach neither the closed slot nor the freed object.
    post(port, withText(bytes({1}), "cut"));
    post(port, bytes({2}));
    deliver();
    EXPECT_FALSE(alive);
    EXPECT_FALSE(closedSeen);
    // Deleting the stream also closes its port, so later posts have no receiver.
    EXPECT_FALSE(NativePorts::instance().isOpen(port));
}

TEST(NativePortsBudget, AWorkerWaitsForRoomUntilTheConsumerTakesOrThePortCloses)
{
    auto& ports = NativePorts::instance();
    // The budget is 100 bytes and an item has 40. Two make 80 and fit; a third would make 120 and
    // has to wait.
    const std::int64_t port = ports.open([](QByteArray) {}, 100);
    const Bytes item = chunkItem(std::string(35, 'x')); // 40 bytes
    std::atomic<int> posted{0};
    std::atomic<bool> refused{false};
    // The posts have to come from another thread, as only those are held back. The counters are
    // atomic because both threads use them.
    std::thread worker([&] {
        for (int i = 0; i < 5 && !refused; ++i) {
            if (NativePorts::post(port, item.data(), static_cast<std::int32_t>(item.size())))
                ++posted;
            else
                refused = true;
        }
    });
    ASSERT_TRUE(eventually([&] { return ports.isProducerWaiting(port); }));
    EXPECT_EQ(posted, 2); // a third item would pass the budget of 100
    // The end and error items, and anything the application's own thread posts, are never held back.
    post(port, bytes({2}));
    post(port, item);
    // The worker's two items and the one posted here make 120. The end item adds nothing to the
    // count.
    EXPECT_EQ(ports.undelivered(port), 120);

    // Giving back 80 leaves 40. The worker's third item raises that to 80 and passes, and the
    // fourth would make 120, so the worker waits again.
    ports.release(port, 80);
    ASSERT_TRUE(eventually([&] { return posted == 3 && ports.isProducerWaiting(port); }));
    // Closing the port wakes the waiting worker and makes its post return false. It has to come
    // before join(), which would otherwise wait for a thread that is itself waiting.
    ports.close(port);
    worker.join();
    EXPECT_EQ(posted, 3);
    EXPECT_TRUE(refused);
    QCoreApplication::processEvents();
}

TEST(NativePortsBudget, AConsumerThatStopsTakingHasTheNextItemRefused)
{
    // The limit is shared by all ports, so it is set back once the worker is done. One millisecond
    // makes the refusal come at once.
    NativePorts::setStallLimitForTesting(std::chrono::milliseconds(1));
    auto& ports = NativePorts::instance();
    const std::int64_t port = ports.open([](QByteArray) {}, 10);
    const Bytes item = chunkItem("0123456789");
    // Both start with the opposite of the expected value, so a post that did not run cannot pass
    // the test.
    bool first = false, second = true;
    std::thread worker([&] {
        first = NativePorts::post(
            port, item.data(), static_cast<std::int32_t>(item.size())); // larger than the budget: nothing waits
        // The first item of 15 bytes is still untaken and already exceeds the budget of 10. This
        // post waits until the stall limit runs out and is then refused.
        second = NativePorts::post(port, item.data(), static_cast<std::int32_t>(item.size()));
    });
    worker.join();
    NativePorts::setStallLimitForTesting({});
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    ports.close(port);
    QCoreApplication::processEvents();
}

} // namespace
} // namespace tavelo::bridge
