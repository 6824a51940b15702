/*
 * Fills a kit::UpdateLabels from the application's texts of one language. Fixed texts are fetched
 * once, during the call, and stored as values; texts with a parameter are stored as functions that
 * ask the same texts object again at each call. The result therefore stays tied to the texts it
 * was built from, and another language needs another call.
 */
#include "features/app_update/update_labels_factory.h"

#include "app_localizations.h"

namespace tavelo::app_update {

kit::UpdateLabels buildTransferUpdateLabels(std::shared_ptr<const l10n::AppLocalizations> texts)
{
    // `texts` is dereferenced unchecked, so it must not be null. The reference serves only the
    // reads inside this function; the lambdas below capture the shared_ptr instead, because a
    // reference would not keep the object alive after the return.
    const l10n::AppLocalizations& t = *texts;
    kit::UpdateLabels l;
    l.available = t.updateAvailable();
    l.criticalAvailable = t.updateCriticalAvailable();
    l.downloadingTitle = t.updateDownloadingTitle();
    l.details = t.updateDetails();
    // Captured by value: each such function holds its own share of the texts, so it stays callable
    // after the caller has dropped its pointer. The texts object lives at least until the last
    // copy of these functions is gone.
    l.versionAvailable = [texts](const QString& a) { return texts->updateVersionAvailable(a); };
    l.criticalSecurityFixes = [texts](const QString& a) { return texts->updateCriticalSecurityFixes(a); };
    l.versionLabel = [texts](const QString& a) { return texts->updateVersionLabel(a); };
    l.detailsPageTitle = t.updateDetailsPageTitle();
    l.noInfoAvailable = t.updateNoInfoAvailable();
    l.skipVersion = t.updateSkipVersion();
    l.releaseNotes = t.updateReleaseNotes();
    l.stable = t.updateStable();
    l.preRelease = t.updatePreRelease();
    l.critical = t.updateCritical();
    l.criticalSecurityHeaderTitle = t.updateCriticalSecurityHeaderTitle();
    l.criticalSecurityHeaderMessage = t.updateCriticalSecurityHeaderMessage();
    l.download = t.updateDownload();
    l.downloading = t.updateDownloading();
    l.showInFolder = t.updateShowInFolder();
    l.cancel = t.updateCancel();
    // The date arrives as a finished string; no formatting takes place here, so the caller decides
    // how it is written.
    l.releasedDate = [texts](const QString& a) { return texts->updateReleasedDate(a); };
    l.releasedToday = t.updateReleasedToday();
    l.releasedYesterday = t.updateReleasedYesterday();
    // The count goes through as a number, so the wording for 1 or 5 days is left to the texts
    // object.
    l.releasedDaysAgo = [texts](int n) { return texts->updateReleasedDaysAgo(n); };
    l.installerDiskImage = t.updateInstallerDiskImage();
    l.installerPackage = t.updateInstallerPackage();
    l.installerExe = t.updateInstallerExe();
    l.installerMsix = t.updateInstallerMsix();
    l.installerDeb = t.updateInstallerDeb();
    l.installerRpm = t.updateInstallerRpm();
    l.installerAppImage = t.updateInstallerAppImage();
    l.settingsLastChecked = t.updateSettingsLastChecked();
    l.settingsNever = t.updateSettingsNever();
    l.settingsCheckNow = t.updateSettingsCheckNow();
    l.settingsUpToDate = t.updateSettingsUpToDate();
    l.settingsAutoCheckTitle = t.updateSettingsAutoCheckTitle();
    l.settingsAutoCheckSubtitle = t.updateSettingsAutoCheckSubtitle();
    l.settingsJustNow = t.updateSettingsJustNow();
    // Both arguments are QString, so swapping a and b would compile unnoticed; they are passed on
    // in the order received.
    l.settingsCurrentVersionValue
        = [texts](const QString& a, const QString& b) { return texts->updateSettingsCurrentVersionValue(a, b); };
    l.settingsUpdateTo = [texts](const QString& a) { return texts->updateSettingsUpdateTo(a); };
    l.settingsMinutesAgo = [texts](int n) { return texts->updateSettingsMinutesAgo(n); };
    l.settingsHoursAgo = [texts](int n) { return texts->updateSettingsHoursAgo(n); };
    l.settingsYesterdayAt = [texts](const QString& a) { return texts->updateSettingsYesterdayAt(a); };
    l.settingsDaysAgo = [texts](int n) { return texts->updateSettingsDaysAgo(n); };
    l.later = t.updateLater();
    l.retry = t.updateRetry();
    l.close = t.commonClose();
    l.checkForUpdates = t.updateCheckForUpdates();
    l.checkingForUpdates = t.updateCheckingForUpdates();
    // Same source text as settingsUpToDate above, so a change to that text shows in both labels.
    l.upToDate = t.updateSettingsUpToDate();
    l.upToDateMessage = [texts](const QString& a) { return texts->updateUpToDateMessage(a); };
    l.failedTitle = t.updateFailedTitle();
    l.checkFailedTitle = t.updateCheckFailedTitle();
    // The whole percent, written as a decimal integer.
    l.percentComplete = [texts](int percent) { return texts->updatePercentComplete(QString::number(percent)); };
    l.skippedVersionNotice = [texts](const QString& a) { return texts->updateSkippedVersionNotice(a); };
    l.showSkippedAgain = t.updateShowSkippedAgain();
    l.noInstallerForPlatform = t.updateNoInstallerForPlatform();
    l.openDownloadPage = t.updateOpenDownloadPage();
    // commonCopy also labels a button of the received-text notice, so rewording it changes both
    // places.
    l.copy = t.commonCopy();
    l.copied = t.updateCopied();
    l.downloadDialogTitle = [texts](const QString& a) { return texts->updateDownloadDialogTitle(a); };
    l.formatSectionTitle = t.updateFormatSectionTitle();
    l.saveInSectionTitle = t.updateSaveInSectionTitle();
    l.chooseFolder = t.updateChooseFolder();
    l.folderPickerUnavailable = t.updateFolderPickerUnavailable();
    l.folderNotWritable = [texts](const QString& a) { return texts->updateFolderNotWritable(a); };
    l.downloadEllipsis = t.updateDownloadEllipsis();
    l.savedTitle = t.updateSavedTitle();
    l.versionSaved = [texts](const QString& a, const QString& b) { return texts->updateVersionSaved(a, b); };
    l.instructionQuitAndOpen = t.updateInstructionQuitAndOpen();
    l.instructionDmg = t.updateInstructionDmg();
    l.instructionZip = t.updateInstructionZip();
    l.instructionTerminal = t.updateInstructionTerminal();
    l.instructionAppImage = t.updateInstructionAppImage();
    l.downloadAnotherFormat = t.updateDownloadAnotherFormat();
    l.installerZip = t.updateInstallerZip();
    return l;
}

} // namespace tavelo::app_update
