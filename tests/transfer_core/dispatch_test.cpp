// The entry points as the App reaches them: dispatch by id and mode, malformed calls, the file hasher's functions
// and the ADB ids while no phone can be reached.
#include "core_test_util.h"
#include "handle_table.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <fstream>
#include <openssl/sha.h>
#include <sys/stat.h>

namespace tavelo::core {
namespace {

using namespace test;

Bytes textArgs(std::initializer_list<std::string> texts)
{
    wire::Writer w;
    for (const auto& t : texts)
        w.text(t);
    return w.take();
}

Bytes handleArgs(std::uint64_t handle, std::optional<std::uint32_t> maxBytes = std::nullopt)
{
    wire::Writer w;
    w.u64(handle);
    if (maxBytes)
        w.u32(*maxBytes);
    return w.take();
}

std::string sha256Hex(const std::string& data)
{
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    std::string hex;
    for (unsigned char b : d) {
        static const char* k = "0123456789abcdef";
        hex += k[b >> 4];
        hex += k[b & 15];
    }
    return hex;
}

class Dispatch : public ::testing::Test {
protected:
    std::string writeFile(const std::string& name, const std::string& content)
    {
        const std::string path = _dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Opens a hasher through the sync entry and returns its handle.
    std::uint64_t open(const std::string& path)
    {
        const Bytes env = syncCall(id(FunctionId::FileHasher_open), textArgs({path}));
        EXPECT_EQ(env.size(), 13u);
        EXPECT_EQ(env[0], 0);
        wire::Reader r(env.data() + 1, env.size() - 1);
        const std::uint64_t handle = r.u64();
        EXPECT_EQ(r.i32(), kFileHasherSizeHint);
        return handle;
    }

    // FileHasher_read as the App calls it: one extra reference for the call.
    Bytes read(std::uint64_t handle, std::uint32_t maxBytes)
    {
        file_hasher_retain(handle);
        return asyncCall(id(FunctionId::FileHasher_read), handleArgs(handle, maxBytes));
    }
    static std::uint32_t readCount(const Bytes& env)
    {
        EXPECT_EQ(env.size(), 5u);
        EXPECT_EQ(env[0], 0);
        wire::Reader r(env.data() + 1, 4);
        return r.u32();
    }
    std::string finish(std::uint64_t handle)
    {
        file_hasher_retain(handle);
        return envelopeText(syncCall(id(FunctionId::FileHasher_finish), handleArgs(handle)), Action::success);
    }

    // The folder of the ADB host key; ADB calls make the key there.
    std::string keys() const { return _dir.filePath(QStringLiteral("keys")).toStdString(); }

    QTemporaryDir _dir;
};

TEST_F(Dispatch, ContentHashIsTheStamp)
{
    EXPECT_EQ(core_content_hash(), 0x6F8CE4E9);
    EXPECT_EQ(core_content_hash(), 1871504617);
}

TEST_F(Dispatch, IdsOfTheOtherModeOrOutsideTheTableAreUnreachable)
{
    for (int bad : {0, 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, -1})
        EXPECT_EQ(envelopeText(syncCall(bad, {}), Action::panic), kUnreachable) << bad;
    for (int bad : {1, 2, 4, 13, 0, 14})
        EXPECT_EQ(envelopeText(asyncCall(bad, {}), Action::panic), kUnreachable) << bad;
}

TEST_F(Dispatch, MalformedArgumentsGiveAPanicAndTheProcessGoesOn)
{
    const std::string path = writeFile("f", "data");
    Bytes args = textArgs({path});
    Bytes longer = args;
    longer.push_back(0);
    Bytes shorter(args.begin(), args.end() - 1);
    const Bytes loneContinuation = textArgs({"\x80"});
    for (const Bytes& bad : {longer, shorter, loneContinuation})
        EXPECT_EQ(syncCall(id(FunctionId::FileHasher_open), bad).at(0), 3);
    // Empty-argument functions refuse a stray byte too.
    EXPECT_EQ(syncCall(id(FunctionId::lan_interfaces), bytes({0})).at(0), 3);
    // The allocation may be larger than the encoded bytes; only the encoded bytes count.
    EXPECT_EQ(syncCall(id(FunctionId::adb_core_version), {}, 16), (Bytes{0, 5, 0, 0, 0, '1', '.', '1', '.', '0'}));
    // An encoded length larger than the allocation is refused without reading it.
    CoreSyncResult r = core_dispatch_sync(
        id(FunctionId::FileHasher_open), argBuffer(args), 2, static_cast<std::int32_t>(args.size()));
    ASSERT_GT(r.len, 0);
    EXPECT_EQ(r.ptr[0], 3);
    std::free(r.ptr);
}

TEST_F(Dispatch, HandlesThatWereNeverIssuedOrAreGoneGiveAPanic)
{
    EXPECT_EQ(syncCall(id(FunctionId::FileHasher_finish), handleArgs(987654321)).at(0), 3);
    const std::uint64_t h = open(writeFile("f", "x"));
    file_hasher_release(h);
    EXPECT_EQ(syncCall(id(FunctionId::FileHasher_finish), handleArgs(h)).at(0), 3);
    EXPECT_EQ(asyncCall(id(FunctionId::FileHasher_read), handleArgs(h, 1)).at(0), 3);
    // Unknown ids given to the reference entries are ignored.
    file_hasher_retain(h);
    file_hasher_release(h);
}

TEST_F(Dispatch, ReadArgumentsOfTheWorkedExample)
{
    // FileHasher_read for object id 5 and 16,777,216 bytes.
    const Bytes golden = bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(handleArgs(5, 16777216), golden);
    HandleTable::instance().setNextIdForTesting(5);
    const std::uint64_t h = open(writeFile("f", "abc"));
    ASSERT_EQ(h, 5u);
    file_hasher_retain(h);
    EXPECT_EQ(readCount(asyncCall(id(FunctionId::FileHasher_read), golden)), 3u);
    EXPECT_EQ(finish(h), sha256Hex("abc"));
    file_hasher_release(h);
}

TEST_F(Dispatch, HasherReadsFinishesAndReleases)
{
    // Empty file: the first read gives 0 and the digest is that of no bytes.
    const std::uint64_t empty = open(writeFile("empty", ""));
    EXPECT_EQ(readCount(read(empty, 16 << 20)), 0u);
    EXPECT_EQ(finish(empty), sha256Hex(""));
    file_hasher_release(empty);

    // 3 MiB with a 16 MiB limit: one call covers it all, then 0; max 0 reads nothing.
    const std::string content(3 << 20, 'z');
    const std::uint64_t h = open(writeFile("big", content));
    EXPECT_EQ(readCount(read(h, 0)), 0u);
    EXPECT_EQ(finish(h), finish(h));
    EXPECT_EQ(finish(h), sha256Hex(""));
    EXPECT_EQ(readCount(read(h, 10)), 10u);
    EXPECT_EQ(finish(h), sha256Hex(content.substr(0, 10)));
    EXPECT_EQ(readCount(read(h, 16 << 20)), (3u << 20) - 10);
    EXPECT_EQ(readCount(read(h, 16 << 20)), 0u);
    EXPECT_EQ(finish(h), sha256Hex(content));
    EXPECT_EQ(HandleTable::instance().lookup(h).use_count(), 2); // the table's own hold only, plus this lookup
    file_hasher_release(h);
    EXPECT_THROW(HandleTable::instance().lookup(h), Panic);
}

TEST_F(Dispatch, HasherErrorsAreSystemErrorTexts)
{
    EXPECT_EQ(
        envelopeText(syncCall(id(FunctionId::FileHasher_open), textArgs({_dir.filePath("missing").toStdString()})),
            Action::error),
        "No such file or directory (os error 2)");
    // A folder opens; its first read fails.
    const std::uint64_t folder = open(_dir.path().toStdString());
    EXPECT_EQ(envelopeText(read(folder, 100), Action::error), "Is a directory (os error 21)");
    file_hasher_release(folder);
    // A FIFO without a writer neither hangs the open nor the read.
    const std::string fifo = _dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::uint64_t f = open(fifo);
    EXPECT_EQ(readCount(read(f, 100)), 0u);
    file_hasher_release(f);
}

TEST_F(Dispatch, AdbIdsWithoutAPhoneFoldTheirFailures)
{
    EXPECT_EQ(syncCall(id(FunctionId::adb_core_version), {}), (Bytes{0, 5, 0, 0, 0, '1', '.', '1', '.', '0'}));
    EXPECT_EQ(asyncCall(id(FunctionId::adb_disconnect_all), {}), bytes({0}));
    EXPECT_EQ(asyncCall(id(FunctionId::adb_list_devices), textArgs({keys()})), bytes({0, 0, 0, 0, 0}));
    EXPECT_EQ(asyncCall(id(FunctionId::adb_list_serials), {}), bytes({0, 0, 0, 0, 0}));

    const Bytes shell = asyncCall(id(FunctionId::adb_shell), textArgs({keys(), "SER", "ls"}));
    wire::Reader r(shell.data() + 1, shell.size() - 1);
    EXPECT_EQ(shell[0], 0);
    EXPECT_EQ(r.i32(), -1);
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.text(), "no Android device on the USB bus");

    // A missing local file is reported before any ADB work, with the system's text.
    const std::string missing = _dir.filePath("nope").toStdString();
    EXPECT_EQ(envelopeText(asyncCall(id(FunctionId::adb_push_file), textArgs({keys(), "S", missing, "/sdcard/x"})),
                  Action::error),
        "No such file or directory (os error 2)");
    wire::Writer head;
    for (const std::string& t : {keys(), std::string("S"), std::string("/sdcard/x")})
        head.text(t);
    head.u64(65536);
    EXPECT_EQ(asyncCall(id(FunctionId::adb_read_head), head.take()).at(0), 1);
    EXPECT_EQ(asyncCall(id(FunctionId::adb_pull_to_file),
                  textArgs({keys(), "S", "/sdcard/x", _dir.filePath("out").toStdString()}))
                  .at(0),
        1);
}

TEST_F(Dispatch, PullStreamClosesItsStreamBeforeTheResultAndRefusesBadPortTexts)
{
    auto& box = Mailbox::instance();
    const std::int64_t reply = box.newPort();
    const std::int64_t stream = box.newPort();
    core_register_post(&Mailbox::post);
    const Bytes args = textArgs({keys(), "S", "/sdcard/f", "+" + std::to_string(stream)});
    core_dispatch_async(id(FunctionId::adb_pull_stream), reply, argBuffer(args), static_cast<int>(args.size()),
        static_cast<int>(args.size()));
    // The pull fails at once: an error item, then the close, then the (empty) success on the reply port.
    EXPECT_EQ(envelopeText(box.next(stream), Action::error), "no Android device on the USB bus");
    EXPECT_EQ(box.next(stream), bytes({2}));
    EXPECT_EQ(box.next(reply), bytes({0}));

    for (const std::string& bad : {std::to_string(stream) + " ", std::string()})
        EXPECT_EQ(asyncCall(id(FunctionId::adb_pull_stream), textArgs({keys(), "S", "/f", bad})).at(0), 3) << bad;
}

TEST_F(Dispatch, AResultForAClosedPortIsDropped)
{
    core_register_post(&Mailbox::post);
    // Port -1 refuses delivery; the core drops the result and serves the next call.
    const Bytes none;
    core_dispatch_async(id(FunctionId::adb_list_serials), -1, argBuffer(none), 0, 0);
    EXPECT_EQ(asyncCall(id(FunctionId::adb_list_serials), {}), bytes({0, 0, 0, 0, 0}));
}

} // namespace
} // namespace tavelo::core
