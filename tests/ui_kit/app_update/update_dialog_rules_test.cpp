// What the update dialogs show (check stage and body, details, format rows, release line and notes) and the download
// dialog's state against a controller whose backend the test answers.
#include "app_update/presentation/update_dialog_rules.h"
#include "app_update/presentation/update_download_dialog.h"

#include "english_update_labels.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "update_button_keys.h"
#include "update_test_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavelo::kit {
namespace {

using test::kEnglishLabels;
using test::keysOf;
using test::Pending;
using test::runTask;

AppVersion dialogRelease(const QString& version, bool critical = false, QStringList keys = {"linux_deb", "linux_rpm"})
{
    AppVersion v;
    v.version = version;
    v.isCritical = critical;
    v.releasedAt = QDateTime(QDate(2025, 7, 1), QTime(12, 0));
    for (const QString& key : keys) {
        DownloadInfo info;
        info.platform = key;
        info.url = "https://updates.test/" + key;
        info.filename = "tavelo." + key;
        info.fileSize = 12 * 1024 * 1024;
        v.downloads.emplace_back(key, info);
    }
    return v;
}

AppUpdateState stateOf(UpdateStatus status, std::optional<AppVersion> update)
{
    AppUpdateState state = AppUpdateState().copyWith({.status = status, .currentVersion = QStringLiteral("1.4.0")});
    if (update)
        state = state.copyWith({.availableUpdate = update});
    return state;
}

TEST(UpdateCheckDialogTest, StagePerState)
{
    struct Case {
        const char* what;
        UpdateStatus status;
        bool hasUpdate;
        bool critical;
        bool checkFailed;
        bool managed;
        UpdateCheckStage stage;
    };
    const Case cases[] = {
        {"unknown", UpdateStatus::unknown, false, false, false, false, UpdateCheckStage::checking},
        {"checking", UpdateStatus::checking, true, false, false, false, UpdateCheckStage::checking},
        {"up to date", UpdateStatus::upToDate, false, false, false, false, UpdateCheckStage::upToDate},
        {"available", UpdateStatus::updateAvailable, true, false, false, false, UpdateCheckStage::available},
        {"available without update", UpdateStatus::updateAvailable, false, false, false, false,
            UpdateCheckStage::upToDate},
        {"critical", UpdateStatus::updateAvailable, true, true, false, false, UpdateCheckStage::critical},
        {"check failed while available", UpdateStatus::updateAvailable, true, false, true, false,
            UpdateCheckStage::failed},
        {"downloading", UpdateStatus::downloading, true, false, false, false, UpdateCheckStage::downloading},
        {"downloading without update", UpdateStatus::downloading, false, false, false, false,
            UpdateCheckStage::checking},
        {"downloaded", UpdateStatus::downloaded, true, false, false, false, UpdateCheckStage::downloaded},
        {"downloaded without update", UpdateStatus::downloaded, false, false, false, false, UpdateCheckStage::upToDate},
        {"error", UpdateStatus::error, true, false, false, false, UpdateCheckStage::failed},
        {"managed", UpdateStatus::unknown, false, false, false, true, UpdateCheckStage::managedBySystem},
        {"failed check before managed", UpdateStatus::error, false, false, true, true, UpdateCheckStage::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppUpdateState state
            = stateOf(c.status, c.hasUpdate ? std::optional(dialogRelease("2.0.0", c.critical)) : std::nullopt);
        state = state.copyWith({.updatesManagedBySystem = c.managed});
        EXPECT_EQ(updateCheckStage(state, c.checkFailed), c.stage);
    }
}

TEST(UpdateCheckDialogTest, BodyAndButtons)
{
    const auto body = [](const AppUpdateState& state, bool hasInstaller = true,
                          std::optional<QString> skipped = std::nullopt, bool checkFailed = false) {
        return updateCheckBody(state, checkFailed, skipped, kEnglishLabels, hasInstaller, "Managed", "By the system");
    };
    UpdateCheckBody b = body(stateOf(UpdateStatus::checking, std::nullopt));
    EXPECT_TRUE(b.spinner);
    EXPECT_EQ(b.message, "Checking for updates...");
    EXPECT_EQ(keysOf(b.buttons), QStringList{"update-dialog-close"});

    b = body(stateOf(UpdateStatus::upToDate, std::nullopt), true, QStringLiteral("2.0.0"));
    EXPECT_EQ(b.title, "Up to date");
    EXPECT_EQ(b.message, "You are running the latest version (1.4.0).");
    EXPECT_EQ(b.hint, "Version 2.0.0 is skipped.");
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-unskip", "update-dialog-close"}));
    EXPECT_EQ(b.buttons[0].action, UpdateAction::unskip);
    EXPECT_EQ(keysOf(body(stateOf(UpdateStatus::upToDate, std::nullopt)).buttons), QStringList{"update-dialog-close"});

    b = body(stateOf(UpdateStatus::updateAvailable, dialogRelease("2.0.0")));
    EXPECT_EQ(b.message, "Version 2.0.0 is ready to download.");
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-details", "update-dialog-download*"}));
    b = body(stateOf(UpdateStatus::updateAvailable, dialogRelease("2.0.0", true)), false);
    EXPECT_EQ(b.title, "Critical update available");
    EXPECT_TRUE(b.errorTone);
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-details", "update-dialog-open-download-page*"}));

    AppUpdateState downloading = stateOf(UpdateStatus::downloading, dialogRelease("2.0.0"));
    downloading = downloading.copyWith({.downloadProgress = 0.125});
    b = body(downloading);
    EXPECT_TRUE(b.showProgress);
    EXPECT_EQ(b.percentText, "13% complete");
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-cancel", "update-dialog-close"}));

    AppUpdateState saved = stateOf(UpdateStatus::downloaded, dialogRelease("2.0.0"));
    EXPECT_EQ(body(saved).message, "Version 2.0.0");
    saved = saved.copyWith({.downloadedInstallerPath = QStringLiteral("/home/me/Downloads/x.deb")});
    b = body(saved);
    EXPECT_EQ(b.message, "Version 2.0.0 saved in Downloads.");
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-details", "update-dialog-show-in-folder*"}));

    AppUpdateState failed = stateOf(UpdateStatus::updateAvailable, dialogRelease("2.0.0"));
    failed = failed.copyWith({.errorMessage = QStringLiteral("offline")});
    b = body(failed, true, std::nullopt, true);
    EXPECT_EQ(b.title, "Check failed") << "only a check ran";
    EXPECT_EQ(b.message, "offline");
    EXPECT_EQ(keysOf(b.buttons), (QStringList{"update-dialog-close", "update-dialog-retry*"}));
    // An error with no release at hand was a check's; with one, it was the download of the update.
    EXPECT_EQ(body(stateOf(UpdateStatus::error, std::nullopt)).title, "Check failed");
    EXPECT_EQ(body(stateOf(UpdateStatus::error, dialogRelease("2.0.0"))).title, "Update failed");

    b = body(stateOf(UpdateStatus::unknown, std::nullopt).copyWith({.updatesManagedBySystem = true}));
    EXPECT_EQ(b.icon, UpdateCheckIcon::managed);
    EXPECT_EQ(b.title, "Managed");
}

TEST(UpdateDetailsTest, ReleaseLineFormatRowsAndSections)
{
    const QDateTime now(QDate(2025, 7, 14), QTime(9, 0));
    struct Line {
        qint64 secondsBefore;
        QString text;
    };
    const Line lines[] = {
        {3600, "Released today"},
        {-5 * 86400, "Released today"}, // a date in the future
        {86400 + 60, "Released yesterday"},
        {6 * 86400 + 60, "Released 6 days ago"},
        {7 * 86400, "Released on 2025-07-07"},
    };
    for (const Line& l : lines)
        EXPECT_EQ(releaseLine(now.addSecs(-l.secondsBefore), now, kEnglishLabels), l.text) << l.secondsBefore;

    EXPECT_EQ(formatLabel("macos_pkg", kEnglishLabels), "Installer package");
    EXPECT_EQ(formatLabel("macos", kEnglishLabels), "Disk image");
    EXPECT_EQ(formatLabel("linux_deb", kEnglishLabels), "Debian package (.deb)");
    EXPECT_EQ(formatLabel("linux_rpm", kEnglishLabels), "RPM package (.rpm)");
    EXPECT_EQ(formatLabel("linux_appimage", kEnglishLabels), "AppImage");
    EXPECT_EQ(formatLabel("windows_exe", kEnglishLabels), "windows_exe");
    DownloadInfo d = *dialogRelease("2.0.0").download("linux_deb");
    EXPECT_EQ(formatSubtitle(d), "tavelo.linux_deb · 12.0 MB");
    d.architecture = QStringLiteral("universal");
    EXPECT_EQ(formatSubtitle(d), "tavelo.linux_deb · 12.0 MB");
    d.architecture = QStringLiteral("x64");
    EXPECT_EQ(formatSubtitle(d), "tavelo.linux_deb · 12.0 MB · x64");

    // Only other platforms' downloads: the notice, no download section.
    UpdateDetailsModel m
        = updateDetailsModel(stateOf(UpdateStatus::updateAvailable, dialogRelease("2.0.0", false, {"macos"})), true,
            false, kEnglishLabels, now);
    EXPECT_TRUE(m.noInstallerNotice);
    EXPECT_EQ(m.section, UpdateDownloadSection::none);
    EXPECT_EQ(m.heading, "Version 2.0.0");
    EXPECT_EQ(m.releaseLine, "Released on 2025-07-01");

    AppVersion critical = dialogRelease("2.0.0", true);
    critical.isStable = false;
    m = updateDetailsModel(stateOf(UpdateStatus::error, critical).copyWith({.errorMessage = QStringLiteral("boom")}),
        false, true, kEnglishLabels, now);
    EXPECT_EQ(m.badges, (std::vector<UpdateBadge>{{"Pre-release", "warning"}, {"Critical", "error"}}));
    EXPECT_TRUE(m.criticalAlert);
    EXPECT_EQ(m.errorMessage, "boom");
    EXPECT_EQ(m.section, UpdateDownloadSection::button);
    EXPECT_FALSE(m.canSkip);

    AppUpdateState downloading = stateOf(UpdateStatus::downloading, dialogRelease("2.0.0"));
    m = updateDetailsModel(downloading.copyWith({.downloadProgress = 0.995, .errorMessage = QStringLiteral("old")}),
        false, true, kEnglishLabels, now);
    EXPECT_EQ(m.section, UpdateDownloadSection::progress);
    EXPECT_EQ(m.percentText, "100% complete");
    EXPECT_EQ(m.errorMessage, ""); // only while the status is error
    m = updateDetailsModel(stateOf(UpdateStatus::downloaded, dialogRelease("2.0.0", false, {"macos"}))
                               .copyWith({.downloadedInstallerPath = QStringLiteral("/d/x.dmg")}),
        false, false, kEnglishLabels, now);
    EXPECT_FALSE(m.noInstallerNotice); // a saved installer needs no download page

    EXPECT_EQ(
        updateDetailsModel(stateOf(UpdateStatus::upToDate, std::nullopt), false, true, kEnglishLabels, now).content,
        UpdateDetailsContent::noInfo);
    EXPECT_EQ(updateDetailsModel(
                  AppUpdateState().copyWith({.updatesManagedBySystem = true}), false, true, kEnglishLabels, now)
                  .content,
        UpdateDetailsContent::managed);
}

TEST(UpdateDetailsTest, ReleaseNotesLoadNothingAndOpenOnlyWebLinks)
{
    const QString html = releaseNotesHtml("# New\n\n- faster\n- [site](https://tavelo.test/x)\n\n"
                                          "![tracker](https://tracker.test/pixel.png) ![local](file:///etc/passwd)");
    EXPECT_TRUE(html.contains("faster"));
    EXPECT_TRUE(html.contains("https://tavelo.test/x"));
    EXPECT_FALSE(html.contains("<img", Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains("tracker.test"));

    EXPECT_TRUE(isOpenableReleaseNoteLink(QUrl("https://tavelo.test/notes")));
    EXPECT_TRUE(isOpenableReleaseNoteLink(QUrl("http://tavelo.test/notes")));
    for (const char* refused : {"file:///etc/passwd", "smb://host/share", "tavelo-x://run", "javascript:alert(1)",
             "https://", "relative/path"})
        EXPECT_FALSE(isOpenableReleaseNoteLink(QUrl(QString::fromLatin1(refused)))) << refused;
}

class UpdateDownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend->context = test::linuxTestContext();
        backend->existing << "/home/me/Downloads";
        auto started = controller.start();
        backend->lastCheck().resolve(dialogRelease("2.0.0"));
    }

    std::unique_ptr<UpdateDownloadDialogState> open(UpdateFolderPicker picker = {})
    {
        return std::make_unique<UpdateDownloadDialogState>(
            &controller, kEnglishLabels, std::move(picker), [this](const QString& line) { debugLines << line; });
    }

    std::shared_ptr<test::TestUpdateBackend> backend = std::make_shared<test::TestUpdateBackend>();
    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
    AppUpdateController controller{backend, std::make_shared<PreferenceStoreUpdatePreferences>(store), nullptr};
    QStringList debugLines;
};

TEST_F(UpdateDownloadDialogTest, LoadsTheChoiceAndStartsAfterTheProbe)
{
    auto dialog = open();
    EXPECT_FALSE(dialog->canStart()); // still loading
    runTask(dialog->load());
    ASSERT_TRUE(dialog->choice());
    EXPECT_EQ(dialog->choice()->downloads.size(), 2u);
    // Nothing this copy prefers is offered (no dpkg or rpm here): no format is pre-selected, so none can start yet.
    EXPECT_FALSE(dialog->selectedKey());
    EXPECT_FALSE(dialog->canStart());
    EXPECT_EQ(dialog->folder(), "/home/me/Downloads");
    dialog->select(QStringLiteral("linux_rpm"));
    dialog->select(std::nullopt);
    EXPECT_EQ(dialog->selectedKey(), "linux_rpm");
    EXPECT_TRUE(dialog->canStart());

    EXPECT_TRUE(runTask(dialog->start()));
    ASSERT_EQ(backend->downloads.size(), 1u);
    EXPECT_EQ(backend->lastDownload().info.platform, "linux_rpm");
    EXPECT_EQ(backend->lastDownload().folder, "/home/me/Downloads");
    EXPECT_EQ(controller.state().status, UpdateStatus::downloading);
}

TEST_F(UpdateDownloadDialogTest, AFolderThatCannotBeWrittenKeepsTheDialogOpen)
{
    auto dialog = open();
    runTask(dialog->load());
    dialog->select(QStringLiteral("linux_deb"));
    backend->writable = false;
    EXPECT_FALSE(runTask(dialog->start()));
    EXPECT_EQ(dialog->folderError(), "Cannot save in /home/me/Downloads. Choose another folder.");
    EXPECT_FALSE(dialog->starting());
    EXPECT_TRUE(backend->downloads.empty());
    EXPECT_EQ(controller.state().status, UpdateStatus::updateAvailable);
}

TEST_F(UpdateDownloadDialogTest, NothingToStartWithoutALoadedOfferedChoice)
{
    {
        SCOPED_TRACE("failed load: only cancel is usable");
        backend->defaultFolderFailure = QStringLiteral("Exception: no Downloads folder");
        auto dialog = open();
        runTask(dialog->load());
        EXPECT_EQ(dialog->loadError(), "no Downloads folder");
        EXPECT_FALSE(dialog->choice());
        dialog->select(QStringLiteral("linux_deb"));
        EXPECT_FALSE(dialog->canStart());
        backend->defaultFolderFailure.clear();
    }
    {
        SCOPED_TRACE("nothing offered for this machine");
        auto other = controller.check(true);
        backend->lastCheck().resolve(dialogRelease("2.1.0", false, {"macos"}));
        auto dialog = open();
        runTask(dialog->load());
        ASSERT_TRUE(dialog->choice());
        EXPECT_TRUE(dialog->choice()->downloads.empty());
        EXPECT_FALSE(dialog->canStart());
        EXPECT_FALSE(runTask(dialog->start()));
    }
}

TEST_F(UpdateDownloadDialogTest, FolderPickerOutcomes)
{
    std::optional<QString> answer;
    bool raise = false;
    QString askedTitle, askedFolder;
    auto dialog = open([&](QString title, QString initial) -> QCoro::Task<std::optional<QString>> {
        askedTitle = title;
        askedFolder = initial;
        if (raise)
            throw std::runtime_error("no portal");
        co_return answer;
    });
    runTask(dialog->load());

    raise = true;
    runTask(dialog->chooseFolder());
    EXPECT_TRUE(dialog->pickerUnavailable());
    EXPECT_EQ(debugLines, QStringList{"[UpdateDownloadDialog] folder picker failed: no portal"});
    EXPECT_EQ(askedTitle, "Choose a folder…");
    EXPECT_EQ(askedFolder, "/home/me/Downloads");

    raise = false;
    runTask(dialog->chooseFolder()); // cancelled
    EXPECT_FALSE(dialog->pickerUnavailable());
    EXPECT_EQ(dialog->folder(), "/home/me/Downloads");
    answer = QString();
    runTask(dialog->chooseFolder()); // empty
    EXPECT_EQ(dialog->folder(), "/home/me/Downloads");

    backend->writable = false;
    dialog->select(QStringLiteral("linux_deb"));
    EXPECT_FALSE(runTask(dialog->start()));
    ASSERT_TRUE(dialog->folderError());
    answer = QStringLiteral("/home/me/Apps");
    runTask(dialog->chooseFolder());
    EXPECT_EQ(dialog->folder(), "/home/me/Apps");
    EXPECT_FALSE(dialog->folderError());
}

TEST_F(UpdateDownloadDialogTest, ResultsAfterCloseChangeNothing)
{
    auto pickerAnswer = std::make_shared<Pending<std::optional<QString>>>();
    auto dialog = open([pickerAnswer](QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return co_await pickerAnswer->wait();
    });
    runTask(dialog->load());
    auto picking = dialog->chooseFolder();
    dialog->close();
    pickerAnswer->resolve(QStringLiteral("/elsewhere"));
    EXPECT_EQ(dialog->folder(), "/home/me/Downloads");

    auto second = open();
    runTask(second->load());
    second->select(QStringLiteral("linux_deb"));
    backend->writableAnswer = std::make_shared<Pending<bool>>();
    auto starting = second->start();
    EXPECT_TRUE(second->starting());
    second->close();
    backend->writableAnswer->resolve(true);
    EXPECT_TRUE(starting.isReady());
    EXPECT_TRUE(backend->downloads.empty());
}

} // namespace
} // namespace tavelo::kit
