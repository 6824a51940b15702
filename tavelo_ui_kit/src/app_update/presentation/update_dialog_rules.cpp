/*
 * Decides what the two update dialogs show, using only the state, flags, labels and time passed
 * in. For the check dialog, updateCheckStage() first picks a stage and updateCheckBody() then
 * fills in texts, icon and buttons for it. For the details dialog, updateDetailsModel() gathers
 * the heading, badges, download section and release notes. The remaining functions word single
 * pieces such as a release's age or a file format, and decide which links may open.
 */
#include "app_update/presentation/update_dialog_rules.h"

#include "app_update/domain/saved_file.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace tavelo::kit {

namespace {

// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr qint64 kDayMs = 86'400'000;

UpdateButton dialogButton(const char* key, const QString& label, bool filled, UpdateAction action)
{
    return {QString::fromLatin1(key), label, filled, action};
}

} // namespace

// The tests run from strongest to weakest: a failed check beats system-managed updates, and both
// beat the status. Where a status needs a release that is absent, a stage that needs none is
// returned, so available, critical, downloading and downloaded guarantee that availableUpdate is
// set. updateCheckBody() relies on this.
UpdateCheckStage updateCheckStage(const AppUpdateState& state, bool checkFailed)
{
    if (checkFailed)
        return UpdateCheckStage::failed;
    if (state.updatesManagedBySystem)
        return UpdateCheckStage::managedBySystem;
    const bool hasUpdate = state.availableUpdate.has_value();
    switch (state.status) {
    case UpdateStatus::unknown:
    case UpdateStatus::checking:
        return UpdateCheckStage::checking;
    case UpdateStatus::upToDate:
        return UpdateCheckStage::upToDate;
    case UpdateStatus::updateAvailable:
        // Nothing to offer without a release, so the dialog reads as up to date.
        if (!hasUpdate)
            return UpdateCheckStage::upToDate;
        return state.availableUpdate->isCritical ? UpdateCheckStage::critical : UpdateCheckStage::available;
    case UpdateStatus::downloading:
        // A download without a release has no name to show, so the dialog falls back to the
        // spinner.
        return hasUpdate ? UpdateCheckStage::downloading : UpdateCheckStage::checking;
    case UpdateStatus::downloaded:
        return hasUpdate ? UpdateCheckStage::downloaded : UpdateCheckStage::upToDate;
    case UpdateStatus::error:
        break;
    }
    // Reached by the error status, even when the caller did not flag the check itself as failed.
    return UpdateCheckStage::failed;
}

UpdateCheckBody updateCheckBody(const AppUpdateState& state, bool checkFailed,
    const std::optional<QString>& skippedVersion, const UpdateLabels& labels, bool hasInstaller,
    const QString& managedTitle, const QString& managedMessage)
{
    // Each case sets only what differs from the defaults of UpdateCheckBody; the buttons appear in
    // the order they are listed.
    UpdateCheckBody body;
    body.stage = updateCheckStage(state, checkFailed);
    const UpdateButton close = dialogButton("update-dialog-close", labels.close, false, UpdateAction::close);
    const UpdateButton details = dialogButton("update-dialog-details", labels.details, false, UpdateAction::details);
    // Empty without a release; the cases that use it are reached only with one.
    const QString name = state.availableUpdate ? releaseDisplayName(*state.availableUpdate, labels) : QString();
    switch (body.stage) {
    case UpdateCheckStage::checking:
        body.spinner = true;
        body.message = labels.checkingForUpdates;
        body.buttons = {close};
        break;
    case UpdateCheckStage::upToDate:
        body.title = labels.upToDate;
        body.message = labels.upToDateMessage(state.currentVersion);
        // A skipped version explains why nothing is offered, so the hint names it and a button to
        // undo the skip goes before close.
        if (skippedVersion) {
            body.hint = labels.skippedVersionNotice(*skippedVersion);
            body.buttons.push_back(
                dialogButton("update-dialog-unskip", labels.showSkippedAgain, false, UpdateAction::unskip));
        }
        body.buttons.push_back(close);
        break;
    case UpdateCheckStage::available:
    // Both stages share one layout; a critical release changes the icon, tone and wording but
    // keeps the same buttons.
    case UpdateCheckStage::critical: {
        const bool critical = body.stage == UpdateCheckStage::critical;
        body.icon = critical ? UpdateCheckIcon::alert : UpdateCheckIcon::check;
        body.errorTone = critical;
        body.title = critical ? labels.criticalAvailable : labels.available;
        body.message = critical ? labels.criticalSecurityFixes(name) : labels.versionAvailable(name);
        // The filled button downloads directly when a file suits this machine, and otherwise leads
        // to the download page.
        body.buttons = {details,
            hasInstaller ? dialogButton("update-dialog-download", labels.download, true, UpdateAction::download)
                         : dialogButton("update-dialog-open-download-page", labels.openDownloadPage, true,
                             UpdateAction::openDownloadPage)};
        break;
    }
    case UpdateCheckStage::downloading:
        body.title = labels.downloadingTitle;
        body.message = name;
        body.showProgress = true;
        // The percentage is taken from the clamped value, so the bar and the text agree: a
        // progress of 1.3 shows as 1.0 in both.
        body.progress = std::clamp(state.downloadProgress, 0.0, 1.0);
        body.percentText = labels.percentComplete(wholePercent(body.progress));
        body.buttons = {dialogButton("update-dialog-cancel", labels.cancel, false, UpdateAction::cancel), close};
        break;
    case UpdateCheckStage::downloaded: {
        body.title = labels.savedTitle;
        const QString path = state.downloadedInstallerPath.value_or(QString());
        // Reading the release without a test relies on the downloaded stage, which is chosen only
        // when one is present. With the path "/home/u/Downloads/a.deb" the message names the
        // folder "Downloads"; without a path it gives just the version.
        body.message = path.isEmpty() ? labels.versionLabel(state.availableUpdate->version)
                                      : labels.versionSaved(state.availableUpdate->version, updateFolderName(path));
        body.buttons = {details,
            dialogButton("update-dialog-show-in-folder", labels.showInFolder, true, UpdateAction::showInFolder)};
        break;
    }
    case UpdateCheckStage::failed:
        body.icon = UpdateCheckIcon::alert;
        body.errorTone = true;
        // Without a release at hand nothing was being downloaded: it was the check that failed.
        body.title = (checkFailed || !state.availableUpdate) && !labels.checkFailedTitle.isEmpty()
            ? labels.checkFailedTitle
            : labels.failedTitle;
        body.message = state.errorMessage.value_or(QString());
        body.buttons = {close, dialogButton("update-dialog-retry", labels.retry, true, UpdateAction::retry)};
        break;
    case UpdateCheckStage::managedBySystem:
        body.icon = UpdateCheckIcon::managed;
        body.title = managedTitle;
        body.message = managedMessage;
        body.buttons = {close};
        break;
    }
    return body;
}

QString releaseLine(const QDateTime& releasedAt, const QDateTime& now, const UpdateLabels& labels)
{
    // Counts full spans of 24 hours, not calendar days, and the division drops the remainder: 20
    // hours give 0 and read as today, 30 hours give 1 and read as yesterday. A release time ahead
    // of the clock gives 0 or less and also reads as today. From 7 days on, the local date is
    // shown.
    const qint64 days = (now.toMSecsSinceEpoch() - releasedAt.toMSecsSinceEpoch()) / kDayMs;
    if (days <= 0)
        return labels.releasedToday;
    if (days == 1)
        return labels.releasedYesterday;
    if (days < 7)
        return labels.releasedDaysAgo(int(days));
    return labels.releasedDate(releasedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
}

QString formatLabel(const QString& key, const UpdateLabels& labels)
{
    if (key == QLatin1String("macos_pkg"))
        return labels.installerPackage;
    if (key == QLatin1String("macos"))
        return labels.installerDiskImage;
    if (key == QLatin1String("linux_deb"))
        return labels.installerDeb;
    if (key == QLatin1String("linux_rpm"))
        return labels.installerRpm;
    if (key == QLatin1String("linux_appimage"))
        return labels.installerAppImage;
    // A key without a label is shown as it is, so a new format stays selectable before it gets a
    // text.
    return key;
}

// The architecture is added only when it tells files apart: an "x64" file shows three parts, a
// "universal" one or one without an architecture shows two.
QString formatSubtitle(const DownloadInfo& download)
{
    QStringList parts{download.filename, download.fileSizeFormatted()};
    const QString architecture = download.architecture.value_or(QString());
    if (!architecture.isEmpty() && architecture != QLatin1String("universal"))
        parts << architecture;
    return parts.join(QStringLiteral(" · "));
}

} // namespace tavelo::kit

namespace tavelo::kit {

// Fills the model step by step and returns early when there is no release to describe. The caller
// supplies the time and the installer answer, so equal arguments describe the same release in the
// same way.
UpdateDetailsModel updateDetailsModel(
    const AppUpdateState& state, bool canSkip, bool hasInstaller, const UpdateLabels& labels, const QDateTime& now)
{
    UpdateDetailsModel model;
    model.canSkip = canSkip;
    // Stops before the release is looked at, so a managed copy gets no download section even when
    // a release is known.
    if (state.updatesManagedBySystem) {
        model.content = UpdateDetailsContent::managed;
        return model;
    }
    // Leaves the content at the model's default, with only canSkip filled in.
    if (!state.availableUpdate)
        return model;
    const AppVersion& release = *state.availableUpdate;
    model.content = UpdateDetailsContent::release;
    // Once a file has been saved, the notice that none fits would contradict it, so it is left
    // out.
    model.noInstallerNotice = !hasInstaller && state.status != UpdateStatus::downloaded;
    model.heading = labels.versionLabel(release.version);
    model.releaseLine = releaseLine(release.releasedAt, now, labels);
    model.badges.push_back(release.isStable ? UpdateBadge{labels.stable, QStringLiteral("neutral")}
                                            : UpdateBadge{labels.preRelease, QStringLiteral("warning")});
    if (release.isCritical)
        model.badges.push_back({labels.critical, QStringLiteral("error")});
    model.criticalAlert = release.isCritical;
    // A message left in the state from an earlier failure is not shown under another status.
    if (state.status == UpdateStatus::error)
        model.errorMessage = state.errorMessage.value_or(QString());
    // Without a suitable file the section keeps its default. A downloaded status without a path
    // falls through to the button, so the user can fetch the file again.
    if (hasInstaller) {
        if (state.status == UpdateStatus::downloading) {
            model.section = UpdateDownloadSection::progress;
            model.progress = std::clamp(state.downloadProgress, 0.0, 1.0);
            model.percentText = labels.percentComplete(wholePercent(model.progress));
        } else if (state.status == UpdateStatus::downloaded && state.downloadedInstallerPath) {
            model.section = UpdateDownloadSection::saved;
            model.installerPath = *state.downloadedInstallerPath;
        } else {
            model.section = UpdateDownloadSection::button;
        }
    }
    // Notes made only of whitespace count as absent, which leaves the HTML empty.
    if (release.releaseNotes && !release.releaseNotes->trimmed().isEmpty())
        model.releaseNotesHtml = releaseNotesHtml(*release.releaseNotes);
    return model;
}

// QTextDocument parses the GitHub dialect and writes the result as HTML. The images are removed
// from that output, so the filter sees the tags that Qt wrote and not the Markdown source.
QString releaseNotesHtml(const QString& markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // Images become nothing: the view would otherwise load whatever address the notes name.
    static const QRegularExpression image(QStringLiteral("<img[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    return document.toHtml().remove(image);
}

bool isOpenableReleaseNoteLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace tavelo::kit
