#pragma once

// Every word of the update screens, supplied by the application in its language: texts, and text functions for the
// entries that take values. The kit holds none of its own (only the notice for updates that the system manages has
// kit texts). QML never calls the functions: it gets finished texts from the view models.
//
//   UpdateLabels labels = buildTransferUpdateLabels(texts);           // the application fills it
//   const QString title = labels.versionAvailable(QStringLiteral("Tavelo Transfer 2.0"));

#include <QString>

#include <functional>

namespace tavelo::kit {

struct UpdateLabels {
    using Text1 = std::function<QString(const QString&)>;
    using Text2 = std::function<QString(const QString&, const QString&)>;
    using Count = std::function<QString(int)>;

    QString available;
    QString criticalAvailable;
    QString downloadingTitle;
    QString details;
    Text1 versionAvailable; // (release name)
    Text1 criticalSecurityFixes; // (release name)
    Text1 versionLabel; // (version)
    QString detailsPageTitle;
    QString noInfoAvailable;
    QString skipVersion;
    QString releaseNotes;
    QString stable;
    QString preRelease;
    QString critical;
    QString criticalSecurityHeaderTitle;
    QString criticalSecurityHeaderMessage;
    QString download;
    QString downloading;
    QString showInFolder;
    QString cancel;
    Text1 releasedDate; // (date text)
    QString releasedToday;
    QString releasedYesterday;
    Count releasedDaysAgo; // (days)
    QString installerDiskImage;
    QString installerPackage;
    QString installerExe;
    QString installerMsix;
    QString installerDeb;
    QString installerRpm;
    QString installerAppImage;
    QString settingsLastChecked;
    QString settingsNever;
    QString settingsCheckNow;
    QString settingsUpToDate;
    QString settingsAutoCheckTitle;
    QString settingsAutoCheckSubtitle;
    QString settingsJustNow;
    Text2 settingsCurrentVersionValue; // (version, build number)
    Text1 settingsUpdateTo; // (version)
    Count settingsMinutesAgo; // (minutes)
    Count settingsHoursAgo; // (hours)
    Text1 settingsYesterdayAt; // (time text)
    Count settingsDaysAgo; // (days)
    QString later;
    QString retry;
    QString close;
    QString checkForUpdates;
    QString checkingForUpdates;
    QString upToDate;
    Text1 upToDateMessage; // (version)
    QString failedTitle;
    QString checkFailedTitle; // a check (no download) that failed; failedTitle when empty
    Count percentComplete; // (whole percent)
    Text1 skippedVersionNotice; // (version)
    QString showSkippedAgain;
    QString noInstallerForPlatform;
    QString openDownloadPage;
    QString copy;
    QString copied;
    Text1 downloadDialogTitle; // (version)
    QString formatSectionTitle;
    QString saveInSectionTitle;
    QString chooseFolder;
    QString folderPickerUnavailable;
    Text1 folderNotWritable; // (folder)
    QString downloadEllipsis;
    QString savedTitle;
    Text2 versionSaved; // (version, folder)
    QString instructionQuitAndOpen;
    QString instructionDmg;
    QString instructionZip;
    QString instructionTerminal;
    QString instructionAppImage;
    QString downloadAnotherFormat;
    QString installerZip;
};

} // namespace tavelo::kit
