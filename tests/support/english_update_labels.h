/*
 * Fills one label set with fixed English wording. Labels that don't vary are plain texts; those
 * that depend on a version, folder, date or number are functions that build the sentence from
 * their arguments. The set is returned by value, so a test that wants a different wording can call
 * the function and change its own copy, leaving the shared constant alone.
 */
#pragma once

// The update screens' labels in English, for the kit's tests and its gallery (the application builds its own from
// its texts).

#include "app_update/presentation/update_labels.h"

namespace tavelo::test {

inline kit::UpdateLabels englishUpdateLabels()
{
    // Makes a label function that picks its text by count: with "1 day ago" and "%1 days ago", 1
    // gives the first as it stands, 3 gives "3 days ago" and 0 gives "0 days ago". The pointers
    // are kept, not the characters, so pass string literals, and only Latin-1 ones.
    const auto plural = [](const char* one, const char* many) {
        return [one, many](int n) { return n == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(n); };
    };
    kit::UpdateLabels l;
    l.available = "Update available";
    l.criticalAvailable = "Critical update available";
    l.downloadingTitle = "Downloading update…";
    l.details = "View details";
    // Puts the name in as given, without adding the word "Version" as versionLabel does.
    l.versionAvailable = [](const QString& name) { return name + " is ready to download."; };
    l.criticalSecurityFixes = [](const QString& name) { return name + " contains important security fixes."; };
    l.versionLabel = [](const QString& v) { return "Version " + v; };
    l.detailsPageTitle = "Update details";
    l.noInfoAvailable = "No update information available.";
    l.skipVersion = "Skip this version";
    l.releaseNotes = "Release notes";
    l.stable = "Stable";
    l.preRelease = "Pre-release";
    l.critical = "Critical";
    l.criticalSecurityHeaderTitle = "Critical update";
    l.criticalSecurityHeaderMessage = "This update contains important security fixes and is strongly recommended.";
    l.download = "Download";
    l.downloading = "Downloading…";
    l.showInFolder = "Show in folder";
    l.cancel = "Cancel";
    // Takes a date already formatted as text; nothing here formats it.
    l.releasedDate = [](const QString& date) { return "Released on " + date; };
    l.releasedToday = "Released today";
    l.releasedYesterday = "Released yesterday";
    // A count of 0 would read "Released 0 days ago"; today and yesterday have labels of their own
    // above.
    l.releasedDaysAgo = plural("Released 1 day ago", "Released %1 days ago");
    l.installerDiskImage = "Disk image";
    l.installerPackage = "Installer package";
    l.installerExe = "Installer (.exe)";
    l.installerMsix = "MSIX package";
    l.installerDeb = "Debian package (.deb)";
    l.installerRpm = "RPM package (.rpm)";
    l.installerAppImage = "AppImage";
    l.settingsLastChecked = "Last checked";
    l.settingsNever = "Never";
    l.settingsCheckNow = "Check now";
    l.settingsUpToDate = "Up to date";
    l.settingsAutoCheckTitle = "Check for updates automatically";
    l.settingsAutoCheckSubtitle = "Quietly look for new versions in the background.";
    l.settingsJustNow = "just now";
    // Version first, then build: "1.4.0" and "57" give "1.4.0 (build 57)".
    l.settingsCurrentVersionValue = [](const QString& v, const QString& b) { return v + " (build " + b + ")"; };
    l.settingsUpdateTo = [](const QString& v) { return "Update to " + v; };
    l.settingsMinutesAgo = plural("1 minute ago", "%1 minutes ago");
    l.settingsHoursAgo = plural("1 hour ago", "%1 hours ago");
    // Expects the time as finished text: "14:05" gives "yesterday at 14:05".
    l.settingsYesterdayAt = [](const QString& t) { return "yesterday at " + t; };
    l.settingsDaysAgo = plural("1 day ago", "%1 days ago");
    l.later = "Later";
    l.retry = "Retry";
    l.close = "Close";
    l.checkForUpdates = "Check for Updates";
    // Ends in three full stops, whereas "Downloading…" has the single ellipsis character; a test
    // that compares texts must use the same form.
    l.checkingForUpdates = "Checking for updates...";
    // Same wording as settingsUpToDate, so a search by text alone can't tell the two labels apart.
    l.upToDate = "Up to date";
    l.upToDateMessage = [](const QString& v) { return "You are running the latest version (" + v + ")."; };
    l.failedTitle = "Update failed";
    l.checkFailedTitle = "Check failed";
    // The number is used as it comes, with no limit to 0–100: 42 gives "42% complete".
    l.percentComplete = [](int percent) { return QString::number(percent) + "% complete"; };
    l.skippedVersionNotice = [](const QString& v) { return "Version " + v + " is skipped."; };
    l.showSkippedAgain = "Show it again";
    l.noInstallerForPlatform = "This release has no installer for this platform.";
    l.openDownloadPage = "Open download page";
    l.copy = "Copy";
    l.copied = "Copied";
    l.downloadDialogTitle = [](const QString& v) { return "Download version " + v; };
    l.formatSectionTitle = "Format";
    l.saveInSectionTitle = "Save in";
    l.chooseFolder = "Choose a folder…";
    l.folderPickerUnavailable
        = "The folder picker is not available on this system. The file will be saved in the folder shown.";
    l.folderNotWritable = [](const QString& f) { return "Cannot save in " + f + ". Choose another folder."; };
    l.downloadEllipsis = "Download…";
    l.savedTitle = "Update saved";
    // Both arguments are strings, so swapping them still compiles. Version comes first, then
    // folder: "2.1" and "Downloads" give "Version 2.1 saved in Downloads."
    l.versionSaved = [](const QString& v, const QString& f) { return "Version " + v + " saved in " + f + "."; };
    l.instructionQuitAndOpen = "Quit the app, then double-click the file to install it.";
    l.instructionDmg = "Open the file, then drag the app to Applications.";
    l.instructionZip = "Quit the app, then extract the ZIP over your current copy.";
    // Ends in a colon because the command itself is not part of the label; the AppImage
    // instruction below does the same.
    l.instructionTerminal = "Run this command in a terminal:";
    l.instructionAppImage = "Make the file executable, then run it instead of the current one:";
    l.downloadAnotherFormat = "Download another format";
    l.installerZip = "ZIP archive";
    return l;
}

// The same labels made once, for tests that pass them throughout.
inline const kit::UpdateLabels kEnglishLabels = englishUpdateLabels();

} // namespace tavelo::test
