// The transfer holder over a real engine: another engine on loopback sends 20 MiB, the holder shows the offer,
// accepts it and follows the transfer to its end; the received copy matches the original.
#include "features/transfer/transfer_notifier.h"
#include "loopback_engines.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/transfers/active_transfers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace tavelo::transfer {
namespace {

using test::pumpUntil;
using test::runTask;

// Runs the sha256sum tool, which prints the digest, spaces and then the path, so the first field
// is the digest. The wait is limited to 60 seconds.
QByteArray sha256sum(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    if (!p.waitForFinished(60'000))
        return "<sha256sum did not finish>";
    return p.readAllStandardOutput().split(' ').value(0);
}

TEST(TransferNotifierOverEngines, anAcceptedOfferMovesToTheEndAndArrivesWhole)
{
    test::PairedEngines peers;
    test::LoopbackEngine& a = peers.a;
    test::LoopbackEngine& b = peers.b;
    a.service->activeTransfers().setProgressIntervalMs(0); // every event, so the rise can be seen
    // An hour between periodic reads keeps them from firing during the test.
    TransferNotifier notifier(*a.service, {.refreshInterval = std::chrono::hours(1)});
    // The holder subscribes once the event loop has run, so this has to come before the other
    // engine sends its offer.
    test::drainEvents();

    QList<ActiveTransferSummary> summaries;
    QObject::connect(&notifier, &TransferNotifier::activeTransferSummaryChanged,
        [&] { summaries << notifier.activeTransferSummary(); });

    QTemporaryDir src;
    const QString original = src.filePath("film.bin");
    {
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The block may start uninitialized because the loop below sets every byte before each
        // write.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int mib = 0; mib < 20; ++mib) {
            // The value depends on the place in the block and on the block's number: byte 0 of
            // block 3 is 3 * 7 = 21, and of block 4 it is 28. A lost, repeated or swapped block
            // therefore changes the data.
            for (int i = 0; i < block.size(); ++i)
                block[i] = char((i * 131 + mib * 7 + (i >> 11)) & 0xff);
            ASSERT_EQ(f.write(block), block.size());
        }
    }
    // The scope above has closed the file, so all 20 MiB are flushed before the sender reads them.
    runTask(b.service->sendFiles(a.id(), {original}));
    ASSERT_TRUE(pumpUntil([&] { return notifier.state().pendingIncoming != nullptr; }));
    EXPECT_EQ(notifier.state().pendingIncoming->senderName, "Bureau");
    EXPECT_EQ(notifier.state().pendingIncoming->totalSize, 20 << 20);

    runTask(notifier.acceptIncoming());
    EXPECT_EQ(notifier.state().pendingIncoming, nullptr);
    const QString received = a.downloads() + QStringLiteral("/film.bin");
    // Both ends are awaited: the file under its final name, and a last summary without transfers.
    // One alone would not show that the other has happened.
    ASSERT_TRUE(
        pumpUntil([&] { return QFile::exists(received) && !summaries.isEmpty() && summaries.last().count == 0; }));

    QList<int> percents;
    for (const ActiveTransferSummary& s : std::as_const(summaries)) {
        // A summary without transfers has no direction and no peer, so the checks below do not
        // apply to it.
        if (s.count == 0)
            continue;
        EXPECT_EQ(s.count, 1) << s.toString().toStdString();
        EXPECT_EQ(s.direction, lan::TransferDirection::receive);
        EXPECT_EQ(s.peerName, "Bureau");
        if (s.phase == ActivePhase::moving)
            percents << s.percent();
    }
    QStringList seen;
    for (int p : std::as_const(percents))
        seen << QString::number(p);
    ASSERT_FALSE(percents.isEmpty());
    // Equal neighbours count as sorted, so a repeated percentage passes and only a fall fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << seen.join(' ').toStdString();
    // Needs at least two summaries strictly between 0 and 100; a jump from start to end would fail
    // here.
    EXPECT_GT(std::count_if(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }), 1)
        << "the summary moves through the transfer: " << seen.join(' ').toStdString();
    EXPECT_EQ(summaries.last(), ActiveTransferSummary{}) << "it ends empty";
    EXPECT_EQ(sha256sum(received), sha256sum(original));
}

} // namespace
} // namespace tavelo::transfer
