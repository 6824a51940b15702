// The explorer's holder on one real engine browsing the shared folders of another over loopback: listing, a
// download with progress and speed, an upload batch (one into a read-only folder), a retried upload that the
// receiver declines, and a 1 GiB download and a large upload cancelled half-way.
#include "features/file_explorer/file_explorer_notifier.h"
#include "loopback_engines.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::explorer {
namespace {

using test::pumpUntil;
using test::runTask;

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Moves 100 ms on at every reading, so every progress callback samples a speed.
class SteppingClock final : public Clock {
public:
    qint64 nowMs() const override { return _now += 100; }

private:
    mutable qint64 _now = 1'000'000;
};

TEST(FileExplorerEngines, browsesDownloadsAndUploadsIntoAPeersSharedFolders)
{
    test::PairedEngines peers;
    QTemporaryDir disk;
    const QString rw = disk.filePath("share-rw");
    const QString ro = disk.filePath("share-ro");
    writeFile(rw + "/big.bin", QByteArray(3 << 20, 'b'));
    writeFile(ro + "/r.txt", "read me");
    runTask(peers.b.service->shareDirectory(rw, "rw", false));
    runTask(peers.b.service->shareDirectory(ro, "ro", true));
    QStringList declined;
    QObject::connect(
        peers.b.service.get(), &lan::TransferService::incomingTransfer, [&](const lan::IncomingTransfer& offer) {
            declined << offer.transferId;
            (void)peers.b.service->declineTransfer(offer.transferId);
        });

    SteppingClock clock;
    FileExplorerNotifier explorer(*peers.a.service, {.clock = &clock, .listStartFolder = false});
    runTask(explorer.selectDevice(peers.b.id()));
    QStringList top;
    for (const auto& e : explorer.state().remoteEntries)
        top << e.name;
    top.sort();
    EXPECT_EQ(top, (QStringList{"ro", "rw"}));
    EXPECT_EQ(explorer.state().remotePath, QString("/"));

    runTask(explorer.navigateRemote("/rw"));
    EXPECT_EQ(explorer.state().remoteEntries.value(0).name, "big.bin");

    // A download with progress and speed, shown on the local side when it lands in the folder shown.
    const QString into = disk.filePath("local");
    QDir().mkpath(into);
    runTask(explorer.navigateLocal(into));
    int progressStates = 0;
    QObject::connect(&explorer, &FileExplorerNotifier::stateChanged, [&] { ++progressStates; });
    runTask(explorer.downloadFile("/rw/big.bin", into));
    const FileOperation down = explorer.state().operations.value(0);
    EXPECT_EQ(down.status, FileOpStatus::completed) << down.errorMessage.value_or("").toStdString();
    EXPECT_EQ(down.bytesTransferred, 3 << 20);
    EXPECT_GT(down.speed, 0);
    EXPECT_GT(progressStates, 3);
    EXPECT_EQ(QFileInfo(into + "/big.bin").size(), 3 << 20);
    ASSERT_EQ(explorer.state().localEntries.size(), 1);

    // Three uploads one after another; the one into the read-only folder fails with its text.
    writeFile(into + "/one.txt", "1");
    writeFile(into + "/two.txt", "22");
    runTask(explorer.uploadFiles({into + "/one.txt", into + "/two.txt"}));
    runTask(explorer.navigateRemote("/ro"));
    runTask(explorer.uploadFiles({into + "/one.txt"}));
    const auto& ops = explorer.state().operations;
    ASSERT_EQ(ops.size(), 4);
    EXPECT_EQ(ops[1].status, FileOpStatus::completed);
    EXPECT_EQ(ops[2].status, FileOpStatus::completed);
    EXPECT_EQ(ops[1].destination, "remote:/rw/one.txt");
    EXPECT_EQ(ops[3].status, FileOpStatus::failed);
    EXPECT_EQ(ops[3].errorMessage,
        QString("Exception: Folder is read-only. The owner needs to disable read-only in Sharing settings."));
    EXPECT_TRUE(QFileInfo(rw + "/one.txt").lastModified() <= QFileInfo(rw + "/two.txt").lastModified());
    EXPECT_FALSE(QFile::exists(ro + "/one.txt"));

    // Retried, the upload is an ordinary transfer: declined, it ends failed.
    const QString id = ops[3].id;
    runTask(explorer.retryOperation(id));
    ASSERT_TRUE(pumpUntil([&] { return explorer.state().operations.value(3).status == FileOpStatus::failed; }));
    EXPECT_EQ(declined.size(), 1);
}

// Names in a folder other than `keep`.
QStringList othersIn(const QString& folder, const QStringList& keep = {})
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& k : keep)
        names.removeAll(k);
    return names;
}

// Cancels an operation from the state change that first shows it at least half done.
struct CancelAtHalf {
    FileExplorerNotifier& explorer;
    qint64 total;
    qint64 seenAtCancel = -1;

    void attach()
    {
        QObject::connect(&explorer, &FileExplorerNotifier::stateChanged, &explorer, [this] {
            const FileOperation* op
                = explorer.state().operations.isEmpty() ? nullptr : &explorer.state().operations.last();
            if (op && seenAtCancel < 0 && op->status == FileOpStatus::inProgress && op->bytesTransferred * 2 >= total) {
                seenAtCancel = op->bytesTransferred;
                explorer.cancelOperation(op->id);
            }
        });
    }
};

TEST(FileExplorerEngines, cancellingStopsTheBytesAndLeavesNoFileUnderTheFinalName)
{
    test::PairedEngines peers;
    QTemporaryDir disk;
    const QString rw = disk.filePath("share-rw");
    const QString into = disk.filePath("local");
    QDir().mkpath(rw);
    QDir().mkpath(into);
    // A sparse 1 GiB file: its bytes cost nothing to read.
    constexpr qint64 kGiB = qint64(1) << 30;
    {
        QFile huge(rw + "/huge.bin");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(kGiB));
    }
    runTask(peers.b.service->shareDirectory(rw, "rw", false));

    FileExplorerNotifier explorer(*peers.a.service, {.listStartFolder = false});
    runTask(explorer.selectDevice(peers.b.id()));
    runTask(explorer.navigateRemote("/rw"));

    // The download: cancelled half-way, it ends at once, and nothing is left in the target's folder.
    CancelAtHalf download{explorer, kGiB};
    download.attach();
    runTask(explorer.downloadFile("/rw/huge.bin", into));
    const FileOperation down = explorer.state().operations.value(0);
    EXPECT_EQ(down.status, FileOpStatus::cancelled);
    ASSERT_GE(download.seenAtCancel, kGiB / 2);
    EXPECT_LT(down.bytesTransferred, kGiB);
    EXPECT_FALSE(QFile::exists(into + "/huge.bin"));
    EXPECT_EQ(othersIn(into), QStringList());

    // The upload: cancelled half-way, the peer discards what it staged and keeps the file it had.
    constexpr qint64 kUpload = qint64(256) << 20;
    {
        QFile big(into + "/up.bin");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kUpload));
        QFile old(rw + "/up.bin");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the peer's own file");
    }
    CancelAtHalf upload{explorer, kUpload};
    upload.attach();
    runTask(explorer.uploadFiles({into + "/up.bin"}));
    const FileOperation up = explorer.state().operations.value(1);
    EXPECT_EQ(up.status, FileOpStatus::cancelled);
    EXPECT_LT(up.bytesTransferred, kUpload);
    EXPECT_TRUE(test::pumpUntil([&] {
        return othersIn(rw, {"huge.bin", "up.bin"}).isEmpty();
    })) << othersIn(rw).join(", ").toStdString();
    QFile kept(rw + "/up.bin");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the peer's own file"));
}

} // namespace
} // namespace tavelo::explorer
