// What the update bar and the updater's settings card show, by prompt and state, with English labels.
#include "app_update/presentation/update_view_models.h"

#include "english_update_labels.h"
#include "update_button_keys.h"

#include <gtest/gtest.h>

namespace tavelo::kit {
namespace {

using test::kEnglishLabels;
using test::keysOf;

// The release carries no downloads. That is enough for these tests, because the bar is told
// through a separate argument whether an installer exists. Without a name, the texts fall back to
// "Version" and the number.
AppVersion namedRelease(const QString& version, std::optional<QString> name = std::nullopt)
{
    AppVersion v;
    v.version = version;
    v.releaseName = std::move(name);
    return v;
}

TEST(UpdateBarModelTest, TitleIconMessageAndButtonsPerKind)
{
    struct Case {
        const char* what;
        UpdatePromptKind kind;
        bool hasInstaller;
        // The list is compared as a whole, so the order of the buttons counts as well as which
        // ones appear and which one is filled.
        QStringList buttons; // "*": filled
        QString title;
        UpdateBarIcon icon;
        bool errorTone;
        QString message;
    };
    // Two rules run through the rows. Without an installer, the filled button becomes the one for
    // the download page. A critical update has no "later" button, so the bar offers no way to
    // postpone it.
    const Case cases[] = {
        {"available", UpdatePromptKind::available, true,
            {"update-bar-download*", "update-bar-details", "update-bar-later"}, "Update available",
            UpdateBarIcon::download, false, "Tavelo Transfer 2.0 is ready to download."},
        {"available, no installer here", UpdatePromptKind::available, false,
            {"update-bar-open-download-page*", "update-bar-details", "update-bar-later"}, "Update available",
            UpdateBarIcon::download, false, "Tavelo Transfer 2.0 is ready to download."},
        {"critical", UpdatePromptKind::critical, true, {"update-bar-download*", "update-bar-details"},
            "Critical update available", UpdateBarIcon::alert, true,
            "Tavelo Transfer 2.0 contains important security fixes."},
        {"critical, no installer here", UpdatePromptKind::critical, false,
            {"update-bar-open-download-page*", "update-bar-details"}, "Critical update available", UpdateBarIcon::alert,
            true, "Tavelo Transfer 2.0 contains important security fixes."},
        {"downloading", UpdatePromptKind::downloading, true, {"update-bar-cancel"}, "Downloading update…",
            UpdateBarIcon::download, false, ""},
        {"downloaded", UpdatePromptKind::downloaded, true,
            {"update-bar-show-in-folder*", "update-bar-details", "update-bar-later"}, "Update saved",
            UpdateBarIcon::saved, false, "Version 2.0.0 saved in Downloads. Run this command in a terminal:"},
        {"failed", UpdatePromptKind::failed, true, {"update-bar-retry*", "update-bar-details"}, "Update failed",
            UpdateBarIcon::alert, true, "Checksum verification failed"},
        {"failed, no installer here", UpdatePromptKind::failed, false,
            {"update-bar-open-download-page*", "update-bar-details"}, "Update failed", UpdateBarIcon::alert, true,
            "This release has no installer for this platform."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Progress, error text and installer path are filled in for each kind, also where they do
        // not belong. The rows thereby show that the model picks by kind: the "available" message,
        // for example, contains nothing of the checksum error.
        const UpdatePrompt prompt{.kind = c.kind,
            .update = namedRelease("2.0.0", "Tavelo Transfer 2.0"),
            .progress = 0.5,
            .errorMessage = QStringLiteral("Checksum verification failed"),
            .installerPath = QStringLiteral("/home/me/Downloads/tavelo.deb")};
        // The installer flag can change the message too: a failed prompt without an installer
        // shows the fixed text about the platform in place of the checksum error it was given.
        const UpdateBarModel bar = updateBarModel(prompt, kEnglishLabels, c.hasInstaller);
        EXPECT_TRUE(bar.visible);
        EXPECT_EQ(keysOf(bar.buttons), c.buttons);
        EXPECT_EQ(bar.title, c.title);
        EXPECT_EQ(bar.icon, c.icon);
        EXPECT_EQ(bar.errorTone, c.errorTone);
        EXPECT_EQ(bar.message, c.message);
        EXPECT_EQ(bar.showProgress, c.kind == UpdatePromptKind::downloading);
    }
    // The buttons carry their texts and actions.
    const UpdateBarModel available
        = updateBarModel({.kind = UpdatePromptKind::available, .update = namedRelease("2.0.0")}, kEnglishLabels, false);
    EXPECT_EQ(available.buttons[0].label, "Open download page");
    EXPECT_EQ(available.buttons[0].action, UpdateAction::openDownloadPage);
    // Index 2 exists because this prompt is not critical; the critical kind has two buttons.
    EXPECT_EQ(available.buttons[2].action, UpdateAction::later);
    EXPECT_EQ(available.message, "Version 2.0.0 is ready to download."); // no release name

    // A default prompt hides the bar, and so does a kind without a release, since there would be
    // no version to name in the message.
    EXPECT_FALSE(updateBarModel({}, kEnglishLabels, true).visible);
    EXPECT_FALSE(updateBarModel({.kind = UpdatePromptKind::available}, kEnglishLabels, true).visible); // no update
}

TEST(UpdateBarModelTest, FailedMessageAndSavedInstallerInstructions)
{
    // An empty error text counts as none: the message names the release, so the bar is not left
    // with a title alone.
    UpdatePrompt failed{.kind = UpdatePromptKind::failed, .update = namedRelease("2.0.0"), .errorMessage = QString()};
    EXPECT_EQ(updateBarModel(failed, kEnglishLabels, true).message, "Version 2.0.0");

    struct Case {
        QString path;
        QString message;
    };
    // The message has two independent parts. The folder comes from the path, so
    // "/home/me/Apps/tavelo.AppImage" gives "Apps", and the instruction comes from the file
    // extension. An empty path drops the sentence about the folder and leaves the general
    // instruction, the same one a .pkg file gets.
    const Case cases[] = {
        {"/Users/me/Downloads/Tavelo.dmg",
            "Version 2.0.0 saved in Downloads. Open the file, then drag the app to Applications."},
        {"/Users/me/Downloads/Tavelo.pkg",
            "Version 2.0.0 saved in Downloads. Quit the app, then double-click the file to install it."},
        {"/home/me/Downloads/tavelo.deb", "Version 2.0.0 saved in Downloads. Run this command in a terminal:"},
        {"/home/me/Apps/tavelo.AppImage",
            "Version 2.0.0 saved in Apps. Make the file executable, then run it instead of the current one:"},
        {"", "Quit the app, then double-click the file to install it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const UpdatePrompt saved{
            .kind = UpdatePromptKind::downloaded, .update = namedRelease("2.0.0"), .installerPath = c.path};
        EXPECT_EQ(updateBarModel(saved, kEnglishLabels, true).message, c.message);
    }
}

TEST(UpdateBarModelTest, PercentIsRoundedHalfAwayFromZero)
{
    // 0.125 is 12.5 percent, which rounding half to even would turn into 12; the label must say
    // 13. For the same reason 0.995, or 99.5 percent, already reads 100 although the download is
    // still running.
    for (const auto& [progress, text] : std::vector<std::pair<double, QString>>{
             {0.0, "0% complete"}, {0.125, "13% complete"}, {0.994, "99% complete"}, {0.995, "100% complete"}}) {
        const UpdateBarModel bar = updateBarModel(
            {.kind = UpdatePromptKind::downloading, .update = namedRelease("2.0.0"), .progress = progress},
            kEnglishLabels, true);
        EXPECT_EQ(bar.percentText, text) << progress;
        // The bar's own value is passed on unrounded, so an exact comparison of doubles is right
        // here and the bar can move in finer steps than the text.
        EXPECT_EQ(bar.progress, progress);
    }
}

TEST(UpdateSettingsCardModelTest, LastCheckedIsRelativeToNow)
{
    // A fixed moment is passed in as "now", so the expected clock times and dates do not depend on
    // when the test runs.
    const QDateTime now(QDate(2025, 7, 14), QTime(9, 5));
    struct Case {
        qint64 secondsAgo;
        QString text;
    };
    // The choice goes by elapsed time, not by calendar day. 47 hours before 14 July 09:05 is 12
    // July 10:05, and it still reads "yesterday" because fewer than 48 hours have passed. Units
    // are cut down to whole ones, so 6 days and 1 hour gives "6 days ago". At 8 days the text is
    // the full date.
    const Case cases[] = {
        {30, "just now"},
        {-3600, "just now"}, // a clock set back
        {59 * 60, "59 minutes ago"},
        {60, "1 minute ago"},
        {23 * 3600, "23 hours ago"},
        {25 * 3600, "yesterday at 08:05"},
        {47 * 3600, "yesterday at 10:05"},
        {48 * 3600, "2 days ago"},
        {6 * 86400 + 3600, "6 days ago"},
        {8 * 86400, "2025-07-06 09:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        // A negative secondsAgo puts the check after "now"; the text must then read "just now" and
        // not a negative count.
        EXPECT_EQ(lastCheckedText(now.addSecs(-c.secondsAgo), now, kEnglishLabels), c.text);
    }
    // No stored time means that no check has been made yet, which has a text of its own.
    EXPECT_EQ(lastCheckedText(std::nullopt, now, kEnglishLabels), "Never");
}

TEST(UpdateSettingsCardModelTest, ControlsPerState)
{
    const QDateTime now(QDate(2025, 7, 14), QTime(9, 5));
    struct Case {
        UpdateStatus status;
        bool checkNow;
        bool updateTo;
        bool upToDate;
    };
    // Checking is blocked while a check or a download runs. The control for the update shows from
    // the moment an update is available until after it is downloaded. "Up to date" shows for that
    // one status.
    const Case cases[] = {
        {UpdateStatus::unknown, true, false, false},
        {UpdateStatus::checking, false, false, false},
        {UpdateStatus::upToDate, true, false, true},
        {UpdateStatus::updateAvailable, true, true, false},
        {UpdateStatus::downloading, false, true, false},
        {UpdateStatus::downloaded, true, true, false},
        {UpdateStatus::error, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        // Each row carries an available update, also those such as unknown and error that must not
        // show it, so the status and not the presence of a release decides. Fields left out of
        // copyWith() keep their defaults, which is why the last check below reads "Never".
        const AppUpdateState state = AppUpdateState().copyWith({.status = c.status,
            .availableUpdate = namedRelease("2.0.0"),
            .currentVersion = QStringLiteral("1.4.0"),
            .currentBuildNumber = 57});
        const UpdateSettingsCardModel card = updateSettingsCardModel(state, kEnglishLabels, false, now);
        EXPECT_EQ(card.checkNowEnabled, c.checkNow);
        EXPECT_EQ(card.showUpdateTo, c.updateTo);
        EXPECT_EQ(card.showUpToDate, c.upToDate);
        EXPECT_EQ(card.checking, c.status == UpdateStatus::checking);
        EXPECT_EQ(card.versionLine, "1.4.0 (build 57)");
        // The text is filled in even in states that hide the control, so visibility must be taken
        // from showUpdateTo and not from an empty text.
        EXPECT_EQ(card.updateToText, "Update to 2.0.0");
        // Mirrors the third argument of updateSettingsCardModel(), which the caller supplies
        // because it is not part of the state.
        EXPECT_FALSE(card.autoCheck);
        EXPECT_EQ(card.lastCheckedText, "Never");
    }
    // The error of the last failed check stays while the status went back to up to date.
    const UpdateSettingsCardModel failed = updateSettingsCardModel(
        AppUpdateState().copyWith({.status = UpdateStatus::upToDate, .errorMessage = QStringLiteral("offline")}),
        kEnglishLabels, true, now);
    // Status and error are independent: the card shows both, so a failed check does not take away
    // the earlier good result.
    EXPECT_TRUE(failed.showUpToDate);
    EXPECT_EQ(failed.errorMessage, "offline");
    // The flag is set alone here, with no release or version, to show that it reaches the card by
    // itself.
    EXPECT_TRUE(
        updateSettingsCardModel(AppUpdateState().copyWith({.updatesManagedBySystem = true}), kEnglishLabels, true, now)
            .managed);
}

} // namespace
} // namespace tavelo::kit
