// The transfer holder over the recording fake service: offers queued and answered one at a time, withdrawals,
// failures that keep the offer, progress followed until the final event, and sending a record again.
#include "fake_transfer_service.h"
#include "features/transfer/transfer_notifier.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::transfer {
namespace {

using lan::TransferState;
using test::drainEvents;
using test::runTask;

// Makes a one-file offer from the id alone, so two calls with the same id and sender describe the
// same offer.
lan::IncomingTransfer offer(const QString& id, const QString& sender = QStringLiteral("Laptop"))
{
    return lan::IncomingTransfer{.transferId = id,
        .senderName = sender,
        .files = {lan::FileEntry{.relativePath = id + QStringLiteral(".txt"), .size = 10}},
        .totalSize = 10};
}

// A row of the service's table of active transfers, here a receive already under way.
lan::TransferStatus moving(const QString& id, qint64 size = 1000, double progress = 0.0)
{
    return lan::TransferStatus{.transferId = id,
        .senderName = QStringLiteral("Laptop"),
        .direction = lan::TransferDirection::receive,
        .totalSize = size,
        .state = TransferState::inProgress,
        .progress = progress};
}

// The total of 1000 equals the default size in moving(), so an event changes the fraction without
// changing the transfer's size.
lan::TransferProgress event(TransferState state, double progress)
{
    return lan::TransferProgress{.progress = progress, .state = state, .totalSize = 1000};
}

class TransferNotifierTest : public ::testing::Test {
protected:
    test::FakeTransferService service;
    // A pointer, so that a test can destroy the holder while an answer is still open. It is
    // declared after the service and therefore destroyed before it.
    std::unique_ptr<TransferNotifier> notifier = std::make_unique<TransferNotifier>(
        service, TransferNotifier::Options{.refreshInterval = std::chrono::hours(1)});
    // The pending offer's id after each replacement of the state ("" for none).
    QStringList pendingSeen;
    int summaryChanges = 0;

    void SetUp() override
    {
        drainEvents(); // the holder subscribes once the event loop has run
        // Each published state adds an entry, also when the offer stayed the same. A repeated id
        // in pendingSeen thus means that something else in the state changed.
        QObject::connect(notifier.get(), &TransferNotifier::stateChanged, [this] {
            const auto& p = notifier->state().pendingIncoming;
            pendingSeen << (p ? p->transferId : QString());
        });
        QObject::connect(notifier.get(), &TransferNotifier::activeTransferSummaryChanged, [this] { ++summaryChanges; });
    }
    // The shown offer's id, or an empty string when there is none.
    QString pending() const
    {
        const auto& p = notifier->state().pendingIncoming;
        return p ? p->transferId : QString();
    }
    // The ids waiting behind the shown offer, in the order they will be shown. The shown offer is
    // not among them.
    QStringList queued() const
    {
        QStringList ids;
        for (const auto& o : notifier->queuedOffers())
            ids << o->transferId;
        return ids;
    }
};

TEST_F(TransferNotifierTest, offersAreShownOneAfterTheOtherEachAfterAStateWithoutOne)
{
    Q_EMIT service.incomingTransfer(offer("a"));
    Q_EMIT service.incomingTransfer(offer("b"));
    Q_EMIT service.incomingTransfer(offer("a")); // the same offer again changes nothing
    EXPECT_EQ(pending(), "a");
    EXPECT_EQ(queued(), QStringList{"b"});
    // One entry only: putting b in the queue and dropping the second a publish no state.
    EXPECT_EQ(pendingSeen, QStringList{"a"});

    runTask(notifier->declineIncoming());
    EXPECT_EQ(service.transferCallLines(), QStringList{"declineTransfer a"});
    // Declining a publishes the state twice, first with no offer and then with b taken from the
    // queue. A direct step from a to b would leave only two entries.
    EXPECT_EQ(pendingSeen, (QStringList{"a", "", "b"})) << "a state without an offer comes between the two";

    runTask(notifier->acceptIncoming());
    // An accept is followed by a read of the active transfers; the decline before it caused none.
    EXPECT_EQ(
        service.transferCallLines(), (QStringList{"declineTransfer a", "acceptTransfer b", "getActiveTransfers"}));
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(service.progressRequests, QStringList{"b"}) << "the accepted transfer is followed";
    // An answered offer is not recorded as withdrawn.
    EXPECT_EQ(notifier->state().withdrawnIncoming, nullptr);

    runTask(notifier->acceptIncoming()); // nothing pending: nothing asked
    runTask(notifier->declineIncoming());
    EXPECT_EQ(service.transferCallLines().size(), 3);
}

TEST_F(TransferNotifierTest, withdrawalsOfTheShownAndOfAQueuedOffer)
{
    // The first offer is shown, b and c wait in the queue.
    for (const char* id : {"a", "b", "c"})
        Q_EMIT service.incomingTransfer(offer(id));

    Q_EMIT service.offerWithdrawn("z");
    EXPECT_EQ(pendingSeen, QStringList{"a"}) << "an unknown id changes nothing";

    // Taking b out of the queue leaves the shown offer alone, yet a state is published because
    // withdrawnIncoming changes. That is the second "a" in the list further down.
    Q_EMIT service.offerWithdrawn("b");
    EXPECT_EQ(pending(), "a");
    EXPECT_EQ(queued(), QStringList{"c"});
    // Kept for the pointer comparison below: withdrawing a must put another object in its place.
    const auto withdrawnB = notifier->state().withdrawnIncoming;
    ASSERT_NE(withdrawnB, nullptr);
    EXPECT_EQ(withdrawnB->transferId, "b");

    Q_EMIT service.offerWithdrawn("a");
    // The steps are: a shown, a again when b was withdrawn, nothing when a was withdrawn, then c
    // from the queue.
    EXPECT_EQ(pendingSeen, (QStringList{"a", "a", "", "c"}));
    EXPECT_EQ(notifier->state().withdrawnIncoming->transferId, "a");
    EXPECT_NE(notifier->state().withdrawnIncoming, withdrawnB);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(service.transferCallLines().isEmpty()) << "a withdrawn offer is not answered";
}

TEST_F(TransferNotifierTest, aFailingAnswerKeepsTheOfferAndAnAnswerRemovesOnlyItsOwnOffer)
{
    // The fake keeps calls named here open until the test resolves or fails them, which makes room
    // for events in between.
    service.held = {"acceptTransfer"};
    Q_EMIT service.incomingTransfer(offer("a"));
    Q_EMIT service.incomingTransfer(offer("b"));

    // The call has reached the service as soon as acceptIncoming returns, before runTask waits for
    // it. That is why the next line can already find it and let it fail.
    auto failing = notifier->acceptIncoming();
    service.pendingCall("acceptTransfer")->fail("Transfer not found");
    // The service's error reaches the caller as an exception, and a stays the pending offer, so it
    // can be answered again.
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    EXPECT_EQ(pending(), "a");
    EXPECT_EQ(queued(), QStringList{"b"});
    // Following a transfer starts only after the service has taken the accept.
    EXPECT_TRUE(service.progressRequests.isEmpty());

    // An accept acts on the offer pending when it was called, even when that one went meanwhile.
    auto accepting = notifier->acceptIncoming();
    // Now b is the pending offer while the accept of a is still open. Reading the pending offer
    // again on completion would remove b by mistake.
    Q_EMIT service.offerWithdrawn("a");
    EXPECT_EQ(pending(), "b");
    service.pendingCall("acceptTransfer")->resolve();
    runTask(std::move(accepting));
    EXPECT_EQ(pending(), "b") << "the next offer stays";
    // Both lines name a: the failed attempt, and the second one, called before a was withdrawn.
    EXPECT_EQ(service.transferCallLines("acceptTransfer"), (QStringList{"acceptTransfer a", "acceptTransfer a"}));

    service.held.clear();
    // A decline that fails keeps its offer just as a failed accept does.
    service.failures.insert("declineTransfer", "Bad state: not pending");
    EXPECT_THROW(runTask(notifier->declineIncoming()), std::runtime_error);
    EXPECT_EQ(pending(), "b");
}

TEST_F(TransferNotifierTest, anAnswerThatCompletesAfterTheHolderWentTouchesNothing)
{
    service.held = {"acceptTransfer"};
    Q_EMIT service.incomingTransfer(offer("a"));
    auto accepting = notifier->acceptIncoming();
    // The holder goes while its accept waits for the service. What runs after the wait must not
    // use the holder any more, but the task itself still has to finish without an exception.
    notifier.reset();
    service.pendingCall("acceptTransfer")->resolve();
    runTask(std::move(accepting));
    EXPECT_TRUE(service.progressRequests.isEmpty());
}

TEST_F(TransferNotifierTest, progressIsFollowedUntilTheFinalEvent)
{
    service.activeTransfers = {moving("t1")};
    // The signal carries no data; it makes the holder read the table. The fake answers within the
    // emit, so the state can be checked at once.
    Q_EMIT service.activeTransfersChanged();
    EXPECT_EQ(notifier->state().activeCount(), 1);
    EXPECT_EQ(service.progressRequests, QStringList{"t1"});
    EXPECT_EQ(notifier->activeTransferSummary().count, 1);
    EXPECT_EQ(summaryChanges, 1);

    const qsizetype states = pendingSeen.size();
    Q_EMIT service.activeTransfersChanged(); // the same table again (as the periodic read finds it)
    EXPECT_EQ(pendingSeen.size(), states) << "an unchanged table publishes no state, so the page redraws nothing";
    EXPECT_EQ(summaryChanges, 1);
    EXPECT_EQ(service.progressRequests, QStringList{"t1"}) << "one subscription per transfer";

    ASSERT_TRUE(service.progress("t1", event(TransferState::inProgress, 0.5)));
    EXPECT_EQ(notifier->state().progressMap.value("t1").progress, 0.5);
    EXPECT_EQ(notifier->activeTransferSummary().percent(), 50);
    EXPECT_EQ(summaryChanges, 2);

    // Keeps the stream at hand so that a late event can be sent through it after the holder has
    // dropped it.
    const auto oldStream = service.progressStreams.value("t1");
    // The final event makes the holder read the table again. Holding that read open exposes the
    // moment between the end and the new table.
    service.held = {"getActiveTransfers"};
    ASSERT_TRUE(service.progress("t1", event(TransferState::completed, 1.0)));
    // The table last read still lists t1 as in progress. Removing only its progress entry would
    // let the summary count it again, so the end has to be remembered until a newer table arrives.
    EXPECT_FALSE(notifier->state().progressMap.contains("t1"));
    EXPECT_EQ(notifier->activeTransferSummary().count, 0)
        << "an ended transfer does not count again from the table read before its end";
    // The read caused by the end is already listed although it is still open, hence the minus one.
    // The check below then shows that its answer starts no further read.
    const int readsBefore = int(service.transferCallLines("getActiveTransfers").size()) - 1;
    service.activeTransfers = {};
    service.pendingCall("getActiveTransfers")->resolve();
    EXPECT_TRUE(notifier->followedTransfers().isEmpty());
    EXPECT_EQ(service.transferCallLines("getActiveTransfers").size(), readsBefore + 1) << "read again after the end";
    EXPECT_EQ(notifier->activeTransferSummary(), ActiveTransferSummary{});

    const QStringList seen = pendingSeen;
    Q_EMIT oldStream->progressed(event(TransferState::inProgress, 0.7));
    EXPECT_EQ(pendingSeen, seen) << "the dropped subscription publishes nothing";
}

TEST_F(TransferNotifierTest, cancellingStopsFollowingAndFailedReadsKeepWhatWasKnown)
{
    service.activeTransfers = {moving("t1"), moving("t2")};
    Q_EMIT service.activeTransfersChanged();
    EXPECT_EQ(notifier->followedTransfers().size(), 2);

    service.failures.insert("getActiveTransfers", "Bad state: engine stopped");
    // The read fails inside the holder: nothing is thrown here, and the two known transfers stay.
    Q_EMIT service.activeTransfersChanged();
    EXPECT_EQ(notifier->state().activeCount(), 2);

    // A successful cancel ends the following of t1 and leaves t2 alone.
    runTask(notifier->cancelTransfer("t1"));
    EXPECT_EQ(notifier->followedTransfers(), QStringList{"t2"});
    EXPECT_EQ(service.transferCallLines("cancelTransfer"), QStringList{"cancelTransfer t1"});

    service.failures.insert("cancelTransfer", "Bad state: gone");
    // A failed cancel is thrown to the caller and t2 stays followed, as it may still be running.
    EXPECT_THROW(runTask(notifier->cancelTransfer("t2")), std::runtime_error);
    EXPECT_EQ(notifier->followedTransfers(), QStringList{"t2"});
}

TEST_F(TransferNotifierTest, sendAgainOffersWhatIsStillThere)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c"}) {
        paths << dir.filePath(name);
        QFile f(paths.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::remove(paths[1]));
    // The link's target does not exist. QFile::exists follows links and would report this one as
    // gone, so the check for missing paths has to look at the link itself as well.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    paths << dir.filePath("dangling");
    lan::TransferRecord record{.id = "r", .deviceId = "dev", .state = TransferState::failed, .sourcePaths = paths};

    const auto result = runTask(notifier->sendAgain(record));
    EXPECT_EQ(result.missing, QStringList{paths[1]});
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(service.transferCallLines(), QStringList{"sendFiles dev " + paths[0] + " " + paths[2] + " " + paths[3]})
        << "a link is there even when its target is not";

    // With every path missing the result is sent = false, without an exception.
    record.sourcePaths = QStringList{paths[1]};
    const auto none = runTask(notifier->sendAgain(record));
    EXPECT_FALSE(none.sent);
    // A record without any source paths ends the same way as one whose files are all gone.
    record.sourcePaths.reset();
    EXPECT_FALSE(runTask(notifier->sendAgain(record)).sent);
    EXPECT_EQ(service.transferCallLines().size(), 1) << "nothing to send asks nothing";

    record.sourcePaths = QStringList{paths[0]};
    service.failures.insert("sendFiles", "Device not found or offline");
    // A refusal by the service is thrown, which keeps it apart from having nothing to send.
    EXPECT_THROW(runTask(notifier->sendAgain(record)), std::runtime_error);
}

} // namespace
} // namespace tavelo::transfer
