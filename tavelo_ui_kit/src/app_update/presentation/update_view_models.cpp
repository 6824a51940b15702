/*
 * Turns prompts and update states into finished display values, then into maps that QML can read.
 * updateBarModel() chooses texts and buttons by the prompt's kind, with helpers for the release
 * name, the saved-file instruction and the percentage; updateSettingsCardModel() derives its flags
 * from the status and its time text from lastCheckedText(). The current time is passed in rather
 * than read from the clock. Label functions are called without a check, and an empty std::function
 * throws, so the application must fill in those that a path uses.
 */
#include "app_update/presentation/update_view_models.h"

#include "app_update/domain/saved_file.h"

#include <QVariantList>

#include <cmath>

namespace tavelo::kit {

namespace {

// qint64 keeps the millisecond arithmetic in 64 bits. A day here is a span of 24 hours, 86,400,000
// ms, not a calendar date.
constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

UpdateButton button(const char* key, const QString& label, bool filled, UpdateAction action)
{
    return {QString::fromLatin1(key), label, filled, action};
}

// The filled first button, or the download page when this machine has no installer.
UpdateButton primary(
    const char* key, const QString& label, UpdateAction action, bool hasInstaller, const UpdateLabels& labels)
{
    // Key, label and action are replaced together, so the caller's own key doesn't appear in the
    // bar in this case. Both the download and the retry button go through here.
    if (!hasInstaller)
        return button("update-bar-open-download-page", labels.openDownloadPage, true, UpdateAction::openDownloadPage);
    return button(key, label, true, action);
}

} // namespace

QString updateActionName(UpdateAction action)
{
    switch (action) {
    case UpdateAction::download:
        return QStringLiteral("download");
    case UpdateAction::details:
        return QStringLiteral("details");
    case UpdateAction::later:
        return QStringLiteral("later");
    case UpdateAction::cancel:
        return QStringLiteral("cancel");
    case UpdateAction::showInFolder:
        return QStringLiteral("showInFolder");
    case UpdateAction::retry:
        return QStringLiteral("retry");
    case UpdateAction::close:
        return QStringLiteral("close");
    case UpdateAction::unskip:
        return QStringLiteral("unskip");
    // openDownloadPage shares the return after the switch, which also gives a value outside the
    // enum a name. Without a default label, a compiler can warn when a new action isn't handled.
    case UpdateAction::openDownloadPage:
        break;
    }
    return QStringLiteral("openDownloadPage");
}

QVariantMap UpdateButton::toVariant() const
{
    return {{"key", key}, {"label", label}, {"filled", filled}, {"action", updateActionName(action)}};
}

QVariantMap UpdateBarModel::toVariant() const
{
    QVariantList list;
    for (const UpdateButton& b : buttons)
        list.append(b.toVariant());
    // Indexed by the enum's value, so the order must follow UpdateBarIcon: alert is 0, download 1,
    // saved 2. A new icon needs its name at the same position, or the read goes past the end.
    static const char* const icons[] = {"alert", "download", "saved"};
    return {{"visible", visible}, {"icon", QString::fromLatin1(icons[int(icon)])}, {"errorTone", errorTone},
        {"title", title}, {"message", message}, {"showProgress", showProgress}, {"progress", progress},
        {"percentText", percentText}, {"buttons", list}};
}

QVariantMap UpdateSettingsCardModel::toVariant() const
{
    return {{"versionLine", versionLine}, {"checking", checking}, {"managed", managed}, {"autoCheck", autoCheck},
        {"lastCheckedText", lastCheckedText}, {"checkNowEnabled", checkNowEnabled}, {"showUpdateTo", showUpdateTo},
        {"updateToText", updateToText}, {"showUpToDate", showUpToDate}, {"errorMessage", errorMessage},
        {"autoCheckTitle", autoCheckTitle}, {"autoCheckSubtitle", autoCheckSubtitle},
        {"lastCheckedLabel", lastCheckedLabel}, {"checkNowLabel", checkNowLabel}, {"upToDateLabel", upToDateLabel}};
}

QString releaseDisplayName(const AppVersion& release, const UpdateLabels& labels)
{
    // A name that is present but empty counts as no name, so the title never ends up blank because
    // of it.
    if (release.releaseName && !release.releaseName->isEmpty())
        return *release.releaseName;
    return labels.versionLabel(release.version);
}

QString savedFileInstruction(const QString& path, const UpdateLabels& labels)
{
    switch (savedFileFormatOf(path)) {
    case SavedFileFormat::zip:
        return labels.instructionZip;
    case SavedFileFormat::dmg:
        return labels.instructionDmg;
    case SavedFileFormat::deb:
    case SavedFileFormat::rpm:
        return labels.instructionTerminal;
    case SavedFileFormat::appImage:
        return labels.instructionAppImage;
    // These formats share the general quit-and-open text, as does a file whose format isn't
    // recognised.
    case SavedFileFormat::msix:
    case SavedFileFormat::exe:
    case SavedFileFormat::msi:
    case SavedFileFormat::pkg:
    case SavedFileFormat::other:
        break;
    }
    return labels.instructionQuitAndOpen;
}

int wholePercent(double progress)
{
    // The result isn't clamped to 0..100: a progress of 1.2 gives 120.
    return int(std::lround(progress * 100));
}

QString lastCheckedText(const std::optional<QDateTime>& lastCheckedAt, const QDateTime& now, const UpdateLabels& labels)
{
    if (!lastCheckedAt)
        return labels.settingsNever;
    // Local time matters only for the texts printed below; the difference is taken between epoch
    // milliseconds and doesn't depend on the zone.
    const QDateTime last = lastCheckedAt->toLocalTime();
    const qint64 elapsed = now.toMSecsSinceEpoch() - last.toMSecsSinceEpoch();
    // A negative difference, from a last check later than `now`, also ends here and reads as just
    // now.
    if (elapsed < kMinuteMs)
        return labels.settingsJustNow;
    // Integer division drops the rest: 5 min 40 s is 340,000 ms, and 340,000 / 60,000 gives 5.
    if (elapsed < kHourMs)
        return labels.settingsMinutesAgo(int(elapsed / kMinuteMs));
    if (elapsed < kDayMs)
        return labels.settingsHoursAgo(int(elapsed / kHourMs));
    // Whole 24-hour spans: 36 hours is 129,600,000 ms and gives 1. Anything below 24 hours was
    // already answered in hours, so this is at least 1.
    const qint64 days = elapsed / kDayMs;
    if (days == 1)
        return labels.settingsYesterdayAt(last.toString(QStringLiteral("HH:mm")));
    if (days < 7)
        return labels.settingsDaysAgo(int(days));
    // From exactly seven spans on, the full local date and time replace the relative text.
    return last.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

UpdateBarModel updateBarModel(const UpdatePrompt& prompt, const UpdateLabels& labels, bool hasInstaller)
{
    UpdateBarModel bar;
    // A kind without a release gives the default, invisible model. The cases below rely on this
    // test when they use `update`.
    if (prompt.kind == UpdatePromptKind::none || !prompt.update)
        return bar;
    const AppVersion& update = *prompt.update;
    bar.visible = true;
    const UpdateButton details = button("update-bar-details", labels.details, false, UpdateAction::details);
    const UpdateButton later = button("update-bar-later", labels.later, false, UpdateAction::later);
    switch (prompt.kind) {
    case UpdatePromptKind::available:
    case UpdatePromptKind::critical: {
        const bool critical = prompt.kind == UpdatePromptKind::critical;
        bar.icon = critical ? UpdateBarIcon::alert : UpdateBarIcon::download;
        bar.errorTone = critical;
        bar.title = critical ? labels.criticalAvailable : labels.available;
        const QString name = releaseDisplayName(update, labels);
        bar.message = critical ? labels.criticalSecurityFixes(name) : labels.versionAvailable(name);
        bar.buttons
            = {primary("update-bar-download", labels.download, UpdateAction::download, hasInstaller, labels), details};
        // A critical update can't be put off from the bar: it gets the first button and details,
        // but no later button.
        if (!critical)
            bar.buttons.push_back(later);
        break;
    }
    case UpdatePromptKind::downloading:
        bar.icon = UpdateBarIcon::download;
        bar.title = labels.downloadingTitle;
        bar.showProgress = true;
        // The bar keeps the exact fraction while the text is rounded: 0.426 draws as 0.426 and is
        // passed to the label as 43.
        bar.progress = prompt.progress;
        bar.percentText = labels.percentComplete(wholePercent(prompt.progress));
        bar.buttons = {button("update-bar-cancel", labels.cancel, false, UpdateAction::cancel)};
        break;
    case UpdatePromptKind::downloaded: {
        bar.icon = UpdateBarIcon::saved;
        bar.title = labels.savedTitle;
        const QString path = prompt.installerPath.value_or(QString());
        bar.message = savedFileInstruction(path, labels);
        // The instruction is set first and stands alone when the path is unknown; otherwise the
        // sentence with version and folder goes in front of it, separated by a space.
        if (!path.isEmpty())
            bar.message = labels.versionSaved(update.version, updateFolderName(path)) + QLatin1Char(' ') + bar.message;
        bar.buttons = {
            button("update-bar-show-in-folder", labels.showInFolder, true, UpdateAction::showInFolder), details, later};
        break;
    }
    case UpdatePromptKind::failed:
        bar.icon = UpdateBarIcon::alert;
        bar.errorTone = true;
        bar.title = labels.failedTitle;
        // A missing installer outranks the error text, because primary() then offers the download
        // page instead of a retry. With an installer, the prompt's error comes next, and the
        // version fills in when that is absent or empty.
        if (!hasInstaller)
            bar.message = labels.noInstallerForPlatform;
        else if (prompt.errorMessage && !prompt.errorMessage->isEmpty())
            bar.message = *prompt.errorMessage;
        else
            bar.message = labels.versionLabel(update.version);
        bar.buttons = {primary("update-bar-retry", labels.retry, UpdateAction::retry, hasInstaller, labels), details};
        break;
    // Already answered by the early return; listed so that the switch names each kind.
    case UpdatePromptKind::none:
        break;
    }
    return bar;
}

UpdateSettingsCardModel updateSettingsCardModel(
    const AppUpdateState& state, const UpdateLabels& labels, bool autoCheck, const QDateTime& now)
{
    UpdateSettingsCardModel card;
    card.versionLine
        = labels.settingsCurrentVersionValue(state.currentVersion, QString::number(state.currentBuildNumber));
    card.checking = state.status == UpdateStatus::checking;
    card.managed = state.updatesManagedBySystem;
    card.autoCheck = autoCheck;
    card.lastCheckedText = lastCheckedText(state.lastCheckedAt, now, labels);
    // A check can't be requested while another check or a download is running; other statuses, a
    // failure included, leave the button enabled.
    card.checkNowEnabled = state.status != UpdateStatus::checking && state.status != UpdateStatus::downloading;
    // The row stays through the download and after it, not just while the update is waiting.
    card.showUpdateTo = state.status == UpdateStatus::updateAvailable || state.status == UpdateStatus::downloading
        || state.status == UpdateStatus::downloaded;
    // Built even when the row is hidden, so settingsUpdateTo must be set and must accept an empty
    // version.
    card.updateToText = labels.settingsUpdateTo(state.availableUpdate ? state.availableUpdate->version : QString());
    card.showUpToDate = state.status == UpdateStatus::upToDate;
    // Taken whatever the status is; the text alone decides whether the alert shows.
    card.errorMessage = state.errorMessage.value_or(QString());
    card.autoCheckTitle = labels.settingsAutoCheckTitle;
    card.autoCheckSubtitle = labels.settingsAutoCheckSubtitle;
    card.lastCheckedLabel = labels.settingsLastChecked;
    card.checkNowLabel = labels.settingsCheckNow;
    card.upToDateLabel = labels.settingsUpToDate;
    return card;
}

} // namespace tavelo::kit
