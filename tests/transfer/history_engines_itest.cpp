// The history holder and the transfers page's model over two real engines on loopback: a send shows as an active
// row, then in the history with its statistics; a cancelled send is sent again with its notice once the offer is
// out; searching by file name and deleting reach the engine's history.
#include "features/history/history_notifier.h"
#include "features/transfer/transfer_notifier.h"
#include "features/transfer/ui/transfer_dashboard_qml.h"
#include "loopback_engines.h"
#include "notifications/notification_hub.h"
#include "notifications/tv_notification.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tavelo::transfer {
namespace {

using test::pumpUntil;
using test::runTask;

QStringList noticeTitles()
{
    QStringList out;
    for (const auto& n : kit::NotificationHub::instance()->history())
        out << n->title();
    return out;
}

TEST(HistoryOverEngines, aSendIsFollowedIntoTheHistoryAndSentAgain)
{
    test::PairedEngines peers;
    test::LoopbackEngine& a = peers.a; // receives
    test::LoopbackEngine& b = peers.b; // sends; its holders are the page's
    TransferNotifier transfers(*b.service, {.refreshInterval = std::chrono::hours(1)});
    TransferNotifier receiver(*a.service, {.refreshInterval = std::chrono::hours(1)});
    history::HistoryNotifier history(*b.service, {.searchDelay = std::chrono::milliseconds(0)});
    TransferDashboardModel page;
    page.setTransfers(&transfers);
    page.setHistory(&history);
    page.setService(b.service.get());
    test::drainEvents();

    QTemporaryDir src;
    const QString notes = src.filePath("notes.txt");
    const QString photo = src.filePath("photo.jpg");
    for (const QString& path : {notes, photo}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }

    // A send that the receiver leaves waiting, then cancelled by the sender.
    ASSERT_TRUE(
        runTask(transfers.sendAgain(lan::TransferRecord{.deviceId = a.id(), .sourcePaths = QStringList{notes}})).sent);
    ASSERT_TRUE(pumpUntil([&] { return page.activeRows()->count() == 1; }));
    const QVariantMap row = page.activeRows()->get(0);
    EXPECT_EQ(row.value("displayName").toString(), "notes.txt");
    EXPECT_EQ(row.value("peerName").toString(), "Atelier");
    runTask(transfers.cancelTransfer(row.value("transferId").toString()));
    ASSERT_TRUE(pumpUntil([&] { return history.state().records.size() == 1; }));
    EXPECT_EQ(page.activeRows()->count(), 0);
    const QVariantMap cancelled = page.records()->get(0);
    EXPECT_EQ(cancelled.value("state").toString(), "cancelled");
    EXPECT_TRUE(cancelled.value("canSendAgain").toBool());
    EXPECT_EQ(page.statsCount(), 1);

    // Sent again: the notice comes once the offer is out; the receiver accepts and it completes.
    const qsizetype before = noticeTitles().size();
    page.sendAgain(cancelled.value("id").toString());
    ASSERT_TRUE(pumpUntil([&] { return noticeTitles().size() > before; }));
    EXPECT_EQ(noticeTitles().first(), "Sending again to Atelier");
    ASSERT_TRUE(pumpUntil([&] { return receiver.state().pendingIncoming != nullptr; }));
    runTask(receiver.acceptIncoming());
    ASSERT_TRUE(pumpUntil([&] { return history.state().records.size() == 2; }));
    EXPECT_EQ(page.records()->get(0).value("state").toString(), "completed");
    ASSERT_TRUE(pumpUntil([&] { return history.state().stats.totalBytes == 4096; }));
    EXPECT_EQ(page.statsCount(), 2);
    EXPECT_EQ(page.topDevice(), "Atelier");

    // A second file, then a search by its name.
    runTask(transfers.sendAgain(lan::TransferRecord{.deviceId = a.id(), .sourcePaths = QStringList{photo}}));
    ASSERT_TRUE(pumpUntil([&] { return receiver.state().pendingIncoming != nullptr; }));
    runTask(receiver.acceptIncoming());
    ASSERT_TRUE(pumpUntil([&] { return history.state().records.size() == 3; }));
    history.setSearchQuery(QStringLiteral("PHOTO"));
    ASSERT_TRUE(pumpUntil([&] { return history.state().records.size() == 1; }));
    EXPECT_EQ(page.records()->get(0).value("title").toString(), "photo.jpg");

    // Deleting it removes it from the engine's history too.
    runTask(history.deleteRecord(history.state().records.first().id));
    history.setSearchQuery(QString());
    ASSERT_TRUE(pumpUntil([&] { return history.state().records.size() == 2 && !history.state().isLoading; }));
    EXPECT_EQ(runTask(b.service->getTransferHistory(50, 0)).size(), 2);
}

} // namespace
} // namespace tavelo::transfer
