#pragma once

// The updater's published state and what the update bar makes of it.
//
//   const AppUpdateState next = state.copyWith({.status = UpdateStatus::checking, .clearError = true});
//   const UpdatePrompt prompt = resolveUpdatePrompt(next, postponedVersion);
//   if (prompt.kind == UpdatePromptKind::available && prompt.hasInstaller()) ...

#include "app_update/domain/app_version.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace tavelo::kit {

enum class UpdateStatus { unknown, checking, upToDate, updateAvailable, downloading, downloaded, error };

// Which step failed last, so that retry repeats it.
enum class UpdateFailure { check, download, folderNotWritable };

enum class UpdatePromptKind { none, available, critical, downloading, downloaded, failed };

// Fields to replace in AppUpdateState::copyWith; an absent field keeps its value, and a clear flag wins over a value
// given for the same field.
struct AppUpdateStateChanges {
    std::optional<UpdateStatus> status;
    std::optional<AppVersion> availableUpdate;
    std::optional<QString> currentVersion;
    std::optional<int> currentBuildNumber;
    std::optional<QDateTime> lastCheckedAt;
    std::optional<double> downloadProgress;
    std::optional<QString> downloadedInstallerPath;
    std::optional<QString> errorMessage;
    std::optional<bool> updatesManagedBySystem;
    bool clearUpdate = false;
    bool clearDownload = false;
    bool clearError = false;
};

// An immutable snapshot of the updater. The read accessors exist for QML (enumerations as their integers).
class AppUpdateState {
    Q_GADGET
    Q_PROPERTY(int status READ statusValue CONSTANT)
    Q_PROPERTY(bool hasUpdate READ hasUpdate CONSTANT)
    Q_PROPERTY(QString availableVersion READ availableVersion CONSTANT)
    Q_PROPERTY(QString currentVersion MEMBER currentVersion CONSTANT)
    Q_PROPERTY(int currentBuildNumber MEMBER currentBuildNumber CONSTANT)
    Q_PROPERTY(QDateTime lastCheckedAt READ lastCheckedAtValue CONSTANT)
    Q_PROPERTY(double downloadProgress MEMBER downloadProgress CONSTANT)
    Q_PROPERTY(QString downloadedInstallerPath READ installerPathValue CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessageValue CONSTANT)
    Q_PROPERTY(bool updatesManagedBySystem MEMBER updatesManagedBySystem CONSTANT)

public:
    UpdateStatus status = UpdateStatus::unknown;
    std::optional<AppVersion> availableUpdate;
    QString currentVersion = QStringLiteral("0.0.0");
    int currentBuildNumber = 0;
    std::optional<QDateTime> lastCheckedAt; // local time
    double downloadProgress = 0.0;
    std::optional<QString> downloadedInstallerPath;
    std::optional<QString> errorMessage;
    bool updatesManagedBySystem = false;

    AppUpdateState copyWith(const AppUpdateStateChanges& changes) const;

    int statusValue() const { return int(status); }
    bool hasUpdate() const { return availableUpdate.has_value(); }
    QString availableVersion() const { return availableUpdate ? availableUpdate->version : QString(); }
    QDateTime lastCheckedAtValue() const { return lastCheckedAt.value_or(QDateTime()); }
    QString installerPathValue() const { return downloadedInstallerPath.value_or(QString()); }
    QString errorMessageValue() const { return errorMessage.value_or(QString()); }
};

// What the update bar shows.
class UpdatePrompt {
    Q_GADGET
    Q_PROPERTY(int kind READ kindValue CONSTANT)
    Q_PROPERTY(double progress MEMBER progress CONSTANT)
    Q_PROPERTY(bool hasInstaller READ hasInstaller CONSTANT)
    Q_PROPERTY(bool canSkip READ canSkip CONSTANT)

public:
    UpdatePromptKind kind = UpdatePromptKind::none;
    std::optional<AppVersion> update;
    double progress = 0.0;
    std::optional<QString> errorMessage;
    std::optional<QString> installerPath;

    int kindValue() const { return int(kind); }
    // True when the update offers a download for this machine.
    bool hasInstaller() const;
    // True for an available or failed prompt of an update that is not critical.
    bool canSkip() const;
    // Whether the update offers a download for a copy running in `context` (hasInstaller for this machine).
    bool hasInstallerFor(const InstallContext& context) const;
};

// The update bar's prompt for a state; `postponedVersion` hides the available and downloaded prompts of that
// version (never a critical one).
UpdatePrompt resolveUpdatePrompt(const AppUpdateState& state, const std::optional<QString>& postponedVersion = {});

} // namespace tavelo::kit
