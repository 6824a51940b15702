// The pairing responder alone: requests arrive on plain loopback as anonymous connections, the rest of the engine
// is a handful of fakes.
#include "fake_clock.h"
#include "lan_test_peer.h"
#include "loopback_pair.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/pairing/pairing_code.h"
#include "services/pairing/pairing_responder.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"
#include "services/security/nonce_cache.h"
#include "services/security/protocol_security.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::kOurFingerprint;
using tavelo::test::kPeer;
using tavelo::test::LoopbackPair;

namespace {

// One certificate whose common name is the peer's id, made once (RSA generation is slow).
const QString& peerCertPem()
{
    static const QString pem = generateSelfSignedIdentity(kPeer, 1'750'000'000).value().certPem;
    return pem;
}

DeviceInfo bareDevice(const QString& id, const QString& name)
{
    return DeviceInfo{.id = id, .name = name, .deviceType = DeviceType::laptop, .os = DeviceOS::linux_};
}

struct ResponderFixture {
    tavelo::test::FakeClock clock;
    NonceCache nonces{std::make_shared<tavelo::test::MemoryPreferenceStore>(), clock};
    TransferConfig config;
    QHash<QString, QString> pins;
    QStringList pinnedAhead;
    int rebinds = 0;
    QList<DeviceInfo> putDevices;
    QList<PeerConnection*> dropped;
    PairingResponder responder{
        PairingResponder::Ports{
            .localDevice = [] { return bareDevice("self", "Bureau"); },
            .config = [this] { return config; },
            .isPaired = [](const QString&) { return false; },
            .certFingerprint = [] { return kOurFingerprint; },
            .pins = {.pinnedCertPem = [this](const QString& id) -> std::optional<QString> {
                         if (!pins.contains(id))
                             return std::nullopt;
                         return pins.value(id);
                     },
                .pinPeerCert = [this](const QString& id, const QString& pem) { pins.insert(id, pem); },
                .unpinPeerCert = [this](const QString& id) { pins.remove(id); }},
            .nonceCache = [this] { return &nonces; },
            .nonceAccepted = [] {},
            .putDevice = [this](const DeviceInfo& d) { putDevices << d; },
            .emitDevices = [] {},
            .admitPairRequest = [](const QString&, qint64, std::chrono::milliseconds) { return true; },
            .pinAhead =
                [this](const QString& id, bool pinned) {
                    if (pinned)
                        pinnedAhead << id;
                    else
                        pinnedAhead.removeAll(id);
                },
            .rebindServer = [this]() -> QCoro::Task<void> {
                ++rebinds;
                co_return;
            },
            .dropConnection = [this](PeerConnection* c) { dropped << c; },
            .persistPairing
            = [](const QString&, const DeviceInfo&, const QString&, const std::optional<QString>&) { return true; },
            .awaitingAnswer = [](const QString&) { return false; },
        },
        clock};
    LoopbackPair pair;
    PeerConnection connection{pair.client};

    ResponderFixture() { connection.unauthenticated = true; }

    Json request(const QString& senderId = kPeer, const QString& nonce = ProtocolSecurity::newNonce())
    {
        Json m = pairing::message(QStringLiteral("pair_request"), bareDevice(senderId, "Atelier"));
        m["timestamp"] = clock.nowMs();
        m["nonce"] = nonce.toStdString();
        m["protocolVersion"] = pairing::kProtocolVersion;
        m["certPem"] = peerCertPem().toStdString();
        return m;
    }
};

} // namespace

TEST(PairingResponderTest, AsksTheUserThenPinsAheadAndAccepts)
{
    ResponderFixture f;
    QSignalSpy asked(&f.responder, &PairingResponder::incomingPairRequest);
    f.responder.handlePairRequest(&f.connection, f.request());
    ASSERT_EQ(asked.count(), 1);
    const auto shown = asked.at(0).at(0).value<IncomingPairRequest>();
    const QString code = pairing::symmetricPairFingerprint(
        kOurFingerprint, IdentityService::fingerprintOfPem(peerCertPem()).value_or(QString()));
    EXPECT_EQ(shown.deviceId, kPeer);
    EXPECT_EQ(shown.code, pairing::formatFingerprint(code));
    ASSERT_EQ(f.putDevices.size(), 1);
    EXPECT_EQ(f.putDevices[0].ipAddress, "127.0.0.1");
    EXPECT_TRUE(f.pins.isEmpty()); // nothing is trusted before the user answers

    tavelo::test::runTask(f.responder.acceptPairing(kPeer));
    EXPECT_EQ(f.pins.value(kPeer), peerCertPem());
    EXPECT_EQ(f.pinnedAhead, QStringList{kPeer});
    EXPECT_EQ(f.rebinds, 1);
    const Json accept = f.pair.nextLine();
    EXPECT_EQ(accept["type"], "pair_accept");
    EXPECT_EQ(accept["confirmRequired"], true);
    EXPECT_TRUE(f.dropped.isEmpty());
}

TEST(PairingResponderTest, RefusedRequestsNeverReachTheUser)
{
    {
        ResponderFixture f; // visible to paired devices only: declined
        f.config.pairedOnly = true;
        QSignalSpy asked(&f.responder, &PairingResponder::incomingPairRequest);
        f.responder.handlePairRequest(&f.connection, f.request());
        EXPECT_EQ(f.pair.nextLine()["type"], "pair_decline");
        EXPECT_EQ(asked.count(), 0);
    }
    struct Case {
        const char* name;
        QString senderId;
        bool replay;
    };
    for (const Case& c : {Case{"certificate of another device", QStringLiteral("fedcba9876543210"), false},
             Case{"a nonce seen before", kPeer, true}}) {
        SCOPED_TRACE(c.name);
        ResponderFixture f;
        const QString nonce = ProtocolSecurity::newNonce();
        if (c.replay) {
            f.responder.handlePairRequest(&f.connection, f.request(kPeer, nonce));
            f.dropped.clear();
            f.clock.advanceMs(11'000); // past the one-request-in-10-s rule
        }
        QSignalSpy asked(&f.responder, &PairingResponder::incomingPairRequest);
        f.responder.handlePairRequest(&f.connection, f.request(c.senderId, nonce));
        EXPECT_EQ(asked.count(), 0);
        EXPECT_EQ(f.dropped, QList<PeerConnection*>{&f.connection});
        EXPECT_TRUE(f.pins.isEmpty());
    }
}
