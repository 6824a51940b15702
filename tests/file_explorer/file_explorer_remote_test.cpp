// The explorer's remote side and queue over the recording fake service, whose calls the tests settle in any order:
// the listing error texts, overlapping listings, an upload batch one file at a time, progress and speed, peer
// names that would leave the download folder, cancel, retry and the list operations.
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::explorer {
namespace {

using test::runTask;

// The explorer talks to a recording service, and the tests compare both the state it shows and the
// calls the service received. A call named in `held` stays open until the test resolves or fails
// it, which puts the order of endings in the test's hands, while an entry in `failures` makes a
// call fail with that text. Time comes from a clock that the test advances, so ids and speeds are
// exact numbers. SetUp selects "dev-b", whose top level "/" holds one folder, so each test starts
// with a listing already shown and one listing call recorded.
class RemoteSideTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    test::FakeTransferService service;
    test::FakeClock clock{1'000'000};
    FileExplorerNotifier explorer{service, FileExplorerNotifier::Options{.clock = &clock, .listStartFolder = false}};

    void SetUp() override
    {
        service.remoteListings.insert("/", {lan::RemoteDirEntry{.name = "rw", .isDir = true}});
        runTask(explorer.selectDevice("dev-b"));
    }
    // The reference points into the explorer's own state, so each check asks for it anew instead
    // of keeping it across a change.
    const FileOperation& op(int i) const { return explorer.state().operations.at(i); }
    QString error() const { return explorer.state().errorMessage.value_or(QString()); }
};

TEST_F(RemoteSideTest, listingFailuresTable)
{
    struct Case {
        QString failure, text;
    };
    // Only the exact texts are translated, case included: "Not found" gets its own message, while
    // "not found" and "Device not found" are shown behind the general prefix.
    const Case cases[] = {
        {"Not shared / Not found",
            "The remote device has no shared folders. Ask the owner to share a directory in "
            "the Sharing tab."},
        {"Not found", "Directory not found on the remote device."},
        {"Access denied", "Access denied by the remote device."},
        {"Device not found", "Error listing remote directory: Device not found"},
        {"not found", "Error listing remote directory: not found"},
    };
    for (const Case& c : cases) {
        service.failures.insert("listRemoteDirectory", c.failure);
        runTask(explorer.navigateRemote("/rw/sub"));
        EXPECT_EQ(error(), c.text);
        EXPECT_EQ(explorer.state().remotePath, QString("/")); // the previous listing stays
        // The one entry is the "rw" folder listed by SetUp.
        EXPECT_EQ(explorer.state().remoteEntries.size(), 1);
        EXPECT_FALSE(explorer.state().isLoadingRemote);
    }
}

TEST_F(RemoteSideTest, overlappingListingsStoreOnlyTheLaterAndClearDeviceDropsOneUnderWay)
{
    service.remoteListings.insert("/rw/a", {lan::RemoteDirEntry{.name = "from-a"}});
    service.remoteListings.insert("/rw/b", {lan::RemoteDirEntry{.name = "from-b"}});
    service.held = {"listRemoteDirectory"};
    for (const bool laterEndsFirst : {true, false}) {
        auto a = explorer.navigateRemote("/rw/a");
        auto b = explorer.navigateRemote("/rw/b");
        // The recorded calls pile up over both rounds, so the last two are the pair just started.
        const auto calls = service.transferCalls.mid(service.transferCalls.size() - 2);
        ASSERT_EQ(calls[1]->line(), "listRemoteDirectory dev-b /rw/b");
        if (laterEndsFirst) {
            calls[1]->resolve();
            // An outdated listing that fails is dropped as silently as one that succeeds: the
            // error checked below stays empty.
            calls[0]->fail("Access denied");
        } else {
            calls[0]->resolve();
            // The end of the outdated listing must not switch off the loading mark, as the later
            // one is still running.
            EXPECT_TRUE(explorer.state().isLoadingRemote);
            calls[1]->resolve();
        }
        EXPECT_EQ(explorer.state().remotePath, QString("/rw/b"));
        EXPECT_EQ(explorer.state().remoteEntries.value(0).name, "from-b");
        EXPECT_EQ(error(), "");
        EXPECT_FALSE(explorer.state().isLoadingRemote);
    }
    auto late = explorer.navigateRemote("/rw/a");
    explorer.clearDevice();
    // The answer arrives after the device was cleared, and storing it would bring back a path and
    // entries with no device selected.
    service.pendingCall("listRemoteDirectory")->resolve();
    EXPECT_FALSE(explorer.state().remotePath.has_value());
    EXPECT_FALSE(explorer.state().selectedDeviceId.has_value());
    EXPECT_TRUE(explorer.state().remoteEntries.isEmpty());
    runTask(explorer.navigateRemoteUp()); // no device: nothing
    // One call from SetUp, two in each of the two rounds and the late one make six, so going up
    // without a device sent none.
    EXPECT_EQ(service.transferCallLines("listRemoteDirectory").size(), 6);
}

TEST_F(RemoteSideTest, uploadBatchCreatesEachOperationInItsTurnAndGoesOnAfterAFailure)
{
    QDir().mkpath(tmp.filePath("folder"));
    QFile f(tmp.filePath("one.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    service.held = {"uploadToRemoteDirectory"};
    // Only the first path is an ordinary file: the second is a folder and the third does not
    // exist. All three are still handed to the service, whose answer decides how each operation
    // ends.
    auto batch = explorer.uploadFiles({tmp.filePath("one.txt"), tmp.filePath("folder"), tmp.filePath("three")});
    ASSERT_EQ(explorer.state().operations.size(), 1);
    EXPECT_EQ(op(0).status, FileOpStatus::inProgress);
    // The folder path, a slash and the name are joined as they are, so "/" gives two slashes where
    // "/rw" would give "remote:/rw/one.txt".
    EXPECT_EQ(op(0).destination, "remote://one.txt"); // the top level "/"
    EXPECT_EQ(op(0).totalBytes, 5);
    // The id ends in the clock's reading, which is still at its starting value.
    EXPECT_EQ(op(0).id, "op_1_1000000");

    // Resolving the call runs the batch on at once: the second operation exists before resolve
    // returns, with no pumping in between.
    service.pendingCall("uploadToRemoteDirectory")->resolve();
    ASSERT_EQ(explorer.state().operations.size(), 2);
    EXPECT_EQ(op(0).status, FileOpStatus::completed);
    EXPECT_EQ(op(0).bytesTransferred, 5);
    EXPECT_EQ(op(1).totalBytes, 0); // a folder is no file
    service.pendingCall("uploadToRemoteDirectory")->fail("File not found");
    ASSERT_EQ(explorer.state().operations.size(), 3);
    EXPECT_EQ(op(1).status, FileOpStatus::failed);
    EXPECT_EQ(op(1).errorMessage, QString("File not found"));
    EXPECT_EQ(error(), ""); // an operation's failure stays in the operation
    service.pendingCall("uploadToRemoteDirectory")->resolve();
    EXPECT_EQ(op(2).status, FileOpStatus::completed);
    EXPECT_EQ(service.transferCallLines("uploadToRemoteDirectory"),
        (QStringList{"uploadToRemoteDirectory dev-b / " + tmp.filePath("one.txt"),
            "uploadToRemoteDirectory dev-b / " + tmp.filePath("folder"),
            "uploadToRemoteDirectory dev-b / " + tmp.filePath("three")}));
}

TEST_F(RemoteSideTest, progressSamplesSpeedEvery200MsAndNeverStoresZeroOverAKnownSpeed)
{
    service.held = {"downloadRemoteFile"};
    auto download = explorer.downloadFile("/rw/a.bin", tmp.path());
    const auto call = service.pendingCall("downloadRemoteFile");
    // The test calls the progress callback itself, in place of the engine.
    const auto progress = service.byteProgress.value(call.get());
    ASSERT_TRUE(progress);
    struct Step {
        qint64 advanceMs, done, total;
        qint64 speed;
        double progress;
    };
    // Speed is measured from the last sample, beginning at the start of the download with 0 bytes.
    // The first step is too early to sample, so the second spans 100 + 200 ms: 1000 bytes in 300
    // ms give 3333 per second. The third finds no new bytes and keeps that speed, yet still moves
    // the sample point. That is why the fourth, 199 ms later, is too early, and the fifth counts
    // 4000 - 1000 bytes over 199 + 1 ms, which gives 15000.
    const Step steps[] = {
        {100, 500, 0, 0, 0.0}, // under 200 ms: no speed; no total: progress 0
        {200, 1000, 4000, 3333, 0.25}, // 1000 bytes in 300 ms, truncated
        {250, 1000, 4000, 3333, 0.25}, // nothing new: 0 is not stored
        {199, 3000, 4000, 3333, 0.75}, {1, 4000, 4000, 15000, 1.0}, // 3000 bytes in 200 ms
    };
    for (const Step& s : steps) {
        clock.advanceMs(s.advanceMs);
        progress(s.done, s.total);
        EXPECT_EQ(op(0).speed, s.speed) << s.done;
        EXPECT_DOUBLE_EQ(op(0).progress, s.progress);
        // Bytes and totals follow every report, even when it comes too soon for a new speed.
        EXPECT_EQ(op(0).bytesTransferred, s.done);
        EXPECT_EQ(op(0).totalBytes, s.total);
    }
    call->resolve();
    EXPECT_EQ(op(0).status, FileOpStatus::completed);
}

TEST_F(RemoteSideTest, peerNamesThatWouldLeaveTheFolderFailTheirDownload)
{
    // The local name is taken from the end of the remote path: here it is empty, ".", ".." or
    // holds a null character.
    const QString names[] = {"/rw/", "/rw/.", "/rw/..", "/..", QString("/rw/a") + QChar(0) + "b"};
    for (const QString& remote : names)
        runTask(explorer.downloadFile(remote, tmp.path()));
    for (const FileOperation& o : explorer.state().operations) {
        EXPECT_EQ(o.status, FileOpStatus::failed);
        EXPECT_EQ(o.errorMessage, QString("Invalid file name"));
    }
    // The names are refused before the service is asked, so no transfer is started for them.
    EXPECT_TRUE(service.transferCallLines("downloadRemoteFile").isEmpty());
}

TEST_F(RemoteSideTest, cancelledStaysCancelledAndRetryFollowsTheOrdinaryTransfer)
{
    service.held = {"downloadRemoteFile"};
    auto download = explorer.downloadFile("/rw/a.bin", tmp.path());
    const auto call = service.pendingCall("downloadRemoteFile");
    const auto handle = service.cancelHandles.value(call.get());
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->isCancelled());
    explorer.cancelOperation(op(0).id);
    EXPECT_TRUE(handle->isCancelled()); // the engine is told, not only the row
    // The call still ends successfully after the cancel, and that late success must not turn the
    // operation into a completed one.
    call->resolve();
    EXPECT_EQ(op(0).status, FileOpStatus::cancelled);

    // A failed upload retried: an ordinary transfer that the receiver declines ends failed.
    service.failures.insert("uploadToRemoteDirectory", "Read-only");
    runTask(explorer.uploadFiles({tmp.filePath("x")}));
    // The id is copied because the retries below change the operation it was read from.
    const QString id = op(1).id;
    EXPECT_EQ(op(1).status, FileOpStatus::failed);
    runTask(explorer.retryOperation(id));
    // The retry task ends once the transfer has been sent, but the operation stays in progress
    // until the transfer's own reports settle it. The old error text is cleared at the same time.
    EXPECT_EQ(op(1).status, FileOpStatus::inProgress);
    EXPECT_FALSE(op(1).errorMessage.has_value());
    // The retry goes through sendFiles, which names the device and the file but no remote folder.
    EXPECT_EQ(service.transferCallLines("sendFiles"), QStringList{"sendFiles dev-b " + tmp.filePath("x")});
    // "sent-1" is the id under which the service knows the sent transfer, and it ties this report
    // to the operation.
    service.progress("sent-1", lan::TransferProgress{.state = lan::TransferState::failed});
    EXPECT_EQ(op(1).status, FileOpStatus::failed);

    // Retried again, it completes with the transfer.
    runTask(explorer.retryOperation(id));
    service.progress("sent-1", lan::TransferProgress{.progress = 0.5, .state = lan::TransferState::inProgress});
    // A report from the middle of the transfer leaves the operation open; only a final state ends
    // it.
    EXPECT_EQ(op(1).status, FileOpStatus::inProgress);
    service.progress("sent-1", lan::TransferProgress{.progress = 1, .state = lan::TransferState::completed});
    EXPECT_EQ(op(1).status, FileOpStatus::completed);

    // Retried a third time and cancelled while the receiver has not answered: its transfer is cancelled.
    service.failures.insert("uploadToRemoteDirectory", "Read-only");
    runTask(explorer.uploadFiles({tmp.filePath("y")}));
    runTask(explorer.retryOperation(op(2).id));
    explorer.cancelOperation(op(2).id);
    // For a retried upload, cancelling goes to the service as cancelTransfer with the transfer's
    // id.
    EXPECT_EQ(service.transferCallLines("cancelTransfer"), QStringList{"cancelTransfer sent-1"});
    service.progress("sent-1", lan::TransferProgress{.state = lan::TransferState::cancelled});
    EXPECT_EQ(op(2).status, FileOpStatus::cancelled);

    // By now the list holds one completed and two cancelled operations, and clearing removes both
    // kinds.
    explorer.clearCompletedOperations();
    EXPECT_TRUE(explorer.state().operations.isEmpty());
}

} // namespace
} // namespace tavelo::explorer
