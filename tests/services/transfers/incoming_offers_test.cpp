// The offer reader alone: the offer arrives on plain loopback, the rest of the engine is a handful of fakes.
#include "lan_test_peer.h"
#include "loopback_pair.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/transfers/incoming_offers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tavelo::lan;
using tavelo::test::kPeer;
using tavelo::test::LoopbackPair;

namespace {

// Feeds one transfer offer at a time into IncomingOffers and watches what comes out: the line the
// peer reads back, the incomingTransfer signal, the startReceive port and the dropped connections.
// The ports are lambdas that read the fixture's fields when called, so a test sets those fields
// first and then calls handleTransferOffer. No file data moves, because startReceive only records
// the accepted offer.
const QString kOfferPin = QString(64, u'c');

struct OffersFixture {
    LoopbackPair pair;
    // Built on pair.client, so pair must stay declared above it. The fixture owns it, and the
    // destructor body deletes it while offers and pair still exist.
    PeerConnection* connection = new PeerConnection(pair.client);
    TransferConfig config;
    bool paired = true;
    bool perDevice = false;
    std::optional<QString> pinned = kOfferPin;
    QSet<QString> active;
    QList<PeerConnection*> dropped;
    QList<AcceptedOffer> received;
    // Declared last because its lambdas capture this and read the fields above, which are thus set
    // up before it and destroyed after it.
    IncomingOffers offers{IncomingOffers::Ports{
        .config = [this] { return config; },
        .isPaired = [this](const QString& id) { return paired && id == kPeer; },
        .acceptsWithoutAsking = [this](const QString&) { return perDevice; },
        .pinnedFingerprint = [this](const QString&) { return pinned; },
        .discoveredDevice = [](const QString&) -> std::optional<DeviceInfo> { return std::nullopt; },
        .pairedDeviceType = [](const QString&) -> std::optional<DeviceType> { return DeviceType::phone; },
        .isActive = [this](const QString& id) { return active.contains(id); },
        .dropConnection = [this](PeerConnection* c) { dropped << c; },
        .startReceive = [this](QPointer<PeerConnection>, AcceptedOffer offer) -> QCoro::Task<std::optional<qint64>> {
            received << offer;
            co_return 0;
        },
    }};

    OffersFixture()
    {
        config.downloadDir = QStringLiteral("/downloads");
        // Set by hand because plain loopback presents no certificate. It equals the default pin,
        // so a test must change one of the two to get a mismatch.
        connection->certFingerprint = kOfferPin;
    }
    ~OffersFixture() { delete connection; }

    // One file carries the whole totalSize, so the file sizes and the total agree for whatever
    // number a test passes.
    static Json offer(qint64 totalSize = 5)
    {
        return Json{{"magic", "tavelo"}, {"type", "transfer_offer"}, {"transferId", "t1"},
            {"sender", {{"id", kPeer.toStdString()}, {"name", "Atelier"}}},
            {"files", Json::array({FileEntry{.relativePath = "a.txt", .size = totalSize}.toJson()})},
            {"totalSize", totalSize}};
    }
};

} // namespace

TEST(IncomingOffersTest, AutoAcceptNeedsAPairedDeviceOnItsPinnedCertificate)
{
    // An offer is taken without asking only if the device is paired, its pin equals the
    // connection's fingerprint, and either autoAcceptPaired or perDevice is on. Each row expecting
    // a question breaks one of these conditions, while the connection keeps its 64 c's throughout.
    struct Case {
        const char* name;
        bool autoAcceptPaired, perDevice, paired;
        std::optional<QString> pinned;
        bool automatic;
    };
    for (const Case& c : {Case{"paired, pinned, auto-accept on", true, false, true, kOfferPin, true},
             Case{"paired, pinned, this device without asking", false, true, true, kOfferPin, true},
             Case{"auto-accept off", false, false, true, kOfferPin, false},
             Case{"not paired", true, false, false, kOfferPin, false},
             Case{"another certificate", true, false, true, QString(64, u'd'), false},
             Case{"no pin", true, false, true, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        OffersFixture f;
        f.config.autoAcceptPaired = c.autoAcceptPaired;
        f.perDevice = c.perDevice;
        f.paired = c.paired;
        f.pinned = c.pinned;
        // Must exist before the offer is handled, since a spy records only signals emitted after
        // it is attached.
        QSignalSpy asked(&f.offers, &IncomingOffers::incomingTransfer);

        f.offers.handleTransferOffer(f.connection, OffersFixture::offer());
        tavelo::test::drainEvents();
        if (c.automatic) {
            const Json accept = f.pair.nextLine();
            EXPECT_EQ(accept["type"], "transfer_accept");
            EXPECT_EQ(accept["transferId"], "t1");
            ASSERT_EQ(f.received.size(), 1);
            EXPECT_EQ(f.received[0].downloadDir, "/downloads");
            EXPECT_EQ(f.received[0].senderId, kPeer);
            EXPECT_EQ(asked.count(), 0);
        } else {
            ASSERT_EQ(asked.count(), 1);
            const auto shown = asked.at(0).at(0).value<IncomingTransfer>();
            EXPECT_EQ(shown.transferId, "t1");
            EXPECT_EQ(shown.deviceType, DeviceType::phone); // the paired devices' record, the offer names none
            EXPECT_TRUE(f.received.isEmpty());
            EXPECT_TRUE(f.offers.isPending("t1"));
        }
    }
}

TEST(IncomingOffersTest, TheUsersAnswerGoesToThePeer)
{
    // An unpaired sender is never accepted automatically, so the offer stays pending until the
    // answer. Either answer ends the pending state, but only acceptance reaches startReceive.
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        OffersFixture f;
        f.paired = false;
        f.offers.handleTransferOffer(f.connection, OffersFixture::offer());
        tavelo::test::drainEvents();
        ASSERT_TRUE(f.offers.isPending("t1"));
        tavelo::test::runTask(accept ? f.offers.acceptTransfer("t1") : f.offers.declineTransfer("t1"));
        const Json answer = f.pair.nextLine();
        EXPECT_EQ(answer["type"], accept ? "transfer_accept" : "transfer_decline");
        EXPECT_EQ(f.received.size(), accept ? 1 : 0);
        EXPECT_FALSE(f.offers.isPending("t1"));
    }
}

TEST(IncomingOffersTest, RefusedOffersNeverReachTheReceiver)
{
    {
        OffersFixture f; // a transfer under way already has that id: closed without an answer
        f.active.insert("t1");
        f.offers.handleTransferOffer(f.connection, OffersFixture::offer());
        // The port merely lists the connection, so the fixture's destructor still has it to
        // delete.
        EXPECT_EQ(f.dropped, QList<PeerConnection*>{f.connection});
        EXPECT_TRUE(f.received.isEmpty());
    }
    {
        OffersFixture f; // larger than 10 GiB: declined with the reason
        f.offers.handleTransferOffer(f.connection, OffersFixture::offer(IncomingOffers::kMaxTransferBytes + 1));
        const Json answer = f.pair.nextLine();
        EXPECT_EQ(answer["type"], "transfer_decline");
        EXPECT_EQ(answer["reason"], "Transfer too large");
        EXPECT_TRUE(f.received.isEmpty());
    }
}
