// Two engines in one process pairing over loopback, from either side.
#include "fake_clock.h"
#include "fake_secure_store.h"
#include "loopback_engines.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/secure_connector.h"
#include "services/connections/transfer_server.h"
#include "services/discovery/discovery.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_code.h"
#include "services/pairing/pairing_initiator.h"
#include "services/pairing/pairing_responder.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"
#include "services/security/protocol_security.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tavelo;
using namespace tavelo::lan;
using std::chrono::milliseconds;
using tavelo::test::FakeClock;
using tavelo::test::FakeSecureStore;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

// Waits for real network events; the limit only guards against a hang.
struct Engine : test::LoopbackEngine {
    // Signals are collected in lists rather than flags, so a test can wait for a list to grow and
    // can count what arrived in earlier rounds.
    QList<IncomingPairRequest> requests;
    QStringList withdrawn;
    QStringList remoteAccepted;

    // Passing a device id lets a test build a second installation that claims an id already in
    // use.
    Engine(const QString& name, const Clock& clock, const QString& deviceId = {})
        : LoopbackEngine(name, {.clock = &clock, .deviceId = deviceId, .withDownloads = false})
    {
        // Delays of a few milliseconds keep a pairing that has to use up its retries from slowing
        // the run down.
        internalsOf(*service).pairingInitiator().setRetryDelays({milliseconds(1), milliseconds(2)});
        internalsOf(*service).pairingInitiator().setConfirmReadLimit(milliseconds(3'000));
        QObject::connect(service.get(), &TransferService::incomingPairRequest,
            [this](const IncomingPairRequest& r) { requests << r; });
        QObject::connect(
            service.get(), &TransferService::pairRequestWithdrawn, [this](const QString& id) { withdrawn << id; });
        QObject::connect(service.get(), &TransferService::initiatorRemoteAccepted,
            [this](const QString& id) { remoteAccepted << id; });
    }
    // Fingerprints: the certificate, and the one pinned here for another engine.
    std::optional<QString> cert() const { return service->identity().certFingerprint(); }
    // Pins are looked up by device id, so two engines with the same id share one entry; the
    // re-pairing test uses this to see whose certificate holds it.
    std::optional<QString> pinOf(const Engine& other) const
    {
        return service->identity().getPinnedCertFingerprint(other.id());
    }
    // Puts the other engine into this one's devices table, as discovery would.
    void sees(const Engine& other) const
    {
        // The port is dereferenced, so the other engine's server has to be listening by now.
        internalsOf(*service).discovery().putDevice(
            other.service->localDevice().copyWith({.status = DeviceStatus::discovered,
                .ipAddress = QStringLiteral("127.0.0.1"),
                .port = *internalsOf(*other.service).transferServer().port()}));
    }
};

struct Outcome {
    bool done = false;
    // Stays empty unless pairDevice returned a code, so a failed pairing cannot be mistaken for
    // one with an empty code.
    std::optional<QString> code;
    QString error;
};

// Owns the task and turns its result or exception into an outcome. The outcome is shared because
// the coroutine is kept by the fixture and may still write to it after the test's own pointer is
// gone.
QCoro::Task<void> collect(QCoro::Task<QString> task, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->code = co_await std::move(task);
    } catch (const LanError& e) {
        outcome->error = e.message();
    } catch (const SocketError& e) {
        outcome->error = e.message();
    } catch (const std::exception& e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

// How long a responder waits for the confirmation after accepting, in tests that let it run out: long enough for
// the initiator to see the accept first on a loaded machine, so that the order of events does not depend on timing.
constexpr milliseconds kConfirmWindow{2'000};

class Pairing : public ::testing::Test {
protected:
    // Starts at the real time and is then moved by advanceMs(). Both engines hold its address, so
    // it is declared before them and destroyed after them.
    FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    Engine a{"Atelier", clock};
    Engine b{"Bureau", clock};
    // Nobody awaits these tasks; they are kept here while the tests read progress from the
    // matching Outcome.
    std::vector<QCoro::Task<void>> running;

    void SetUp() override
    {
        a.sees(b);
        b.sees(a);
    }
    // Starts pairing from `from` to `to` and waits until `to` shows the request.
    std::shared_ptr<Outcome> request(Engine& from, Engine& to)
    {
        auto outcome = std::make_shared<Outcome>();
        // Counted before the start, since the receiving engine may have shown requests earlier in
        // the same test.
        const qsizetype before = to.requests.size();
        running.push_back(collect(from.service->pairDevice(to.id()), outcome));
        // Also ends when the pairing is already over, so an early refusal does not sit out the
        // limit. A caller that goes on to use the request relies on it having been shown.
        EXPECT_TRUE(tavelo::test::pumpUntil([&] { return to.requests.size() > before || outcome->done; }))
            << "no request shown";
        return outcome;
    }
    // Accepts on the receiving side and returns once the initiator has heard of it, the point from
    // which it can confirm or cancel after the accept. No request id is passed, so the accept goes
    // to whatever request is pending for that device. A failed assertion leaves just this helper,
    // not the calling test.
    void acceptAndWaitForInitiator(Engine& from, Engine& to)
    {
        // Taken before the accept, or a quick signal would be counted as old and the wait would
        // run into its limit.
        const qsizetype before = from.remoteAccepted.size();
        runTask(to.service->acceptPairing(from.id()));
        ASSERT_TRUE(tavelo::test::pumpUntil([&] { return from.remoteAccepted.size() > before; }));
    }
};

TEST_F(Pairing, FromEitherSideBothStoreThePairingWithEqualCodesAndPins)
{
    // The second round pairs two devices that are already paired, with the roles swapped. The
    // clock need not move in between, because the throttle is on the receiving side and each
    // engine receives one request.
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        auto outcome = request(*from, *to);
        ASSERT_FALSE(outcome->done) << outcome->error.toStdString();
        const IncomingPairRequest shown = to->requests.last();
        EXPECT_EQ(shown.deviceId, from->id());
        EXPECT_EQ(shown.name, from->service->localDevice().name);
        // The initiator can show its code before the answer arrives, and it equals the one on the
        // other screen; this is what the two users compare.
        EXPECT_EQ(from->service->pendingPairFingerprint(to->id()), shown.code);

        acceptAndWaitForInitiator(*from, *to);
        runTask(from->service->confirmInitiatorPairing(to->id()));
        // The two sides finish separately: the initiator's task may end before the responder has
        // stored the pairing, so both are waited for.
        ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done && to->service->isPaired(from->id()); }));
        EXPECT_EQ(outcome->code, shown.code) << outcome->error.toStdString();
        EXPECT_EQ(from->service->pendingPairFingerprint(to->id()), std::nullopt);
    }
    for (auto [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        EXPECT_TRUE(self->service->isPaired(other->id()));
        // The pin is the fingerprint of the other side's whole certificate, unlike the
        // 16-character code in the paired record checked below.
        EXPECT_EQ(self->pinOf(*other), other->cert());
        EXPECT_EQ(self->service->manualAddressOf(other->id()), std::nullopt);
        const auto paired = runTask(self->service->getPairedDevices());
        // Still one entry after pairing in both directions: the second round replaced the record
        // instead of adding another.
        ASSERT_EQ(paired.size(), 1);
        EXPECT_EQ(paired.first().name, other->service->localDevice().name);
        EXPECT_EQ(paired.first().fingerprint.size(), 16);
    }
}

// The device list shows the new status at once, on both sides, without waiting for the next announcement.
TEST_F(Pairing, TheDeviceListFollowsPairingAndUnpairingAtOnce)
{
    QHash<Engine*, QList<DeviceInfo>> lists;
    for (Engine* e : {&a, &b})
        QObject::connect(e->service.get(), &TransferService::discoveredDevicesChanged,
            [&lists, e](const QList<DeviceInfo>& list) { lists[e] = list; });
    // Reads the last list an engine sent out. An engine that has sent none yields an empty list
    // and so nullopt, which compares unequal to any status and keeps the wait going.
    const auto statusIn = [&](Engine& e, const Engine& other) -> std::optional<DeviceStatus> {
        for (const DeviceInfo& d : lists.value(&e))
            if (d.id == other.id())
                return d.status;
        return std::nullopt;
    };
    auto outcome = request(a, b);
    acceptAndWaitForInitiator(a, b);
    runTask(a.service->confirmInitiatorPairing(b.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil(
        [&] { return statusIn(a, b) == DeviceStatus::paired && statusIn(b, a) == DeviceStatus::paired; }));
    runTask(a.service->removePairedDevice(b.id()));
    // Unpairing puts the device back to discovered instead of dropping it from the list. The check
    // covers the side that removed the pairing.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return statusIn(a, b) == DeviceStatus::discovered; }));
}

TEST_F(Pairing, DeclinedByTheUserOrByPairedOnly)
{
    auto declined = request(a, b);
    runTask(b.service->declinePairing(a.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return declined->done; }));
    EXPECT_EQ(declined->error, "Pairing declined by Bureau");

    clock.advanceMs(10'000); // past the request throttle
    // With this set, a request from an unpaired device is declined without asking the user. The
    // initiator gets the same text as for a decline by hand, and b.requests stays at the one entry
    // from the first round.
    b.service->setPairedOnly(true);
    auto outcome = std::make_shared<Outcome>();
    running.push_back(collect(a.service->pairDevice(b.id()), outcome));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "Pairing declined by Bureau");
    EXPECT_EQ(b.requests.size(), 1);
    EXPECT_FALSE(a.service->isPaired(b.id()));
    EXPECT_FALSE(b.service->isPaired(a.id()));
    // A pin is set when the user accepts, so neither kind of decline leaves one behind.
    EXPECT_EQ(b.pinOf(a), std::nullopt);
}

TEST_F(Pairing, StartingFailures)
{
    for (auto [id, text] :
        {std::pair{a.id(), "Cannot pair with this device"}, std::pair{QString("ffff"), "Device not found"}}) {
        auto outcome = std::make_shared<Outcome>();
        running.push_back(collect(a.service->pairDevice(id), outcome));
        ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->error, text);
    }
    // Built but not initialized, so pairDevice has to fail.
    NativeTransferService idle(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    auto outcome = std::make_shared<Outcome>();
    running.push_back(collect(idle.pairDevice("x"), outcome));
    // Checked without pumping events: the task runs as soon as it is created and fails before it
    // first suspends.
    EXPECT_EQ(outcome->error, "NativeTransferService.initialize() not called");
}

TEST_F(Pairing, NoAnswerInTimeDeclinesAndAnUnconfirmedAcceptIsUnpinned)
{
    // This wait runs on real time, not on the fake clock: the request below times out although the
    // clock is not advanced.
    internalsOf(*b.service).pairingResponder().setAnswerTimeout(milliseconds(50));
    auto unanswered = request(a, b);
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return unanswered->done; }));
    EXPECT_EQ(unanswered->error, "Pairing declined by Bureau");

    clock.advanceMs(10'000);
    // Set before the request, replacing the 50 ms from above, which would decline it before the
    // test could accept.
    internalsOf(*b.service).pairingResponder().setAnswerTimeout(kConfirmWindow);
    auto unconfirmed = request(a, b);
    // Only the wait for the user's confirmation, which starts at the accept, runs out.
    internalsOf(*a.service).pairingInitiator().setAnswerTimeout(milliseconds(50));
    acceptAndWaitForInitiator(a, b);
    EXPECT_EQ(b.pinOf(a), a.cert()); // pinned ahead of the confirmation
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return unconfirmed->done; }));
    EXPECT_EQ(unconfirmed->error, "Pairing cancelled");
    // The initiator gave up after 50 ms, but the responder holds the early pin until its own wait
    // for the confirmation ends. Hence the second wait instead of an immediate check.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !b.pinOf(a).has_value(); }));
    EXPECT_FALSE(b.service->isPaired(a.id()));
    EXPECT_FALSE(a.service->isPaired(b.id()));
}

TEST_F(Pairing, CancelBeforeAndAfterTheAnswer)
{
    auto before = request(a, b);
    runTask(a.service->cancelInitiatorPairing(b.id()));
    // Both ends have to notice: the initiator's task ends with the cancel, and the responder
    // withdraws the request it was showing.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return before->done && b.withdrawn.contains(a.id()); }));
    EXPECT_EQ(before->error, "Pairing cancelled");
    runTask(b.service->acceptPairing(a.id())); // no longer pending: only logged
    EXPECT_EQ(b.pinOf(a), std::nullopt);

    clock.advanceMs(10'000);
    // The cancel now comes after the accept, when the certificate is already pinned, so the
    // responder's wait is shortened to let the test see the pin go.
    internalsOf(*b.service).pairingResponder().setAnswerTimeout(kConfirmWindow);
    auto after = request(a, b);
    acceptAndWaitForInitiator(a, b);
    runTask(a.service->cancelInitiatorPairing(b.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return after->done; }));
    EXPECT_EQ(after->error, "Pairing cancelled");
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !b.pinOf(a).has_value(); }));
    EXPECT_FALSE(b.service->isPaired(a.id()));
}

TEST_F(Pairing, ARepeatedRequestReplacesTheFirstAndTheAnswerFollowsTheShownCode)
{
    auto first = request(a, b);
    const IncomingPairRequest firstShown = b.requests.last();
    // The request throttle would otherwise refuse the second request; exactly 10 s is enough.
    clock.advanceMs(10'000);
    auto second = request(a, b);
    // Starting again for the same device ends the earlier attempt, whose caller gets the cancel
    // text although nobody cancelled by hand.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return first->done; }));
    EXPECT_EQ(first->error, "Pairing cancelled");
    ASSERT_EQ(b.requests.size(), 2);
    const IncomingPairRequest secondShown = b.requests.last();
    // The two requests come from the same device, so the request id is what tells an answer to the
    // old dialog from one to the new.
    EXPECT_NE(firstShown.requestId, secondShown.requestId);

    runTask(b.service->acceptPairing(a.id(), firstShown.requestId)); // the dialog of the replaced request
    // The stale answer has no effect on either side: nothing is pinned and the initiator hears of
    // no accept, while the second request stays open for the answer below.
    EXPECT_EQ(b.pinOf(a), std::nullopt);
    EXPECT_TRUE(a.remoteAccepted.isEmpty());

    runTask(b.service->acceptPairing(a.id(), secondShown.requestId));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return !a.remoteAccepted.isEmpty(); }));
    runTask(a.service->confirmInitiatorPairing(b.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return second->done; }));
    EXPECT_EQ(second->code, secondShown.code) << second->error.toStdString();
}

TEST_F(Pairing, ARefusedConfirmationIsNotStored)
{
    auto outcome = request(a, b);
    acceptAndWaitForInitiator(a, b);
    // The responder no longer trusts the initiator's certificate: the confirmation's TLS connection is refused.
    b.service->identity().unpinPeerCert(a.id());
    // The listener is restarted so that new connections are checked against the pins as they are
    // now, without the initiator's.
    runTask(internalsOf(*b.service).transferServer().rebind());
    runTask(a.service->confirmInitiatorPairing(b.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "Pairing confirmation not delivered to Bureau");
    EXPECT_FALSE(a.service->isPaired(b.id()));
    // The initiator stores pairing and pin after the confirmation has been delivered, so a failed
    // delivery leaves it with neither.
    EXPECT_EQ(a.pinOf(b), std::nullopt);
    EXPECT_FALSE(b.service->isPaired(a.id()));
}

TEST_F(Pairing, AnUnfinishedRepairingKeepsThePairedDevicesPin)
{
    auto outcome = request(a, b);
    acceptAndWaitForInitiator(a, b);
    runTask(a.service->confirmInitiatorPairing(b.id()));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done && b.service->isPaired(a.id()); }));

    // Another installation claiming the same device id asks to pair; the user accepts, it never confirms.
    clock.advanceMs(10'000);
    // Same id as a, but its own certificate. Since pins go by id, b.pinOf(a) below reads the entry
    // that this engine's pairing overwrites.
    Engine impostor("Atelier", clock, a.id());
    impostor.sees(b);
    internalsOf(*b.service).pairingResponder().setAnswerTimeout(kConfirmWindow);
    auto repair = request(impostor, b);
    acceptAndWaitForInitiator(impostor, b);
    EXPECT_EQ(b.pinOf(a), impostor.cert());
    runTask(impostor.service->cancelInitiatorPairing(b.id()));
    // The earlier pin comes back. For a device that was not paired before, the same end removes
    // the pin altogether, as in the cancel test.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return b.pinOf(a) == a.cert(); }));
    EXPECT_TRUE(b.service->isPaired(a.id()));
}

// A responder that closes its connections without close_notify (Python's ssl module): a confirmation it read counts
// as delivered, and the pairing is stored on both sides.
TEST_F(Pairing, AResponderThatClosesWithoutCloseNotifyGetsTheConfirmation)
{
    QTemporaryDir dir;
    const QString peerId = QStringLiteral("plain00000000000");
    const GeneratedIdentity made = generateSelfSignedIdentity(peerId, QDateTime::currentSecsSinceEpoch()).value();
    for (const auto& [name, text] : {std::pair{"cert.pem", made.certPem}, std::pair{"key.pem", made.keyPem}}) {
        // The file is closed at the end of each round, so both are completely written before the
        // responder starts and reads them.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QProcess responder;
    responder.start("python3",
        {QStringLiteral(TAVELO_TESTS_DIR "/services/pairing/plain_close_responder.py"), dir.filePath("cert.pem"),
            dir.filePath("key.pem"), peerId});
    // The first line of output is the port the responder listens on. Waiting for a whole line both
    // avoids reading half a number and shows that the process is up.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return responder.canReadLine(); }));
    const quint16 port = quint16(responder.readLine().trimmed().toUInt());
    DeviceInfo peer;
    peer.id = peerId;
    peer.name = QStringLiteral("Plain");
    peer.ipAddress = QStringLiteral("127.0.0.1");
    peer.port = port;
    // Entered by hand, since the script is reached through the devices table like any other peer.
    internalsOf(*a.service).discovery().putDevice(peer);

    auto outcome = std::make_shared<Outcome>();
    running.push_back(collect(a.service->pairDevice(peerId), outcome));
    // Ending on a finished outcome as well lets an early failure show its error text below instead
    // of a timeout.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return a.remoteAccepted.contains(peerId) || outcome->done; }));
    runTask(a.service->confirmInitiatorPairing(peerId));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->error, "");
    EXPECT_TRUE(a.service->isPaired(peerId));
    EXPECT_EQ(
        a.service->identity().getPinnedCertFingerprint(peerId), fingerprintOfDer(derFromPem(made.certPem).value()));
    // The output is read after the process has exited, so the line reporting what it stored is
    // complete.
    ASSERT_TRUE(tavelo::test::pumpUntil([&] { return responder.state() == QProcess::NotRunning; }));
    EXPECT_EQ(QString::fromUtf8(responder.readAllStandardOutput()).trimmed(), "stored " + a.id());
}

// Hand-made pair requests on an anonymous connection: each refusal closes it and shows nothing.
TEST_F(Pairing, RequestChecks)
{
    const DeviceInfo sender = a.service->localDevice();
    const QString otherCert = generateSelfSignedIdentity("0000111122223333", 1'750'000'000).value().certPem;
    // The certificate name matches the slashed id, so the request cannot be refused for a mismatch
    // between the two and the form of the id has to be the reason.
    const QString slashedCert = generateSelfSignedIdentity(sender.id + "/", 1'750'000'000).value().certPem;
    // Builds a request in which the fields fit together; each refused case then spoils one thing,
    // so a refusal points at the check under test.
    const auto requestFrom = [&](const DeviceInfo& who, const QString& certPem, const QString& nonce) {
        Json m = pairing::message("pair_request", who);
        m["fingerprint"] = "0123456789abcdef";
        m["timestamp"] = clock.nowMs();
        m["nonce"] = nonce.toStdString();
        m["protocolVersion"] = 3;
        m["certPem"] = certPem.toStdString();
        return m;
    };
    // Sends one request; true when the user was asked.
    const auto shown = [&](const Json& request) {
        const qsizetype before = b.requests.size();
        auto connection = runTask(internalsOf(*a.service)
                                      .connector()
                                      .connectTo("127.0.0.1", *internalsOf(*b.service).transferServer().port(),
                                          milliseconds(5'000), {.anonymous = true}));
        QSslSocket* socket = connection->socket();
        EXPECT_TRUE(runTask(pairing::writeLine(connection.get(), request)));
        // Either event settles the case: the request is shown, or the responder closes the
        // connection. Waiting for the request alone would run every refusal into the limit.
        EXPECT_TRUE(tavelo::test::pumpUntil(
            [&] { return b.requests.size() > before || socket->state() == QAbstractSocket::UnconnectedState; }));
        return b.requests.size() > before;
    };
    // Shared by three cases whose order matters: refused for its certificate, then accepted with a
    // sound one, then refused as a repeat.
    const QString replayed = ProtocolSecurity::newNonce();
    const struct {
        const char* what;
        Json request;
        // How far the clock moves before the case. The early cases are 10 s apart, so the throttle
        // is not what refuses them. The repeated nonce passes the throttle and restarts it
        // although it is refused afterwards. The next request, 5 s later, is too early and does
        // not restart it; the last, another 5 s on, is 10 s after the repeat and is shown.
        qint64 advanceMs;
        bool asked;
    } cases[] = {
        {"protocol 2",
            [&] {
                auto m = requestFrom(sender, a.service->identity().certPem(), ProtocolSecurity::newNonce());
                m["protocolVersion"] = 2;
                return m;
            }(),
            10'000, false},
        {"no protocol",
            [&] {
                auto m = requestFrom(sender, a.service->identity().certPem(), ProtocolSecurity::newNonce());
                // Removed altogether, since a missing version has to be refused just like an old
                // one.
                m.erase("protocolVersion");
                return m;
            }(),
            10'000, false},
        {"no certPem", requestFrom(sender, "", ProtocolSecurity::newNonce()), 10'000, false},
        // Refused after its nonce was read: the nonce is not used up.
        {"certPem of another device", requestFrom(sender, otherCert, replayed), 10'000, false},
        {"nonce of another form", requestFrom(sender, a.service->identity().certPem(), "0123456789abcdef"), 10'000,
            false},
        // An id with a group separator would name the pin of the device "<id>" in the settings file.
        {"id that is no device id",
            requestFrom(
                [&] {
                    DeviceInfo d = sender;
                    d.id += "/";
                    return d;
                }(),
                slashedCert, ProtocolSecurity::newNonce()),
            10'000, false},
        {"our own id",
            requestFrom(b.service->localDevice(), b.service->identity().certPem(), ProtocolSecurity::newNonce()),
            10'000, false},
        {"sound", requestFrom(sender, a.service->identity().certPem(), replayed), 10'000, true},
        {"same nonce again", requestFrom(sender, a.service->identity().certPem(), replayed), 10'000, false},
        {"second within 10 s", requestFrom(sender, a.service->identity().certPem(), ProtocolSecurity::newNonce()),
            5'000, false},
        {"10 s after the last one that passed",
            requestFrom(sender, a.service->identity().certPem(), ProtocolSecurity::newNonce()), 5'000, true},
    };
    for (const auto& c : cases) {
        clock.advanceMs(c.advanceMs);
        Json request = c.request;
        // The table was filled before the clock moved. By the last case the clock has advanced 9 x
        // 10 s + 2 x 5 s = 100 s, so each request gets the current time, or its age could decide
        // the result.
        request["timestamp"] = clock.nowMs();
        EXPECT_EQ(shown(request), c.asked) << c.what;
    }
}

} // namespace
