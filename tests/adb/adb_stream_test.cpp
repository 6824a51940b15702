// Streams, sync records and shell packets on a scripted link.
#include "adb_shell.h"
#include "adb_sync.h"
#include "fake_link.h"

#include <gtest/gtest.h>

namespace tavelo::adb {
namespace {

using test::FakeLink;
using test::text;
using Bytes = std::vector<std::uint8_t>;

// A transport whose link replays the phone's side. Everything the phone says must be queued before
// the tested call, because a read from an empty queue times out at once.
struct Scripted {
    Scripted(std::string banner = "device::ro.product.name=p;features=shell_v2,cmd")
    {
        auto owned = std::make_unique<FakeLink>();
        // The plain pointer is taken before ownership moves to the transport. It lets a test
        // script and inspect the link and is valid as long as the transport keeps that link.
        link = owned.get();
        transport.link = std::move(owned);
        transport.banner = std::move(banner);
    }
    // The phone's side of one stream: OKAY for the host's OPEN (local id 1, remote id 7), then `messages`.
    void phone(std::vector<AdbMessage> messages)
    {
        // The ids are seen from the sender: the phone's own 7 comes first, then the host's 1. The
        // first stream on a new transport gets local id 1, so this fits one stream per transport.
        link->queueMessage({A_OKAY, 7, 1, {}});
        for (auto& m : messages)
            link->queueMessage(m);
    }
    static AdbMessage wrte(Bytes data) { return {A_WRTE, 7, 1, std::move(data)}; }
    static AdbMessage okay() { return {A_OKAY, 7, 1, {}}; }
    static AdbMessage clse() { return {A_CLSE, 7, 1, {}}; }
    std::vector<AdbMessage> sent(std::uint32_t command) const
    {
        std::vector<AdbMessage> out;
        for (auto& m : link->sentMessages())
            if (m.command == command)
                out.push_back(m);
        return out;
    }

    AdbTransport transport;
    FakeLink* link;
};

// The array type admits only a four-letter id with its terminating zero; another length doesn't
// compile. The record's length field is the size of the data.
Bytes record(const char (&id)[5], Bytes data)
{
    Bytes r = syncRecord(commandWord(id), static_cast<std::uint32_t>(data.size()), data.data(), data.size());
    return r;
}

// An id byte, then a four-byte length, lowest byte first, then the data. Only the lowest length
// byte is filled in, so the data must stay under 256 bytes. Id 1 with "a" gives 01 01 00 00 00 61.
Bytes shellPacket(std::uint8_t id, Bytes data)
{
    Bytes p{id, static_cast<std::uint8_t>(data.size()), 0, 0, 0};
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

TEST(AdbStream, OpenDropsAnEarlierStreamsMessagesAndWritesInPiecesOf1MiB)
{
    Scripted s;
    // These are addressed to local id 0, while the new stream has id 1, so opening has to skip
    // both before it finds its OKAY.
    s.link->queueMessage({A_WRTE, 3, 0, {'o', 'l', 'd'}}); // of a stream closed before
    s.link->queueMessage({A_CLSE, 3, 0, {}});
    // One OKAY is needed for each WRTE the host sends: one for the first write and two for the
    // second, which is split. The CLSE then waits for the read.
    s.phone({Scripted::okay(), Scripted::okay(), Scripted::okay(), Scripted::clse()});
    auto stream = open_stream(s.transport, "sync:");
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(stream.value().remoteId(), 7u);
    EXPECT_EQ(s.transport.next_local_id, 2u);
    ASSERT_TRUE(stream.value().write(Bytes(kMaxPayload, 1)).ok());
    ASSERT_TRUE(stream.value().write(Bytes(kMaxPayload + 1, 1)).ok());
    // The first write fits one message exactly. The second is a byte too long and becomes 1 MiB
    // and 1 byte, which makes three.
    const auto writes = s.sent(A_WRTE);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].payload.size(), 1u);
    // The service name goes out with a terminating zero byte.
    EXPECT_EQ(s.sent(A_OPEN).at(0).payload, (Bytes{'s', 'y', 'n', 'c', ':', 0}));

    // The phone closes: the stream is closed, a later read touches no link and closing sends nothing.
    auto read = stream.value().read();
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read.value().has_value());
    const std::size_t calls = s.link->receiveCalls;
    EXPECT_FALSE(stream.value().read().value().has_value());
    EXPECT_EQ(s.link->receiveCalls, calls);
    stream.value().close();
    EXPECT_TRUE(s.sent(A_CLSE).empty());
}

TEST(AdbSync, PullHandsEachDataRecordToTheSink)
{
    Scripted s;
    Bytes replies = record("DATA", {1, 2, 3});
    for (auto b : record("DATA", {4, 5, 6, 7, 8}))
        replies.push_back(b);
    for (auto b : record("DONE", {}))
        replies.push_back(b);
    // The first OKAY answers the request. The cut after 5 bytes falls inside the first record's
    // 8-byte header, behind "DATA" and one length byte, so the reader has to join messages before
    // it can parse a record.
    s.phone({Scripted::okay(), Scripted::wrte(Bytes(replies.begin(), replies.begin() + 5)),
        Scripted::wrte(Bytes(replies.begin() + 5, replies.end()))});
    std::vector<std::size_t> calls;
    auto total = sync_pull(s.transport, "/f", [&](const std::uint8_t*, std::size_t n) -> AdbStatus {
        calls.push_back(n);
        return success();
    });
    ASSERT_TRUE(total.ok()) << total.error().displayText();
    EXPECT_EQ(total.value(), 8u);
    // The sink sees records, not messages: the second message holds the end of one record and all
    // of the next, and the calls are still 3 and 5.
    EXPECT_EQ(calls, (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(s.sent(A_WRTE).at(0).payload, record("RECV", {'/', 'f'}));
    EXPECT_EQ(s.sent(A_CLSE).size(), 1u);
}

TEST(AdbSync, RepliesThatEndAPull)
{
    struct Case {
        const char* name;
        Bytes reply;
        std::string error;
    };
    // Only the record's header exists, with a length one above the limit and no data behind it.
    // The pull must refuse it on the length alone, without waiting for the data.
    Bytes huge = syncRecord(kSyncData, kSyncMaxRecord + 1);
    const Case cases[] = {
        {"fail", record("FAIL", {'n', 'o', 'p', 'e'}), "device said: nope"},
        {"unexpected", record("DENT", {}), "device said: unexpected sync packet DENT"},
        {"oversized record", huge, "malformed message header: sync record of 1048577 bytes"},
    };
    for (const auto& c : cases) {
        Scripted s;
        s.phone({Scripted::okay(), Scripted::wrte(c.reply)});
        auto total = sync_pull(s.transport, "/f", [](const std::uint8_t*, std::size_t) { return success(); });
        ASSERT_FALSE(total.ok()) << c.name;
        EXPECT_EQ(total.error().displayText(), c.error) << c.name;
    }

    Scripted s; // a head sink with limit 10 given 6 and 6 bytes keeps 10
    Bytes replies = record("DATA", Bytes(6, 1));
    for (auto b : record("DATA", Bytes(6, 2)))
        replies.push_back(b);
    s.phone({Scripted::okay(), Scripted::wrte(replies)});
    // The first record leaves room for 4 more bytes. The sink keeps those from the second record,
    // drops the other 2 and ends the pull with its own error.
    HeadLimitedSink head(10);
    auto total = sync_pull(s.transport, "/f", head.sink());
    EXPECT_EQ(total.error().displayText(), "io: head limit reached");
    EXPECT_EQ(head.collected().size(), 10u);
}

TEST(AdbSync, PushSendsRecordsOf64KiBAtMostPackedIntoWritesOf1MiB)
{
    // 1 MiB + 1 byte from a source that fills every read: 16 records of 64 KiB and one of 1 byte.
    Scripted s;
    // The three OKAY messages acknowledge the request and two data writes. The last entry is
    // different: a sync record named OKAY, carried as stream data, with which the phone confirms
    // the whole file.
    s.phone({Scripted::okay(), Scripted::okay(), Scripted::okay(), Scripted::wrte(record("OKAY", {}))});
    std::size_t left = (1 << 20) + 1;
    auto pushed = sync_push(
        s.transport,
        [&](std::uint8_t* buffer, std::size_t cap) -> AdbResult<std::size_t> {
            const std::size_t n = std::min(cap, left);
            std::fill_n(buffer, n, static_cast<std::uint8_t>(left));
            left -= n;
            return n;
        },
        "/sdcard/x", 420, 1234);
    ASSERT_TRUE(pushed.ok()) << pushed.error().displayText();
    const auto writes = s.sent(A_WRTE);
    ASSERT_EQ(writes.size(), 3u); // the request, then two writes that hold every record
    // The request joins path and mode with a comma, the mode in decimal: 420 is 0644 in octal.
    EXPECT_EQ(
        writes[0].payload, record("SEND", Bytes{'/', 's', 'd', 'c', 'a', 'r', 'd', '/', 'x', ',', '4', '2', '0'}));
    // A record with its header takes 65544 bytes, so 16 of them need 1048704, which is 128 more
    // than one write holds. The payloads are joined first, so the check doesn't depend on where
    // the writes were cut.
    Bytes records;
    for (std::size_t w = 1; w < writes.size(); ++w) {
        EXPECT_LE(writes[w].payload.size(), kMaxPayload);
        records.insert(records.end(), writes[w].payload.begin(), writes[w].payload.end());
    }
    std::vector<std::uint32_t> sizes;
    std::size_t at = 0;
    // Steps from record to record, 8 header bytes plus the data each time, and stops at the first
    // one that isn't DATA.
    while (at + 8 <= records.size() && le32(records.data() + at) == kSyncData) {
        sizes.push_back(le32(records.data() + at + 4));
        at += 8 + sizes.back();
    }
    std::vector<std::uint32_t> expected(16, 65536);
    expected.push_back(1);
    EXPECT_EQ(sizes, expected);
    // What is left must be the closing record alone. It has no data, and its length field carries
    // the 1234 given to the push.
    EXPECT_EQ(Bytes(records.begin() + static_cast<std::ptrdiff_t>(at), records.end()), syncRecord(kSyncDone, 1234));
}

TEST(AdbShell, FeaturesSelectTheService)
{
    // A feature must match a whole name in the list, so shell_v2x doesn't count as shell_v2. The
    // features part must also start right after a semicolon, which the bare "device::features="
    // form lacks.
    const std::pair<std::string, bool> cases[] = {
        {"device::ro.x=1;features=cmd,shell_v2", true}, {"device::;features=shell_v2x", false},
        {"device::;features=", false}, {"device::ro.product.name=x", false},
        {"device::features=shell_v2", false}, // the part is "device::features=..."
        {"device::;features=cmd;features=shell_v2", false}, // only the first features part counts
    };
    for (const auto& [banner, expected] : cases) {
        AdbTransport t;
        t.banner = banner;
        EXPECT_EQ(has_device_feature(t, "shell_v2"), expected) << banner;
    }
}

TEST(AdbShell, PacketsAndTheirExitStatus)
{
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        bool closeAfter;
        std::string out, err;
        int exit; // -1: the command's status is unknown, a failure
    };
    // In "other id skipped" the four data bytes of the unknown packet must be consumed too, or
    // they would be taken for the next header. An exit packet without data counts as status 0.
    // Without an exit packet the output is not compared, since the call itself fails.
    const Case cases[] = {
        {"mixed", {shellPacket(1, {'a'}), shellPacket(2, {'b'}), shellPacket(1, {'c'}), shellPacket(3, {2})}, false,
            "ac", "b", 2},
        {"empty exit", {shellPacket(3, {})}, false, "", "", 0},
        {"other id skipped", {shellPacket(5, {1, 2, 3, 4}), shellPacket(1, {'x'}), shellPacket(3, {0})}, false, "x", "",
            0},
        {"closed without exit", {shellPacket(1, {'x'})}, true, "", "", -1},
    };
    for (const auto& c : cases) {
        Scripted s;
        std::vector<AdbMessage> phone;
        for (const auto& p : c.packets)
            phone.push_back(Scripted::wrte(p));
        // In the other cases the phone sends no CLSE, so the result has to come from the exit
        // packet and not from the stream's end.
        if (c.closeAfter)
            phone.push_back(Scripted::clse());
        s.phone(phone);
        auto ran = run_shell(s.transport, "ls -l '/sdcard/a b'; echo \"x\"");
        // The command must arrive with its quotes and spaces untouched. The closing zero is
        // appended as a character, because one inside the literal would end the string there.
        EXPECT_EQ(
            text(s.sent(A_OPEN).at(0).payload), std::string("shell,v2,raw:ls -l '/sdcard/a b'; echo \"x\"") + '\0');
        if (c.exit < 0) {
            EXPECT_FALSE(ran.ok()) << c.name;
            continue;
        }
        ASSERT_TRUE(ran.ok()) << c.name << ": " << ran.error().displayText();
        EXPECT_EQ(text(ran.value().stdout_), c.out) << c.name;
        EXPECT_EQ(text(ran.value().stderr_), c.err) << c.name;
        EXPECT_EQ(ran.value().exit_code, c.exit) << c.name;
    }
}

} // namespace
} // namespace tavelo::adb
