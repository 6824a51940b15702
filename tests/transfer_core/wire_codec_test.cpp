// The byte format against the worked examples, on the native side, and the UTF-8 rules.
#include "core_test_util.h"
#include "result_codec.h"
#include "text_util.h"

#include <gtest/gtest.h>

namespace tavelo::core {
namespace {

using test::bytes;
using test::Bytes;

// An envelope starts with one action byte, 0x00 for success, and the payload follows without
// padding. Here that is the entry count 1 in four bytes, the text length 3, "abc", and the ready
// state as four zero bytes.
TEST(WireGolden, AdbListDevicesSuccessWithOneReadyPhone)
{
    const Envelope env = envelope(Action::success, [](wire::Writer& w) {
        writeAdbDeviceEntries(w, {{"abc", AdbState::ready}});
    });
    EXPECT_EQ(env, bytes({0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x61, 0x62, 0x63, 0, 0, 0, 0}));
}

TEST(WireGolden, LanInterfacesSuccessWithoutBroadcast)
{
    const Envelope env = envelope(Action::success, [](wire::Writer& w) {
        writeLanInterfaces(w, {{"en0", "10.0.0.2", "255.0.0.0", std::nullopt}});
    });
    // The texts are written as a length and then their characters, so 0x03 precedes "en0", 0x08
    // the address of eight characters, and 0x09 further down the mask of nine.
    Bytes expected = bytes({0x00, 0x01, 0, 0, 0, 0x03, 0, 0, 0, 0x65, 0x6E, 0x30, 0x08, 0, 0, 0});
    for (char c : std::string("10.0.0.2"))
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.insert(expected.end(), {0x09, 0, 0, 0});
    for (char c : std::string("255.0.0.0"))
        expected.push_back(static_cast<std::uint8_t>(c));
    // The last field is optional and starts with a presence byte; 0x00 ends the record, with no
    // length after it.
    expected.push_back(0x00);
    EXPECT_EQ(env, expected);

    // With a broadcast address the record ends in 01 and the text.
    const Envelope withBroadcast = envelope(Action::success, [](wire::Writer& w) {
        writeLanInterfaces(w, {{"e", "1.2.3.4", "", std::string("1.2.3.255")}});
    });
    const Bytes tail(withBroadcast.end() - 14, withBroadcast.end());
    EXPECT_EQ(tail, bytes({0x01, 0x09, 0, 0, 0, '1', '.', '2', '.', '3', '.', '2', '5', '5'}));
}

TEST(WireGolden, PushFileFailureWithTextX)
{
    // A failure travels as action byte 0x01 and then its error text, coded like other texts:
    // length 1, then 0x78 for "x". An action without a payload, such as streamClosed, is its one
    // byte alone.
    const Outcome<Nothing> failed = ErrorText{"x"};
    EXPECT_EQ(outcomeEnvelope(failed, [](wire::Writer&, Nothing) {}), bytes({0x01, 0x01, 0, 0, 0, 0x78}));
    EXPECT_EQ(envelope(Action::streamClosed), bytes({0x02}));
}

TEST(WireCodec, PrimitivesAreLittleEndianAndEmptyValuesAreFourZeroBytes)
{
    wire::Writer w;
    w.text("");
    w.count(0);
    w.u32(0x01020304);
    w.u64(0x0102030405060708ULL);
    // -2 is 0xFFFFFFFE in two's complement, so its low byte 0xFE comes first and three 0xFF bytes
    // follow.
    w.i32(-2);
    EXPECT_EQ(w.bytes(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF}));

    // A count of -1 is an empty text and consumes only the four count bytes.
    const Bytes minusOne = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07});
    // The fifth byte shows that the reader stops right behind the count: it is still there as 7,
    // and the read after it passes the end and throws.
    wire::Reader r(minusOne.data(), minusOne.size());
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.consumed(), 4u);
    EXPECT_EQ(r.byte(), 7);
    EXPECT_THROW(r.byte(), wire::WireError);
}

TEST(Utf8, StrictValidationAndLossyConversion)
{
    struct Case {
        std::string input;
        bool valid;
        std::string lossy;
    };
    // The three UTF-8 bytes of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements follows from where a sequence breaks. E2 82 is a valid start of a
    // three-byte character, so both bytes share one replacement. ED cannot be followed by A0, so
    // ED, A0 and 80 each get their own, three in all. The literal "eth\xFF" is split before "0"
    // because a hex escape would otherwise take in that digit.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"gr\xC3\xBC\xC3\x9F", true, "gr\xC3\xBC\xC3\x9F"},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"\x80", false, r}, // lone continuation byte
        {"a\xC3", false, "a" + r}, // truncated at the end
        {"\xC0\xAF", false, r + r}, // overlong form
        {"\xED\xA0\x80", false, r + r + r}, // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r}, // above U+10FFFF
        {"\xE2\x82x", false, r + "x"}, // one replacement for a broken sequence
        {"eth\xFF"
         "0",
            false, "eth" + r + "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire::isValidUtf8(c.input), c.valid) << c.input;
        EXPECT_EQ(toUtf8Lossy(c.input), c.lossy) << c.input;
    }
}

TEST(StreamPortText, OnlyDigitsWithOneLeadingSign)
{
    EXPECT_EQ(parseDecimalI64("+42"), 42);
    EXPECT_EQ(parseDecimalI64("-7"), -7);
    // The lowest value has no positive counterpart in 64 bits: the same digits without the sign
    // are one above INT64_MAX and are refused in the list below. A parser that builds the positive
    // number first and then negates it would fail here.
    EXPECT_EQ(parseDecimalI64("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "42 ", " 42", "+", "-", "4a", "++1", "9223372036854775808", "0x10"})
        EXPECT_FALSE(parseDecimalI64(bad).has_value()) << bad;
}

} // namespace
} // namespace tavelo::core
