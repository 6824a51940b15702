#include "app_update/domain/update_prompt.h"

#include <algorithm>

namespace tavelo::kit {

AppUpdateState AppUpdateState::copyWith(const AppUpdateStateChanges& changes) const
{
    AppUpdateState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.clearUpdate)
        next.availableUpdate.reset();
    else if (changes.availableUpdate)
        next.availableUpdate = changes.availableUpdate;
    if (changes.currentVersion)
        next.currentVersion = *changes.currentVersion;
    if (changes.currentBuildNumber)
        next.currentBuildNumber = *changes.currentBuildNumber;
    if (changes.lastCheckedAt)
        next.lastCheckedAt = changes.lastCheckedAt;
    if (changes.downloadProgress)
        next.downloadProgress = *changes.downloadProgress;
    if (changes.clearDownload)
        next.downloadedInstallerPath.reset();
    else if (changes.downloadedInstallerPath)
        next.downloadedInstallerPath = changes.downloadedInstallerPath;
    if (changes.clearError)
        next.errorMessage.reset();
    else if (changes.errorMessage)
        next.errorMessage = changes.errorMessage;
    if (changes.updatesManagedBySystem)
        next.updatesManagedBySystem = *changes.updatesManagedBySystem;
    return next;
}

bool UpdatePrompt::hasInstaller() const
{
    return hasInstallerFor(InstallContext::current());
}

bool UpdatePrompt::hasInstallerFor(const InstallContext& context) const
{
    return update && !update->downloadsFor(context).empty();
}

bool UpdatePrompt::canSkip() const
{
    const bool critical = update && update->isCritical;
    return (kind == UpdatePromptKind::available || kind == UpdatePromptKind::failed) && !critical;
}

UpdatePrompt resolveUpdatePrompt(const AppUpdateState& state, const std::optional<QString>& postponedVersion)
{
    if (state.updatesManagedBySystem || !state.availableUpdate)
        return {};
    const AppVersion& update = *state.availableUpdate;
    const bool postponed = postponedVersion && *postponedVersion == update.version;
    switch (state.status) {
    case UpdateStatus::error:
        return {.kind = UpdatePromptKind::failed, .update = update, .errorMessage = state.errorMessage};
    case UpdateStatus::downloading:
        return {.kind = UpdatePromptKind::downloading,
            .update = update,
            .progress = std::clamp(state.downloadProgress, 0.0, 1.0)};
    case UpdateStatus::downloaded:
        if (postponed)
            return {};
        return {.kind = UpdatePromptKind::downloaded, .update = update, .installerPath = state.downloadedInstallerPath};
    case UpdateStatus::checking:
    case UpdateStatus::updateAvailable:
        if (update.isCritical)
            return {.kind = UpdatePromptKind::critical, .update = update};
        if (postponed)
            return {};
        return {.kind = UpdatePromptKind::available, .update = update};
    case UpdateStatus::unknown:
    case UpdateStatus::upToDate:
        break;
    }
    return {};
}

} // namespace tavelo::kit
