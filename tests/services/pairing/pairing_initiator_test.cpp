// The pairing initiator alone: its connections come from a fake connector over plain loopback, the rest of the
// engine is a handful of fakes.
#include "fake_clock.h"
#include "lan_test_peer.h"
#include "loopback_pair.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/pairing/pairing_code.h"
#include "services/pairing/pairing_initiator.h"
#include "services/records/errors.h"

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::kOurFingerprint;
using tavelo::test::LoopbackPair;

namespace {

const QString kTheirFingerprint = QString(64, u'b');

DeviceInfo reachableDevice(const QString& id, const QString& name)
{
    return DeviceInfo{.id = id,
        .name = name,
        .deviceType = DeviceType::laptop,
        .os = DeviceOS::linux_,
        .ipAddress = QStringLiteral("127.0.0.1"),
        .port = 53317};
}

// The arguments of one persistPairing call, kept so a test can check what would have been stored.
struct Persisted {
    QString deviceId;
    DeviceInfo peer;
    QString fingerprint;
    std::optional<QString> certPem;
};

// The ports call back through `this` and the initiator is handed the clock, so the initiator is
// declared last: it is built after what it uses and destroyed before it.
struct InitiatorFixture {
    tavelo::test::FakeClock clock;
    LoopbackPair pair;
    int connects = 0;
    QList<Persisted> persisted;
    // One entry, so an id like "nobody" makes discoveredDevice return nullopt, the "Device not
    // found" case.
    QHash<QString, DeviceInfo> discovered{{"peer", reachableDevice("peer", "Atelier")}};
    PairingInitiator initiator{
        PairingInitiator::Ports{
            .connector = {.connectTo = {},
                .connectToDevice = [this](QString, std::chrono::milliseconds, bool, bool) { return connect(); }},
            .localDevice = [] { return reachableDevice("self", "Bureau"); },
            .certFingerprint = [] { return kOurFingerprint; },
            .certPem = [] { return QStringLiteral("OUR PEM"); },
            .discoveredDevice = [this](const QString& id) -> std::optional<DeviceInfo> {
                if (!discovered.contains(id))
                    return std::nullopt;
                return discovered.value(id);
            },
            .persistPairing =
                [this](
                    const QString& id, const DeviceInfo& peer, const QString& fp, const std::optional<QString>& pem) {
                    persisted << Persisted{id, peer, fp, pem};
                    return true;
                },
        },
        clock};

    // Hands the initiator the near end of the loopback pair. There is no TLS handshake here, so
    // the certificate fields are filled in by hand; the pairing code is computed from this
    // fingerprint and ours.
    QCoro::Task<std::unique_ptr<PeerConnection>> connect()
    {
        ++connects;
        auto connection = std::make_unique<PeerConnection>(pair.client);
        connection->certFingerprint = kTheirFingerprint;
        connection->certPem = QStringLiteral("THEIR PEM");
        co_return connection;
    }
};

// Starts pairDevice("peer") and gives its outcome once it has one.
struct Outcome {
    bool done = false;
    QString code;
    QString error;
};

// Turns the result or the exception into fields a test can poll. The id is taken by value since
// the coroutine may outlive the caller's argument, while the initiator and the outcome are
// references and have to outlive the run.
QCoro::Task<void> runPairing(PairingInitiator& initiator, QString deviceId, Outcome& out)
{
    try {
        out.code = co_await initiator.pairDevice(deviceId);
    } catch (const LanError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    // Set last, so that whoever waits for it finds code or error already filled in.
    out.done = true;
}

} // namespace

TEST(PairingInitiatorTest, RefusesItselfAndUnknownDevicesWithoutConnecting)
{
    for (const auto& [id, text] : {std::pair{"self", "Cannot pair with this device"}, {"nobody", "Device not found"}}) {
        InitiatorFixture f;
        Outcome out;
        tavelo::test::runTask(runPairing(f.initiator, id, out));
        EXPECT_EQ(out.error, text);
        EXPECT_EQ(f.connects, 0);
        // No connection took the client socket over, since connect() did not run, so the test
        // frees it.
        delete f.pair.client;
    }
}

TEST(PairingInitiatorTest, SendsTheRequestAndFollowsThePeersAnswer)
{
    struct Case {
        const char* name;
        tavelo::lan::Json answer; // null: the peer closes instead
        QString error; // empty: paired
    };
    const QString code = pairing::symmetricPairFingerprint(kOurFingerprint, kTheirFingerprint);
    for (const Case& c : {Case{"single-phase accept",
                              {{"type", "pair_response"}, {"accepted", true},
                                  {"sender", reachableDevice("peer", "Atelier (renamed)").toJson()}},
                              {}},
             Case{"decline", {{"type", "pair_decline"}}, "Pairing declined by Atelier"},
             Case{"closed", nullptr, "Remote device closed the connection"}}) {
        SCOPED_TRACE(c.name);
        InitiatorFixture f;
        Outcome out;
        // A QCoro task starts running at the call, so the pairing is under way before nextLine()
        // waits for the request; the variable keeps the task while the test plays the peer.
        auto running = runPairing(f.initiator, "peer", out);

        const tavelo::lan::Json request = f.pair.nextLine();
        ASSERT_TRUE(request.is_object());
        EXPECT_EQ(request["type"], "pair_request");
        EXPECT_EQ(request["fingerprint"], code.toStdString());
        EXPECT_EQ(request["certPem"], "OUR PEM");
        EXPECT_EQ(request["protocolVersion"], pairing::kProtocolVersion);
        // The fake clock is not advanced here, so the timestamp can be compared exactly.
        EXPECT_EQ(request["timestamp"], f.clock.nowMs());
        EXPECT_EQ(request["sender"]["id"], "self");

        if (c.answer.is_null())
            f.pair.far.reset();
        else
            f.pair.send(c.answer);
        ASSERT_TRUE(tavelo::test::pumpUntil([&] { return out.done; }));
        EXPECT_EQ(out.error, c.error);
        if (c.error.isEmpty()) {
            // The caller gets the grouped display form; the request and the stored record carry
            // the 16 plain digits.
            EXPECT_EQ(out.code, pairing::formatFingerprint(code));
            ASSERT_EQ(f.persisted.size(), 1);
            EXPECT_EQ(f.persisted[0].deviceId, "peer");
            // The name comes from the sender in the answer, not from the discovered entry, which
            // still says "Atelier".
            EXPECT_EQ(f.persisted[0].peer.name, "Atelier (renamed)");
            EXPECT_EQ(f.persisted[0].peer.ipAddress, "127.0.0.1");
            EXPECT_EQ(f.persisted[0].fingerprint, code);
            // Taken from the connection; the answer carries no certificate.
            EXPECT_EQ(f.persisted[0].certPem, "THEIR PEM");
        } else {
            EXPECT_TRUE(f.persisted.isEmpty());
        }
    }
}
