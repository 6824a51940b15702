/*
 * Derives new updater snapshots and decides what the update bar shows for them. copyWith() leaves
 * its source untouched and returns a changed copy, and resolveUpdatePrompt() maps such a state to
 * one prompt. The prompt carries its own copy of the release, from which its skip and installer
 * questions are answered.
 */
#include "app_update/domain/update_prompt.h"

#include "platform/record_changes.h"
#include <algorithm>

namespace tavelo::kit {

AppUpdateState AppUpdateState::copyWith(const AppUpdateStateChanges& changes) const
{
    AppUpdateState next = *this;
    // Only three fields take a clear flag; the plain fields cannot be reset to absent through
    // copyWith().
    applyChange(next.status, changes.status);
    applyChange(next.availableUpdate, changes.availableUpdate, changes.clearUpdate);
    applyChange(next.currentVersion, changes.currentVersion);
    applyChange(next.currentBuildNumber, changes.currentBuildNumber);
    applyChange(next.lastCheckedAt, changes.lastCheckedAt);
    applyChange(next.downloadProgress, changes.downloadProgress);
    applyChange(next.downloadedInstallerPath, changes.downloadedInstallerPath, changes.clearDownload);
    applyChange(next.errorMessage, changes.errorMessage, changes.clearError);
    applyChange(next.updatesManagedBySystem, changes.updatesManagedBySystem);
    return next;
}

bool UpdatePrompt::hasInstaller() const
{
    // Builds a fresh context on each call; use hasInstallerFor() to ask about a fixed one.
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
    // Comes first so that the cases below can rely on a release being present.
    if (state.updatesManagedBySystem || !state.availableUpdate)
        return {};
    const AppVersion& update = *state.availableUpdate;
    // Only an exact match of the version text counts as postponed, so a newer version shows up
    // again. Failed and downloading prompts ignore it.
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
    // A release that is already known stays on the bar while another check runs.
    case UpdateStatus::checking:
    case UpdateStatus::updateAvailable:
        // Tested before the postponement, so a critical release at this stage is shown even when
        // its version was postponed.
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
