#pragma once

// What the update dialogs show, decided in C++ from the controller's state and the labels; the QML dialogs only draw
// these values.
//
//   const UpdateCheckBody body = updateCheckBody(controller.state(), controller.checkFailed(),
//       controller.skippedVersion(), labels, prompt.hasInstaller());
//   const QString line = releaseLine(release.releasedAt, QDateTime::currentDateTime(), labels);

#include "app_update/domain/update_prompt.h"
#include "app_update/presentation/update_labels.h"
#include "app_update/presentation/update_view_models.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tavelo::kit {

enum class UpdateCheckStage {
    checking,
    upToDate,
    available,
    critical,
    downloading,
    downloaded,
    failed,
    managedBySystem
};

// The check dialog's stage: a failed user-started check first, then a copy the system updates, then the status.
UpdateCheckStage updateCheckStage(const AppUpdateState& state, bool checkFailed);

enum class UpdateCheckIcon { check, alert, managed };

struct UpdateCheckBody {
    UpdateCheckStage stage = UpdateCheckStage::checking;
    UpdateCheckIcon icon = UpdateCheckIcon::check;
    bool errorTone = false;
    bool spinner = false;
    QString title;
    QString message;
    QString hint;
    bool showProgress = false;
    double progress = 0.0;
    QString percentText;
    std::vector<UpdateButton> buttons; // keys "update-dialog-*"
};

// `managedTitle` and `managedMessage` are the kit's own texts for a copy that the system updates.
UpdateCheckBody updateCheckBody(const AppUpdateState& state, bool checkFailed,
    const std::optional<QString>& skippedVersion, const UpdateLabels& labels, bool hasInstaller,
    const QString& managedTitle, const QString& managedMessage);

// "Released today", "Released yesterday", "Released 3 days ago", or "Released on 2025-03-07" from a week on; whole
// days between the release and now, truncated (a future date counts as today).
QString releaseLine(const QDateTime& releasedAt, const QDateTime& now, const UpdateLabels& labels);

// The label of a download key's format row ("linux_deb" -> installerDeb); the key itself for unknown keys.
QString formatLabel(const QString& key, const UpdateLabels& labels);
// The line under it: file name, size and the architecture (unless empty or "universal"), joined by " · ".
QString formatSubtitle(const DownloadInfo& download);

} // namespace tavelo::kit

namespace tavelo::kit {

enum class UpdateDetailsContent { managed, noInfo, release };
enum class UpdateDownloadSection { none, progress, saved, button };

struct UpdateBadge {
    QString text;
    QString tone; // "neutral", "warning", "error"
    bool operator==(const UpdateBadge&) const = default;
};

// What the details dialog shows of a state.
struct UpdateDetailsModel {
    UpdateDetailsContent content = UpdateDetailsContent::noInfo;
    bool noInstallerNotice = false; // "update-dialog-no-installer" with the download page
    bool canSkip = false; // "update-dialog-skip"
    QString heading; // "Version 2.0.0"
    QString releaseLine;
    std::vector<UpdateBadge> badges;
    bool criticalAlert = false;
    QString errorMessage; // "" = no "update-details-error"
    UpdateDownloadSection section = UpdateDownloadSection::none;
    double progress = 0.0;
    QString percentText;
    QString installerPath;
    QString releaseNotesHtml; // "" = no release notes
};

// `hasInstaller`: the update offers a download for this machine; `canSkip`: the controller's.
UpdateDetailsModel updateDetailsModel(
    const AppUpdateState& state, bool canSkip, bool hasInstaller, const UpdateLabels& labels, const QDateTime& now);

// The release notes (Markdown, the server's text) as HTML for a rich-text view, without images: nothing named in the
// notes is fetched.
QString releaseNotesHtml(const QString& markdown);
// Whether a link of the release notes may be opened: http and https only (no file:, smb: or other schemes that
// would reach the desktop's opener).
bool isOpenableReleaseNoteLink(const QUrl& url);

} // namespace tavelo::kit
