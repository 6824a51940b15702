// The connection handshake: scripted phones on a fake link, and our device simulator over TCP.
#include "adb_device_simulator.h"
#include "adb_transport.h"
#include "fake_link.h"
#include "tcp_link.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tavelo::adb {
namespace {

using test::AdbDeviceSimulator;
using test::FakeLink;
using namespace std::chrono_literals;

// The key lives in a "keys" subfolder of the caller's temporary folder, which starts out empty, so
// the first call for a folder creates a key rather than loading one. The folder must outlive this
// call.
PrivateKey newKey(const QTemporaryDir& dir)
{
    return std::move(load_or_create_key(dir.filePath(QStringLiteral("keys")).toStdString())).value();
}

// Builds the AUTH message that asks for a proof of identity. The default of 20 bytes is the length
// the handshake accepts; the failure cases pass 19 and 21 to hit both sides of that limit.
AdbMessage token(std::size_t size = 20)
{
    return {A_AUTH, kAuthToken, 0, std::vector<std::uint8_t>(size, 0x42)};
}

AdbMessage deviceCnxn(std::vector<std::uint8_t> banner)
{
    return {A_CNXN, kProtocolVersion, kMaxPayload, std::move(banner)};
}

class Handshake : public ::testing::Test {
protected:
    // Must stay above _key: members are initialised in declaration order, and newKey reads the
    // folder's path.
    QTemporaryDir _dir;
    PrivateKey _key = newKey(_dir);
};

TEST_F(Handshake, SendsCnxnThenASignatureForTheFirstTokenAndTheKeyForLaterOnes)
{
    auto link = std::make_unique<FakeLink>();
    // Taken before the link is moved into the handshake. Moving the unique_ptr leaves the FakeLink
    // itself where it is, and the returned transport holds it, so what was sent can still be read
    // afterwards.
    FakeLink& fake = *link;
    fake.queueMessage(token());
    fake.queueMessage({A_AUTH, kAuthSignature, 0, {1, 2}}); // a phone's AUTH of another type is ignored
    fake.queueMessage({A_AUTH, kAuthPublicKey, 0, {3}});
    fake.queueMessage(token());
    fake.queueMessage(token());
    // Nine banner bytes with a NUL in the middle, a byte that is not valid UTF-8 and two NULs at
    // the end.
    fake.queueMessage(deviceCnxn({'d', 'e', 'v', 0, 'x', 0xFF, ';', 0, 0}));
    auto transport = adb_handshake(std::move(link), _key.get());
    ASSERT_TRUE(transport.ok()) << transport.error().displayText();
    // The two trailing NULs are dropped, which leaves 7 bytes; 0xFF then becomes the three-byte
    // replacement character, giving 7 - 1 + 3 = 9. The length is passed explicitly because the
    // inner NUL would otherwise end the string after "dev".
    EXPECT_EQ(transport.value().banner, std::string("dev\0x\xEF\xBF\xBD;", 9));
    EXPECT_EQ(transport.value().next_local_id, 1u);
    EXPECT_EQ(transport.value().link->readTimeout(), 20000ms);

    const auto sent = fake.sentMessages();
    // One CNXN, then one reply for each of the three tokens: a signature and two public keys. The
    // two AUTH messages of other types add nothing.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].command, A_CNXN);
    EXPECT_EQ(sent[0].arg0, 0x01000001u);
    EXPECT_EQ(sent[0].arg1, 0x100000u);
    // The count of 36 includes the terminating NUL checked on the next line.
    ASSERT_EQ(sent[0].payload.size(), 36u);
    EXPECT_EQ(sent[0].payload.back(), 0);
    EXPECT_EQ(fake.sent[0].size(), kHeaderSize); // the header travels alone, then the payload
    EXPECT_EQ((std::pair{sent[1].command, sent[1].arg0}), (std::pair{A_AUTH, kAuthSignature}));
    // 256 bytes is the length of a signature made with a 2048-bit RSA key.
    EXPECT_EQ(sent[1].payload.size(), 256u);
    for (int i : {2, 3}) {
        EXPECT_EQ(sent[i].arg0, kAuthPublicKey);
        EXPECT_EQ(sent[i].payload, encode_public_key(_key.get()));
    }
}

TEST_F(Handshake, FailuresOnAFakeLink)
{
    struct Case {
        const char* name;
        std::vector<AdbMessage> phone;
        std::string error;
    };
    // The last two cases differ in a single token: a phone that sent nothing is reported as
    // silent, while one that asked for a signature and then went quiet is reported as not having
    // authorised the computer.
    const Case cases[] = {
        {"token of 19 bytes", {token(19)}, "malformed message header: auth token must be 20 bytes"},
        {"token of 21 bytes", {token(21)}, "malformed message header: auth token must be 20 bytes"},
        {"silent phone", {}, "usb: device never answered CNXN"},
        {"signature not accepted", {token()}, "the device has not authorised this computer"},
    };
    for (const auto& c : cases) {
        auto link = std::make_unique<FakeLink>();
        for (const auto& m : c.phone)
            link->queueMessage(m);
        // The last two cases run until the deadline, so it is cut to 50 ms to keep the test quick.
        auto result = adb_handshake(std::move(link), _key.get(), {.deadline = 50ms, .pollInterval = 1ms});
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().displayText(), c.error) << c.name;
    }
}

struct SimCase {
    const char* name;
    // Whether the simulator knows the key before the connection starts.
    bool trusted;
    AdbDeviceSimulator::UnknownKey unknownKey;
    bool answer;
    std::string error; // empty: connects
    // How many times the simulator should have received the public key by the end of the
    // handshake.
    int publicKeys;
};

class HandshakeWithSimulator : public Handshake, public ::testing::WithParamInterface<SimCase> { };

TEST_P(HandshakeWithSimulator, Outcome)
{
    const SimCase& c = GetParam();
    AdbDeviceSimulator sim({.unknownKey = c.unknownKey, .answer = c.answer});
    if (c.trusted) {
        // The simulator is given the key in the same encoding the handshake sends, here as text
        // instead of bytes.
        const auto text = encode_public_key(_key.get());
        sim.trust(std::string(text.begin(), text.end()));
    }
    auto link = TcpLink::connect("127.0.0.1", sim.port());
    ASSERT_TRUE(link.ok());
    // Short limits: the refusal and the silent phone end at the deadline.
    auto result = adb_handshake(std::move(link).value(), _key.get(), {.deadline = 400ms, .pollInterval = 20ms});
    if (c.error.empty()) {
        ASSERT_TRUE(result.ok()) << result.error().displayText();
        EXPECT_NE(result.value().banner.find("features=shell_v2"), std::string::npos);
        // One key in both successful cases: the one registered beforehand, or the one the
        // simulator added when it allowed the unknown key.
        EXPECT_EQ(sim.trustedKeyCount(), 1u);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().displayText(), c.error);
    }
    // A known key is accepted on its signature, so the public key stays unsent (0). An unknown key
    // is sent once, whether it is then allowed or refused.
    EXPECT_EQ(sim.counters().publicKeysReceived, c.publicKeys);
}

// The case name becomes part of the test's name, so it has to be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HandshakeWithSimulator,
    ::testing::Values(SimCase{"acceptedKey", true, AdbDeviceSimulator::UnknownKey::refuse, true, "", 0},
        SimCase{"unknownKeyAllowed", false, AdbDeviceSimulator::UnknownKey::allow, true, "", 1},
        SimCase{"unknownKeyRefused", false, AdbDeviceSimulator::UnknownKey::refuse, true,
            "the device has not authorised this computer", 1},
        SimCase{
            "neverAnswers", false, AdbDeviceSimulator::UnknownKey::allow, false, "usb: device never answered CNXN", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tavelo::adb
