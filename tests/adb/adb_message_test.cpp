// Message headers, and reading and writing messages over a link.
#include "adb_message.h"
#include "fake_link.h"

#include <gtest/gtest.h>

namespace tavelo::adb {
namespace {

using test::FakeLink;

// Starts from a valid header with an empty payload and overwrites three fields, so a case can hold
// a length, check or magic that encodeHeader would not produce for that message. The arguments 7
// and 9 stay as encoded.
std::vector<std::uint8_t> header(
    std::uint32_t command, std::uint32_t length, std::uint32_t magic, std::uint32_t check = 0)
{
    AdbMessage m{command, 7, 9, {}};
    auto h = encodeHeader(m);
    // Each field is stored lowest byte first, at offsets 12, 16 and 20. A length of 1 MiB,
    // 0x00100000, becomes 00 00 10 00.
    for (int i = 0; i < 4; ++i) {
        h[12 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        h[16 + i] = static_cast<std::uint8_t>(check >> (8 * i));
        h[20 + i] = static_cast<std::uint8_t>(magic >> (8 * i));
    }
    return {h.begin(), h.end()};
}

TEST(AdbMessage, HeaderBytes)
{
    const AdbMessage m{A_WRTE, 1, 2, {'h', 'i'}};
    // The magic is the command with every bit flipped: 'W' is 0x57 and gives 0xA8, 'R' is 0x52 and
    // gives 0xAD. The data check stays zero although there is a payload.
    const std::vector<std::uint8_t> expected
        = {'W', 'R', 'T', 'E', 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xA8, 0xAD, 0xAB, 0xBA, 'h', 'i'};
    EXPECT_EQ(encode_message(m), expected);
}

TEST(AdbMessage, ReadChecksMagicFirstThenTheLength)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
        const char* reason; // empty: accepted
    };
    // The third case breaks both rules at once, so the reason it reports shows which check ran
    // first. The fourth shows that the data check is not compared with the payload.
    const Case cases[] = {
        {"exactly 1 MiB", header(A_WRTE, kMaxPayload, A_WRTE ^ 0xFFFFFFFF), ""},
        {"one byte more", header(A_WRTE, kMaxPayload + 1, A_WRTE ^ 0xFFFFFFFF), "payload larger than we advertised"},
        {"wrong magic and too long", header(A_WRTE, kMaxPayload + 1, A_WRTE), "magic does not match command"},
        {"non-zero data check", header(A_OKAY, 0, A_OKAY ^ 0xFFFFFFFF, 0x12345678), ""},
    };
    for (const auto& c : cases) {
        FakeLink link;
        link.queue(c.header);
        const std::size_t length = c.header[12] | c.header[13] << 8 | c.header[14] << 16 | c.header[15] << 24;
        // A payload is queued only where the header should be accepted and announces one. For a
        // refused length the link holds the header alone, so going on to the payload would show up
        // as a second receive call.
        if (length <= kMaxPayload && length > 0)
            link.queue(std::vector<std::uint8_t>(length, 0x5A));
        const auto read = read_message(link);
        if (*c.reason == '\0') {
            ASSERT_TRUE(read.ok()) << c.name << ": " << read.error().displayText();
            EXPECT_EQ(read.value().payload.size(), length) << c.name;
            EXPECT_EQ(link.receiveCalls, length > 0 ? 2u : 1u) << c.name; // no second read for an empty payload
        } else {
            ASSERT_FALSE(read.ok()) << c.name;
            EXPECT_EQ(read.error().kind(), AdbError::Kind::Malformed) << c.name;
            EXPECT_EQ(read.error().displayText(), std::string("malformed message header: ") + c.reason) << c.name;
            EXPECT_EQ(link.receiveCalls, 1u) << c.name; // no payload byte was read
        }
    }
}

TEST(AdbMessage, WritesTheHeaderAndThePayloadAsSeparateTransfers)
{
    FakeLink link;
    ASSERT_TRUE(write_message(link, {A_OKAY, 1, 2, {}}).ok());
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].size(), kHeaderSize);

    const std::vector<std::uint8_t> full(kMaxPayload, 1);
    ASSERT_TRUE(write_message(link, {A_WRTE, 1, 2, full}).ok());
    // The link keeps what was sent before: one transfer from the empty message plus two from this
    // one make three.
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[1].size(), kHeaderSize);
    EXPECT_EQ(link.sent[2].size(), kMaxPayload);
}

TEST(AdbMessage, BytesBeforeATimeOutAreKeptForTheNextRead)
{
    // Inside the header, and between the header and the payload.
    for (std::size_t split : {10u, 24u, 25u}) {
        FakeLink link;
        const auto wire = encode_message({A_WRTE, 3, 4, {'a', 'b', 'c'}});
        // The wire form is 24 header bytes and 3 payload bytes. The splits cut it after 10 bytes,
        // right after the header, and one byte into the payload. The fake link delivers the first
        // part and reports the time-out in the same call.
        link.queue(std::vector<std::uint8_t>(wire.begin(), wire.begin() + split), /*timeoutAfter=*/true);
        auto first = read_message(link);
        ASSERT_FALSE(first.ok());
        EXPECT_TRUE(first.error().isTimeout());
        // Only the remaining bytes are queued, without a new header. The second read can give the
        // whole message only if the first part was kept.
        link.queue(std::vector<std::uint8_t>(wire.begin() + split, wire.end()));
        auto second = read_message(link);
        ASSERT_TRUE(second.ok()) << split << ": " << second.error().displayText();
        EXPECT_EQ(second.value(), (AdbMessage{A_WRTE, 3, 4, {'a', 'b', 'c'}}));
    }
}

TEST(AdbError, DisplayTexts)
{
    EXPECT_EQ(AdbError::noDevice().displayText(), "no Android device on the USB bus");
    EXPECT_EQ(AdbError::deviceFailure("nope").displayText(), "device said: nope");
    EXPECT_EQ(AdbError::usb("no bulk IN").displayText(), "usb: no bulk IN");
    EXPECT_EQ(AdbError::fromErrno(2).displayText(), "io: No such file or directory (os error 2)");
    // On Linux errno 110 is ETIMEDOUT, so an error built from the system's number must count as a
    // time-out just like one made by the link itself.
    EXPECT_TRUE(AdbError::fromErrno(110).isTimeout());
    // Pins the number behind the kind, so inserting or reordering enumerators before it makes this
    // test fail.
    EXPECT_EQ(static_cast<int>(AdbError::io(AdbError::IoKind::other, 0, "x").kind()), 10);
}

} // namespace
} // namespace tavelo::adb
