// The update controller over the real update service and a loopback HTTPS server: a check, a verified download and
// the stored options read by the next controller; a stalled check or download ends by the service's inactivity limit
// and the controller then takes a new one.
#include "app_update/application/app_update_controller.h"
#include "app_update/services/app_update_service.h"

#include "https_test_server.h"
#include "memory_preference_store.h"
#include "platform/openssl_util.h"
#include "run_task.h"
#include "update_test_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::kit {
namespace {

using test::HttpsTestServer;
using test::runTask;
using test::TestRoute;

// Short, so that the stall test ends quickly. The other test keeps the 20 seconds that make() uses
// by default, so a slow machine does not end its transfers early.
constexpr std::chrono::milliseconds kStallLimit{150};

// The server, the folders and the preference store belong to the fixture and outlive each
// controller that a test makes. A second call of make() therefore acts like the next run of the
// program: a new service and controller over the same stored options.
class ControllerOverServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs against a server that did
        // not start.
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(folder.isValid() && scratch.isValid());
        installer = QByteArray(64 * 1024, 'i');
        installerFile = scratch.filePath("installer.deb");
        QFile file(installerFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
        // Closing writes out the buffered bytes before the server can be asked for the file.
        file.close();
        server.route("/files/tavelo.deb", TestRoute::file(installerFile));
        // This comes after the installer is filled, because the JSON takes its size and checksum
        // from those bytes.
        server.route("/api/public/app/latest", TestRoute::json(releaseJson()));
    }

    // The size and checksum must match the file that the server sends, since the download is
    // verified against them. The version 2.0.0 is newer than the 1.0.0 that make() reports as
    // running.
    QByteArray releaseJson() const
    {
        return QStringLiteral(R"({"version":"2.0.0","releasedAt":"2026-03-01T10:00:00Z","downloads":{"linux_deb":{)"
                              R"("url":"%1","filename":"tavelo.deb","fileSize":%2,"checksum":"sha256:%3"}}})")
            .arg(server.url("/files/tavelo.deb"))
            .arg(installer.size())
            .arg(sha256Hex(installer))
            .toUtf8();
    }

    // Replaces the fixture's service. An earlier controller keeps its own one alive through its
    // backend, so two controllers can exist side by side.
    std::unique_ptr<AppUpdateController> make(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        service = std::make_shared<AppUpdateService>(server.url(QString()), UpdateLogger(),
            AppUpdateServiceOptions{.inactivityLimit = limit,
                .extraCaCertificates = {server.caCertificate()},
                .downloadsDirectory = [this] { return std::optional<QString>(folder.path()); },
                .installContextSource = [] { return test::linuxTestContext(); },
                .versionSource = [] { return std::pair(QStringLiteral("1.0.0"), QStringLiteral("4")); }});
        return std::make_unique<AppUpdateController>(std::make_shared<AppUpdateServiceBackend>(service),
            std::make_shared<PreferenceStoreUpdatePreferences>(store), nullptr);
    }

    HttpsTestServer server;
    QTemporaryDir folder;
    QTemporaryDir scratch;
    QByteArray installer;
    QString installerFile;
    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
    std::shared_ptr<AppUpdateService> service;
};

TEST_F(ControllerOverServiceTest, ChecksDownloadsAndLeavesItsOptionsToTheNextRun)
{
    auto controller = make();
    runTask(controller->start());
    ASSERT_EQ(controller->state().status, UpdateStatus::updateAvailable)
        << controller->state().errorMessageValue().toStdString();
    // The build number arrives as the text "4" from the version source and is held as a number.
    EXPECT_EQ(controller->state().currentBuildNumber, 4);

    const DownloadChoice choice = runTask(controller->downloadChoice());
    // No folder has been stored yet, so the choice offers the downloads directory of the service.
    EXPECT_EQ(choice.folder, folder.path());
    ASSERT_EQ(choice.downloads.size(), 1u);
    runTask(controller->download(choice.downloads.front(), choice.folder));
    ASSERT_EQ(controller->state().status, UpdateStatus::downloaded)
        << controller->state().errorMessageValue().toStdString();
    const QString saved = *controller->state().downloadedInstallerPath;
    EXPECT_EQ(saved, QDir(folder.path()).filePath("tavelo.deb"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), installer);
    // Copied now, to be compared with what the next controller reads from the store.
    const QDateTime checkedAt = *controller->state().lastCheckedAt;

    // The next run finds the last check (no check at start) and, once skipped, the skipped version.
    controller->dispose();
    auto next = make();
    runTask(next->start());
    // Still the one request of the first controller: the stored time is recent, so start() made no
    // check.
    EXPECT_EQ(server.requestsTo("/api/public/app/latest").size(), 1u);
    EXPECT_EQ(next->state().lastCheckedAt->toMSecsSinceEpoch(), checkedAt.toMSecsSinceEpoch());
    // The start brought no offer, and without one there is nothing to skip, so a check has to find
    // the release first.
    runTask(next->check(true));
    ASSERT_TRUE(next->skip());
    auto third = make();
    // initialize() reads the stored options without the check that start() may add.
    runTask(third->initialize());
    EXPECT_EQ(third->skippedVersion(), "2.0.0");
}

TEST_F(ControllerOverServiceTest, AStalledCheckOrDownloadEndsAndTheNextOneRuns)
{
    // The server holds back even the head of its answer, so the inactivity limit has to end this
    // check.
    server.route("/api/public/app/latest", TestRoute{.stallBeforeHead = true});
    auto controller = make(kStallLimit);
    runTask(controller->check(true));
    EXPECT_EQ(controller->state().status, UpdateStatus::error);
    EXPECT_TRUE(controller->checkFailed());

    // The route is replaced before retry(), which repeats the check because the failed one was
    // started by the user.
    server.route("/api/public/app/latest", TestRoute::json(releaseJson()));
    runTask(controller->retry());
    ASSERT_EQ(controller->state().status, UpdateStatus::updateAvailable);

    // 4096 of the 65536 bytes arrive and then the transfer stops, so the failure comes with a
    // partly written file.
    server.route("/files/tavelo.deb", TestRoute{.filePath = installerFile, .stallAfter = 4096});
    const DownloadInfo deb = *controller->state().availableUpdate->download("linux_deb");
    runTask(controller->download(deb, folder.path()));
    EXPECT_EQ(controller->state().status, UpdateStatus::error);
    EXPECT_EQ(controller->lastFailure(), UpdateFailure::download);

    // With the file served whole again, retry() repeats the download with the same installer and
    // folder.
    server.route("/files/tavelo.deb", TestRoute::file(installerFile));
    runTask(controller->retry());
    EXPECT_EQ(controller->state().status, UpdateStatus::downloaded)
        << controller->state().errorMessageValue().toStdString();
    // Only the saved installer is left in the folder: no part file of the stalled call.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tavelo.deb"});
}

} // namespace
} // namespace tavelo::kit
